// The logic layer: the terrain build, registries and look-ups, references, modes, highlights, cell marks and
// day phases.
#include "people/Skier.h"
#include "people/StaffMember.h"
#include "play/CorvaneLayer.h"
#include "tests/DebugCapture.h"
#include "tests/world/WorldFixture.h"
#include "world/AvalancheManager.h"
#include "world/LayerQueries.h"

#include <gtest/gtest.h>

namespace {

// Runs at three map sizes up to 256. Cells lie between vertices, so a grid of 32 vertices a side
// gives 31 columns and rows, 961 cells and 1024 vertices.
TEST(SkiLogicLayer, ANewFlatMapIsLowGroundEverywhere)
{
    for (int32_t size : {32, 128, 256}) {
        CTestResort resort(size, nullptr);
        ASSERT_TRUE(resort.Started());
        CSkiLogicLayer& L = resort.PlayLayer();
        EXPECT_EQ(L.GetColumns(), size - 1);
        EXPECT_EQ(L.GetRows(), size - 1);
        EXPECT_EQ(L.Cells().size(), static_cast<size_t>(size - 1) * (size - 1));
        EXPECT_EQ(L.Vertices().size(), static_cast<size_t>(size) * size);
        for (const CQuadBucket& cell : L.Cells())
            ASSERT_FALSE(cell.m_Flags & CF_LOW_GROUND); // the flat test map lies at 50
        // Height 1 everywhere is low enough for every cell to get CF_LOW_GROUND, while the
        // starting height of 50 is not. SetHeightGrid takes the new values first, and BuildTerrain
        // then makes the cells and vertices from them.
        std::vector<double> low(static_cast<size_t>(size) * size, 1.0);
        ASSERT_TRUE(L.SetHeightGrid(size, size, low));
        L.BuildTerrain(false);
        for (const CQuadBucket& cell : L.Cells()) {
            ASSERT_TRUE(cell.m_Flags & CF_LOW_GROUND);
        }
        // World positions start at 1000 on each axis: height 1 becomes z = 1001. Vertices are 10
        // units apart, so for size 32 the last column, 31, lies at x = 1310.
        EXPECT_FLOAT_EQ(L.GetVertex(size - 1, size - 1).m_Position.z, 1001.0f);
        EXPECT_FLOAT_EQ(L.GetVertex(size - 1, 0).m_Position.x, 1000.0f + 10.0f * (size - 1));
    }
}

// A refused grid must leave the layer without terrain and log one line. The bounds come from both
// sides: 257 is refused here while the flat map test builds 256, and 1 is refused while 2 is
// accepted.
TEST(SkiLogicLayer, HeightGridsOutsideTheSupportedSizesAreRefused)
{
    CSkiWorld world(nullptr, nullptr);
    CCorvaneLayer layer(&world);
    CDebugCapture log;
    EXPECT_FALSE(layer.SetHeightGrid(1, 1, {0.0}));
    EXPECT_FALSE(layer.SetHeightGrid(0, 0, {}));
    EXPECT_FALSE(layer.SetHeightGrid(257, 257, std::vector<double>(257 * 257, 0.0)));
    // The size itself is allowed, but 4 by 4 needs 16 values and only 15 are given, so the count
    // has to be checked against the dimensions.
    EXPECT_FALSE(layer.SetHeightGrid(4, 4, std::vector<double>(15, 0.0)));
    EXPECT_FALSE(layer.HasTerrain());
    EXPECT_EQ(log.Count("CSkiLogicLayer::SetHeightGrid: refused"), 4);
    // The smallest grid: four vertices enclose exactly one cell.
    EXPECT_TRUE(layer.SetHeightGrid(2, 2, std::vector<double>(4, 0.0)));
    layer.BuildTerrain(false);
    EXPECT_EQ(layer.Cells().size(), 1u);
}

// Ids are unique within one registry, not across them. The typed look-ups search their own
// registry, while FindAny goes through the registries in order and stops at the first match.
TEST(SkiLogicLayer, RegistriesKeepTheFirstElementOfAnId)
{
    CTestResort resort(9);
    CSkiLogicLayer& L = resort.PlayLayer();
    auto* placed = new CCorvaneElement();
    auto* guest = new CSkier();
    guest->m_ElementId = placed->GetElementId(); // the same id in two registries
    ASSERT_TRUE(L.AddElement(placed));
    ASSERT_TRUE(L.AddSkier(guest));
    EXPECT_EQ(L.FindAny(placed->GetElementId()), placed);
    EXPECT_EQ(L.FindSkier(guest->GetElementId()), guest);
    // FindAnySkier does not carry on to the guest with the same id: the first match is no skier,
    // so the answer is null.
    EXPECT_EQ(L.FindAnySkier(placed->GetElementId()), nullptr); // the placed element is found first
    CCorvaneElement duplicate;
    duplicate.m_ElementId = placed->GetElementId();
    // A second element with an id already in the registry is refused and the first entry stays, so
    // pointers obtained earlier for that id still match what the look-up returns.
    EXPECT_FALSE(L.AddElement(&duplicate));
    EXPECT_EQ(L.FindElement(placed->GetElementId()), placed);
    auto* staff = new CStaffMember(3);
    ASSERT_TRUE(L.AddStaff(staff));
    EXPECT_EQ(L.FindAny(staff->GetElementId()), staff);
    EXPECT_EQ(L.FindStaff(staff->GetElementId()), staff);
    // The held element is found only when no registry has the id.
    CCorvaneElement held;
    L.SetHeldElement(&held);
    EXPECT_EQ(L.FindAny(held.GetElementId()), &held);
    // Emptying the held slot ends the look-up by that id. It also keeps the layer from pointing at
    // a local object, which is destroyed before the resort.
    L.SetHeldElement(nullptr);
    EXPECT_EQ(L.FindAny(held.GetElementId()), nullptr);
    EXPECT_EQ(L.FindAny(999999), nullptr);
    EXPECT_FALSE(L.AddElement(nullptr));
}

TEST(SkiLogicLayer, LiftRunScoreCountsLiftsAndRunMarkers)
{
    CTestResort resort(9);
    CSkiLogicLayer& L = resort.PlayLayer();
    // Two lifts and one run marker count; the lift part and the structure add nothing. The score
    // is therefore 2 * 2 + 3 * 1 = 7.
    for (int32_t cls : {CLASS_ID_LIFT, CLASS_ID_LIFT, CLASS_ID_RUN_MARKER, CLASS_ID_LIFT_PART, CLASS_ID_STRUCTURE}) {
        auto* e = new CCorvaneElement();
        e->m_ClassId = cls;
        L.AddElement(e);
    }
    resort.Stats().UpdateLiftRunScore(L);
    EXPECT_EQ(resort.Stats().m_LiftRunScore, 2.0f * 2 + 3.0f * 1);
}

TEST(SkiLogicLayer, FindByNameMatchesPrefixesInRegistryOrder)
{
    CTestResort resort(9);
    CSkiLogicLayer& L = resort.PlayLayer();
    auto* lodge = new CCorvaneElement();
    lodge->SetName("Deluxe Family Cabin");
    L.AddElement(lodge);
    auto* machine = new CCorvaneElement();
    machine->m_ClassId = CLASS_ID_TERRAIN_EQUIPMENT;
    machine->SetName("Groomer");
    L.AddEquipment(machine);
    EXPECT_EQ(L.FindByName("Deluxe"), lodge);
    EXPECT_EQ(L.FindByName("Deluxe Family Cabin"), lodge);
    // The comparison is case-sensitive.
    EXPECT_EQ(L.FindByName("deluxe"), nullptr);
    // The text searched for must be a prefix of the element's name, not the reverse: a longer text
    // finds nothing even though it begins with the full name.
    EXPECT_EQ(L.FindByName("Deluxe Family Cabin 2"), nullptr);
    // Equipment is kept apart from placed elements, yet the name search covers it as well.
    EXPECT_EQ(L.FindByName("Groom"), machine);
}

// The narrow queries give the layer's own answers, and none (no crash) without a layer: their callers rely on it.
TEST(SkiLogicLayer, NarrowQueriesAnswerAsTheLayerAndNothingWithoutOne)
{
    CTestResort resort(9, nullptr);
    CSkiLogicLayer& L = resort.PlayLayer();
    auto* lodge = new CCorvaneElement();
    lodge->SetName("Deluxe Family Cabin");
    ASSERT_TRUE(L.AddElement(lodge));
    // Raises vertex (3, 4) from 50 to 80 in the height grid. With 10 units between vertices and an
    // origin of 1000 it stands at (1030, 1040), the point sampled below.
    L.Height(3, 4) = 80.0;
    L.SetRequireBuildings(false);
    const float before = L.GetHeightAt(1030.0f, 1040.0f, nullptr, false); // the raised vertex not pushed yet
    // Writing to Height changes only the grid; ground queries see the new value once the heights
    // are applied. Sampling before and after this call shows the rise of 80 - 50 = 30.
    LayerApplyHeights(&L, true);
    EXPECT_EQ(LayerFindAny(&L, lodge->GetElementId()), lodge);
    EXPECT_EQ(LayerFindAny(&L, lodge->GetElementId() + 100), nullptr);
    EXPECT_EQ(LayerFindByName(&L, "Deluxe"), lodge);
    EXPECT_FALSE(LayerRequiresBuildings(&L));
    EXPECT_EQ(LayerStats(&L), L.GetStats());
    EXPECT_EQ(LayerSpriteMeshes(&L), L.GetSpriteMeshRegistry());
    EXPECT_TRUE(LayerHasTerrain(&L));
    EXPECT_EQ(LayerGroundHeight(&L, 1030.0f, 1040.0f), L.GetHeightAt(1030.0f, 1040.0f, nullptr, false));
    EXPECT_FLOAT_EQ(LayerGroundHeight(&L, 1030.0f, 1040.0f), before + 30.0f);

    EXPECT_EQ(LayerFindAny(nullptr, lodge->GetElementId()), nullptr);
    EXPECT_EQ(LayerFindByName(nullptr, "Deluxe"), nullptr);
    EXPECT_FALSE(LayerRequiresBuildings(nullptr));
    EXPECT_EQ(LayerStats(nullptr), nullptr);
    EXPECT_EQ(LayerSpriteMeshes(nullptr), nullptr);
    EXPECT_FALSE(LayerHasTerrain(nullptr));
    EXPECT_EQ(LayerGroundHeight(nullptr, 1030.0f, 1040.0f), 0.0f);
    // There is no result to compare here: the call only has to return without touching the missing
    // layer.
    LayerApplyHeights(nullptr, true);
}

// Covers each way a person can depend on an element: a guest walking towards it, a guest using it
// and a staff member who lives there. The fourth person has no link to it and must stay as
// created.
TEST(SkiLogicLayer, ReleasingReferencesRedirectsGuestsAndSendsStaffHome)
{
    CTestResort resort(9);
    CSkiLogicLayer& L = resort.PlayLayer();
    auto* lodge = new CCorvaneElement();
    L.AddElement(lodge);
    auto* heading = new CSkier();
    heading->m_TargetId = lodge->GetElementId();
    auto* using_ = new CSkier();
    using_->m_Stats.m_UsedStructure = lodge->GetElementId();
    auto* other = new CSkier();
    auto* worker = new CStaffMember(2);
    worker->SetHome(lodge->GetElementId());
    for (CSkier* s : {heading, using_, other})
        L.AddSkier(s);
    L.AddStaff(worker);
    // The guest stores an id rather than a pointer, so the target has to resolve through the layer
    // before the release can mean anything.
    EXPECT_EQ(heading->GetTargetElement(&L), lodge);
    L.ReleaseReferencesTo(lodge);
    // The two guests get different states because one has yet to arrive and the other is already
    // inside; the release tells them apart by m_TargetId and m_UsedStructure.
    EXPECT_EQ(heading->m_StateMachine.m_TopState, TOP_LEVEL_AQUIRE_OBJECT_DELETE);
    EXPECT_EQ(using_->m_StateMachine.m_TopState, TOP_LEVEL_LODGING_DELETE);
    EXPECT_EQ(other->m_StateMachine.m_TopState, TOP_LEVEL_SKIER_SPAWNING);
    // Home id 0 means no home. It is cleared together with the change to the leaving state, so the
    // worker keeps no id of the released element.
    EXPECT_EQ(worker->m_HomeId, 0);
    EXPECT_EQ(worker->m_StateMachine.m_State, STAFF_STATE_LEAVING);
}

// MODE_PAUSE is a switch, not a mode that gets stored: SetMode returns the current mode, flips the
// world's pause flag and leaves the mode alone. Asking for it a second time resumes play.
TEST(SkiLogicLayer, PauseTogglesWithoutChangingTheMode)
{
    CTestResort resort(9);
    CSkiLogicLayer& L = resort.PlayLayer();
    EXPECT_EQ(L.SetMode(MODE_PAUSE), MODE_DEFAULT);
    EXPECT_TRUE(resort.World().m_Paused);
    EXPECT_TRUE(resort.World().IsMenuOpen());
    EXPECT_EQ(L.Play().GetMode(), MODE_DEFAULT);
    L.SetMode(MODE_PAUSE);
    EXPECT_FALSE(resort.World().m_Paused);
    EXPECT_EQ(L.Play().GetMode(), MODE_DEFAULT);
}

TEST(SkiLogicLayer, LeavingTheTerrainToolsShowsTheDialogsAgain)
{
    CTestResort resort(9);
    CSkiLogicLayer& L = resort.PlayLayer();
    L.SetMode(MODE_TERRAIN);
    L.HideAllDialogs();
    EXPECT_FALSE(L.AreDialogsHidden()); // no selection in the terrain tools: dialogs take input
    // The hide request made above is still stored. Once a selection exists in the terrain tools it
    // takes effect, so AreDialogsHidden depends on the mode and the selection as well as on the
    // flag.
    L.SetSelection({3});
    EXPECT_TRUE(L.AreDialogsHidden());
    // Setting the mode already in force does not count as leaving it, so the hidden flag survives;
    // only the change to another mode below clears it.
    EXPECT_EQ(L.SetMode(MODE_TERRAIN), MODE_TERRAIN);
    EXPECT_TRUE(L.Play().GetDialogsHidden());
    EXPECT_EQ(L.SetMode(MODE_FLUFF), MODE_TERRAIN);
    EXPECT_FALSE(L.Play().GetDialogsHidden());
    // A number without a named mode is stored like any other, and the mode being left is returned.
    EXPECT_EQ(L.SetMode(42), MODE_FLUFF);
    EXPECT_EQ(L.Play().GetMode(), 42);
    L.SetSelection({1, 2});
    L.Play().SetSelectionState(2);
    // Changing the tool drops the selection and resets its state to 0, so a selection made with
    // one tool is not carried into the next.
    EXPECT_EQ(L.SetTerrainTool(9), 1);
    EXPECT_TRUE(L.GetSelection().empty());
    EXPECT_EQ(L.Play().GetSelectionState(), 0);
    EXPECT_EQ(L.SetFluffKind(1), 3);
    EXPECT_EQ(L.SetFluffIndex(4), 0);
}

TEST(SkiLogicLayer, HighlightsCountFreeAndFlaggedCells)
{
    CTestResort resort(9);
    CSkiLogicLayer& L = resort.PlayLayer();
    // Nothing is selected yet, so there are no cells to highlight and the count is 0.
    EXPECT_EQ(L.HighlightFreeCells(CF_OCCUPIED, 1, 0), 0);
    // The 9 by 9 vertex map has 8 cells a row, so index 9 is column 1 of row 1, the first cell
    // inside the border. Cells 10 and 11 follow it in the same row.
    L.SetSelection({0, 9, 10, 11}); // cell 0 is a border cell (occupied)
    L.GetCell(10)->SetFlags(CF_TREES | CF_MOGULS);
    L.GetCell(11)->SetFlags(CF_TREES);
    // Of the four selected cells only the border cell carries CF_OCCUPIED. It gets colour 0 and is
    // left out of the count, the other three get colour 1.
    EXPECT_EQ(L.HighlightFreeCells(CF_OCCUPIED, 1, 0), 3);
    EXPECT_EQ(L.GetCell(0)->m_HighlightColour, 0);
    EXPECT_EQ(L.GetCell(9)->m_HighlightColour, 1);
    // Stamped for the next frame the world draws, however many ticks have run.
    EXPECT_EQ(L.GetCell(9)->m_HighlightStamp, resort.World().m_FrameCounter + 1);
    // The layer counts its ticks, but while a world draws the world's frames are the ones stamped.
    const int32_t layerFrames = L.GetFrameCounter();
    resort.Tick(57);
    EXPECT_EQ(L.GetFrameCounter(), layerFrames + 57);
    resort.World().m_FrameCounter += 3;
    EXPECT_EQ(L.HighlightFreeCells(CF_OCCUPIED, 1, 0), 3);
    EXPECT_EQ(L.GetCell(9)->m_HighlightStamp, resort.World().m_FrameCounter + 1);
    // Every flag in the mask must be set. Cell 10 has both trees and moguls, so it alone counts
    // and gets colour 2; cell 11 has trees only and gets colour 1.
    EXPECT_EQ(L.HighlightFlaggedCells(CF_TREES | CF_MOGULS, 1, 2), 1);
    EXPECT_EQ(L.GetCell(10)->m_HighlightColour, 2);
    EXPECT_EQ(L.GetCell(11)->m_HighlightColour, 1);
}

TEST(SkiLogicLayer, CellMarksRingTheBorderAndTheEntrance)
{
    CTestResort resort(17);
    CSkiLogicLayer& L = resort.PlayLayer();
    CCorvaneElement entrance;
    L.SetEntrance(&entrance);
    L.SetEntranceWidth(3);
    // Set before the rebuild to show which marks it wipes and which it leaves, on a cell far from
    // both the border and the entrance.
    L.GetCellAt(8, 8)->SetFlags(CF_OBJECT | CF_LIFT_LINE | CF_TREES);
    L.RebuildCellMarks();
    for (int32_t r = 0; r < 16; ++r)
        for (int32_t c = 0; c < 16; ++c) {
            const uint32_t f = L.GetCellAt(c, r)->m_Flags;
            const bool border = c == 0 || r == 0 || c == 15 || r == 15;
            // 17 vertices a side give cells 0 to 15, so the border is the outermost ring.
            EXPECT_EQ((f & CF_RESTRICTED) != 0, border) << c << ", " << r;
            // The entrance sits in the corner at (0, 0). With width 3 it builds on cells 0 to 2
            // both ways, and the occupied area reaches one cell further, to 3, which leaves a
            // free-standing margin that is taken but not built on.
            EXPECT_EQ((f & CF_OCCUPIED) != 0, border || (c <= 3 && r <= 3)) << c << ", " << r;
            EXPECT_EQ((f & CF_BUILT) != 0, c <= 2 && r <= 2) << c << ", " << r;
        }
    // Placement marks are cleared, the others kept.
    EXPECT_EQ(L.GetCellAt(8, 8)->m_Flags & (CF_OBJECT | CF_LIFT_LINE), 0u);
    EXPECT_TRUE(L.GetCellAt(8, 8)->m_Flags & CF_TREES);
    // The entrance is a local object that is destroyed before the resort, so the layer must let go
    // of it first.
    L.SetEntrance(nullptr);
}

// Steps the clock one call at a time through a whole cycle and counts the calls each phase lasts,
// since darkness, shading and daylight all depend on the phase and the time within it.
TEST(SkiLogicLayer, DayPhasesFollowTheirTickSchedule)
{
    CTestResort resort(9);
    CSkiLogicLayer& L = resort.PlayLayer();
    CDebugCapture log;
    for (int32_t i = 0; i < DAY_TICKS; ++i)
        L.UpdateDayPhase();
    EXPECT_EQ(L.GetDayPhase(), DAY_PHASE_DAY);
    // The phase changes on the call after DAY_TICKS, not on the last of them, so the day takes
    // DAY_TICKS + 1 calls.
    L.UpdateDayPhase();
    EXPECT_EQ(L.GetDayPhase(), DAY_PHASE_DUSK);
    EXPECT_EQ(log.Count("Entering DUSK.\n"), 1);
    // Starts at 1 because the call that entered dusk is counted too. The loop adds 240 more,
    // giving 241, and the sum at the end subtracts that shared call again.
    int32_t dusk = 1;
    while (L.GetDayPhase() == DAY_PHASE_DUSK) {
        // Darkness falls during dusk, not at its end: phase time 159 is still light and 160 is
        // dark.
        if (L.GetPhaseTime() == 159) {
            EXPECT_FALSE(L.IsDark());
        }
        if (L.GetPhaseTime() == 160) {
            EXPECT_TRUE(L.IsDark());
        }
        L.UpdateDayPhase();
        ++dusk;
    }
    EXPECT_EQ(dusk, 241);
    EXPECT_EQ(L.GetDayPhase(), DAY_PHASE_NIGHT);
    EXPECT_EQ(L.GetShadeStep(), NIGHT_SHADE_STEP);
    EXPECT_TRUE(L.IsDark());
    EXPECT_EQ(L.DaylightFactor(), 0.0f);
    int32_t night = 0;
    while (L.GetDayPhase() == DAY_PHASE_NIGHT) {
        L.UpdateDayPhase();
        ++night;
    }
    EXPECT_EQ(night, 1801);
    EXPECT_EQ(L.GetDayPhase(), DAY_PHASE_DAWN);
    int32_t dawn = 0;
    while (L.GetDayPhase() == DAY_PHASE_DAWN) {
        // Dawn mirrors this: it is dark up to phase time 79 and light from 80 on.
        if (L.GetPhaseTime() == 79) {
            EXPECT_TRUE(L.IsDark());
        }
        if (L.GetPhaseTime() == 80) {
            EXPECT_FALSE(L.IsDark());
        }
        L.UpdateDayPhase();
        ++dawn;
    }
    EXPECT_EQ(dawn, 240);
    EXPECT_EQ(L.GetShadeStep(), 0);
    // The capture began after the resort was set up, so the one line comes from the end of dawn.
    EXPECT_EQ(log.Count("Entering DAY\n"), 1);
    EXPECT_EQ(L.DaylightFactor(), 1.0f);
    // 5401 + 240 + 1801 + 240 ticks in a full cycle.
    EXPECT_EQ(DAY_TICKS + 1 + dusk - 1 + night + dawn, 7682);
}

TEST(SkiLogicLayer, ProjectedVerticesGiveTheScreenOrigin)
{
    CTestResort resort(9);
    CSkiLogicLayer& L = resort.PlayLayer();
    // A view looking down the x axis: depth = x - 900, screen x = 320 - y, screen y = 240 - z, scale 0.5.
    TMatrix4 view = L.Play().GetViewMatrix();
    view.SetTranslation(TVector3(-900.0f, -1000.0f, -1000.0f));
    L.SetViewMatrix(view);
    TVertexProjection projection = L.Play().GetProjection();
    // GetProjection's result is held in a local copy, so the changed scale counts only after
    // SetProjection. The view matrix is handled the same way.
    projection.orthographicScale = 0.5f;
    L.Play().SetProjection(projection);
    // The last column and row are included: 0 to 8 covers all nine vertices each way.
    L.ProjectVertices(0, 0, 8, 8);
    const CTerrainVertex& v = L.GetVertex(4, 2);
    // Vertex (4, 2) lies at (1040, 1020, 1050). Its depth is 1040 - 900 = 140; the offsets of 20
    // in y and 50 in z, halved by the scale, put it at screen (310, 215).
    EXPECT_FLOAT_EQ(v.m_ViewPoint.x, 140.0f);
    EXPECT_FLOAT_EQ(v.m_ScreenX, 320.0f - 20.0f * 0.5f);
    EXPECT_FLOAT_EQ(v.m_ScreenY, 240.0f - 50.0f * 0.5f);
    EXPECT_FLOAT_EQ(v.m_InvDepth, 1.0f / 140.0f);
    // This is where vertex (0, 0) lands: no offset in y keeps x at 320, and its height of 50 gives
    // 240 - 25 = 215.
    EXPECT_EQ(L.Play().GetScreenOriginX(), 320);
    EXPECT_EQ(L.Play().GetScreenOriginY(), 215);
    // A vertex at depth 0 gets the reciprocal of 0.001.
    view.SetTranslation(TVector3(-1000.0f, -1000.0f, -1000.0f));
    L.SetViewMatrix(view);
    // Vertex (0, 0) has x = 1000, so the new translation puts it at depth 0 exactly, where a plain
    // reciprocal would divide by zero.
    L.ProjectVertices(0, 0, 0, 0);
    EXPECT_FLOAT_EQ(L.GetVertex(0, 0).m_InvDepth, 1000.0f);
}

TEST(SkiLogicLayer, DangerGrowsOnProneCellsOnly)
{
    // Each step along a column or row climbs 15 over a distance of 10, steep enough to yield prone
    // cells.
    const std::vector<double> steep = MakeHeights(9, [](int32_t c, int32_t r) { return 15.0 * (c + r); });
    CTestResort resort(9, &steep);
    CSkiLogicLayer& L = resort.PlayLayer();
    CAvalancheManager& m = *L.GetAvalancheManager();
    EXPECT_EQ(m.DangerShare(), 0.0f);
    L.ApplyHeights(true);
    // Fatal on failure, because the first entry is read below.
    ASSERT_FALSE(m.m_ProneCells.empty());
    for (int32_t i = 0; i < 20000; ++i)
        m.AddDanger(&L, 0.033f);
    // Each call adds DANGER_PER_TICK to a prone cell. Thousands of small additions gather rounding
    // error, hence the tolerance.
    EXPECT_NEAR(m.m_ProneCells[0]->m_AvalancheDanger, 20000 * DANGER_PER_TICK, 1e-3f);
    EXPECT_EQ(m.DangerShare(), 1.0f);
}

} // namespace

