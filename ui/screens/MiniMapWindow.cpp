// The minimap window.
#include "ui/screens/MiniMapWindow.h"

#include "core/DebugPrintf.h"
#include "core/WorldGrid.h"
#include "hub/GameWorld.h"
#include "people/Skier.h"
#include "render/Image.h"
#include "render/LineDraw.h"
#include "render/SurfaceInfo.h"
#include "terrain/QuadBucket.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIButtonWithText.h"
#include "ui/kit/UIManager.h"
#include "ui/screens/GenerateRandomMap.h"
#include "world/ResortModel.h"
#include "world/SkiObserverCam.h"
#include "world/SkiWorld.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// The window constructed last. The destructor clears it only if it still points to the window
// being destroyed, so a newer window stays current.
CMiniMapWindow* g_Current = nullptr;

struct TMiniMapButton
{
    const char* sprite;
    int32_t id;
    int32_t x, y;
    const char* help;
    // Must equal the window's own mode for the button to be made: the editor gets only the random
    // map button, play gets only the filters.
    bool editor;
};

// The filters are addressed elsewhere as MINIMAP_FILTER_SKIERS + 0 to 3, in the order skiers,
// structures, lifts, elevation. Those ids must stay consecutive and in step with the arrays in
// CreateButtons and Update.
constexpr TMiniMapButton BUTTONS[] = {
    {"filter_skiers", MINIMAP_FILTER_SKIERS, 8, 52, "Filter Skiers", false},
    {"filter_structs", MINIMAP_FILTER_STRUCTURES, 9, 23, "Filter Structures", false},
    {"filter_lifts", MINIMAP_FILTER_LIFTS, 7, 79, "Filter Lifts", false},
    {"filter_all", MINIMAP_FILTER_ELEVATION, 10, 106, "Filter Elevation", false},
    {"random_gen", MINIMAP_RANDOM_MAP, 190, 26, "Generate Random Elevation Map", true},
};

// The marker's colour cycle.
uint16_t NextMarkerColour(uint16_t colour)
{
    // Four values in a ring; a colour outside the ring enters it at 0x0F00.
    switch (colour) {
    case 0x0F00: return 0x00F0;
    case 0x00F0: return 0x000F;
    case 0x000F: return 0xF000;
    default: return 0x0F00;
    }
}

// 0xRRGGBB to a 16-bit pixel of the given depth (15: 5-5-5, otherwise 5-6-5).
uint16_t ToPixel(uint32_t rgb, int32_t depth)
{
    const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    // Low bits are cut off, not rounded. 0xFF8040 becomes 31, 16, 8 and packs to 0x7E08 here; the
    // 5-6-5 line below keeps six bits of green and gives 0xFC08.
    if (depth == 15)
        return static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
    return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

uint16_t ConvertPixel(uint16_t pixel, int32_t from, int32_t to)
{
    if (from == to)
        return pixel;
    // Red and green move up one bit, and green's top bit is copied into its new lowest bit, so
    // full green 0x03E0 becomes 0x07E0 and white 0x7FFF becomes 0xFFFF. The way back drops green's
    // lowest bit.
    if (from == 15) // 5-5-5 to 5-6-5
        return static_cast<uint16_t>(((pixel & 0x7C00) << 1) | ((pixel & 0x03E0) << 1) | ((pixel >> 4) & 0x20) |
                                     (pixel & 0x1F));
    return static_cast<uint16_t>(((pixel & 0xF800) >> 1) | ((pixel & 0x07C0) >> 1) | (pixel & 0x1F));
}

int32_t SurfaceDepth(const TSurfaceView& view) { return view.bitsPerPixel == 15 ? 15 : 16; }

void PutPixel(const TSurfaceView& view, int32_t x, int32_t y, uint16_t colour)
{
    if (x < 0 || y < 0 || x >= view.width || y >= view.height)
        return;
    // The pitch counts bytes, so the row offset is added before the cast to 16-bit pixels; x then
    // counts pixels.
    reinterpret_cast<uint16_t*>(view.bits + static_cast<ptrdiff_t>(y) * view.pitch)[x] = colour;
}

} // namespace

