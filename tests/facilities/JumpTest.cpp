/*
 * Exercises ski jumps, half-pipes and race courses from the first click to the saved record, using
 * a small resort with its own type table and attach points. The fixture loads that table, and Drag
 * walks a facility through its placement states: the start is committed first, then the pointer is
 * moved down the run. Build adds the final commit, which hands the facility to the resort's layer.
 * Layout and terrain tests work on a dragged facility, while ticking, paths and records need a
 * built one. The JumpData tests use no fixture and read the default data files instead.
 */
#include "facilities/Jump.h"
#include "facilities/FacilityFactory.h"
#include "facilities/HalfPipe.h"
#include "facilities/RaceCourse.h"
#include "facilities/RunMarker.h"
#include "people/Skier.h"
#include "scene/Mesh.h"
#include "scene/MeshNode.h"
#include "terrain/QuadBucket.h"
#include "tests/DebugCapture.h"
#include "tests/world/WorldFixture.h"
#include "world/ResortStats.h"
#include "world/SaveGame.h"
#include "world/SkiWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

// Basic cost 1000 and 100 a piece for every kind; 50 s a day makes the per-day rates per tick / 1500.
const char* const TEST_JUMPS =
    "[JUMP]\nCOUNT=3\n"
    "Jump0=Hop,1000\nJump0_construction_cost_per_pole=100\nJump0_wear_and_tear=15\n"
    "Jump0_operations_cost=30\n"
    "Jump0_Start=start.mesh\nJump0_Ramp=ramp.mesh\nJump0_End=end.mesh\nJump0_Tile=tile.mesh\n"
    "Jump1=Pipe,1000\nJump1_construction_cost_per_pole=100\n"
    "Jump1_Start=start.mesh\nJump1_Ramp=pipe.mesh\nJump1_Tile=pipe.mesh\nJump1_End=end.mesh\n"
    "Jump2=Course,1000\nJump2_construction_cost_per_pole=100\n"
    "Jump2_Start=start.mesh\nJump2_Tile=tile.mesh\nJump2_End=end.mesh\n";

// The attach points of the test meshes, in a piece's own frame (x along the run, y across).
const std::map<std::string, std::map<std::string, TVector3>> MESH_POINTS = {
    {"start.mesh",
     {{"string,pt0", {1, 2, 0}}, {"string,pt1", {-2, 2, 0}}, {"string,pt2", {-5, 2, 0}}, {"string,pt3", {-8, 2, 0}}}},
    {"ramp.mesh", {{"string,pt0", {0, 10, 1}}, {"string,pt1", {15, 10, 4}}, {"string,pt2", {28, 10, 0}}}},
    {"tile.mesh", {{"string,pt0", {2, 20, 0}}, {"string,pt1", {8, 20, 0}}}},
    {"pipe.mesh", {{"string,ptl0", {5, 3, 4}}, {"string,ptr0", {5, 37, 4}}, {"string,ptr1", {8, 36, 3}}}},
    {"end.mesh", {{"string,pt0", {5, 10, 0}}, {"string,sign", {2, 1, 3}}, {"string,maint0", {0, 0, 0}}}},
};

// Answers an attach-point question from MESH_POINTS instead of from mesh files. An unknown mesh or
// point gives false and leaves out as it was, and that refusal is what ends a numbered look-up:
// start.mesh has string,pt0 to string,pt3 but no string,pt4, so a line gets four waypoints.
bool TestPoint(const std::string& mesh, const std::string& point, TVector3& out)
{
    const auto m = MESH_POINTS.find(mesh);
    if (m == MESH_POINTS.end())
        return false;
    const auto p = m->second.find(point);
    if (p == m->second.end())
        return false;
    out = p->second;
    return true;
}

// Flattens a facility to the kind codes of its pieces in run order, start first and end last, so
// that a layout can be searched and counted with the standard algorithms.
std::vector<int32_t> Kinds(const CJump& jump)
{
    std::vector<int32_t> kinds;
    for (const auto& piece : jump.m_Pieces)
        kinds.push_back(piece->KindCode());
    return kinds;
}

// Keeps at most one unbuilt facility, in m_Held. Drag replaces whatever was held, so a pointer
// from an earlier Drag is dead after the next one unless Build released it in between. Built
// facilities belong to the layer and stay valid through further Drag and Build calls.
class JumpTest : public ::testing::Test
{
protected:
    JumpTest() : m_Resort(40), m_Table("jumps.ini", TEST_JUMPS)
    {
        // A facility takes its price and rates from a loaded definition, so the table has to be in
        // place before one is created. It is loaded afresh for each test, which lets a test change
        // a definition without affecting the next.
        LoadJumpDefinitionsFrom(m_Table.Path(), 50.0f, nullptr);
        SetJumpAttachSource(TestPoint);
        InstallFacilityFactory();
        // Enough that price does not stand in the way: the longest jump here, 26 pieces, costs
        // 1000 + 26 * 100 = 3600.
        m_Resort.Stats().m_Cash = 100000.0;
    }
    ~JumpTest() override
    {
        m_Held.reset();
        // The attach source is global, so it is unset here; otherwise TestPoint would go on
        // answering for tests outside this fixture.
        SetJumpAttachSource(nullptr);
        ClearJumpDefinitions();
    }

    CResortModel& Model() { return m_Resort.Layer(); }

    // A facility whose start is committed at the corner of cell (col, row), dragged `cells` cells down the run.
    CJump* Drag(int32_t kind, int32_t col, int32_t row, int32_t cells, bool flipped = false)
    {
        m_Held.reset(CreateJumpForIndex(kind));
        // EXPECT rather than ASSERT in this helper: the fatal macros return without a value and do
        // not compile in a function that returns a pointer. A failed step is reported and the
        // helper runs on.
        EXPECT_TRUE(m_Held->InitFromDefinition(&Model(), kind, 10.0f, 10.0f));
        // Turning comes before the first PlaceAt, so the start is already judged in its final
        // facing.
        if (flipped)
            m_Held->Rotate();
        m_Held->PlaceAt(&Model(), col * CELL_SIZE, row * CELL_SIZE);
        m_Held->UpdatePlacement(&Model());
        // The first Commit only fixes the start. It returns false because nothing is built yet;
        // the change to JUMP_STATE_DRAG_LENGTH is the sign that the start was accepted.
        EXPECT_FALSE(m_Held->Commit(&Model()));
        EXPECT_EQ(m_Held->m_PlaceState, JUMP_STATE_DRAG_LENGTH);
        // Runs go toward lower rows, or toward lower columns when flipped. From cell (10, 30) a
        // drag of 3 cells ends at row 27; flipped, it ends at column 7 on the same row.
        const float dx = flipped ? -cells * CELL_SIZE : 0.0f, dy = flipped ? 0.0f : -cells * CELL_SIZE;
        m_Held->PlaceAt(&Model(), col * CELL_SIZE + dx, row * CELL_SIZE + dy);
        m_Held->UpdatePlacement(&Model());
        return m_Held.get();
    }
    // The same, built; the layer owns it.
    CJump* Build(int32_t kind, int32_t col, int32_t row, int32_t cells, bool flipped = false)
    {
        CJump* jump = Drag(kind, col, row, cells, flipped);
        EXPECT_TRUE(jump->Commit(&Model()));
        // The second Commit has given the facility to the layer, so release() drops ownership
        // without deleting; with two owners it would be deleted twice.
        return m_Held.release();
    }
    // Levels every vertex of the grid. Tests that shape the ground case by case call this each
    // time, because ShapeTerrain writes into the heights and the next case would start from the
    // last one's result.
    void SetAllHeights(double h)
    {
        for (int32_t c = 0; c < Model().GetVertexColumns(); ++c)
            for (int32_t r = 0; r < Model().GetVertexRows(); ++r)
                Model().Height(c, r) = h;
    }