namespace {

TEST(SkiLogicLayer, PickingTheDragPointNeedsACornerOfTheSelection)
{
    CTestResort resort(17);
    CSkiLogicLayer& L = resort.PlayLayer();
    // A top-down view: screen x = world x - 1000, screen y = world y - 1000, so vertex (c, r) is at (10 c, 10 r).
    TMatrix4 view;
    view.m[0] = 0;
    view.m[1] = -1;
    view.m[2] = 0; // world x -> view y (screen x grows with x)
    view.m[4] = 0;
    view.m[5] = 0;
    view.m[6] = -1; // world y -> view z (screen y grows with y)
    view.m[8] = 1;
    view.m[9] = 0;
    view.m[10] = 0; // world z -> depth
    view.m[12] = 0;
    view.m[13] = 1000;
    view.m[14] = 1000;
    L.SetViewMatrix(view);
    TVertexProjection projection = L.Play().GetProjection();
    // The centre is moved from (320, 240) to the origin so that screen positions equal the map
    // offsets.
    projection.centreX = 0;
    projection.centreY = 0;
    L.Play().SetProjection(projection);
    L.ProjectVertices(0, 0, 16, 16);
    EXPECT_FLOAT_EQ(L.GetVertex(3, 5).m_ScreenX, 30.0f);
    EXPECT_FLOAT_EQ(L.GetVertex(3, 5).m_ScreenY, 50.0f);
    // The corners are cells, while picking works on vertices. A cell has a vertex on each side, so
    // the vertex range ends one past the last cell.
    L.Play().SetSelFirstColumn(2);
    L.Play().SetSelFirstRow(2);
    L.Play().SetSelSecondColumn(5);
    L.Play().SetSelSecondRow(7); // vertices 2..6 by 2..8
    L.SelectRectangle();
    struct TCase
    {
        int32_t x, y;
        bool ok;
        int32_t column, row;
        double fx, fy;
    };
    // The fractions tell how far the picked vertex lies across the selection. Vertex (3, 5) in
    // columns 2 to 6 and rows 2 to 8 gives (3 - 2) / 4 = 0.25 and (5 - 2) / 6 = 0.5.
    const TCase cases[] = {
        {31, 49, true, 3, 5, 0.25, 0.5},  // nearest vertex (3, 5)
        {20, 20, true, 2, 2, 0.01, 0.01}, // the first corner: fractions of 0 become 0.01
        {60, 80, true, 6, 8, 0.99, 0.99}, // the far corner: fractions of 1 become 0.99
        {100, 100, false, 10, 10, 0, 0},  // outside the selection
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(L.PickSelectionPoint(c.x, c.y), c.ok) << c.x;
        // The nearest vertex is stored even when the pick is refused, so callers must go by the
        // return value; the last case stores (10, 10) and returns false.
        EXPECT_EQ(L.Play().GetPickColumn(), c.column);
        EXPECT_EQ(L.Play().GetPickRow(), c.row);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(L.Play().GetPickFx(), c.fx);
            EXPECT_DOUBLE_EQ(L.Play().GetPickFy(), c.fy);
        }
    }
}

