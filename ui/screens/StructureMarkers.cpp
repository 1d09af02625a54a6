// The facility markers.
#include "ui/screens/StructureMarkers.h"

#include "core/MathUtil.h"
#include "facilities/Lift.h"
#include "facilities/Structure.h"
#include "hub/GameWorld.h"
#include "render/Image.h"
#include "scene/MeshRenderer.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UISprite.h"
#include "ui/screens/ExtensionMenus.h"
#include "world/ResortModel.h"
#include "world/SkiWorld.h"

#include <algorithm>
#include <cstdio>
#include <set>

// Keeps marker layers for structures flagged as broken or without power and draws them over the
// overhead view. The keeper's Update compares the flags with its two maps, deletes markers no
// longer wanted and inserts new ones. A marker holds only an element id and looks the element up
// again at each Draw through Anchor, so it shows nothing once the element is gone. Markers of one
// kind share an art pack, and each has one sprite per zoom level, of which at most one is visible.
int32_t MarkerSpriteForZoom(int32_t zoom) { return MARKER_ZOOM_LEVELS - std::clamp(zoom, 0, MARKER_ZOOM_LEVELS - 1); }

namespace {

// The pack of a kind while any marker of that kind holds it.
std::shared_ptr<CSpriteSet> SharedMarkerArt(CStructureMarker::EKind kind)
{
    // Weak pointers let the pack go with the last marker that holds it. The next marker then gets
    // a new, empty set, which OnAdded loads.
    static std::weak_ptr<CSpriteSet> shared[2];
    std::weak_ptr<CSpriteSet>& slot = shared[kind == CStructureMarker::BROKEN ? 0 : 1];
    std::shared_ptr<CSpriteSet> art = slot.lock();
    if (!art) {
        art = std::make_shared<CSpriteSet>();
        slot = art;
    }
    return art;
}

} // namespace

CStructureMarker::CStructureMarker(EKind kind, int32_t elementId) : m_Kind(kind), m_ElementId(elementId) {}

CStructureMarker::~CStructureMarker() { DropSprites(); }

void CStructureMarker::DropSprites()
{
    // The elements are removed first because they refer to the sprites destroyed in the loop
    // below.
    m_UIManager->RemoveAll();
    for (int32_t i = 0; i < MARKER_ZOOM_LEVELS; ++i) {
        if (m_Art)
            m_Art->DestroySprite(m_Anims[i]);
        m_Anims[i] = nullptr;
        m_Sprites[i] = nullptr;
    }
}

void CStructureMarker::OnAdded(bool announce)
{
    m_ClearFirst = 0;
    if (!m_Art)
        m_Art = SharedMarkerArt(m_Kind);
    if (!m_Art->IsLoaded())
        m_Art->Load(m_Kind == BROKEN ? WRENCH_MARKER_PACK : NO_POWER_MARKER_PACK);
    // Clears what an earlier OnAdded built, so adding the layer again does not leave a second set
    // of sprites behind.
    DropSprites();
    for (int32_t i = 0; i < MARKER_ZOOM_LEVELS; ++i) {
        char name[32];
        // Sprite names count from 1 while the arrays count from 0: index 0 holds "WrenchZoom1" or
        // "Zoom1".
        std::snprintf(name, sizeof(name), m_Kind == BROKEN ? "WrenchZoom%d" : "Zoom%d", i + 1);
        CSpriteAnim* sprite = m_Art->CreateSprite(name);
        if (sprite && m_Kind == BROKEN)
            sprite->m_Speed = WRENCH_PLAYBACK_RATE;
        m_Anims[i] = sprite;
        // The element is made even when the pack lacks the sprite, which is why Draw tests
        // m_Sprite separately.
        m_Sprites[i] = new CUISprite(-1, sprite, 0, 0);
        m_Sprites[i]->m_State = StateHidden;
        m_UIManager->Add(m_Sprites[i]);
    }
}

// Tests the element's present state, not the keeper's flags, so a marker stops showing as soon as
// the fault ends, even before the keeper deletes it. The point is written only when the result is
// true.
bool CStructureMarker::Anchor(TVector3& point) const
{
    CResortModel* layer = TrayLogicLayer();
    CCorvaneElement* element = layer ? layer->FindAny(m_ElementId) : nullptr;
    if (!element || element->IsRemoved())
        return false;
    if (m_Kind == BROKEN) {
        if (auto* s = dynamic_cast<CStructure*>(element); s && s->m_Stats.m_Broken) {
            point = s->m_Line.GetFirstPoint();
            return true;
        }
        if (auto* l = dynamic_cast<CLift*>(element); l && l->m_Stats.m_Broken) {
            point = l->m_Line.GetFirstPoint();
            return true;
        }
        return false;
    }
    // Only structures can have a no-power marker; for a lift the cast gives null and the result is
    // false.
    auto* s = dynamic_cast<CStructure*>(element);
    if (!s || !s->m_Stats.HasNoPower())
        return false;
    point = s->GetFrontPoint();
    return true;
}

