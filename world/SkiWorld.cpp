// The ski world: the views, the follow view, the text styles and the level's layer.
#include "world/SkiWorld.h"

#include "core/DebugPrintf.h"
#include "core/InputMan.h"
#include "core/SoundMan.h"
#include "core/WorldGrid.h"
#include "hub/GameWorld.h"
#include "net/SessionManager.h"
#include "render/RasterizerInterface.h"
#include "scene/FogParams.h"
#include "scene/MeshRenderer.h"
#include "world/CorvaneElement.h"
#include "world/LayerFacilities.h"
#include "world/LayerPeople.h"
#include "world/SkiLogicLayer.h"
#include "world/SkiObject.h"
#include "world/SkiObserverCam.h"

#include <algorithm>
#include <cmath>

// Runs one level at a time and the two ways of seeing it: an orthographic overhead view with zoom
// steps, and a perspective view that follows an element. BeginLevel hands a layer to the world,
// and UnloadLogicLayer ends it and marks it for deletion. Zoom steps go through RefreshCamera,
// which rebuilds the overhead projection and returns to the same ground point.
// RequestPerspectiveView sets up the fog and switches between the views, and UpdatePerspectiveView
// handles the keys and moves the follow camera. Much of this depends on m_LogicLayer, which is
// null between levels.
uint8_t MenuOpenFlag = 0;
uint8_t TextEntryFlag = 0;

namespace {
constexpr float ORBIT_CENTRE = GRID_ORIGIN;
constexpr float FOLLOW_FOG_START = 150.0f;
constexpr float FOLLOW_FOG_END = 2000.0f;
constexpr float FOLLOW_FOG_DENSITY = 100.0f;
constexpr float FOLLOW_FOG_RANGE_GROWTH = 1000.0f;
// Red, green, blue and alpha of the follow view's fog by day; RequestPerspectiveView blends it
// towards the night ambient colour.
constexpr int FOLLOW_FOG_BASE[4] = {211, 246, 240, 255};
constexpr float FOLLOW_SMOOTHING = 0.1f;

} // namespace

CSkiWorld::CSkiWorld(void* window, void* instance) : CGameWorld(window, instance)
{
    m_OverheadOrientation.SetIdentity();
    m_LockedView.Clear();
    // Local play: the world's own session with three teams and the one local player.
    SetNetworkMode(1);
    Reset();
    if (CSessionManager* session = GetSessionManager()) {
        session->Setup(3, 1, true, true, false, nullptr, nullptr, false);
        session->JoinLocalPlayer("", 0, 0);
    }
}

CSkiWorld::~CSkiWorld()
{
    // A level still open ends as a level does, and the layers (an ended level's among them, still on the stack
    // until the next tick) go while this is a whole ski world: their destructors reach it.
    if (m_LogicLayer)
        UnloadLogicLayer();
    for (CGameActionLayer* layer : m_Layers)
        delete layer;
    // Emptied at once, so that nothing running later in the destruction finds the deleted layers.
    m_Layers.clear();
    m_ViewCache.ReleaseSurfaces();
    // Placed scenery objects hold plain pointers to their types, so the types may go only after
    // the layers.
    ClearFacilityDefinitions();
    FreeSceneryObjectTypes();
    // The menus and text fields of this world go with it: the next world starts with none open.
    MenuOpenFlag = 0;
    TextEntryFlag = 0;
}

void CSkiWorld::EnvironmentNuke()
{
    // Read before the base call, which may change the camera count. The pointers cleared below
    // would otherwise still name a camera of the old environment.
    const bool ownCamera = m_RenderContext && GetCameraCount() > 0;
    CGameWorld::EnvironmentNuke();
    m_ObserverCam = nullptr;
    if (ownCamera)
        m_RenderContext->m_Camera = nullptr;
    m_ViewCache.Invalidate();
}

void CSkiWorld::UnloadLogicLayer()
{
    if (!m_LogicLayer)
        return;
    if (m_SoundMan)
        m_SoundMan->StopAll();
    if (m_RenderContext && m_RenderContext->m_Rasterizer)
        m_RenderContext->m_Rasterizer->ReleaseAllTextures();
    // The layer is not deleted here, only flagged; it stays on the layer stack. m_LogicLayer is
    // cleared after EndLevel, so code that runs during EndLevel can still reach the layer through
    // GetResortModel.
    CSkiLogicLayer* layer = m_LogicLayer;
    layer->m_Flags |= OBJECT_PENDING_DELETE;
    layer->EndLevel();
    m_LogicLayer = nullptr;
    m_ViewCache.Invalidate();
}