// An element that can be placed once the player clicks.
class CPlaceable : public CCorvaneElement
{
public:
    void PlaceAt(CResortModel*, float x, float y) override { m_Position.Set(x, y, 0); }
    void UpdatePlacement(CResortModel*) override { ++m_Updates; }
    // The test decides through m_Accept whether the element agrees to be placed.
    bool Commit(CResortModel*) override { return m_Accept; }
    bool m_Accept = false;
    int32_t m_Updates = 0;
};

TEST(SkiLogicLayer, TheHeldElementFollowsTheHoverCellUntilItCommits)
{
    CTestResort resort(17);
    CSkiLogicLayer& L = resort.PlayLayer();
    CPlaceable element;
    L.SetHeldElement(&element);
    L.Play().SetHoverColumn(4);
    L.Play().SetHoverRow(7);
    L.UpdateHeldElement(0);
    // Hover cell (4, 7) becomes (40, 70): 10 units a cell, without the 1000 offset that vertex
    // positions carry.
    EXPECT_EQ(element.m_Position, TVector3(40.0f, 70.0f, 0.0f));
    EXPECT_EQ(element.m_Updates, 1);
    // The click flag stays set until the test clears it, so each of the following calls sees a
    // click and only the other conditions differ.
    resort.World().m_LeftClick = 1;
    L.UpdateHeldElement(0);
    EXPECT_EQ(L.GetHeldElement(), &element); // refused
    resort.World().m_MouseOverUI = 1;
    element.m_Accept = true;
    L.UpdateHeldElement(0);
    EXPECT_EQ(L.GetHeldElement(), &element); // a click on the interface does not place
    resort.World().m_MouseOverUI = 0;
    // A click off the interface and an accepting element are both needed; now the commit succeeds
    // and the layer lets the element go.
    L.UpdateHeldElement(0);
    EXPECT_EQ(L.GetHeldElement(), nullptr);
    resort.World().m_LeftClick = 0;
    // Nothing held: a click drops a selection in progress (the tick drops it anyway after the call).
    L.SetSelection({5});
    L.Play().SetSelectionState(1);
    L.UpdateHeldElement(0);
    // Without a click the selection in progress is left alone.
    EXPECT_EQ(L.GetSelection().size(), 1u);
    resort.World().m_LeftClick = 1;
    L.UpdateHeldElement(0);
    resort.World().m_LeftClick = 0;
    EXPECT_TRUE(L.GetSelection().empty());
    EXPECT_EQ(L.Play().GetSelectionState(), 0);
}