// Turns a grid position into a pixel of a 128 by 128 square, y downwards, with the grid standing
// on one corner. For r = 0, (0, 0) lands at the bottom (64, 128), (size, 0) at the right (128,
// 64), (0, size) at the left (0, 64) and (size, size) at the top (64, 0). The other values of r
// turn this picture by quarters. A size of zero gives k = 0 instead of a division by zero.
void MiniMapGridToPixel(int32_t r, int32_t size, float gx, float gy, float& px, float& py)
{
    const float k = size > 0 ? 64.0f / static_cast<float>(size) : 0.0f;
    switch (r & 3) {
    case 0:
        px = k * gx + 64.0f - k * gy;
        py = 128.0f - k * gx - k * gy;
        break;
    case 1:
        px = 128.0f - k * gx - k * gy;
        py = k * gy + 64.0f - k * gx;
        break;
    case 2:
        px = 64.0f - k * gx + k * gy;
        py = k * gx + k * gy;
        break;
    default:
        px = k * gx + k * gy;
        py = k * gx + 64.0f - k * gy;
        break;
    }
}

// The way back from pixel to grid, except that sy is measured upwards from the map's bottom edge,
// so callers flip y first. For r = 0 and size 128, the centre (64, 64) gives a = 64 and b = 0,
// hence u = 64 and v = 63. Pixels near or beyond the diamond's edge can give values outside the
// grid; the callers clamp them.
void MiniMapPixelToGrid(int32_t r, int32_t size, float sx, float sy, float& u, float& v)
{
    const float k = static_cast<float>(size) / 128.0f;
    const float n = static_cast<float>(size - 1);
    const float a = k * sx, b = k * (64.0f - sy);
    switch (r & 3) {
    case 0:
        u = a - b;
        v = n - a - b;
        break;
    case 1:
        u = n - a - b;
        v = n - a + b;
        break;
    case 2:
        u = n - a + b;
        v = a + b;
        break;
    default:
        u = a + b;
        v = a - b;
        break;
    }
}

int32_t MiniMapViewCells(int32_t zoomLevel)
{
    static constexpr int32_t CELLS[] = {10, 24, 64, 130};
    // Zoom levels outside 0 to 3 take the nearest end, 10 or 130 cells.
    return CELLS[std::clamp(zoomLevel, 0, 3)];
}

CMiniMapWindow* CMiniMapWindow::GetCurrent() { return g_Current; }

CMiniMapWindow::CMiniMapWindow(bool editor) : m_Editor(editor)
{
    SetName("CMiniMapWindow");
    // Both pictures get their full size once, here. RedrawMap only refills them, and its indexing
    // and Draw's rely on this size.
    m_GridPicture.assign(static_cast<size_t>(MINIMAP_SIZE) * MINIMAP_SIZE, 0);
    m_Display.assign(static_cast<size_t>(MINIMAP_SIZE) * MINIMAP_SIZE, 0);
    g_Current = this;
}

CMiniMapWindow::~CMiniMapWindow()
{
    if (g_Current == this)
        g_Current = nullptr;
    delete m_Pack;
}

// Looked up afresh on each call and null when the game world is missing or is not a CSkiWorld, so
// callers test the result before use.
CResortModel* CMiniMapWindow::Logic() const
{
    auto* world = dynamic_cast<CSkiWorld*>(GetGameWorld());
    return world ? world->GetResortModel() : nullptr;
}

void CMiniMapWindow::OnAdded(bool announce)
{
    // The pack and the two backgrounds are made once and kept, so adding the window again reuses
    // them.
    if (!m_Pack) {
        m_Pack = new CSpriteSet();
        if (!m_Pack->Load(MINIMAP_PACK))
            DebugPrintf("CMiniMapWindow: cannot load '%s'\n", MINIMAP_PACK);
        m_Background = m_Pack->CreateSprite("background");
        m_BackgroundMinimized = m_Pack->CreateSprite("background_minimized");
    }
    SetChrome(m_Background, m_Pack->CreateSprite("title_bar"), m_Pack->CreateSprite("close"));
    // Only a provisional width for the base class; PlaceWindow below sets the real position.
    SetRect(0, 0, m_BackgroundSprite ? m_BackgroundSprite->GetWidth() : 0, 0);
    CUIDialog::OnAdded(announce);
    m_Minimized = false;
    CreateButtons();
    PlaceWindow();
    RedrawMap();
}