    CTestResort m_Resort;
    CScratchFile m_Table;
    // Declared after m_Resort and so destroyed before it: the pieces of a held facility point at
    // cells of the resort.
    std::unique_ptr<CJump> m_Held;
};

// --- Layout by drag length ------------------------------------------------------------------------------------

TEST_F(JumpTest, LayoutFollowsTheDragLength)
{
    const int32_t S = JUMP_PIECE_START, G = JUMP_PIECE_GATE, T = JUMP_PIECE_TILE, R = JUMP_PIECE_RAMP,
                  E = JUMP_PIECE_END;
    struct Case
    {
        int32_t kind, cells;
        size_t pieces, tilesBeforeRamp, tilesAfterRamp;
    };
    // A jump is start, gate, tiles, ramp, tiles, end; a pipe or course has no tiles after its
    // ramp. Ten cells give a jump 1 + 1 + 2 + 1 + 4 + 1 = 10 pieces. Drags of 0 and 6 cells both
    // give the shortest jump of 6, and drags of 30 and 35 both stop at 10 tiles before the ramp
    // and 12 after it. A pipe takes a tile per cell, up to 10.
    const Case cases[] = {
        {JUMP_KIND_JUMP, 0, 6, 0, 2},           {JUMP_KIND_JUMP, 6, 6, 0, 2},      {JUMP_KIND_JUMP, 7, 7, 0, 3},
        {JUMP_KIND_JUMP, 10, 10, 2, 4},         {JUMP_KIND_JUMP, 30, 26, 10, 12},  {JUMP_KIND_JUMP, 35, 26, 10, 12},
        {JUMP_KIND_HALF_PIPE, 0, 4, 0, 0},      {JUMP_KIND_HALF_PIPE, 3, 7, 3, 0}, {JUMP_KIND_HALF_PIPE, 15, 14, 10, 0},
        {JUMP_KIND_RACE_COURSE, 15, 14, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", " << c.cells << " cells");
        // From row 38 even the 35-cell drag ends at row 3, so no case puts the pointer off the
        // map.
        CJump* jump = Drag(c.kind, 10, 38, c.cells);
        const std::vector<int32_t> kinds = Kinds(*jump);
        ASSERT_EQ(kinds.size(), c.pieces);
        EXPECT_EQ(kinds.front(), S);
        EXPECT_EQ(kinds[1], G);
        EXPECT_EQ(kinds.back(), E);
        // The ramp splits the tiles into the two counts below, which would mean nothing without
        // it. The first count starts at index 2 to pass over the start and the gate.
        const auto ramp = std::find(kinds.begin(), kinds.end(), R);
        ASSERT_NE(ramp, kinds.end());
        EXPECT_EQ(static_cast<size_t>(std::count(kinds.begin() + 2, ramp, T)), c.tilesBeforeRamp);
        EXPECT_EQ(static_cast<size_t>(std::count(ramp, kinds.end(), T)), c.tilesAfterRamp);
        // Pieces 10 apart down the run, the ramp taking three cells on a jump and two on a pipe or course.
        const float rampCells = c.kind == JUMP_KIND_JUMP ? 3.0f : 2.0f;
        // Measured from the start's position to the end's, so the end block's own cells are not in
        // it. Every piece except ramp and end takes one cell: six jump pieces give 6 - 2 + 3 = 7.
        const float runCells = (jump->m_Pieces.front()->m_Position.y - jump->m_Pieces.back()->m_Position.y) / 10.0f;
        EXPECT_FLOAT_EQ(runCells, static_cast<float>(c.pieces) - 2.0f + rampCells);
        // Until the ground is shaped a tile shows its flat frame, 3 on a jump and 4 on the other
        // kinds.
        const int32_t tileFrame = c.kind == JUMP_KIND_JUMP ? 3 : 4;
        for (const auto& piece : jump->m_Pieces)
            EXPECT_EQ(piece->m_Frame, piece->KindCode() == T ? tileFrame : 0);
        EXPECT_DOUBLE_EQ(jump->GetPrice(), 1000.0 + 100.0 * static_cast<double>(c.pieces));
    }
}

TEST_F(JumpTest, FlippedRunsGoDownMinusXAndFaceThatWay)
{
    CJump* jump = Drag(JUMP_KIND_JUMP, 30, 20, 10, true);
    ASSERT_EQ(jump->m_Pieces.size(), 10u);
    EXPECT_FLOAT_EQ(jump->m_Direction.x, -1.0f);
    // Strictly falling x at an unchanged y also rules out two pieces in the same place.
    for (size_t k = 1; k < jump->m_Pieces.size(); ++k) {
        EXPECT_FLOAT_EQ(jump->m_Pieces[k]->m_Position.y, jump->m_Pieces[0]->m_Position.y);
        EXPECT_LT(jump->m_Pieces[k]->m_Position.x, jump->m_Pieces[k - 1]->m_Position.x);
    }
    // A pointer uphill of the start gives the shortest jump, not a negative one.
    jump->PlaceAt(&Model(), 35 * CELL_SIZE, 20 * CELL_SIZE);
    // The count has already changed after PlaceAt alone: laying out the pieces does not wait for
    // UpdatePlacement.
    EXPECT_EQ(jump->m_Pieces.size(), 6u);
}

TEST_F(JumpTest, DragsPastTheGridEdgeStayInsideTheCellArray)
{
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(testing::Message() << "flipped " << flipped);
        m_Held.reset(CreateJumpForIndex(JUMP_KIND_HALF_PIPE));
        ASSERT_TRUE(m_Held->InitFromDefinition(&Model(), JUMP_KIND_HALF_PIPE, 10.0f, 10.0f));
        if (flipped)
            m_Held->Rotate();
        // A start by the border cannot be chosen; dragged out from there anyway, the pieces run off the map.
        m_Held->PlaceAt(&Model(), 3 * CELL_SIZE, 3 * CELL_SIZE);
        m_Held->UpdatePlacement(&Model());
        EXPECT_FALSE(m_Held->m_PlacementValid);
        // Commit would refuse this start, so the state is set by hand to get to the drag.
        m_Held->m_PlaceState = JUMP_STATE_DRAG_LENGTH;
        // From cell 3 to cell -12 is 15 cells, more than the longest pipe needs: start, gate, 10
        // sections, ramp and end make the 14 pieces expected below.
        m_Held->PlaceAt(&Model(), flipped ? -12 * CELL_SIZE : 3 * CELL_SIZE, flipped ? 3 * CELL_SIZE : -12 * CELL_SIZE);
        m_Held->UpdatePlacement(&Model());
        CJump* jump = m_Held.get();
        ASSERT_EQ(jump->m_Pieces.size(), 14u);
        size_t off = 0;
        for (const auto& piece : jump->m_Pieces) {
            // A piece off the map has a null m_Cell. The others must have an index inside the
            // array, since a row or column out of range could otherwise work out to some unrelated
            // cell.
            if (!piece->m_Cell) {
                ++off;
                continue;
            }
            EXPECT_GE(piece->m_Cell->m_CellIndex, 0);
            EXPECT_LT(piece->m_Cell->m_CellIndex, Model().GetColumns() * Model().GetRows());
        }
        // Unless some piece really lies off the map, the loop above has not tried the edge at all.
        EXPECT_GT(off, 0u);
        jump->SelectFootprintCells();
        for (int32_t index : Model().GetSelection())
            EXPECT_LT(index, Model().GetColumns() * Model().GetRows());
        EXPECT_FALSE(jump->m_PlacementValid);
        // Shaping and marking it write nothing outside the grid (the sanitizers watch).
        jump->ShapeTerrain();
        jump->MarkCells();
        jump->RegisterPieces();
    }
}

