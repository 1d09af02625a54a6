// The ski game's world: the game world with the resort's logic layer, the overhead and follow views, the overhead
// picture cache, the text styles and the help text beside the pointer.
#pragma once

#include "core/Orientation.h"
#include "core/Vector3.h"
#include "hub/GameWorld.h"
#include "render/SurfaceInfo.h"
#include "scene/FogParams.h"
#include "terrain/CellDrawContext.h"
#include "world/OverheadViewCache.h"

#include <cstdint>
#include <string>
#include <vector>

class CTrueTypeFont;
class CUILabel;
class CResortModel;
class CSkiLogicLayer;
class CSkiObserverCam;
class CQuadBucket;
class CCorvaneElement;

// Program-wide flags of the interface: a menu screen is open; a text field has the keyboard.
extern uint8_t MenuOpenFlag;
extern uint8_t TextEntryFlag;

constexpr int32_t ZOOM_LEVELS = 3;
constexpr float ORBIT_START_ANGLE = 3.92699f; // 5 pi / 4
constexpr float PERSPECTIVE_ZOOM_STEP = 1.3f;
constexpr float CAMERA_FAR_PLANE = 4420.0f;
constexpr float CAMERA_NEAR_PLANE = 1.0f;
// The interface's numbered text styles.
constexpr int32_t TEXT_STYLE_COUNT = 13;
// The camera list a level start makes: the follow view, the overhead view, a wide overhead view.
constexpr int32_t CAMERA_FOLLOW = 0;
constexpr int32_t CAMERA_OVERHEAD = 1;
constexpr int32_t CAMERA_WIDE = 2;

// The follow view's fog record: on, start, end, density (the distance at which the fog is full), two reserved
// values, two colours (0xAARRGGBB).
struct TFollowFog
{
    bool enabled = false;
    float start = 0.0f;
    float end = 0.0f;
    float density = 0.0f;
    float reserved[2] = {};
    uint32_t colours[2] = {};
};

class CSkiWorld : public CGameWorld
{
public:
    CSkiWorld(void* window, void* instance);
    ~CSkiWorld() override;

    // CGameWorld.
    void DrawEndOfFrame(CMeshRenderer* renderContext, SurfaceInfo** view) override;
    // The engine's, and the views forget the cameras it deletes.
    void EnvironmentNuke() override;

    // The help text and its label.
    void SetHelpTextLabel(CUILabel* label) { m_HelpTextLabel = label; }
    CUILabel* GetHelpTextLabel() const { return m_HelpTextLabel; }
    void ClearHelpText() { m_HelpText.clear(); }
    void SetHelpText(const std::string& text) { m_HelpText = text; }
    const std::string& GetHelpText() const { return m_HelpText; }
    // The font of interface text style 0..12; none for another style.
    CTrueTypeFont* GetStyleFont(int32_t style);

    // The level's logic layer.
    bool HasLogicLayer() const { return m_LogicLayer != nullptr; }
    CSkiLogicLayer* GetLogicLayer() const { return m_LogicLayer; }
    // The same layer as the resort model, for the code that needs no more of it than the elements do.
    CResortModel* GetResortModel() const;
    void SetLogicLayer(CSkiLogicLayer* layer) { m_LogicLayer = layer; }
    void ReleaseLogicLayer() { m_LogicLayer = nullptr; }
    // Pushes a level's layer and starts it; on false the layer is taken off again with nothing of it left, the
    // layers below keep running and GetLevelError says why.
    bool BeginLevel(CSkiLogicLayer* layer, bool fromFile, bool secondFlag, const std::string& name, int32_t size);
    const std::string& GetLevelError() const { return m_LevelError; }
    // Ends the level: sounds stopped, textures freed, the layer marked removed and ended, then forgotten.
    void UnloadLogicLayer();

    // The simulation holds while a save or escape menu is on the layer stack, or while paused.
    bool IsMenuOpen() const;
    // Whether a layer is one of the menu screens that hold the simulation (the interface's save and escape
    // screens answer true once they exist).
    virtual bool IsMenuLayer(const CGameActionLayer* layer) const { return false; }

    // Views.
    void ZoomIn();
    void ZoomOut();
    void PlaceOrbitCamera();
    void RefreshCamera();
    void MoveCameraToGround(float x, float y);
    void UpdateCamera(float dt);
    void RequestPerspectiveView(int32_t elementId);
    // The follow view's preset as the world's fog takes it: uniform, full at the chosen distance, its colours.
    TFogSettings FollowFogSettings() const;
    void EnterPerspectiveView(int32_t elementId);
    void UpdatePerspectiveView();
    // The current camera draws in perspective (the follow view).
    bool IsPerspectiveView();
    CSkiObserverCam* GetObserverCam() const { return m_ObserverCam; }
    void SetObserverCam(CSkiObserverCam* camera) { m_ObserverCam = camera; }
    // The width the overhead camera shows at a zoom index (client width / 640 x the zoom factor).
    float OrthoWidthForZoom(int32_t index) const;