CResortModel* CSkiWorld::GetResortModel() const { return m_LogicLayer; }

// A null layer returns false with an empty m_LevelError and leaves a running level alone. Any
// other layer belongs to the world from AddLayer on, even when the start fails, so the caller must
// not delete it.
bool CSkiWorld::BeginLevel(CSkiLogicLayer* layer, bool fromFile, bool secondFlag, const std::string& name, int32_t size)
{
    m_LevelError.clear();
    if (!layer)
        return false;
    if (m_LogicLayer)
        UnloadLogicLayer();
    AddLayer(layer);
    // Set before StartLevel, so that GetResortModel already answers with the new layer while the
    // level is being built.
    m_LogicLayer = layer;
    m_ViewCache.Invalidate();
    if (!m_ViewCache.HasSurfaces())
        CreateScrollSurfaces();
    if (layer->StartLevel(fromFile, secondFlag, name, size))
        return true;
    m_LevelError = layer->GetStartError().empty() ? "The level could not be started." : layer->GetStartError();
    DebugPrintf("CSkiWorld::BeginLevel: %s\n", m_LevelError.c_str());
    // A layer that failed to start does not go through EndLevel; its terrain and day lights are
    // released here, and the flag leaves its deletion to the layer stack.
    layer->FreeTerrain();
    layer->DeleteDayLights();
    layer->m_Flags |= OBJECT_PENDING_DELETE;
    m_LogicLayer = nullptr;
    return false;
}

bool CSkiWorld::IsMenuOpen() const
{
    for (const CGameActionLayer* layer : GetLayers())
        if (IsMenuLayer(layer))
            return true;
    // A paused world counts as an open menu even without a menu layer.
    return m_Paused;
}

bool CSkiWorld::IsPerspectiveView()
{
    // Before a level makes its cameras there is no follow view.
    if (GetCameraCount() == 0)
        return false;
    const CCamera* view = GetCurrentCamera()->GetView();
    return view && !view->m_Orthographic;
}

float CSkiWorld::OrthoWidthForZoom(int32_t index) const
{
    index = std::clamp(index, 0, ZOOM_LEVELS - 1);
    const int32_t w = GetClientWidth() > 0 ? GetClientWidth() : 640;
    // 0.0015625 is 1 / 640, so the table holds widths for a 640 pixel window. A table value of 320
    // gives 320 units at 640 pixels and 640 units at 1280: a wider window shows more land at the
    // same scale of 2 pixels per unit.
    return static_cast<float>(w) * 0.0015625f * m_ZoomTable[index];
}

// ---- Zoom ------------------------------------------------------------------------------------------------------

void CSkiWorld::ZoomOut()
{
    CCamera* view = GetCurrentCamera()->GetView();
    if (view && !view->m_Orthographic) {
        view->SetFieldOfView(view->m_FieldOfView * PERSPECTIVE_ZOOM_STEP);
        return;
    }
    // Past the last level the index is put back and nothing is refreshed, so repeated requests at
    // the limit cost no new projection.
    if (++m_ZoomIndex >= ZOOM_LEVELS) {
        m_ZoomIndex = ZOOM_LEVELS - 1;
        return;
    }
    if (m_LogicLayer)
        m_LogicLayer->EndFrameAll(true);
    RefreshCamera();
}

void CSkiWorld::ZoomIn()
{
    CCamera* view = GetCurrentCamera()->GetView();
    if (view && !view->m_Orthographic) {
        // The reciprocal of ZoomOut's factor, so one step out and one step in cancel.
        view->SetFieldOfView(view->m_FieldOfView * (1.0f / PERSPECTIVE_ZOOM_STEP));
        return;
    }
    if (--m_ZoomIndex < 0) {
        m_ZoomIndex = 0;
        return;
    }
    if (m_LogicLayer)
        m_LogicLayer->EndFrameAll(true);
    RefreshCamera();
}

// ---- The overhead camera ---------------------------------------------------------------------------------------