// --- Terrain shaping ------------------------------------------------------------------------------------------

TEST_F(JumpTest, SkiJumpTilesStepWithTheSlopeAndTakeTheirFrame)
{
    // The drop is cut toward zero to an even step and held between -10 and 6; the frame is 3 -
    // step / 2. A drop of -7 gives step -6 and frame 3 + 3 = 6, a drop of 3.9 gives step 2 and
    // frame 2, and -13 is held at -10 with frame 8.
    struct Case
    {
        double drop;
        double step;
        int32_t frame;
    };
    // V(0, 0) relative to R: the tile's far edge moves in even steps, at most 10 down and 6 up.
    const Case cases[] = {{-13.0, -10.0, 8}, {3.9, 2.0, 2}, {0.0, 0.0, 3},    {-7.0, -6.0, 6},
                          {-1.9, 0.0, 3},    {8.0, 6.0, 0}, {-10.0, -10.0, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "drop " << c.drop);
        SetAllHeights(50.0);
        CJump* jump = Drag(JUMP_KIND_JUMP, 10, 30, 0);
        // Start, gate, ramp (three cells), the first tile at cell 5 of the run.
        CSkiJumpElement* tile = jump->m_Pieces[3].get();
        ASSERT_EQ(tile->KindCode(), JUMP_PIECE_TILE);
        int32_t column = 0, row = 0;
        jump->FirstCell(tile->m_Position, column, row);
        EXPECT_EQ(row, 30 - 5 - 1);
        *jump->Vertex(column, row, 0, 0) = 50.0 + c.drop;
        jump->ShapeTerrain();
        // Only the corner a = 0 of the far edge was moved, yet all three vertices across take the
        // step: that one corner decides for the whole width. The last argument picks the edge, 0
        // for the far one and 1 for the near one, which stays at 50.
        for (int32_t a = 0; a <= 2; ++a) {
            EXPECT_DOUBLE_EQ(*jump->Vertex(column, row, a, 0), 50.0 + c.step);
            EXPECT_DOUBLE_EQ(*jump->Vertex(column, row, a, 1), 50.0);
        }
        EXPECT_EQ(tile->m_Frame, c.frame);
        // The next tile starts from the stepped edge.
        int32_t nextColumn = 0, nextRow = 0;
        // The near edge of this tile is the same vertex line as the far edge of the one before it.
        // After a step of -6 it therefore starts at 44, not at the 50 of the ground around it.
        jump->FirstCell(jump->m_Pieces[4]->m_Position, nextColumn, nextRow);
        EXPECT_DOUBLE_EQ(*jump->Vertex(nextColumn, nextRow, 1, 1), 50.0 + c.step);
        // Pieces stand on the shaped ground.
        EXPECT_NEAR(tile->m_Position.z, Model().GetHeightAt(tile->m_Position.x, tile->m_Position.y, nullptr, false),
                    1e-3);
    }
}

TEST_F(JumpTest, SkiJumpLevelsStartGateRampAndEndBlocks)
{
    // A slope falling 4 a row down the run: each flat block takes the height of its own V(1, 1).
    for (int32_t c = 0; c < Model().GetVertexColumns(); ++c)
        for (int32_t r = 0; r < Model().GetVertexRows(); ++r)
            Model().Height(c, r) = 20.0 + 4.0 * r;
    CJump* jump = Drag(JUMP_KIND_JUMP, 10, 30, 0);
    // The start's V(1, 1) is on row 30, at 20 + 4 * 30 = 140. The first tile ends on row 24, where
    // the ground is 116; the drop of 24 is held to 10, giving 130. The second ends on row 23 at
    // 112, 18 lower, and again gets only 10, giving 120. Both limits show as frame 3 + 5 = 8.
    jump->ShapeTerrain();
    // Start, gate and ramp level rows 30 down to 25 at 140 (the start's V(1, 1)); the tiles then fall as far as
    // they may (10 a row, frame 8) against a ground 4 a row lower, and the end block sits at the last tile's edge.
    const double expected[] = {140, 140, 140, 140, 140, 140, 130, 120, 120, 120};
    for (int32_t i = 0; i < 10; ++i)
        for (int32_t c = 10; c <= 12; ++c)
            EXPECT_DOUBLE_EQ(Model().Height(c, 30 - i), expected[i]) << "row " << 30 - i << " column " << c;
    // Beside the jump and below it the ground is untouched.
    EXPECT_DOUBLE_EQ(Model().Height(13, 27), 20.0 + 4.0 * 27);
    // The end block's last vertex line is row 21, so row 20 is the first line past the jump.
    EXPECT_DOUBLE_EQ(Model().Height(11, 20), 20.0 + 4.0 * 20);
    EXPECT_EQ(jump->m_Pieces[3]->m_Frame, 8);
    EXPECT_EQ(jump->m_Pieces[4]->m_Frame, 8);
}

TEST_F(JumpTest, HalfPipeSectionsOnlyFallAndTheChannelIsCutBelowTheRim)
{
    struct Case
    {
        double drop;
        double step;
        int32_t frame;
    };
    // A section may level out or fall but not rise, so a drop of 5 gives step 0. Flat is frame 4
    // here, which makes the frame 4 - step / 2: a step of -6 gives 7 and the limit of -10 gives 9.
    const Case cases[] = {{-7.0, -6.0, 7}, {5.0, 0.0, 4}, {-13.0, -10.0, 9}, {-2.0, -2.0, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "drop " << c.drop);
        SetAllHeights(50.0);
        CJump* pipe = Drag(JUMP_KIND_HALF_PIPE, 10, 30, 1);
        // One cell of drag gives one section: start, gate, section, ramp, end. The section is
        // therefore at index 2.
        ASSERT_EQ(pipe->m_Pieces.size(), 5u);
        CSkiJumpElement* section = pipe->m_Pieces[2].get();
        int32_t column = 0, row = 0;
        pipe->FirstCell(section->m_Position, column, row);
        *pipe->Vertex(column, row, 0, 0) = 50.0 + c.drop;
        pipe->ShapeTerrain();
        EXPECT_EQ(section->m_Frame, c.frame);
        // The rim columns carry no cut; the centre is 6.5 below them.
        EXPECT_DOUBLE_EQ(*pipe->Vertex(column, row, 0, 0), 50.0 + c.step);
        // Four cells across have five vertex columns, so the rims are a = 0 and a = 4. For a drop
        // of -7 the rims go to 44 and the centre to 44 - 6.5 = 37.5.
        EXPECT_DOUBLE_EQ(*pipe->Vertex(column, row, 4, 0), 50.0 + c.step);
        EXPECT_DOUBLE_EQ(*pipe->Vertex(column, row, 2, 0), 50.0 + c.step - 6.5);
    }
}

