// The terrain tools as the player drives them with the mouse: the rectangle drag with its preview, cost and
// pointer shapes, the height drag, and the fluff painter that lays trees, paths and objects one cell at a time.
#include "core/InputMan.h"
#include "hub/GameWorld.h"
#include "world/SkiLogicLayer.h"

#include "core/SoundCueTable.h"
#include "core/SoundMan.h"
#include "hub/MouseCursor.h"
#include "world/ResortStats.h"
#include "world/SkiObject.h"
#include "world/SkiWorld.h"

#include <algorithm>
#include <cstdio>

namespace {

// Colour selectors handed to the highlight helpers, usually as a pair. HighlightFlaggedCells takes
// the colour for cells carrying the flags first, HighlightFreeCells the colour for cells without
// the blocking ones.
constexpr int32_t HIGHLIGHT_RED = 0;
constexpr int32_t HIGHLIGHT_GREEN = 1;
constexpr int32_t HIGHLIGHT_YELLOW = 2;

constexpr int32_t SKI_RUN_FIRST_TOOL = 10;
constexpr int32_t SKI_RUN_LAST_TOOL = 12;

constexpr int32_t TOOL_CLEAR_TREES = 5;
constexpr int32_t TOOL_MOGULS = 6;
constexpr int32_t TOOL_SNOWMAKING = 7;
constexpr int32_t TOOL_GROOMING = 8;
constexpr int32_t TOOL_SMOOTH = 9;
constexpr int32_t TOOL_DENSE_TREES = 13;
constexpr int32_t TOOL_SPARSE_TREES = 14;
constexpr int32_t TOOL_MEDIUM_TREES = 15;

// Pointer shapes for CMouseCursor::SetShape. A later call in the same tick replaces an earlier
// one, which lets the refusal shape override the tool's normal one.
constexpr int32_t SHAPE_DEFAULT = 1;
constexpr int32_t SHAPE_REFUSE = 3;
constexpr int32_t SHAPE_CHOP = 5;
constexpr int32_t SHAPE_SELECTING = 8;
constexpr int32_t SHAPE_HEIGHT_DRAG = 9;

constexpr int32_t LANDSCAPING = 4;
// Height change per pixel of vertical pointer travel. Going from y 340 to y 332 in one tick gives
// 8 * 0.25 = 2.0 up; the opposite move gives -2.0.
constexpr double DRAG_HEIGHT_PER_PIXEL = 0.25;

// Cells a mogul field leaves alone in the preview (0x47) and in the charge (0x1047, paths as well).
constexpr uint32_t MOGUL_PREVIEW_BLOCK = CF_OBJECT | CF_TREES | CF_MOGULS | CF_OCCUPIED;
// The asserts tie each mask to its bits, so renumbering a CF_ flag stops the build instead of
// silently changing which cells are blocked.
static_assert(MOGUL_PREVIEW_BLOCK == 0x47);
static_assert(CF_NO_MOGULS == 0x1047);
constexpr uint32_t TREE_PREVIEW_BLOCK = MOGUL_PREVIEW_BLOCK;
constexpr uint32_t FLUFF_OBJECT_BLOCK = CF_LARGE_OBJECT | CF_SMALL_OBJECT | CF_OCCUPIED | CF_TREES | CF_OBJECT;
static_assert(FLUFF_OBJECT_BLOCK == 0x6043);
// Differs from the object mask by CF_OCCUPIED (0x40) alone: a path may cross a cell that bears
// that flag, while a tree or an object may not.
constexpr uint32_t FLUFF_PATH_BLOCK = CF_LARGE_OBJECT | CF_SMALL_OBJECT | CF_TREES | CF_OBJECT;
static_assert(FLUFF_PATH_BLOCK == 0x6003);
constexpr int32_t FLUFF_TREE_PRICE = 10;
constexpr int32_t FLUFF_PATH_PRICE = 1;

bool IsHeightTool(int32_t tool) { return tool >= 1 && tool <= 4; }
bool IsCostedTool(int32_t tool) { return tool >= TOOL_CLEAR_TREES && tool <= TOOL_GROOMING; }

// Stays silent when there is no cue table or the cue maps to a negative id.
void PlayCue(int32_t cue)
{
    if (CSoundCueTable* table = GetSoundCueTable()) {
        const int32_t id = table->GetCue(cue);
        if (id >= 0)
            PlaySoundById(id);
    }
}

} // namespace

// Price per counted cell. Tools that fall to the default are not charged through this path.
int32_t CSkiLogicLayer::TerrainToolPrice(int32_t tool)
{
    switch (tool) {
    case TOOL_CLEAR_TREES: return 10;
    case TOOL_MOGULS:
    case TOOL_SNOWMAKING:
    case TOOL_GROOMING: return 5;
    default: return 0;
    }
}