void CMiniMapWindow::CreateButtons()
{
    // Clearing every id first lets this run again, from OnAdded or Maximize, without leaving two
    // buttons with one id.
    for (const TMiniMapButton& b : BUTTONS)
        m_UIManager->Remove(b.id);
    for (const TMiniMapButton& b : BUTTONS) {
        if (b.editor != m_Editor)
            continue;
        m_UIManager->Add(new CUIButtonWithText(b.id, m_Pack->CreateSprite(b.sprite), b.x, b.y, 0, 0, 0, 0, b.help));
    }
    // The toggles show the filters as they are.
    if (!m_Editor) {
        // Update reads the filters back from the button states, so a new button that was not set
        // active here would switch its filter off again.
        const bool on[] = {m_HideGuests, m_HideStructures, m_HideLifts, m_HideTerrain};
        for (int32_t i = 0; i < 4; ++i)
            if (on[i])
                m_UIManager->SetState(MINIMAP_FILTER_SKIERS + i, StateActive);
    }
}

void CMiniMapWindow::PlaceWindow()
{
    CGameWorld* world = GetGameWorld();
    const int32_t viewW = world ? world->GetViewWidth() : 640;
    const int32_t viewH = world ? world->GetViewHeight() : 480;
    const int32_t w = m_BackgroundSprite ? m_BackgroundSprite->GetWidth() : 0;
    const int32_t h = m_BackgroundSprite ? m_BackgroundSprite->GetHeight() : 0;
    // The window overhangs the view's right edge by this much: with a view 640 wide, a margin of
    // 45 and a background 200 wide, it runs from 485 to 685. Draw clips the map for this reason.
    const int32_t m = m_Editor ? 15 : 45;
    const int32_t left = viewW + m - w;
    const int32_t top = viewH - h - 68;
    SetRect(left, top, viewW + m, 0);
}

void CMiniMapWindow::Maximize()
{
    // PlaceWindow measures m_BackgroundSprite, so the full background has to be back before it
    // runs.
    m_BackgroundSprite = m_Background;
    SetChrome(m_Background, m_TitleBarSprite, m_CloseSprite);
    m_Minimized = false;
    CreateButtons();
    PlaceWindow();
}

void CMiniMapWindow::Minimize()
{
    m_BackgroundSprite = m_BackgroundMinimized;
    SetChrome(m_BackgroundMinimized, m_TitleBarSprite, m_CloseSprite);
    // The filters themselves stay in the members, so Maximize can bring the buttons back in the
    // same state.
    for (const TMiniMapButton& b : BUTTONS)
        m_UIManager->Remove(b.id);
    m_Minimized = true;
    CGameWorld* world = GetGameWorld();
    const int32_t clientW = world ? world->GetClientWidth() : 640;
    const int32_t clientH = world ? world->GetClientHeight() : 480;
    const int32_t barW = m_TitleBarSprite ? m_TitleBarSprite->GetWidth() : 0;
    const int32_t barH = m_TitleBarSprite ? m_TitleBarSprite->GetHeight() : 0;
    // Minimized, the window sits in the bottom right corner of the client area and is measured by
    // its title bar alone.
    const int32_t left = clientW - barW, top = clientH - barH;
    SetRect(left, top, left + barW, 0);
}

void CMiniMapWindow::ToggleSize()
{
    if (m_Minimized)
        Maximize();
    else
        Minimize();
}

// The enclosing square is tested first, then the sum of the horizontal and vertical distances from
// the centre. RedrawMap paints by the same sum, so a click counts only on a painted pixel, and the
// square's corners are refused.
bool CMiniMapWindow::IsInMapDiamond(int32_t x, int32_t y) const
{
    const int32_t ax = x - m_Left - MINIMAP_AREA_X, ay = y - m_Top - MINIMAP_AREA_Y;
    if (ax < 0 || ay < 0 || ax >= MINIMAP_SIZE || ay >= MINIMAP_SIZE)
        return false;
    const int32_t cx = m_Left + MINIMAP_AREA_X + MINIMAP_HALF_DIAGONAL,
                  cy = m_Top + MINIMAP_AREA_Y + MINIMAP_HALF_DIAGONAL;
    return std::abs(x - cx) + std::abs(y - cy) < MINIMAP_HALF_DIAGONAL;
}