void CStructureMarker::Draw(CMeshRenderer* renderContext, SurfaceInfo** view)
{
    // Reset before any early return, so a draw that stops short leaves every sprite hidden and
    // m_Shown at -1.
    m_Shown = -1;
    for (CUISprite* sprite : m_Sprites)
        if (sprite)
            sprite->m_State = StateHidden;
    // Only over the overhead view.
    TVector3 point;
    if (!renderContext || !renderContext->m_Orthographic || !Anchor(point))
        return;
    auto* world = dynamic_cast<CSkiWorld*>(GetGameWorld());
    // The numbering runs against the zoom: index 0 picks the highest number and the last index
    // picks 1. A world that is not a CSkiWorld counts as index 0.
    const int32_t number = MarkerSpriteForZoom(world ? world->m_ZoomIndex : 0);
    CUISprite* sprite = m_Sprites[number - 1];
    if (!sprite)
        return;
    const TVector3 p = TransformPoint4(point, renderContext->m_ViewMatrix);
    // In view space y runs to the left and z upwards, hence both subtractions; x is depth and
    // plays no part. With centre (400, 300), scale 2, y = 30 and z = -10, the marker lands at
    // (340, 320).
    sprite->m_X = static_cast<int32_t>(renderContext->m_CentreX - p.y * renderContext->m_OrthoScale);
    sprite->m_Y = static_cast<int32_t>(renderContext->m_CentreY - p.z * renderContext->m_OrthoScale);
    // The sprite has a position of its own beside the element's, so both are moved.
    if (sprite->m_Sprite) {
        sprite->m_Sprite->m_X = static_cast<float>(sprite->m_X);
        sprite->m_Sprite->m_Y = static_cast<float>(sprite->m_Y);
    }
    sprite->m_State = StateNormal;
    m_Shown = number;
    // The layer's own pack is empty: the shared one follows the display format instead.
    TSurfaceView surface;
    if (!BeginDraw(renderContext, view, surface))
        return;
    m_Art->Reload();
    m_UIManager->Draw(surface, 0, 0);
}

CStructureMarkerKeeper::~CStructureMarkerKeeper() = default;

void CStructureMarkerKeeper::Update(float dt)
{
    CResortModel* layer = TrayLogicLayer();
    CGameWorld* world = GetGameWorld();
    if (!layer || !world || layer->IsLevelEnded())
        return;
    std::set<int32_t> broken, unpowered;
    for (CStructure* s : AllStructures()) {
        // A structure counts only if the model's lookup of its id returns this very object; a
        // removed one, or one the model does not know, gets no marker.
        if (!s || s->IsRemoved() || layer->FindElement(s->GetElementId()) != s)
            continue;
        if (s->m_BrokenMarker)
            broken.insert(s->GetElementId());
        if (s->m_NoPowerMarker)
            unpowered.insert(s->GetElementId());
    }
    // Brings one map in line with the wanted ids. With markers for 3 and 5 and ids 5 and 8 wanted,
    // 3 is deleted, 5 is kept and 8 is created.
    auto keep = [&](std::map<int32_t, CStructureMarker*>& markers, const std::set<int32_t>& wanted, bool isBroken) {
        for (auto it = markers.begin(); it != markers.end();) {
            if (!wanted.count(it->first)) {
                // The layer is only marked here, and its pointer leaves the map in the same step,
                // so the keeper does not touch it again.
                it->second->MarkDeleted();
                // erase returns the next iterator, so the loop advances by itself only when
                // nothing was erased.
                it = markers.erase(it);
            } else {
                ++it;
            }
        }
        for (int32_t id : wanted) {
            if (markers.count(id))
                continue;
            // The two marker classes are different pointer types; casting one to the base gives
            // the conditional a common type.
            CStructureMarker* marker =
                isBroken ? static_cast<CStructureMarker*>(new CStructureBroken(id)) : new CStructureNoPower(id);
            // Just above the keeper, which lies under the bar: a marker belongs to the view, and the trays and
            // dialogs opened before it must still cover it.
            world->InsertLayer(marker);
            markers[id] = marker;
        }
    };
    // The kinds are handled apart, so a structure with both flags set gets two markers.
    keep(m_Broken, broken, true);
    keep(m_NoPower, unpowered, false);
}