TEST_F(JumpTest, FourteenPieceHalfPipeCutsTheProfileOnThirteenLines)
{
    CJump* pipe = Drag(JUMP_KIND_HALF_PIPE, 10, 30, 15);
    ASSERT_EQ(pipe->m_Pieces.size(), 14u);
    pipe->ShapeTerrain();
    // Offsets across the five vertex columns, the same on both sides of the centre. The run up to
    // the end block is 14 cells long and the cut falls on the 13 lines between neighbouring cells.
    // The two outer lines keep the rim height, which closes the channel at each end.
    const double profile[5] = {0.0, -5.0, -6.5, -5.0, 0.0};
    // The start's first cell is row 29: lines 29 down to 17 are cut, 30 (above) and 16 (below) are not.
    for (int32_t row = 16; row <= 30; ++row)
        for (int32_t a = 0; a <= 4; ++a) {
            const bool cut = row >= 17 && row <= 29;
            EXPECT_DOUBLE_EQ(Model().Height(10 + a, row), 50.0 + (cut ? profile[a] : 0.0))
                << "row " << row << " a " << a;
        }
    // The pieces keep the levelled height, not the channel's floor.
    for (const auto& piece : pipe->m_Pieces)
        EXPECT_NEAR(piece->m_Position.z, 50.0f + GRID_ORIGIN, 1e-3f);
}

TEST_F(JumpTest, RaceCourseKeepsTheFallInEvenStepsAndCutsNoChannel)
{
    for (int32_t c = 0; c < Model().GetVertexColumns(); ++c)
        for (int32_t r = 0; r < Model().GetVertexRows(); ++r)
            Model().Height(c, r) = 20.0 + 3.0 * r;
    CJump* course = Drag(JUMP_KIND_RACE_COURSE, 10, 30, 3);
    // Each drop is measured from the edge just shaped, not from the ground, so what rounding
    // leaves over passes to the next section. Row 27 is 101, 9 below 110: step 8, height 102,
    // frame 8. Row 26 is 98, 4 below 102: step 4, frame 6. Row 25 is 95, 3 below 98: step 2,
    // height 96, frame 5.
    course->ShapeTerrain();
    // Start and gate level at 110 (row 30); the sections fall 8, 4 and 2 (drops of 9, 4 and 3 in even steps).
    const double expected[] = {110, 110, 110, 102, 98, 96};
    for (int32_t i = 0; i < 6; ++i)
        for (int32_t a = 0; a <= 4; ++a)
            EXPECT_DOUBLE_EQ(Model().Height(10 + a, 30 - i), expected[i]) << "row " << 30 - i;
    EXPECT_EQ(course->m_Pieces[2]->m_Frame, 8);
    EXPECT_EQ(course->m_Pieces[3]->m_Frame, 6);
    EXPECT_EQ(course->m_Pieces[4]->m_Frame, 5);
}

// --- Footprint and ring ---------------------------------------------------------------------------------------

TEST_F(JumpTest, FootprintAndRingCellsByKindAndFacing)
{
    struct Case
    {
        int32_t kind, cells;
        bool flipped;
        size_t along, across;
    };
    // Along the run the footprint is the distance from start to end plus two cells for the end
    // block: the shortest jump has 7 + 2 = 9 and the 14-piece pipe 14 + 2 = 16. A jump is 2 cells
    // wide, the other kinds 4.
    const Case cases[] = {
        {JUMP_KIND_JUMP, 0, false, 9, 2},       {JUMP_KIND_JUMP, 0, true, 9, 2},
        {JUMP_KIND_JUMP, 10, false, 13, 2},     {JUMP_KIND_HALF_PIPE, 15, false, 16, 4},
        {JUMP_KIND_RACE_COURSE, 0, true, 6, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " flipped " << c.flipped);
        // The counts below sweep the whole grid, so marks left over from the previous case would
        // be added to this one's.
        m_Resort.Layer().RebuildCellMarks();
        CJump* jump = Drag(c.kind, c.flipped ? 30 : 10, 30, c.cells, c.flipped);
        Model().ClearSelection();
        jump->SelectFootprintCells();
        // Comparing the selection's size with the set's shows that no cell is selected twice.
        std::set<int32_t> selected(Model().GetSelection().begin(), Model().GetSelection().end());
        EXPECT_EQ(Model().GetSelection().size(), c.along * c.across);
        EXPECT_EQ(selected.size(), c.along * c.across);
        Model().ClearSelection();
        jump->MarkCells();
        size_t inside = 0, ring = 0;
        for (int32_t i = 0; i < Model().GetColumns() * Model().GetRows(); ++i) {
            const CQuadBucket* cell = Model().GetCell(i);
            if (cell->IsBorderCell())
                continue;
            if ((cell->m_Flags & (CF_OBJECT | CF_RESTRICTED | CF_OCCUPIED)) ==
                (CF_OBJECT | CF_RESTRICTED | CF_OCCUPIED)) {
                // Footprint cells carry all three flags; a cell of the ring is occupied without
                // having the full set, which is how the two are told apart.
                ++inside;
                EXPECT_TRUE(selected.count(i)) << "cell " << i;
            } else if (cell->m_Flags & CF_OCCUPIED) {
                ++ring;
            }
        }
        EXPECT_EQ(inside, c.along * c.across);
        // The ring is one cell wide and includes its corners: around 9 by 2 cells that is 11 * 4 -
        // 18 = 26.
        EXPECT_EQ(ring, (c.along + 2) * (c.across + 2) - c.along * c.across);
    }
}

TEST_F(JumpTest, BuiltFacilitiesAnswerForEveryCellOnAndBesideThem)
{
    for (int32_t kind : {JUMP_KIND_JUMP, JUMP_KIND_HALF_PIPE, JUMP_KIND_RACE_COURSE}) {
        SCOPED_TRACE(testing::Message() << "kind " << kind);
        // The facilities of earlier rounds stay in the layer, so the kinds stand apart at columns
        // 5, 17 and 29. The sweep below takes columns 4 to 9 of each place, which holds a 4-wide
        // facility and its ring and keeps the neighbours out.
        CJump* jump = Build(kind, 5 + 12 * kind, 30, 0);
        // Cells list a race course itself, but the ramp piece of a jump or half-pipe. The cast
        // below gives both arms of the conditional the same pointer type.
        const CSkiJumpElement* ramp = jump->FirstPieceOfKind(JUMP_PIECE_RAMP);
        const CCorvaneElement* holder =
            kind == JUMP_KIND_RACE_COURSE ? static_cast<const CCorvaneElement*>(jump) : ramp;
        size_t listed = 0;
        for (int32_t i = 0; i < Model().GetColumns() * Model().GetRows(); ++i) {
            CQuadBucket* cell = Model().GetCell(i);
            if (!(cell->m_Flags & CF_OCCUPIED) || cell->IsBorderCell() || cell->m_Column < 4 + 12 * kind ||
                cell->m_Column > 9 + 12 * kind)
                continue;
            CCorvaneElement* main = cell->GetMainElement();
            ASSERT_NE(main, nullptr) << "cell " << cell->m_Column << "," << cell->m_Row;
            // Every element there is the facility or one of its pieces.
            const bool ours = main == jump || std::any_of(jump->m_Pieces.begin(), jump->m_Pieces.end(),
                                                          [&](const auto& p) { return p.get() == main; });
            EXPECT_TRUE(ours);
            listed += cell->ContainsElement(holder) ? 1 : 0;
        }
        EXPECT_GT(listed, 10u);
        // Rebuilding the marks lists the holder once per cell, not again.
        Model().RebuildCellMarks();
        for (int32_t i = 0; i < Model().GetColumns() * Model().GetRows(); ++i) {
            const CQuadBucket* cell = Model().GetCell(i);
            // Building has already listed the holder once. A rebuild that added to the old lists
            // instead of replacing them would give a count of 2.
            EXPECT_LE(std::count(cell->m_Elements.begin(), cell->m_Elements.end(), holder), 1);
        }
    }
}

// --- Price, building, ticking ---------------------------------------------------------------------------------