uint32_t CMiniMapWindow::SampleAverage(const std::vector<uint32_t>& picture, int32_t width, int32_t height, float x,
                                       float y)
{
    if (width <= 0 || height <= 0 || picture.size() < static_cast<size_t>(width) * static_cast<size_t>(height))
        return 0;
    const auto clampX = [width](float v) { return std::clamp(static_cast<int32_t>(v), 0, width - 1); };
    const auto clampY = [height](float v) { return std::clamp(static_cast<int32_t>(v), 0, height - 1); };
    // At x = 3.25 the columns are 3 and 4; at a whole number both are the same column, and beyond
    // an edge the border pixel is repeated. The four samples weigh the same whatever the fraction.
    const int32_t x0 = clampX(std::floor(x)), x1 = clampX(std::ceil(x));
    const int32_t y0 = clampY(std::floor(y)), y1 = clampY(std::ceil(y));
    const uint32_t p[4] = {picture[static_cast<size_t>(y0 * width + x0)], picture[static_cast<size_t>(y0 * width + x1)],
                           picture[static_cast<size_t>(y1 * width + x0)],
                           picture[static_cast<size_t>(y1 * width + x1)]};
    uint32_t out = 0;
    for (int32_t shift : {16, 8, 0}) {
        uint32_t sum = 0;
        for (uint32_t c : p)
            sum += (c >> shift) & 0xFF;
        // Each channel is averaged on its own, so no carry runs into its neighbour; the division
        // rounds down, so 255, 255, 0, 0 give 127.
        out |= (sum / 4) << shift;
    }
    return out;
}

// Picks one colour per cell, with a lift ahead of a structure and a structure ahead of trees. A
// cell with both a lift and a structure counts as a lift even while lifts are hidden, and does not
// fall back to the structure colour.
uint32_t CMiniMapWindow::CellColour(const CResortModel& layer, int32_t column, int32_t row) const
{
    const CQuadBucket& cell =
        layer.Cells()[static_cast<size_t>(row) * static_cast<size_t>(layer.GetColumns()) + static_cast<size_t>(column)];
    const uint32_t flags = cell.m_Flags;
    const bool lift = (flags & (CF_LIFT_LINE | CF_LIFT_STATION)) != 0;
    const bool structure = (flags & CF_OBJECT) != 0;
    const bool tree = (flags & CF_TREES) != 0;
    // Without terrain everything but lifts and structures is black, trees included.
    if (m_HideTerrain) {
        if (lift)
            return m_HideLifts ? 0 : MINIMAP_LIFT_COLOUR;
        if (structure)
            return m_HideStructures ? 0 : MINIMAP_STRUCTURE_COLOUR;
        return 0;
    }
    // The cell's own colour: the average of its lit corners.
    uint32_t own = 0;
    for (int32_t shift : {16, 8, 0}) {
        uint32_t sum = 0;
        for (const TCornerColour& corner : cell.m_Corners)
            sum += (corner.diffuse >> shift) & 0xFF;
        own |= (sum / 4) << shift;
    }
    if (lift)
        return m_HideLifts ? (tree ? MINIMAP_TREE_COLOUR : own) : MINIMAP_LIFT_COLOUR;
    if (structure)
        return m_HideStructures ? own : MINIMAP_STRUCTURE_COLOUR;
    if (tree)
        return MINIMAP_TREE_COLOUR;
    return own;
}