TEST(SkiLogicLayer, ARightClickOnEmptyGroundClearsTheSelectedGuest)
{
    CTestResort resort(17);
    CSkiLogicLayer& L = resort.PlayLayer();
    CSkier guest;
    // Both globals point at a local guest, so the call under test also has to clear them before
    // the guest goes out of scope.
    SelectedSkier = &guest;
    DialogSkier = &guest;
    L.Play().SetHoverColumn(5);
    L.Play().SetHoverRow(5);
    L.SetMode(MODE_FLUFF);
    resort.World().m_RightClick = 1;
    L.UpdateHoverSelection();
    EXPECT_EQ(SelectedSkier, nullptr);
    EXPECT_EQ(DialogSkier, nullptr);
    EXPECT_EQ(L.Play().GetMode(), MODE_FLUFF);
    // On an element it is picked up and its name shown.
    auto* lodge = new CCorvaneElement();
    lodge->SetName("Small Cabin");
    L.AddElement(lodge);
    // Registering with the layer does not put the lodge on the map here; it must also be in the
    // list of the hovered cell to be picked up.
    L.GetCellAt(5, 5)->AddElement(lodge);
    // The right click is still set from before, so the same call now takes the other path: it
    // picks up the element and returns to the default mode, where empty ground kept MODE_FLUFF.
    L.UpdateHoverSelection();
    EXPECT_EQ(L.GetHeldElement(), lodge);
    EXPECT_EQ(resort.World().GetHelpText(), "Small Cabin");
    EXPECT_EQ(L.Play().GetMode(), MODE_DEFAULT);
    resort.World().m_RightClick = 0;
    L.SetHeldElement(nullptr);
}

} // namespace