TEST_F(JumpTest, PriceShowsAtThePointerAndIsBookedOnBuilding)
{
    CJump* jump = Drag(JUMP_KIND_JUMP, 10, 30, 10);
    ASSERT_EQ(jump->m_Pieces.size(), 10u);
    EXPECT_TRUE(jump->m_PlacementValid);
    EXPECT_EQ(jump->m_HelpText, "-$2,000");
    EXPECT_EQ(m_Resort.World().GetHelpText(), "-$2,000");
    // One short of the price of 1000 + 10 * 100 = 2000. The verdict is kept in m_PlacementValid,
    // so UpdatePlacement has to run again before a change in cash shows.
    m_Resort.Stats().m_Cash = 1999.0;
    jump->UpdatePlacement(&Model());
    EXPECT_FALSE(jump->m_PlacementValid);
    EXPECT_EQ(jump->m_HelpText, "Too Expensive");
    EXPECT_EQ(jump->m_PointerShape, JUMP_POINTER_SHAPE_EXPENSIVE);
    EXPECT_FALSE(jump->Commit(&Model()));
    EXPECT_DOUBLE_EQ(m_Resort.Stats().m_Cash, 1999.0);
    // The refused Commit left the facility in its drag, so the same one can be built as soon as
    // the cash is there.
    m_Resort.Stats().m_Cash = 5000.0;
    jump->UpdatePlacement(&Model());
    ASSERT_TRUE(jump->Commit(&Model()));
    CJump* built = m_Held.release();
    EXPECT_DOUBLE_EQ(m_Resort.Stats().m_Cash, 3000.0);
    EXPECT_EQ(built->m_PlaceState, JUMP_STATE_BUILT);
    EXPECT_FLOAT_EQ(built->m_Stats.m_Value, 2000.0f);
    EXPECT_FLOAT_EQ(built->m_Stats.m_MinimumValue, 1000.0f);
    EXPECT_FLOAT_EQ(built->m_Stats.m_ValueLossPerTick, 0.02f);
    EXPECT_EQ(Model().FindElement(built->GetElementId()), built);
    // The name is the type's name with a running number, and the pieces carry the same name as
    // their facility.
    EXPECT_EQ(built->GetName(), "Hop 1");
    for (const auto& piece : built->m_Pieces)
        EXPECT_EQ(piece->GetName(), "Hop 1");
}

TEST_F(JumpTest, AStartOnOccupiedCellsCannotBeChosen)
{
    Build(JUMP_KIND_JUMP, 10, 30, 0);
    m_Held.reset(CreateJumpForIndex(JUMP_KIND_JUMP));
    ASSERT_TRUE(m_Held->InitFromDefinition(&Model(), JUMP_KIND_JUMP, 10.0f, 10.0f));
    // The built jump stands on columns 10 and 11 with its ring on 9 and 12, so a start at 11 lies
    // on the facility itself.
    m_Held->PlaceAt(&Model(), 11 * CELL_SIZE, 30 * CELL_SIZE);
    m_Held->UpdatePlacement(&Model());
    EXPECT_FALSE(m_Held->m_PlacementValid);
    EXPECT_FALSE(m_Held->Commit(&Model()));
    // Commit returns false for an accepted start too; that the state has not moved on is what
    // shows the refusal.
    EXPECT_EQ(m_Held->m_PlaceState, JUMP_STATE_CHOOSE_START);
    // Four columns further (past the ring) it can.
    m_Held->PlaceAt(&Model(), 14 * CELL_SIZE, 30 * CELL_SIZE);
    m_Held->UpdatePlacement(&Model());
    EXPECT_TRUE(m_Held->m_PlacementValid);
}

TEST_F(JumpTest, ClosedOrBrokenFacilitiesAdmitNobodyWearNothingAndStillDepreciate)
{
    CJump* jump = Build(JUMP_KIND_JUMP, 10, 30, 0);
    auto* skier = new CSkier();
    ASSERT_TRUE(Model().AddSkier(skier));
    // The skier is put straight into the sub-state for the front of the line, so one tick of an
    // open facility is enough to admit them.
    skier->m_StateMachine.SetSubState(JUMP_VISIT_AT_FRONT, true);
    jump->m_Line.AddSkier(skier);
    // Bit 0 closes and bit 1 breaks, so the values 1 to 3 stand for closed, broken and both
    // together.
    for (int32_t flags = 1; flags <= 3; ++flags) {
        SCOPED_TRACE(testing::Message() << "flags " << flags);
        jump->m_Stats.m_Closed = flags & 1;
        jump->m_Stats.m_Broken = flags & 2;
        const float condition = jump->m_Stats.m_Condition, value = jump->m_Stats.m_Value;
        const double cash = m_Resort.Stats().m_Cash;
        EXPECT_TRUE(jump->Tick(&Model()));
        EXPECT_EQ(jump->m_Line.Queue().size(), 1u);
        EXPECT_FLOAT_EQ(jump->m_Stats.m_Condition, condition);
        EXPECT_FLOAT_EQ(jump->m_Stats.m_RunningCosts, 0.0f);
        EXPECT_DOUBLE_EQ(m_Resort.Stats().m_Cash, cash);
        EXPECT_LT(jump->m_Stats.m_Value, value);
    }
    jump->m_Stats.m_Closed = jump->m_Stats.m_Broken = false;
    // One open tick wears 15 / 1500 = 0.01 and costs 30 / 1500 = 0.02. The result of exactly one
    // tick's wear below also shows that the three idle ticks took nothing.
    const double cash = m_Resort.Stats().m_Cash;
    EXPECT_TRUE(jump->Tick(&Model()));
    EXPECT_TRUE(jump->m_Line.Queue().empty());
    EXPECT_EQ(skier->m_StateMachine.m_SubState, JUMP_VISIT_START);
    EXPECT_EQ(jump->m_Stats.m_LifetimeGuests, 1);
    EXPECT_EQ(jump->m_Stats.m_Occupants, 1);
    EXPECT_FLOAT_EQ(jump->m_Stats.m_Condition, 1.0f - 15.0f / 1500.0f);
    EXPECT_FLOAT_EQ(jump->m_Stats.m_RunningCosts, 30.0f / 1500.0f);
    EXPECT_NEAR(m_Resort.Stats().m_Cash, cash - 30.0 / 1500.0, 1e-3);
}

TEST_F(JumpTest, ConditionZeroBreaksDownWhateverTheDraw)
{
    CJump* jump = Build(JUMP_KIND_HALF_PIPE, 10, 30, 0);
    // The test table gives the half-pipe no wear, so a rate is set on its definition. Wear of 0.01
    // on a condition of 0.005 overshoots, and the condition has to stop at 0 instead of going to
    // -0.005.
    jump->m_Definition->m_WearPerTick = 0.01f;
    jump->m_Stats.m_Condition = 0.005f;
    const size_t news = m_Resort.Stats().m_News.size();
    EXPECT_TRUE(jump->Tick(&Model()));
    EXPECT_FLOAT_EQ(jump->m_Stats.m_Condition, 0.0f);
    EXPECT_TRUE(jump->m_Stats.m_Broken);
    EXPECT_EQ(m_Resort.Stats().m_News.size(), news + 1);
    EXPECT_EQ(m_Resort.Stats().m_News.front().message, 0);
    // Above the breakdown line it never breaks, whatever the draws.
    jump->m_Stats.m_Broken = false;
    jump->m_Stats.m_Condition = 0.9f;
    // Without wear the condition stays at 0.9 through all the ticks, so the result does not depend
    // on how long the loop runs.
    jump->m_Definition->m_WearPerTick = 0.0f;
    for (int32_t i = 0; i < 2000; ++i)
        jump->Tick(&Model());
    EXPECT_FALSE(jump->m_Stats.m_Broken);
}