void CMiniMapWindow::RedrawMap()
{
    ++m_RedrawCount;
    // Cleared before the early returns, so a missing or empty resort shows a black map and not the
    // previous one.
    std::fill(m_GridPicture.begin(), m_GridPicture.end(), 0u);
    std::fill(m_Display.begin(), m_Display.end(), uint16_t{0});
    // Kept with the pixels, because the surface handed to Draw may have another depth and is then
    // converted to.
    m_DisplayDepth = g_ScreenDepth == 15 ? 15 : 16;
    const CResortModel* layer = Logic();
    if (!layer || layer->Cells().empty())
        return;
    const int32_t size = layer->GetVertexColumns();
    const int32_t columns = layer->GetColumns(), rows = layer->GetRows();
    if (size < 2 || columns <= 0 || rows <= 0)
        return;
    // One sample per grid-picture pixel; a grid smaller than the picture fills only its top-left part.
    const float step = static_cast<float>(size) / static_cast<float>(MINIMAP_SIZE);
    int32_t pictureRow = 0;
    for (float rowPos = 0.0f; rowPos < static_cast<float>(size - 1) && pictureRow < MINIMAP_SIZE;
         rowPos += step, ++pictureRow) {
        int32_t pictureColumn = 0;
        for (float columnPos = 0.0f; columnPos < static_cast<float>(size - 1) && pictureColumn < MINIMAP_SIZE;
             columnPos += step, ++pictureColumn) {
            // Both axes run up to the vertex column count, so on a grid with fewer rows the last
            // row is repeated instead of reading past the cells.
            const int32_t column = std::min(static_cast<int32_t>(columnPos), columns - 1);
            const int32_t row = std::min(static_cast<int32_t>(rowPos), rows - 1);
            m_GridPicture[static_cast<size_t>(pictureRow * MINIMAP_SIZE + pictureColumn)] =
                CellColour(*layer, column, row);
        }
    }
    // The diamond: each map pixel looks up its grid position (the click's rule) and averages the four grid-picture
    // pixels around it.
    const int32_t r = layer->Play().GetViewDirection() & 3;
    for (int32_t py = 0; py < MINIMAP_SIZE; ++py) {
        for (int32_t px = 0; px < MINIMAP_SIZE; ++px) {
            if (std::abs(px - MINIMAP_HALF_DIAGONAL) + std::abs(py - MINIMAP_HALF_DIAGONAL) >= MINIMAP_HALF_DIAGONAL)
                continue;
            float u = 0.0f, v = 0.0f;
            // Samples at the pixel's centre, with y flipped to count from the bottom. Dividing by
            // step then turns the grid position into a grid-picture pixel, since pixel n was
            // sampled at n * step.
            MiniMapPixelToGrid(r, size, static_cast<float>(px) + 0.5f, static_cast<float>(MINIMAP_SIZE - py) - 0.5f, u,
                               v);
            const uint32_t rgb = SampleAverage(m_GridPicture, MINIMAP_SIZE, MINIMAP_SIZE, u / step, v / step);
            m_Display[static_cast<size_t>(py * MINIMAP_SIZE + px)] = ToPixel(rgb, m_DisplayDepth);
        }
    }
}

void CMiniMapWindow::Update(float dt)
{
    CResortModel* layer = Logic();
    if (m_Hidden || !layer || layer->IsLevelEnded() || layer->AreDialogsHidden())
        return;
    CUIDialog::Update(dt);
    // The title bar's button toggles the size rather than closing.
    CGameWorld* world = GetGameWorld();
    const bool down = world && world->LeftButtonDownFlag;
    // Cleared only when the button goes from up to down, so holding it does not open the random
    // map dialog again every frame.
    if (down && !m_PreviousButton)
        m_PressHandled = false;
    m_PreviousButton = down;
    const int32_t clicked = m_UIManager->GetClicked();
    if (clicked == MINIMAP_RANDOM_MAP) {
        if (!m_PressHandled)
            OpenRandomMapDialog();
        m_PressHandled = true;
        m_UIManager->SetState(clicked, StateNormal);
    }
    if (!m_Editor && !m_Minimized) {
        bool* filters[] = {&m_HideGuests, &m_HideStructures, &m_HideLifts, &m_HideTerrain};
        for (int32_t i = 0; i < 4; ++i) {
            CUIElement* button = m_UIManager->Find(MINIMAP_FILTER_SKIERS + i);
            if (!button)
                continue;
            const bool was = *filters[i];
            // Active means hidden and the other states mean shown, except StateActiveHover, which
            // leaves the filter as it was.
            if (button->m_State == StateActive)
                *filters[i] = true;
            else if (button->m_State != StateActiveHover)
                *filters[i] = false;
            // Skiers are not part of the stored picture: DrawMarks reads their filter on every
            // draw, so only the other three need a redraw.
            if (i > 0 && *filters[i] != was)
                m_RedrawWanted = true;
        }
    }
    if (m_RedrawWanted) {
        RedrawMap();
        m_RedrawWanted = false;
    }
}