// Colours the selected cells and returns the count that the drag multiplies by the price. That
// figure is for display; the amount taken is counted afresh by ToolChargeCount.
int32_t CSkiLogicLayer::PreviewTerrainTool(int32_t tool)
{
    switch (tool) {
    case TOOL_CLEAR_TREES: return HighlightFlaggedCells(CF_TREES, HIGHLIGHT_YELLOW, HIGHLIGHT_GREEN);
    case TOOL_MOGULS: return HighlightFreeCells(MOGUL_PREVIEW_BLOCK, HIGHLIGHT_GREEN, HIGHLIGHT_YELLOW);
    case TOOL_SNOWMAKING: return HighlightFlaggedCells(CF_WORN | CF_SNOWMAKEABLE, HIGHLIGHT_YELLOW, HIGHLIGHT_GREEN);
    case TOOL_GROOMING: return HighlightFlaggedCells(CF_MOGULS | CF_GROOMABLE, HIGHLIGHT_YELLOW, HIGHLIGHT_GREEN);
    case TOOL_DENSE_TREES:
    case TOOL_SPARSE_TREES:
    case TOOL_MEDIUM_TREES: return HighlightFreeCells(TREE_PREVIEW_BLOCK, HIGHLIGHT_GREEN, HIGHLIGHT_RED);
    default: return HighlightFreeCells(CF_OCCUPIED, HIGHLIGHT_GREEN, HIGHLIGHT_RED);
    }
}

// Counts the selected cells that will be paid for; each test adds 0 or 1. It reads the cells'
// present state, so it has to run before the tool changes them: after ClearTrees the tree flags it
// looks for could be gone.
int32_t CSkiLogicLayer::ToolChargeCount(int32_t tool)
{
    int32_t count = 0;
    for (int32_t index : m_Terrain.m_SelQuads) {
        const CQuadBucket* cell = GetCell(index);
        if (!cell)
            continue;
        const uint32_t flags = cell->m_Flags;
        switch (tool) {
        case TOOL_CLEAR_TREES: count += (flags & CF_TREES) != 0; break;
        // Path cells show in the preview's price but are not charged: they get no moguls.
        case TOOL_MOGULS: count += (flags & CF_NO_MOGULS) == 0; break;
        case TOOL_SNOWMAKING: count += cell->NeedsSnowmaking(); break;
        case TOOL_GROOMING: count += cell->NeedsGrooming(); break;
        default: break;
        }
    }
    return count;
}

void CSkiLogicLayer::RunHeightTool(int32_t tool, double delta)
{
    switch (tool) {
    case 1: RaiseHill(delta, true); break;
    case 2: RaisePeak(delta, true); break;
    case 3: FlattenSection(delta, true); break;
    case 4: AdjustSinglePoint(delta, true); break;
    default: break;
    }
}