    // Drawing.
    void CreateScrollSurfaces();
    void RecreateScrollSurfaces() { CreateScrollSurfaces(); }
    void RenderFrame(CMeshRenderer* renderContext, SurfaceInfo** view);
    void RenderScene(CMeshRenderer* renderContext, SurfaceInfo** view);
    // The particle systems of the visible elements and the world's contact effects, drawn through the rasterizer
    // over the finished scene (in the overhead view over the composed picture, never into its cache).
    void DrawEffects(CMeshRenderer* renderContext);
    void UpdateSkyColour(CMeshRenderer* renderContext);
    void DrawTerrainSides(CMeshRenderer* renderContext);
    void DrawSlopeLine(CMeshRenderer* renderContext, int32_t first, int32_t second);
    // The overhead view's cached picture must be redrawn.
    void InvalidateViewCache() { m_ViewCache.Invalidate(); }
    COverheadViewCache& GetViewCache() { return m_ViewCache; }
    // The live pick buffer P: one 16-bit depth per raster pixel, which the terrain's depth pass fills and the scenery
    // sprites test against; null until the view's surfaces exist.
    uint16_t* GetPickBuffer() { return m_ViewCache.m_PickP.empty() ? nullptr : m_ViewCache.m_PickP.data(); }
    // Every placed element's end-of-frame step.
    void EndOfFrame();
    // The colour the sky is cleared to now (0xAARRGGBB).
    uint32_t SkyColour() const;

    bool m_Paused = false;
    bool m_OrbitDirty = false;
    bool m_Rotating = false;
    bool m_RefreshRequest = false;
    bool m_ScrollCacheOff = false;
    // The elements' overlays are hidden (their screen positions are still kept).
    bool m_HideElementOverlays = false;
    float m_OrbitAngle = ORBIT_START_ANGLE;
    float m_OrbitRadius = 800.0f;
    float m_OrbitTilt = 0.5f;
    float m_ZoomTable[4] = {90.0f, 300.0f, 1100.0f, 0.0f};
    int32_t m_ZoomIndex = 1;
    COrientation m_OverheadOrientation;
    int32_t m_ScreenOriginX = 0;
    int32_t m_ScreenOriginY = 0;
    float m_ScreenOriginDepth = 0.0f;
    TVector3 m_OriginShift;
    TFollowFog m_FollowFog;
    TVector3 m_FollowPosition;
    int32_t m_FrameCounter = 0;
    // View rotation bookkeeping.
    double m_RotationAngle = 0.0;
    bool m_RotationLatch = false;
    bool m_RotationStarted = false;
    bool m_RotationCounted = false;
    bool m_ControlKeyLatch = false;
    // Cells drawn last frame (quad-tree walk) and cells to redraw.
    std::vector<CQuadBucket*> m_VisibleCells;
    // DrawEffects' elements of the visible cells, each once; the room is kept from frame to frame.
    std::vector<CCorvaneElement*> m_EffectElements;
    std::vector<CQuadBucket*> m_RedrawCells;
    // The drawing context of the cells this frame.
    TCellDrawContext m_CellDraw;

private:
    void CollectCells(CMeshRenderer* renderContext);
    void DrawCells(CMeshRenderer* renderContext, const std::vector<CQuadBucket*>& cells);
    // What the cells of this frame draw with (textures, scroll offset, depth buffer, skirt colours).
    void PrepareCellDrawing(CMeshRenderer* renderContext);
    // The tree sprites of the redrawn cells, then (every frame) the highlights of the visible cells, into target.
    void DrawTreeSprites(SurfaceInfo& target);
    void DrawCellContents(SurfaceInfo& target);
    // The overhead picture A as a drawing surface in the back buffer's format.
    SurfaceInfo PictureSurface(CMeshRenderer* renderContext);
    // Copies the overhead picture into the back buffer (when the picture cache holds a valid one).
    void ComposeViewCache(CMeshRenderer* renderContext);
    // The frame the 3-D cells drew into: its pixels and pitch (locks the back buffer).
    bool LockFrame(CMeshRenderer* renderContext, uint16_t*& pixels, int32_t& pitch);
    void LeavePerspectiveView();

    CUILabel* m_HelpTextLabel = nullptr;
    CSkiLogicLayer* m_LogicLayer = nullptr;
    CSkiObserverCam* m_ObserverCam = nullptr;
    std::string m_HelpText;
    std::string m_LevelError;
    COverheadViewCache m_ViewCache;
    SurfaceInfo m_LockedView;
    std::vector<int32_t> m_DrawStamp;
};
