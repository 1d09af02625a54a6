// The small overview map in the lower right corner of a running level: the terrain as a diamond turned like the
// main view, with lift, structure and tree cells marked, the guests as dots, the ski camera's marker and the
// overhead view's area. A click on the map moves the camera there; in play four toggles hide guests, structures,
// lifts or the terrain colours, in the editor a button opens the random map dialog. It shrinks to its title bar.
#pragma once

#include "ui/ski/UIDialog.h"

#include <cstdint>
#include <vector>

class CResortModel;

constexpr const char* MINIMAP_PACK = "data/ui/mini_map_window/mini_map_window.bin";
constexpr int32_t MINIMAP_SIZE = 128;  // the map area is MINIMAP_SIZE pixels square
constexpr int32_t MINIMAP_AREA_X = 44; // offset of the map area inside the window
constexpr int32_t MINIMAP_AREA_Y = 11;
constexpr int32_t MINIMAP_HALF_DIAGONAL = 64;
constexpr uint16_t MINIMAP_GUEST_COLOUR = 0x00F0;
constexpr uint16_t MINIMAP_VIEW_COLOUR = 0x0F00;
constexpr uint32_t MINIMAP_LIFT_COLOUR = 0x0000FF; // 0xRRGGBB
constexpr uint32_t MINIMAP_STRUCTURE_COLOUR = 0x00FFFF;
constexpr uint32_t MINIMAP_TREE_COLOUR = 0x1F801F;

enum EMiniMapButton : int32_t {
    MINIMAP_FILTER_SKIERS = 1,
    MINIMAP_FILTER_STRUCTURES = 2,
    MINIMAP_FILTER_LIFTS = 3,
    MINIMAP_FILTER_ELEVATION = 4,
    MINIMAP_RANDOM_MAP = 5,
};

// Grid position (in cells) to map pixel, relative to the map area's top-left corner, for a grid of size vertices
// per side seen at quarter-turn r; and a map pixel back to the grid (the click's rule: not clamped).
void MiniMapGridToPixel(int32_t r, int32_t size, float gx, float gy, float& px, float& py);
void MiniMapPixelToGrid(int32_t r, int32_t size, float sx, float sy, float& u, float& v);
// The view square's width in cells at a zoom level (0 closest .. 3).
int32_t MiniMapViewCells(int32_t zoomLevel);

class CMiniMapWindow : public CUIDialog
{
public:
    explicit CMiniMapWindow(bool editor);
    ~CMiniMapWindow() override;
    const char* GetName() override { return "CMiniMapWindow"; }

    void OnAdded(bool announce) override;
    void Update(float dt) override;
    void Draw(CMeshRenderer* renderContext, SurfaceInfo** view) override;
    using CUIDialog::Draw;
    void MouseEvent(int x, int y, bool down) override;
    // The title bar's button shrinks and restores the window instead of closing it.
    void Close() override;

    // Rebuilds the picture from the current cells (after anything changed cell colours or flags).
    void RedrawMap();
    void ToggleSize();
    void Maximize();
    void Minimize();
    // Screen coordinates inside the map area and the diamond inscribed in it.
    bool IsInMapDiamond(int32_t x, int32_t y) const;
    // The unweighted average, per channel, of the four pixels around (x, y) of a 0xRRGGBB picture.
    static uint32_t SampleAverage(const std::vector<uint32_t>& picture, int32_t width, int32_t height, float x,
                                  float y);

    // The window of the level running now (there is at most one), for the navigation bar's map button.
    static CMiniMapWindow* GetCurrent();

    bool m_HideGuests = false;
    bool m_HideStructures = false;
    bool m_HideLifts = false;
    bool m_HideTerrain = false;
    bool m_Minimized = false;
    bool m_PressHandled = false;
    bool m_PreviousButton = false;
    bool m_Editor = false;
    bool m_RedrawWanted = false;
    uint16_t m_MarkerColour = MINIMAP_VIEW_COLOUR;
    int32_t m_WindowX = 0, m_WindowY = 0;
    int32_t m_RedrawCount = 0; // pictures built, for the filters' rule that one change rebuilds once
    // The cell colours in grid order and the turned map in 16-bit pixels of m_DisplayDepth.
    std::vector<uint32_t> m_GridPicture;
    std::vector<uint16_t> m_Display;
    int32_t m_DisplayDepth = 16;

private:
    void CreateButtons();
    void PlaceWindow();
    CResortModel* Logic() const;
    uint32_t CellColour(const CResortModel& layer, int32_t column, int32_t row) const;
    void MoveCamera(int32_t x, int32_t y);
    void DrawMarks(const TSurfaceView& surface);

    CSpriteSet* m_Pack = nullptr;
    CSpriteAnim* m_Background = nullptr;
    CSpriteAnim* m_BackgroundMinimized = nullptr;
};