TEST_F(JumpTest, RemovalRefundsTheCurrentValueAndFreesEveryCell)
{
    // Four cells give 8 pieces, start, gate, 4 sections, ramp and end, for a price of 1000 + 8 *
    // 100 = 1800. The value is compared with that figure below.
    CJump* jump = Build(JUMP_KIND_RACE_COURSE, 10, 30, 4);
    for (int32_t i = 0; i < 1000; ++i)
        jump->Tick(&Model());
    const float value = jump->m_Stats.m_Value;
    EXPECT_LT(value, 1800.0f);
    const double cash = m_Resort.Stats().m_Cash;
    jump->Remove();
    EXPECT_NEAR(m_Resort.Stats().m_Cash, cash + value, 0.01);
    // Remove gives up the cells but does not delete the object. Tick answers false from then on,
    // and the pieces can still be looked for in the cells below.
    EXPECT_FALSE(jump->Tick(&Model()));
    for (int32_t i = 0; i < Model().GetColumns() * Model().GetRows(); ++i) {
        const CQuadBucket* cell = Model().GetCell(i);
        EXPECT_FALSE(cell->ContainsElement(jump));
        for (const auto& piece : jump->m_Pieces)
            EXPECT_FALSE(cell->ContainsElement(piece.get()));
        if (!cell->IsBorderCell()) {
            EXPECT_FALSE(cell->m_Flags & CF_OCCUPIED) << "cell " << i;
        }
    }
}

// --- Skier paths from attach points ---------------------------------------------------------------------------

TEST_F(JumpTest, SkiJumpLineRunAndExitComeFromTheAttachPoints)
{
    // Opened before Build, because the attach points are looked up during building and the warning
    // is logged then.
    CDebugCapture log;
    CJump* jump = Build(JUMP_KIND_JUMP, 10, 30, 0);
    const TVector3 s = jump->m_Pieces.front()->m_Position;
    // Start pt0..pt3: four waypoints, and the look-up of pt4 warns once.
    ASSERT_EQ(jump->m_Line.Waypoints().size(), 4u);
    EXPECT_EQ(log.Count("Warning: Attach point 'string,pt4' not found!\n"), 1);
    // Turned by the run's direction (0, -1): a point (px, py) lands at (py, -px) from the piece.
    EXPECT_FLOAT_EQ(jump->m_Line.Waypoints()[0].x, s.x + 2.0f);
    EXPECT_FLOAT_EQ(jump->m_Line.Waypoints()[0].y, s.y - 1.0f);
    // No "string,maint0" on the start mesh: the maintenance point is the facility's own position.
    EXPECT_FLOAT_EQ(jump->m_MaintenancePoint.x, jump->m_Position.x);
    EXPECT_FLOAT_EQ(jump->m_MaintenancePoint.y, jump->m_Position.y);
    const TVector3 a = jump->FirstPieceOfKind(JUMP_PIECE_RAMP)->m_Position;
    // The run takes the ramp mesh's numbered points, three here. Its pt1 of (15, 10, 4) turns into
    // (10, -15) with the height kept.
    ASSERT_EQ(jump->m_RunPath.size(), 3u);
    EXPECT_FLOAT_EQ(jump->m_RunPath[1].x, a.x + 10.0f);
    EXPECT_FLOAT_EQ(jump->m_RunPath[1].y, a.y - 15.0f);
    EXPECT_FLOAT_EQ(jump->m_RunPath[1].z, a.z + 4.0f);
    // The exit: X = end + turned pt0, moved 15 toward the line's first point; the exit point 25 beyond that.
    const TVector3 e = jump->m_Pieces.back()->m_Position;
    const TVector3 x{e.x + 10.0f, e.y - 5.0f, e.z};
    const TVector3 f = jump->m_Line.GetFirstPoint();
    ASSERT_EQ(jump->m_ExitPath.size(), 1u);
    // The length is taken over all three axes, so a height difference between the end and the line
    // uses up part of the 15 units.
    const float fx = f.x - x.x, fy = f.y - x.y, fz = f.z - x.z, fl = std::sqrt(fx * fx + fy * fy + fz * fz);
    EXPECT_NEAR(jump->m_ExitPath[0].x, x.x + 15.0f * fx / fl, 1e-3f);
    EXPECT_NEAR(jump->m_ExitPath[0].y, x.y + 15.0f * fy / fl, 1e-3f);
    const float dx = jump->m_ExitPoint.x - jump->m_ExitPath[0].x, dy = jump->m_ExitPoint.y - jump->m_ExitPath[0].y,
                dz = jump->m_ExitPoint.z - jump->m_ExitPath[0].z;
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 25.0f, 1e-3f);
    EXPECT_FLOAT_EQ(jump->m_SignPoint.x, e.x + 1.0f);
    EXPECT_FLOAT_EQ(jump->m_SignPoint.y, e.y - 2.0f);
}

TEST_F(JumpTest, HalfPipeRidesWallToWallAndRaceCourseFollowsItsSections)
{
    CJump* pipe = Build(JUMP_KIND_HALF_PIPE, 5, 30, 2);
    ASSERT_EQ(pipe->m_Pieces.size(), 6u);
    // Inner pieces 1..4: odd ones one left point, even ones two right points.
    ASSERT_EQ(pipe->m_RunPath.size(), 1u + 2u + 1u + 2u);
    // The inner pieces are the gate, two sections and the ramp piece. Points turn as on a jump:
    // ptl0 at (5, 3) lands at x + 3 by one wall and ptr0 at (5, 37) at x + 37 by the other, in a
    // pipe 40 wide.
    const TVector3 p1 = pipe->m_Pieces[1]->m_Position, p2 = pipe->m_Pieces[2]->m_Position;
    EXPECT_FLOAT_EQ(pipe->m_RunPath[0].x, p1.x + 3.0f);
    EXPECT_FLOAT_EQ(pipe->m_RunPath[1].x, p2.x + 37.0f);
    EXPECT_FLOAT_EQ(pipe->m_RunPath[2].x, p2.x + 36.0f);
    const TVector3 e = pipe->m_Pieces.back()->m_Position;
    ASSERT_EQ(pipe->m_ExitPath.size(), 1u);
    // The end mesh's pt0 of (5, 10) gives x + 10 as it stands; a jump would first move it 15
    // toward its line.
    EXPECT_FLOAT_EQ(pipe->m_ExitPath[0].x, e.x + 10.0f);
    const float dx = pipe->m_ExitPoint.x - pipe->m_ExitPath[0].x, dy = pipe->m_ExitPoint.y - pipe->m_ExitPath[0].y,
                dz = pipe->m_ExitPoint.z - pipe->m_ExitPath[0].z;
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 30.0f, 1e-3f);

    // This type names no ramp mesh in the test table, yet its ramp piece adds two points like the
    // others.
    CJump* course = Build(JUMP_KIND_RACE_COURSE, 20, 30, 3);
    ASSERT_EQ(course->m_Pieces.size(), 7u);
    // Every inner piece (gate, 3 sections, ramp piece) takes the tile mesh's two points.
    EXPECT_EQ(course->m_RunPath.size(), 5u * 2u);
}

// --- Records --------------------------------------------------------------------------------------------------