// Resizes the window in place of closing it, at most once until m_PressHandled is cleared again.
// CUIDialog::Close is not called, so the window stays.
void CMiniMapWindow::Close()
{
    m_ChromeManager->SetState(DIALOG_CLOSE_ID, StateNormal);
    if (m_PressHandled)
        return;
    m_PressHandled = true;
    ToggleSize();
}

void CMiniMapWindow::Draw(CMeshRenderer* renderContext, SurfaceInfo** view)
{
    CResortModel* layer = Logic();
    if (m_Hidden || !layer || layer->IsLevelEnded())
        return;
    TSurfaceView surface;
    if (!BeginDraw(renderContext, view, surface))
        return;
    CUIDialog::Draw(renderContext, view);
    m_WindowX = m_Left;
    m_WindowY = m_Top;
    // Advanced once per drawn frame, even while minimized, so the marker's flicker follows the
    // frame rate.
    m_MarkerColour = NextMarkerColour(m_MarkerColour);
    // The code below writes 16-bit pixels, so on any other depth only the dialog itself is drawn.
    if (m_Minimized || (surface.bitsPerPixel != 15 && surface.bitsPerPixel != 16))
        return;
    const int32_t depth = SurfaceDepth(surface);
    const int32_t ox = m_Left + MINIMAP_AREA_X, oy = m_Top + MINIMAP_AREA_Y;
    for (int32_t y = 0; y < MINIMAP_SIZE; ++y) {
        const int32_t sy = oy + y;
        if (sy < 0 || sy >= surface.height)
            continue;
        auto* row = reinterpret_cast<uint16_t*>(surface.bits + static_cast<ptrdiff_t>(sy) * surface.pitch);
        for (int32_t x = 0; x < MINIMAP_SIZE; ++x) {
            const int32_t sx = ox + x;
            // The whole square is copied, so the corners outside the diamond come out black over
            // the background.
            if (sx >= 0 && sx < surface.width)
                row[sx] = ConvertPixel(m_Display[static_cast<size_t>(y * MINIMAP_SIZE + x)], m_DisplayDepth, depth);
        }
    }
    DrawMarks(surface);
}

void CMiniMapWindow::DrawMarks(const TSurfaceView& surface)
{
    CResortModel* layer = Logic();
    if (!layer)
        return;
    const int32_t size = layer->GetVertexColumns();
    const int32_t r = layer->Play().GetViewDirection() & 3;
    const int32_t ox = m_Left + MINIMAP_AREA_X, oy = m_Top + MINIMAP_AREA_Y;
    if (!m_HideGuests) {
        for (const auto& [id, guest] : layer->GetSkiers()) {
            float gx = 0.0f, gy = 0.0f, px = 0.0f, py = 0.0f;
            layer->WorldToCell(guest->m_Position.x, guest->m_Position.y, gx, gy);
            MiniMapGridToPixel(r, size, gx, gy, px, py);
            // Converting an infinite or NaN float to an integer is undefined, so such a guest is
            // left out.
            if (!std::isfinite(px) || !std::isfinite(py))
                continue;
            const int32_t x = ox + static_cast<int32_t>(px), y = oy + static_cast<int32_t>(py);
            for (int32_t dy = 0; dy < 2; ++dy)
                for (int32_t dx = 0; dx < 2; ++dx)
                    PutPixel(surface, x + dx, y + dy, MINIMAP_GUEST_COLOUR);
        }
    }
    // The ski camera's marker, a small diamond of horizontal lines, where the camera stands on the map.
    const float mx = layer->Play().GetMinimapMarkerX(), my = layer->Play().GetMinimapMarkerY();
    // Exactly (0, 0) stands for no marker. The coordinates are fractions of the half diagonal from
    // the map's centre, so mx = 0.5 lies halfway to the right corner.
    if ((mx != 0.0f || my != 0.0f) && std::isfinite(mx) && std::isfinite(my)) {
        const int32_t cx = ox + MINIMAP_HALF_DIAGONAL + static_cast<int32_t>(mx * MINIMAP_HALF_DIAGONAL);
        const int32_t cy = oy + MINIMAP_HALF_DIAGONAL + static_cast<int32_t>(my * MINIMAP_HALF_DIAGONAL);
        for (int32_t dy = -3; dy <= 3; ++dy) {
            // The half width runs 0, 1, 2, 3, 2, 1, 0 from top to bottom; the extra 1 at the
            // line's end keeps the tips from having equal end points.
            const int32_t half = 3 - std::abs(dy);
            DrawLine16(surface, cx - half, cy + dy, cx + half + 1, cy + dy, m_MarkerColour);
        }
    }
    // The overhead view's area around the cell under the camera.
    auto* world = dynamic_cast<CSkiWorld*>(GetGameWorld());
    CSkiObserverCam* camera = world ? world->GetObserverCam() : nullptr;
    // The size test also protects the division by size below.
    if (!world || !camera || world->IsPerspectiveView() || size < 2)
        return;
    const int32_t index = layer->CellIndexAtPoint(camera->m_GroundPoint.x, camera->m_GroundPoint.y);
    if (index < 0 || layer->GetColumns() <= 0)
        return;
    float px = 0.0f, py = 0.0f;
    // Cells are numbered row by row: with 100 columns, index 205 is column 5, row 2.
    MiniMapGridToPixel(r, size, static_cast<float>(index % layer->GetColumns()),
                       static_cast<float>(index / layer->GetColumns()), px, py);
    // Multiplied before dividing, as integer division first would lose the fraction. At zoom 1, 24
    // cells of a 128 grid on a 128-pixel map give a half side of 12.
    const int32_t half = MiniMapViewCells(world->m_ZoomIndex) * MINIMAP_SIZE / size / 2;
    const int32_t x0 = ox + static_cast<int32_t>(px) - half, x1 = ox + static_cast<int32_t>(px) + half;
    const int32_t y0 = oy + static_cast<int32_t>(py) - half, y1 = oy + static_cast<int32_t>(py) + half;
    DrawLine16(surface, x0, y0, x1, y0, MINIMAP_VIEW_COLOUR);
    DrawLine16(surface, x1, y0, x1, y1, MINIMAP_VIEW_COLOUR);
    DrawLine16(surface, x1, y1, x0, y1, MINIMAP_VIEW_COLOUR);
    DrawLine16(surface, x0, y1, x0, y0, MINIMAP_VIEW_COLOUR);
}