// Runs once per simulation tick in terrain mode, after the hover cell is updated and before the
// pointer history is stored. The selection state steers it: 0 waits for a press, 1 stretches the
// rectangle, 2 applies the tool or, for height tools, waits for a second press, and 3 drags the
// height.
void CSkiLogicLayer::UpdateTerrainTool(int32_t frame)
{
    // Ski run tools 10 to 12 become 1 to 3 for SkiRunTool, so tool 11 passes 2. They leave before
    // the cancel handling and the state switch below.
    if (m_Play.m_TerrainTool >= SKI_RUN_FIRST_TOOL && m_Play.m_TerrainTool <= SKI_RUN_LAST_TOOL) {
        SkiRunTool(frame, m_Play.m_TerrainTool - SKI_RUN_FIRST_TOOL + 1);
        return;
    }
    // Besides protecting the cell access, this keeps an empty grid away from the clamps below,
    // whose upper bound would drop under zero with no columns or rows.
    if (!m_World || m_Terrain.m_Cells.empty())
        return;
    CSkiWorld& world = *m_World;
    CMouseCursor* cursor = world.GetMouseCursor();
    const auto setShape = [cursor](int32_t shape) {
        if (cursor)
            cursor->SetShape(shape);
    };
    const bool leftDown = world.LeftButtonDownFlag != 0;
    const bool rightDown = world.m_RightButtonDown != 0;
    const int32_t tool = m_Play.m_TerrainTool;

    // Cancel: Escape with the right button up, or the right button let go after it was pressed.
    const bool cancel =
        (InputOf(m_World).IsKeyDown(VK_ESCAPE) && !rightDown) || (m_Play.m_ToolRightWasDown && !rightDown);
    // Stored only after the comparison above, since that needs the previous tick's value. Button
    // down on one tick and up on the next cancels once; the false stored here stops a repeat on
    // the tick after.
    m_Play.m_ToolRightWasDown = rightDown;
    if (cancel) {
        if (m_Play.m_View.m_SelectionState <= 1) {
            ClearSelection();
            SetMode(MODE_DEFAULT);
            setShape(SHAPE_DEFAULT);
            return;
        }
        // Dragging: only the selection goes, and the tool waits for a new press.
        ClearSelection();
        return;
    }

    if (tool == TOOL_CLEAR_TREES)
        setShape(SHAPE_CHOP);
    else
        setShape(m_Play.m_View.m_SelectionState == 0   ? SHAPE_DEFAULT
                 : m_Play.m_View.m_SelectionState == 1 ? SHAPE_SELECTING
                                                       : SHAPE_HEIGHT_DRAG);

    const int32_t hoverColumn = std::clamp(m_Play.m_HoverColumn, 0, m_Terrain.m_Columns - 1);
    const int32_t hoverRow = std::clamp(m_Play.m_HoverRow, 0, m_Terrain.m_Rows - 1);
    // Without stats the cash counts as zero, so a tool with a cost goes through only in free
    // editing.
    const double cash = m_Stats ? m_Stats->m_Cash : 0.0;
    const auto redrawMinimap = [this]() {
        if (LevelScreens().redrawMinimap)
            LevelScreens().redrawMinimap(*this);
    };

    switch (m_Play.m_View.m_SelectionState) {
    case 0:
        if (leftDown && !world.m_MouseOverUI) {
            // Both corners start on the hovered cell, so a press without movement selects a single
            // cell.
            m_Play.m_View.m_SelFirstColumn = m_Play.m_SelSecondColumn = hoverColumn;
            m_Play.m_View.m_SelFirstRow = m_Play.m_SelSecondRow = hoverRow;
            SelectRectangle();
            m_Play.m_View.m_SelectionState = 1;
        }
        break;
    case 1: {
        m_Play.m_SelSecondColumn = hoverColumn;
        m_Play.m_SelSecondRow = hoverRow;
        // The corners follow the pointer each tick, but the rectangle is rebuilt only on ticks
        // divisible by four, so the highlight and price may trail the pointer by up to three
        // ticks.
        if (frame % 4 == 0)
            SelectRectangle();
        // Letting go only changes the state. The preview below still runs this tick, and the tool
        // does its work on the next one.
        if (!leftDown)
            m_Play.m_View.m_SelectionState = 2;
        const int32_t count = PreviewTerrainTool(tool);
        if (IsCostedTool(tool) && !m_FreeEditing) {
            // Twelve counted cells for tree clearing show 12 * 10 = "$120". Too little cash only
            // changes the pointer here; the drag goes on and the binding check comes in state 2.
            const int32_t cost = count * TerrainToolPrice(tool);
            char text[32];
            std::snprintf(text, sizeof(text), "$%d", cost);
            world.SetHelpText(text);
            if (cash < cost)
                setShape(SHAPE_REFUSE);
        }
        break;
    }
    case 2:
        world.ClearHelpText();
        if (IsHeightTool(tool)) {
            // Tool 1 stands in for all four height tools, which share the default preview: free
            // cells green, occupied ones red.
            PreviewTerrainTool(1);
            if (leftDown) {
                // A press that hits a point of the selection starts the height drag; a press
                // elsewhere drops the selection.
                if (PickSelectionPoint(m_Play.m_PointerX, m_Play.m_PointerY))
                    m_Play.m_View.m_SelectionState = 3;
                else
                    ClearSelection();
            }
            break;
        }
        if (IsCostedTool(tool)) {
            // The cost is fixed before the tool runs. With 20 cells selected and 12 of them
            // wooded, clearing costs 12 * 10 = 120, not 200.
            const int32_t cost = ToolChargeCount(tool) * TerrainToolPrice(tool);
            if (m_FreeEditing || cash >= cost) {
                switch (tool) {
                case TOOL_CLEAR_TREES: ClearTrees(); break;
                case TOOL_MOGULS: PlaceMoguls(); break;
                case TOOL_SNOWMAKING: OrderSnowmaking(); break;
                default: OrderGrooming(); break;
                }
                // The work comes first and the payment second, using the cost computed above. Free
                // editing skips the payment, yet the cost is still known, so the chopping sound
                // below plays whenever at least one wooded cell was counted.
                if (!m_FreeEditing && m_Stats)
                    m_Stats->Spend(static_cast<float>(cost), LANDSCAPING, true);
                if (tool == TOOL_CLEAR_TREES && cost > 0)
                    PlayCue(CUE_TERRAIN_CHOP_TREES);
            } else {
                setShape(SHAPE_REFUSE);
            }
        } else if (tool == TOOL_SMOOTH) {
            SmoothTerrain(true);
        } else if (tool == TOOL_DENSE_TREES) {
            // PlantTrees takes 0 for dense, 1 for medium and 2 for sparse, which is not the order
            // of the tool numbers.
            PlantTrees(0);
        } else if (tool == TOOL_SPARSE_TREES) {
            PlantTrees(2);
        } else if (tool == TOOL_MEDIUM_TREES) {
            PlantTrees(1);
        }
        // Reached after a refusal too, so a player short of cash has to draw the rectangle again.
        ClearSelection();
        if (tool == TOOL_CLEAR_TREES || tool == TOOL_DENSE_TREES || tool == TOOL_SPARSE_TREES ||
            tool == TOOL_MEDIUM_TREES)
            redrawMinimap();
        break;
    case 3: {
        // The reversed starting values mark an empty selection: c0 stays above c1, and the test
        // below stops at that comparison before it subtracts, which would overflow.
        int32_t c0 = INT32_MAX, r0 = INT32_MAX, c1 = INT32_MIN, r1 = INT32_MIN;
        for (int32_t index : m_Terrain.m_SelQuads)
            if (const CQuadBucket* cell = GetCell(index)) {
                c0 = std::min(c0, cell->m_Column);
                c1 = std::max(c1, cell->m_Column);
                r0 = std::min(r0, cell->m_Row);
                r1 = std::max(r1, cell->m_Row);
            }
        // A single row or column has no extent for the drag's weights.
        const bool spans = c0 <= c1 && c1 - c0 >= 1 && r1 - r0 >= 1;
        // Columns 5 to 6 with rows 8 to 9 qualify, while columns 5 to 5 do not and fall back to
        // state 2.
        if (leftDown && spans) {
            // The height change is refused only when no selected cell is free. One free cell is
            // enough for the tool to run.
            const int32_t free = HighlightFreeCells(CF_OCCUPIED, HIGHLIGHT_GREEN, HIGHLIGHT_RED);
            if (free == 0)
                world.SetHelpText("Can't Edit Here!");
            else
                RunHeightTool(tool, (m_Play.m_PrevPointerY - m_Play.m_PointerY) * DRAG_HEIGHT_PER_PIXEL);
        } else {
            // Back to state 2 rather than 0, so the same selection can be grabbed again. The
            // minimap is redrawn here, at the end of the drag, and not on each height step.
            m_Play.m_View.m_SelectionState = 2;
            redrawMinimap();
        }
        break;
    }
    default: ClearSelection(); break;
    }
}