TEST_F(JumpTest, RecordRoundTripsEveryKindWithItsPieces)
{
    for (int32_t kind : {JUMP_KIND_JUMP, JUMP_KIND_HALF_PIPE, JUMP_KIND_RACE_COURSE}) {
        SCOPED_TRACE(testing::Message() << "kind " << kind);
        // The half-pipe is built turned, so that the facing and a direction along x go through a
        // record as well.
        CJump* jump = Build(kind, 5 + 12 * kind, 30, 3, kind == JUMP_KIND_HALF_PIPE);
        // Values a fresh facility does not have, so that a field lost on the way could not match
        // by chance.
        jump->m_Stats.m_Condition = 0.625f;
        jump->m_Stats.m_Closed = true;
        jump->m_Stats.m_LifetimeGuests = 17;
        CByteWriter writer;
        jump->Write(writer, &Model());
        const size_t pieces = jump->m_Pieces.size();
        CByteReader reader(writer.Bytes());
        std::unique_ptr<CJump> copy(CreateJumpForIndex(kind));
        ASSERT_TRUE(copy->Read(reader, &Model()));
        EXPECT_EQ(reader.Remaining(), 0u);
        EXPECT_EQ(copy->m_PlaceState, JUMP_STATE_BUILT);
        EXPECT_EQ(copy->m_Kind, kind);
        EXPECT_EQ(copy->m_Flipped, jump->m_Flipped);
        EXPECT_EQ(copy->m_Direction.x, jump->m_Direction.x);
        EXPECT_EQ(copy->m_Direction.y, jump->m_Direction.y);
        ASSERT_EQ(copy->m_Pieces.size(), pieces);
        for (size_t k = 0; k < pieces; ++k) {
            EXPECT_EQ(copy->m_Pieces[k]->KindCode(), jump->m_Pieces[k]->KindCode());
            EXPECT_EQ(copy->m_Pieces[k]->m_Frame, jump->m_Pieces[k]->m_Frame);
            EXPECT_EQ(copy->m_Pieces[k]->m_Cell, jump->m_Pieces[k]->m_Cell);
            // Cells and owners are pointers and cannot come from the bytes: Read has to find the
            // cells again and tie each piece to the copy, not to the original.
            EXPECT_EQ(copy->m_Pieces[k]->m_Owner, copy.get());
        }
        // Named again from the type's count; the saved statistics, line and paths come back as they were.
        EXPECT_EQ(copy->GetName(), std::string(kind == 0 ? "Hop" : kind == 1 ? "Pipe" : "Course") + " 2");
        EXPECT_FLOAT_EQ(copy->m_Stats.m_Condition, 0.625f);
        EXPECT_TRUE(copy->m_Stats.m_Closed);
        EXPECT_EQ(copy->m_Stats.m_LifetimeGuests, 17);
        EXPECT_FLOAT_EQ(copy->m_Stats.m_Value, jump->m_Stats.m_Value);
        EXPECT_EQ(copy->m_Line.Waypoints().size(), jump->m_Line.Waypoints().size());
        EXPECT_EQ(copy->m_RunPath.size(), jump->m_RunPath.size());
        ASSERT_EQ(copy->m_ExitPath.size(), 1u);
        EXPECT_FLOAT_EQ(copy->m_ExitPath[0].x, jump->m_ExitPath[0].x);
        EXPECT_FLOAT_EQ(copy->m_ExitPoint.y, jump->m_ExitPoint.y);
        // Written again, the copy gives the same bytes but for its new name.
        CByteWriter again;
        copy->Write(again, &Model());
        // The names differ in one digit, as in Hop 1 and Hop 2, so the two records have the same
        // length.
        EXPECT_EQ(again.Bytes().size(), writer.Bytes().size());
        // The copy's pieces share their cells with the original's. Deleting the copy may take out
        // its own entries only.
        copy.reset();
        // The copy's cells went with it; the original still stands in its own.
        EXPECT_TRUE(jump->m_Pieces.front()->m_Cell->ContainsElement(jump->m_Pieces.front().get()));
    }
}

TEST_F(JumpTest, BadRecordsAreRefusedAndUnknownKindsConsumedWhole)
{
    CJump* jump = Build(JUMP_KIND_JUMP, 10, 30, 0);
    CByteWriter writer;
    jump->Write(writer, &Model());
    const std::vector<uint8_t> good = writer.Bytes();
    const size_t pieces = jump->m_Pieces.size();
    // Counted back from the end, where the sizes are fixed: 40 bytes a piece, and before the
    // pieces three 4-byte fields, the first being the kind and the third the piece count. With 6
    // pieces the kind starts 6 * 40 + 12 = 252 bytes before the end.
    const size_t kindAt = good.size() - pieces * 40 - 4 - 4 - 4;
    // Gives a copy of the good record with one 4-byte field overwritten, lowest byte first.
    auto patched = [&](size_t at, int32_t value) {
        std::vector<uint8_t> bytes = good;
        for (int32_t b = 0; b < 4; ++b)
            bytes[at + static_cast<size_t>(b)] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * b));
        return bytes;
    };
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        // True for a well-formed record whose kind cannot be used: Read refuses it, but the reader
        // has to stand right behind it and stay usable, so that a loader can go on with the next
        // record. False for damaged records, which must leave the reader in error.
        bool consumedWhole;
        const char* line;
    };
    // The version is at 0, the waypoint count at 4 and the first piece's version at kindAt + 12. A
    // count of one piece too many asks for 40 bytes that are not there.
    const Case cases[] = {
        {"unknown version", patched(0, 2), false, "CJump::Read: unknown jump record version 2"},
        {"unknown kind", patched(kindAt, 7), true, "CJump::Read: jump type 7 is not loaded\n"},
        {"kind of another group", patched(kindAt, 1), true, "saved among kind 0"},
        {"piece count over its cap", patched(kindAt + 8, MAX_JUMP_PIECES + 1), false, ""},
        {"piece count past the bytes", patched(kindAt + 8, static_cast<int32_t>(pieces) + 1), false, ""},
        {"waypoints past the bytes", patched(4, 1000), false, ""},
        {"short record", std::vector<uint8_t>(good.begin(), good.end() - 3), false, ""},
        {"unknown piece version", patched(kindAt + 12, 5), false, "unknown jump piece record version 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDebugCapture log;
        CByteReader reader(c.bytes);
        // A plain CJump is of kind 0, so a record of kind 1 is refused here although that type is
        // loaded.
        std::unique_ptr<CJump> copy(new CJump());
        EXPECT_FALSE(copy->Read(reader, &Model()));
        if (c.consumedWhole) {
            EXPECT_TRUE(reader.IsOk());
            EXPECT_EQ(reader.Remaining(), 0u);
        } else {
            EXPECT_FALSE(reader.IsOk());
        }
        EXPECT_NE(log.Text().find(c.line), std::string::npos) << log.Text();
    }
    // A piece whose kind code names no piece reads back as a tile.
    std::vector<uint8_t> bytes = patched(good.size() - 40 + 32, 7);
    CByteReader reader(bytes);
    std::unique_ptr<CJump> copy(new CJump());
    ASSERT_TRUE(copy->Read(reader, &Model()));
    EXPECT_EQ(copy->m_Pieces.back()->KindCode(), JUMP_PIECE_TILE);
}