void CMiniMapWindow::MouseEvent(int x, int y, bool down)
{
    CResortModel* layer = Logic();
    if (m_Hidden || !layer || layer->IsLevelEnded())
        return;
    CUIDialog::MouseEvent(x, y, down);
    // A minimized window shows no map, yet points near it could still pass the diamond test.
    if (down && !m_Minimized && IsInMapDiamond(x, y))
        MoveCamera(x, y);
}

void CMiniMapWindow::MoveCamera(int32_t x, int32_t y)
{
    CResortModel* layer = Logic();
    auto* world = dynamic_cast<CSkiWorld*>(GetGameWorld());
    CSkiObserverCam* camera = world ? world->GetObserverCam() : nullptr;
    if (!layer || !camera)
        return;
    const int32_t size = layer->GetVertexColumns();
    if (size < 2)
        return;
    const float sx = static_cast<float>(x - m_Left - MINIMAP_AREA_X);
    // Distance up from the map's bottom edge, as MiniMapPixelToGrid expects.
    const float sy = static_cast<float>(m_Top + MINIMAP_AREA_Y + MINIMAP_SIZE - y);
    float u = 0.0f, v = 0.0f;
    MiniMapPixelToGrid(layer->Play().GetViewDirection() & 3, size, sx, sy, u, v);
    // Tested before the clamp, which would let a NaN through to the integer conversion.
    if (std::isnan(u) || std::isnan(v)) {
        DebugPrintf("Encountered a NaN during MiniMap scrolling!\n");
        return;
    }
    const float n = static_cast<float>(size - 1);
    // Cut to a whole grid vertex from 0 to size - 1, so a click at the diamond's rim still gives a
    // position on the grid's edge for the height lookup.
    const int32_t a = static_cast<int32_t>(std::clamp(u, 0.0f, n));
    const int32_t b = static_cast<int32_t>(std::clamp(v, 0.0f, n));
    const float cell = layer->GetCellSize();
    camera->SetPosition(static_cast<float>(a) * cell + GRID_ORIGIN, static_cast<float>(b) * cell + GRID_ORIGIN,
                        static_cast<float>(layer->Height(a, b)) + GRID_ORIGIN);
}