void CSkiWorld::PlaceOrbitCamera()
{
    if (!m_ObserverCam || !m_LogicLayer || m_LogicLayer->Heights().empty())
        return;
    const float h0 = static_cast<float>(m_LogicLayer->Heights()[0]);
    COrientation& frame = m_ObserverCam->m_Camera.m_Frame;
    // The horizontal distance stays m_OrbitRadius whatever the tilt; only the height depends on
    // it. At a tilt of 30 degrees the eye is half a radius up, which makes a viewing angle of
    // atan(0.5), about 26.6 degrees.
    frame.m_Position = TVector3(std::sin(m_OrbitAngle) * m_OrbitRadius + ORBIT_CENTRE,
                                std::cos(m_OrbitAngle) * m_OrbitRadius + ORBIT_CENTRE,
                                std::sin(m_OrbitTilt) * m_OrbitRadius + h0 + ORBIT_CENTRE);
    frame.PointAt(TVector3(ORBIT_CENTRE, ORBIT_CENTRE, h0 + ORBIT_CENTRE), true);
    // Replaces the position just computed, so that only the direction of the orbit remains. It
    // also overwrites m_GroundPoint, and a caller that wants to keep its place must save it first.
    m_ObserverCam->SetPosition(ORBIT_CENTRE, ORBIT_CENTRE, h0 + ORBIT_CENTRE);
}

void CSkiWorld::RefreshCamera()
{
    if (!m_ObserverCam || !m_LogicLayer)
        return;
    m_ZoomIndex = std::clamp(m_ZoomIndex, 0, ZOOM_LEVELS - 1);
    m_ObserverCam->m_Camera.SetOrthoWidth(OrthoWidthForZoom(m_ZoomIndex));
    // A copy, because PlaceOrbitCamera moves the ground point to the orbit centre.
    const TVector3 wanted = m_ObserverCam->m_GroundPoint;
    PlaceOrbitCamera();
    m_OverheadOrientation = m_ObserverCam->m_Camera.m_Frame;
    // Vertices are projected while the camera stands at the orbit centre, so the screen positions
    // do not depend on where the player had scrolled. The origin is read after that and its shift
    // starts again from zero; only then does the camera return to the wanted point.
    m_LogicLayer->ProjectAllVertices(m_ObserverCam->m_Camera, GetViewWidth(), GetViewHeight());
    m_ScreenOriginX = m_LogicLayer->Play().GetScreenOriginX();
    m_ScreenOriginY = m_LogicLayer->Play().GetScreenOriginY();
    m_ScreenOriginDepth = m_LogicLayer->Play().GetScreenOriginDepth();
    m_OriginShift = TVector3();
    m_ObserverCam->SetPosition(wanted.x, wanted.y, m_LogicLayer->GetHeightAt(wanted.x, wanted.y, nullptr, false));
    m_ViewCache.Invalidate();
}

void CSkiWorld::MoveCameraToGround(float x, float y)
{
    if (m_ObserverCam && m_LogicLayer)
        m_ObserverCam->SetPosition(x, y, m_LogicLayer->GetHeightAt(x, y, nullptr, false));
}

void CSkiWorld::UpdateCamera(float dt)
{
    CGenericCam* camera = GetCurrentCamera();
    CCamera* view = camera->GetView();
    if (!view)
        return;
    const bool perspective = !view->m_Orthographic;
    // The follow camera gets the input manager only while no guest is under control. With a
    // controlled guest it is updated without input, and UpdatePerspectiveView aims it instead.
    if (perspective && (!m_LogicLayer || m_LogicLayer->Play().GetControlledGuest() == 0)) {
        camera->Update(view->m_Frame, dt, m_InputMan, &m_Octree, nullptr, 0);
    } else if (camera->GetCameraKind() != SKI_OBSERVER_CAMERA_KIND) {
        camera->Update(view->m_Frame, dt, nullptr, &m_Octree, nullptr, 0);
    } else {
        // The camera kind checked above is what makes this cast valid.
        static_cast<CSkiObserverCam*>(camera)->UpdateSkiCamera(
            view->m_Frame, dt, 1, m_LogicLayer ? m_LogicLayer->Play().GetViewDirection() : 0);
    }
    // In fog nothing needs drawing beyond the fog's end. This is set again on every update, so a
    // far plane set elsewhere does not last.
    view->m_Far = m_FollowFog.enabled && perspective ? m_FollowFog.end : CAMERA_FAR_PLANE;
    view->m_Near = CAMERA_NEAR_PLANE;
    // Done after the camera has moved, so that the hovered cell matches the new view.
    if (view->m_Orthographic && m_LogicLayer)
        m_LogicLayer->UpdateHoverCell();
}