// Works on the hovered cell alone, by fluff kind: 1 plants a tree, 2 lays or erases path, 3 places
// an object. Tick skips the call while the pointer is over the interface.
void CSkiLogicLayer::PlaceFluff(int32_t frame)
{
    (void)frame;
    if (!m_World || m_Terrain.m_Cells.empty())
        return;
    CSkiWorld& world = *m_World;
    const int32_t column = std::clamp(m_Play.m_HoverColumn, 0, m_Terrain.m_Columns - 1);
    const int32_t row = std::clamp(m_Play.m_HoverRow, 0, m_Terrain.m_Rows - 1);
    // The selection is replaced by this one cell so that the highlight helpers act on it. In a
    // grid 64 columns wide, column 3 of row 2 is index 3 + 2 * 64 = 131.
    m_Terrain.m_SelQuads.assign(1, column + row * m_Terrain.m_Columns);
    CQuadBucket& cell = m_Terrain.m_Cells[static_cast<size_t>(column + row * m_Terrain.m_Columns)];
    const double cash = m_Stats ? m_Stats->m_Cash : 0.0;
    const auto refuse = [&world]() {
        if (CMouseCursor* cursor = world.GetMouseCursor())
            cursor->SetShape(SHAPE_REFUSE);
    };
    const auto spend = [this](int32_t amount) {
        if (!m_FreeEditing && m_Stats)
            m_Stats->Spend(static_cast<float>(amount), LANDSCAPING, true);
    };
    switch (m_Play.m_FluffKind) {
    case 1:
        HighlightFreeCells(FLUFF_OBJECT_BLOCK, HIGHLIGHT_GREEN, HIGHLIGHT_RED);
        // Trees and objects react to the click flag, whereas paths react to the held button and
        // can be painted by dragging.
        if (world.m_LeftClick) {
            if (!m_FreeEditing && cash < FLUFF_TREE_PRICE) {
                refuse();
            } else if (!(cell.m_Flags & FLUFF_OBJECT_BLOCK)) {
                cell.SetTreeKind(m_Play.m_FluffIndex + 1);
                world.InvalidateViewCache();
                spend(FLUFF_TREE_PRICE);
            }
        }
        break;
    case 2: {
        HighlightFreeCells(FLUFF_PATH_BLOCK, HIGHLIGHT_GREEN, HIGHLIGHT_RED);
        const bool left = world.LeftButtonDownFlag != 0;
        // With both buttons held the left one wins, so the cell is laid and not erased.
        const bool right = !left && world.m_RightButtonDown != 0;
        if (!left && !right)
            break;
        // Erasing costs as much as laying: neither goes through without the cash.
        if (!m_FreeEditing && cash < FLUFF_PATH_PRICE) {
            refuse();
            break;
        }
        if (cell.m_Flags & FLUFF_PATH_BLOCK)
            break;
        // Kept to detect a real change. A held button brings the code here tick after tick, and
        // repainting a cell with the type it already has must not cost anything.
        const int32_t before = cell.m_PathType;
        // The right button erases, and so does palette index 0 with the left button. A cell
        // without a path is left untouched and therefore free of charge.
        if (right || m_Play.m_FluffIndex <= 0) {
            if (cell.m_Flags & CF_PATH)
                cell.SetPathType(-1);
        } else {
            // Index 1 gives path type 0, since index 0 is the eraser; indexes past the last type
            // are held at MAX_PATH_TYPE.
            cell.SetPathType(std::min(m_Play.m_FluffIndex - 1, MAX_PATH_TYPE));
        }
        if (cell.m_PathType != before) {
            spend(FLUFF_PATH_PRICE);
            world.InvalidateViewCache();
        }
        break;
    }
    case 3:
        HighlightFreeCells(FLUFF_OBJECT_BLOCK, HIGHLIGHT_GREEN, HIGHLIGHT_RED);
        if (world.m_LeftClick && !(cell.m_Flags & FLUFF_OBJECT_BLOCK))
            PlaceSceneryObject(column, row);
        break;
    default: break;
    }
}