TEST_F(JumpTest, SavedGamesKeepJumpsInTheirGroups)
{
    CJump* jump = Build(JUMP_KIND_JUMP, 5, 30, 0);
    CJump* pipe = Build(JUMP_KIND_HALF_PIPE, 15, 30, 0);
    CJump* course = Build(JUMP_KIND_RACE_COURSE, 25, 30, 0);
    const CElementFactory& factory = GetElementFactory();
    // All three kinds are the same class, so the group has to follow from the facility's kind.
    // Pieces have no record of their own; they are written inside their facility's.
    EXPECT_EQ(factory.GroupOf(*jump), ELEMENT_GROUP_JUMPS);
    EXPECT_EQ(factory.GroupOf(*pipe), ELEMENT_GROUP_HALF_PIPES);
    EXPECT_EQ(factory.GroupOf(*course), ELEMENT_GROUP_RACE_COURSES);
    EXPECT_EQ(factory.GroupOf(*jump->m_Pieces.front()), ELEMENT_NO_RECORD);
    for (int32_t group : {ELEMENT_GROUP_JUMPS, ELEMENT_GROUP_HALF_PIPES, ELEMENT_GROUP_RACE_COURSES}) {
        std::unique_ptr<CCorvaneElement> made(factory.Create(group, Model()));
        ASSERT_NE(dynamic_cast<CJump*>(made.get()), nullptr);
        // Creating and grouping must agree, or a facility loaded from one group would be saved
        // into another.
        EXPECT_EQ(factory.GroupOf(*made), group);
    }
}

TEST_F(JumpTest, ASavedGameLoadsWithoutTheJumpsWhoseTypeIsGone)
{
    const int32_t jumpId = Build(JUMP_KIND_JUMP, 5, 30, 0)->GetElementId();
    const int32_t pipeId = Build(JUMP_KIND_HALF_PIPE, 15, 30, 0)->GetElementId();
    const int32_t courseId = Build(JUMP_KIND_RACE_COURSE, 25, 30, 0)->GetElementId();
    CByteWriter file;
    ASSERT_TRUE(m_Resort.Save(file));
    // The half-pipe's type leaves the table: the game still loads, with the other two and without it.
    TJumpDefinition* pipeType = FindJumpDefinition(JUMP_KIND_HALF_PIPE);
    ASSERT_NE(pipeType, nullptr);
    // With the index moved to 42 a look-up of the half-pipe's kind finds nothing, while the
    // definition itself stays in the table and pipeType stays valid.
    pipeType->m_Index = 42;
    CDebugCapture log;
    CByteReader reader(file.Bytes().data(), file.Bytes().size());
    const bool loaded = m_Resort.Load(reader);
    // Put back ahead of the ASSERT, which may leave the test early.
    pipeType->m_Index = JUMP_KIND_HALF_PIPE;
    ASSERT_TRUE(loaded) << log.Text();
    EXPECT_NE(dynamic_cast<CJump*>(Model().FindElement(jumpId)), nullptr);
    EXPECT_EQ(Model().FindElement(pipeId), nullptr);
    EXPECT_NE(dynamic_cast<CJump*>(Model().FindElement(courseId)), nullptr);
    // One record is dropped and the rest still loads, because Read consumes a record of an unknown
    // kind whole.
    EXPECT_EQ(log.Count("CSaveGame::Read: record 0 of the half-pipes dropped"), 1) << log.Text();
}

// A plain TEST in a suite of its own, since one suite cannot mix TEST and TEST_F. Without the
// fixture the table has to be cleared by hand at the end.
TEST(JumpData, DefaultTableBuildsEachKindFromItsIndex)
{
    LoadJumpDefinitionsFrom(std::string(VALMORA_TEST_GAME_DIR) + "/data/scenery/jumps.ini", 50.0f, nullptr);
    for (int32_t index = 0; index < 3; ++index) {
        std::unique_ptr<CJump> jump(CreateJumpForIndex(index));
        ASSERT_NE(jump, nullptr);
        EXPECT_EQ(jump->m_Kind, index);
        EXPECT_TRUE(jump->InitFromDefinition(nullptr, index, 10.0f, 10.0f));
    }
    // The kinds are 0 to 2; the index just past them gives null, so callers have to check the
    // result.
    EXPECT_EQ(CreateJumpForIndex(3), nullptr);
    ClearJumpDefinitions();
}

} // namespace

namespace {

// Every mesh the default tables register exists, and carries what the facilities look up on it.
TEST(JumpData, DefaultMeshesCarryEveryAttachPointAndTileFrame)
{
    const std::string game = VALMORA_TEST_GAME_DIR;
    LoadJumpDefinitionsFrom(game + "/data/scenery/jumps.ini", 50.0f, nullptr);
    ASSERT_EQ(JumpDefinitions().size(), 3u);
    // Looks in the jumps folder and returns the mesh object even when loading failed, so a missing
    // file is reported by name and the remaining checks still run.
    auto load = [&](const std::string& name) {
        auto mesh = std::make_unique<CMesh>();
        EXPECT_TRUE(mesh->Load(game + "/data/scenery/jumps/" + name, nullptr, 0, false, false)) << name;
        return mesh;
    };
    auto has = [](const CMesh& mesh, const std::string& point) { return mesh.FindNamedNode(point) != nullptr; };
    for (int32_t index = 0; index < 3; ++index) {
        const TJumpDefinition& d = *FindJumpDefinition(index);
        SCOPED_TRACE(d.m_Name);
        for (int32_t slot = 0; slot < JUMP_MESH_COUNT; ++slot)
            if (IsLoadedJumpMesh(slot))
                load(d.m_MeshNames[static_cast<size_t>(slot)]);
        auto start = load(d.m_MeshNames[JUMP_MESH_START]);
        EXPECT_TRUE(has(*start, "string,pt0"));
        EXPECT_TRUE(has(*start, "string,pt1"));
        // Without this node the maintenance point would fall back to the facility's own position.
        EXPECT_TRUE(has(*start, "string,maint0"));
        auto end = load(d.m_MeshNames[JUMP_MESH_END]);
        EXPECT_TRUE(has(*end, "string,pt0"));
        EXPECT_TRUE(has(*end, "string,sign"));
        // The largest fall of 10 needs frame 3 + 5 = 8 on a jump and 4 + 5 = 9 on the other kinds,
        // hence at least 9 and 10 frames.
        auto tile = load(d.m_MeshNames[JUMP_MESH_TILE]);
        auto ramp = load(d.m_MeshNames[JUMP_MESH_RAMP]);
        // Frames 0 .. 8 on a ski jump (3 flat), 4 .. 9 on a half-pipe or race course.
        EXPECT_GE(tile->m_FrameCount, index == 0 ? 9u : 10u);
        if (index == JUMP_KIND_JUMP) {
            EXPECT_TRUE(has(*ramp, "string,pt0"));
        }
        if (index == JUMP_KIND_RACE_COURSE) {
            EXPECT_TRUE(has(*tile, "string,pt0"));
        }
        if (index == JUMP_KIND_HALF_PIPE) {
            // Counted on the ramp mesh, read from the tile mesh: both carry the same wall points.
            for (const char* stem : {"string,ptl", "string,ptr"})
                for (int32_t k = 0; k < 8; ++k) {
                    const std::string point = stem + std::to_string(k);
                    // Two meshes that both lack a point agree as well, so number 0 is demanded
                    // separately below.
                    EXPECT_EQ(has(*ramp, point), has(*tile, point)) << point;
                    if (k == 0) {
                        EXPECT_TRUE(has(*tile, point)) << point;
                    }
                }
        }
    }
    ClearJumpDefinitions();
    // The marker meshes go through the same load and are therefore looked for in the jumps folder
    // too.
    LoadRunMarkerDefinitionsFrom(game + "/data/scenery/runmarker.ini", nullptr);
    ASSERT_EQ(RunMarkerDefinitions().size(), 4u);
    for (const auto& marker : RunMarkerDefinitions())
        load(marker->m_MeshName);
    ClearRunMarkerDefinitions();
}

} // namespace