// ---- The follow view -------------------------------------------------------------------------------------------

void CSkiWorld::RequestPerspectiveView(int32_t elementId)
{
    // Works as a switch: called while the view is already perspective, it goes back to the
    // overhead view.
    if (!IsPerspectiveView()) {
        m_FollowFog.enabled = true;
        m_FollowFog.start = FOLLOW_FOG_START;
        m_FollowFog.end = FOLLOW_FOG_END;
        m_FollowFog.density = FOLLOW_FOG_DENSITY;
        float f = 0.0f;
        if (m_LogicLayer) {
            switch (m_LogicLayer->GetDayPhase()) {
            case DAY_PHASE_NIGHT: f = 1.0f; break;
            // Dusk runs from day to night over 240 units of phase time, dawn the other way: at
            // phase time 60 f is 0.25 at dusk and 0.75 at dawn.
            case DAY_PHASE_DUSK: f = static_cast<float>(m_LogicLayer->GetPhaseTime()) * (1.0f / 240.0f); break;
            case DAY_PHASE_DAWN: f = 1.0f - static_cast<float>(m_LogicLayer->GetPhaseTime()) / 240.0f; break;
            default: break;
            }
        }
        const TVector3 night = m_LogicLayer ? m_LogicLayer->GetNightAmbient() * 255.0f : TVector3();
        const float target[4] = {night.x, night.y, night.z, 255.0f};
        uint32_t colour = 0;
        for (int i = 0; i < 4; ++i) {
            // With f = 0.25 and a night red of 31, red becomes 211 + (31 - 211) * 0.25 = 166. By
            // day, f = 0 packs the base colour as 0xFFD3F6F0.
            const float c =
                static_cast<float>(FOLLOW_FOG_BASE[i]) + (target[i] - static_cast<float>(FOLLOW_FOG_BASE[i])) * f;
            // The clamp keeps a channel from spilling into its neighbour's bits when f or the
            // ambient colour goes out of range.
            const uint32_t byte = static_cast<uint32_t>(std::clamp(static_cast<int32_t>(c), 0, 255));
            // Red, green, blue, alpha into 0xAARRGGBB.
            colour |= i == 3 ? byte << 24 : byte << (16 - 8 * i);
        }
        m_FollowFog.colours[0] = m_FollowFog.colours[1] = colour;
        m_FollowFog.reserved[0] = m_FollowFog.reserved[1] = 0.0f;
        // The final range is 1150 to 3000, and UpdateCamera uses that end as the far plane.
        m_FollowFog.start += FOLLOW_FOG_RANGE_GROWTH;
        m_FollowFog.end += FOLLOW_FOG_RANGE_GROWTH;
        // The fog choice of the interface sets the distance and enters the view; without it, enter now.
        const bool choosing = CSkiLogicLayer::LevelScreens().openFogChoice &&
                              CSkiLogicLayer::LevelScreens().openFogChoice(*this, elementId);
        // The player's own guest is under control from the start; for another guest the C key
        // decides in UpdatePerspectiveView.
        if (m_LogicLayer)
            if (CSkier* guest = m_LogicLayer->FindAnySkier(elementId); IsPlayersOwnGuest(guest)) {
                m_LogicLayer->Play().SetControlledGuest(elementId);
                SetGuestUnderControl(guest, true);
            }
        if (!choosing)
            EnterPerspectiveView(elementId);
        return;
    }
    LeavePerspectiveView();
}

TFogSettings CSkiWorld::FollowFogSettings() const
{
    TFogSettings settings;
    settings.m_Uniform = 1;
    // The distance setting is filled from the density field; the start and end of the fog range
    // are not passed on here.
    settings.m_FogDistance = m_FollowFog.density;
    settings.m_LowColor = m_FollowFog.colours[0];
    settings.m_HighColor = m_FollowFog.colours[1];
    return settings;
}