// Builds the chosen object on the given cell. Returns null when the type is unknown, the cash is
// short or Commit turns the object down.
CCorvaneElement* CSkiLogicLayer::PlaceSceneryObject(int32_t column, int32_t row)
{
    static const TVector3 DIRECTIONS[4] = {
        {0.0f, -1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}};
    const CSceneryObjectType* type = FindSceneryObjectType(m_Play.m_FluffIndex);
    if (!type)
        return nullptr;
    // The object is bought as it is placed: it needs the cash first.
    if (!m_FreeEditing && m_Stats && m_Stats->m_Cash < type->m_Cost) {
        if (CMouseCursor* cursor = m_World ? m_World->GetMouseCursor() : nullptr)
            cursor->SetShape(SHAPE_REFUSE);
        return nullptr;
    }
    auto* object = new CSkiObject(this);
    object->BindType(this, m_Play.m_FluffIndex, 0.0f, 0.0f);
    // The mask wraps the direction into 0 to 3, so 5 becomes 1 and -1 becomes 3, and the table
    // lookup stays in range.
    const int32_t d = m_Play.m_FluffDirection & 3;
    // The two bits together hold the quarter turn: d = 2 sets only bit 1 and faces (0, 1, 0), d =
    // 3 sets both and faces (1, 0, 0).
    object->m_RotationBit0 = (d & 1) != 0;
    object->m_RotationBit1 = d / 2 != 0;
    object->SetDirection(DIRECTIONS[d].x, DIRECTIONS[d].y, DIRECTIONS[d].z);
    // The cell offset is cut to a whole number before GRID_ORIGIN shifts it into world
    // coordinates.
    object->PlaceAt(this, static_cast<float>(static_cast<int32_t>(column * m_SavedValues.m_CellSize) + GRID_ORIGIN),
                    static_cast<float>(static_cast<int32_t>(row * m_SavedValues.m_CellSize) + GRID_ORIGIN));
    object->UpdatePlacement(this);
    // Type, rotation and position are all set before Commit judges the object. A rejected object
    // still belongs to this method and is deleted here; an accepted one is not.
    if (!object->Commit(this)) {
        delete object;
        return nullptr;
    }
    // Commit left the selection on the object's cell: the ground under it is levelled.
    FlattenSection(0.0, false);
    return object;
}