// Undoes what EnterPerspectiveView switched on. It does not release a controlled guest, so
// UpdatePerspectiveView does that before calling it.
void CSkiWorld::LeavePerspectiveView()
{
    SetCurrentCamera(CAMERA_OVERHEAD);
    m_OrbitDirty = true;
    if (m_LogicLayer)
        m_LogicLayer->ShowAllDialogs();
    m_FollowFog.enabled = false;
    if (m_FogParams)
        m_FogParams->m_Enabled = false;
    if (m_RenderContext && m_RenderContext->m_Rasterizer)
        m_RenderContext->m_Rasterizer->EnableFog(false);
}

void CSkiWorld::EnterPerspectiveView(int32_t elementId)
{
    if (!m_LogicLayer || m_Cameras.size() <= CAMERA_FOLLOW)
        return;
    m_LogicLayer->SetFocusElement(elementId);
    m_LogicLayer->SaveFile(AUTOSAVE_NAME);
    SetCurrentCamera(CAMERA_FOLLOW);
    m_OrbitDirty = true;
    m_LogicLayer->HideAllDialogs();
    if (m_RenderContext && m_RenderContext->m_Rasterizer)
        m_RenderContext->m_Rasterizer->EnableFog(true);
    CCorvaneElement* element = m_LogicLayer->FindAny(elementId);
    // The view has already switched by now; for an unknown element the follow camera keeps the
    // position and direction it had.
    if (!element)
        return;
    const TVector3 position = *element->GetPosition();
    TVector3 eye, target;
    if (CSkier* guest = AsGuest(element)) {
        const TVector3 facing = GuestFacing(guest);
        // The eye is 6 units up and 4 behind the guest, and the target is at the same height, so
        // the gaze starts out level.
        eye = position + TVector3(0, 0, 6) - facing * 4.0f;
        target = position + TVector3(0, 0, 6) + facing;
    } else {
        eye = position + TVector3(0, 0, 24);
        target = eye + element->m_Direction;
    }
    CCamera* view = m_Cameras[CAMERA_FOLLOW]->GetView();
    if (!view)
        return;
    view->m_Frame.m_Position = eye;
    view->m_Frame.PointAt(target, true);
    // Starts the smoothing at the eye; otherwise the camera would glide in from where the last
    // follow ended.
    m_FollowPosition = eye;
    InputOf(this).WasKeyPressed(VK_SPACE);
}

void CSkiWorld::UpdatePerspectiveView()
{
    if (!m_LogicLayer)
        return;
    CCorvaneElement* element = m_LogicLayer->FindAny(m_LogicLayer->GetFocusElement());
    if (InputOf(this).IsKeyDown(VK_SPACE)) {
        if (m_LogicLayer->Play().GetControlledGuest() != 0) {
            EndGuestControl(m_LogicLayer->FindAnySkier(m_LogicLayer->Play().GetControlledGuest()));
            m_LogicLayer->Play().SetControlledGuest(0);
        }
        LeavePerspectiveView();
        return;
    }
    CSkier* guest = AsGuest(element);
    if (!guest)
        return;
    if (!IsPlayersOwnGuest(guest)) {
        // Control changes when the key is released, not while it is held: the latch records the
        // press, and the first update with the key up toggles once and clears it.
        const bool down = InputOf(this).IsKeyDown('C');
        if (down) {
            m_ControlKeyLatch = true;
        } else if (m_ControlKeyLatch) {
            m_ControlKeyLatch = false;
            const bool take = m_LogicLayer->Play().GetControlledGuest() == 0;
            m_LogicLayer->Play().SetControlledGuest(take ? element->GetElementId() : 0);
            SetGuestUnderControl(guest, take);
        }
    }
    const TVector3 position = *element->GetPosition();
    const TVector3 wanted = position + TVector3(0, 0, 3) - element->m_Direction * 4.0f;
    // Each call closes a tenth of the gap: 10 units become 9, then 8.1, and after seven calls less
    // than half is left.
    m_FollowPosition += (wanted - m_FollowPosition) * FOLLOW_SMOOTHING;
    CCamera* view = GetCurrentCamera()->GetView();
    if (!view)
        return;
    view->m_Frame.m_Position = m_FollowPosition;
    // Only a controlled guest is kept in the centre. Otherwise the direction is left as it is,
    // since UpdateCamera then passes the player's input to the camera.
    if (m_LogicLayer->Play().GetControlledGuest() == element->GetElementId())
        view->m_Frame.PointAt(position + TVector3(0, 0, 2), true);
}

void CSkiWorld::EndOfFrame()
{
    // Placed elements keep their per-frame state; the facilities hook in through the layer.
}
