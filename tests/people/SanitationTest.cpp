// The sanitation workers: which dirty cell each one takes, the sweep that clears it, the walk home and the
// worker's record through a saved game.
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "facilities/Structure.h"
#include "people/SanitationGuy.h"
#include "people/StaffHiring.h"
#include "terrain/QuadBucket.h"
#include "tests/DebugCapture.h"
#include "tests/people/DefaultResortData.h"
#include "tests/world/WorldFixture.h"
#include "world/SaveGame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each test builds a resort of its own, clears the snow flags and then dirties chosen cells, so
// the right choice is known beforehand. Workers come either from a plant, which gives them a home,
// or from AddCleaner, which gives none and starts them at choosing. A test then asks ChooseCell
// directly, where nobody moves, or ticks the resort and reads the state machine and
// m_TargetCellIndex. That index is also the worker's claim on a cell, and -1 means he has none.
const std::string GAME = VALMORA_TEST_GAME_DIR;

// A resort on the default mountain with the default tables and plenty of cash.
struct TSanitationResort
{
    TSanitationResort()
        : heights(MakeHeights(65, people_test::MountainHeight)),
          resort(65, &heights, GAME + "/data/scenery/resort.ini", 3), data(GAME, resort.Stats().m_SecondsPerDay)
    {
        resort.Layer().SetArrivalFactor(0.0f);
        resort.Stats().m_Cash = 1.0e6;
        // A cell still flagged from the start would compete with the ones a test dirties and could
        // change which is nearest.
        for (CQuadBucket& cell : resort.Layer().Cells())
            cell.ClearFlags(CF_DIRTY_SNOW);
    }
    CResortModel& L() { return resort.Layer(); }
    // The worker the sanitation plant at the cell hires.
    CSanitationGuy* Hire(int32_t col, int32_t row)
    {
        CStructure* plant = people_test::BuildStructure(L(), STRUCTURE_SANITATION, col, row);
        // The hire is recognised by his home id. With no such staff member, or one of another
        // kind, the result is null, so callers assert it before use.
        for (const auto& [id, m] : L().GetStaff())
            if (m->m_HomeId == plant->GetElementId())
                return dynamic_cast<CSanitationGuy*>(m);
        return nullptr;
    }
    // The pointer is dereferenced unchecked, so the cell must be on the map: 65 height points a
    // side make 64 cells, 0 to 63.
    CQuadBucket& Cell(int32_t col, int32_t row) { return *L().GetCellAt(col, row); }

    // Members are built in the order declared here: resort takes the address of heights, and data
    // reads the day length from resort. Reordering them would use a member before it is
    // constructed.
    std::vector<double> heights;
    CTestResort resort;
    people_test::CDefaultData data;
};

// A worker placed at the cell (no home), registered and at work.
CSanitationGuy* AddCleaner(CResortModel& L, int32_t col, int32_t row)
{
    auto* m = new CSanitationGuy();
    m->Init(&L, GRID_ORIGIN + col * CELL_SIZE + HALF_CELL, GRID_ORIGIN + row * CELL_SIZE + HALF_CELL, false);
    EXPECT_TRUE(L.AddStaff(m));
    L.UpdateElementCell(m);
    // Starting at the choosing step skips the rest a hired worker takes first, so a single tick is
    // enough for him to pick a cell.
    m->m_StateMachine.SetState(STAFF_STATE_WORKING, SANITATION_CHOOSE);
    return m;
}

} // namespace

TEST(Sanitation, ThePlantHiresAWorkerWhoRestsThenLooks)
{
    TSanitationResort r;
    // Read before hiring, because the name takes the counter's value from before the hire. The
    // counter is static, so a fixed number would depend on which tests ran earlier.
    const int32_t names = CSanitationGuy::NameCounter;
    CSanitationGuy* worker = r.Hire(40, 20);
    ASSERT_NE(worker, nullptr);
    EXPECT_EQ(worker->GetName(), "Sanitation #" + std::to_string(names));
    EXPECT_EQ(worker->GetMesh(), GetPeopleMesh(&r.L(), SANITATION_MESH_SLOT));
    EXPECT_EQ(worker->m_TargetCellIndex, -1);
    r.resort.Tick(2);
    ASSERT_EQ(worker->m_StateMachine.m_State, STAFF_STATE_WORKING);
    EXPECT_EQ(worker->m_StateMachine.m_SubState, SANITATION_REST);
    EXPECT_EQ(worker->GetStatusText(0), "Waiting for something to clean.");
    // With nothing dirty he goes home after his rest and stays there.
    r.resort.Tick(SANITATION_REST_TICKS + 3);
    EXPECT_NE(worker->m_StateMachine.m_SubState, SANITATION_WALK);
    EXPECT_EQ(worker->m_TargetCellIndex, -1);
}

TEST(Sanitation, EachWorkerTakesTheNearestCellNoColleagueHas)
{
    const struct
    {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> dirty;
        int32_t claimedByOther; // index into dirty, -1 none
        int32_t expect;         // index into dirty, -1 none
    } cases[] = {
        // The mountain falls toward high columns: (30, 30) lies far lower than (10, 10).
        {"nearest wins", {{30, 30}, {22, 20}, {10, 10}}, -1, 1},
        {"a colleague's cell is skipped", {{30, 30}, {22, 20}, {10, 10}}, 1, 2},
        // 400 units is 40 cells at 10 a cell: 39.9 is in reach, 41 is not.
        {"out of reach", {{61, 20}}, -1, -1},
        {"nothing dirty", {}, -1, -1},
    };
    for (const auto& c : cases) {
        TSanitationResort r;
        CSanitationGuy* me = AddCleaner(r.L(), 20, 20);
        CSanitationGuy* other = AddCleaner(r.L(), 50, 50);
        // Flags are set in list order, which matters for ties. From (20, 20), cells (30, 30) and
        // (10, 10) are both about 141 units away on the map, and (30, 30) is dirtied first, so
        // (10, 10) can win the second case only because height counts in the distance.
        for (auto [col, row] : c.dirty)
            r.Cell(col, row).SetFlags(CF_LITTER);
        if (c.claimedByOther >= 0) {
            auto [col, row] = c.dirty[static_cast<size_t>(c.claimedByOther)];
            // Writing the index is all it takes to claim the cell; the colleague need not be
            // walking to it.
            other->m_TargetCellIndex = r.Cell(col, row).m_CellIndex;
        }
        CQuadBucket* chosen = me->ChooseCell(&r.L());
        if (c.expect < 0) {
            EXPECT_EQ(chosen, nullptr) << c.what;
        } else {
            auto [col, row] = c.dirty[static_cast<size_t>(c.expect)];
            EXPECT_EQ(chosen, &r.Cell(col, row)) << c.what;
        }
    }
}

TEST(Sanitation, OfCellsAtEqualDistanceTheEarlierDirtiedWins)
{
    CTestResort flat(40);
    flat.Layer().SetArrivalFactor(0.0f);
    for (CQuadBucket& cell : flat.Layer().Cells())
        cell.ClearFlags(CF_DIRTY_SNOW);
    CSanitationGuy* me = AddCleaner(flat.Layer(), 20, 20);
    // All three cells are one step away on flat ground. (21, 20) is flagged first although (19,
    // 20) has the lower column in the same row, so a plain scan of the grid would give a different
    // answer.
    for (auto [col, row] : {std::pair{21, 20}, std::pair{19, 20}, std::pair{20, 21}})
        flat.Layer().GetCellAt(col, row)->SetFlags(CF_YELLOW_SNOW);
    EXPECT_EQ(me->ChooseCell(&flat.Layer()), flat.Layer().GetCellAt(21, 20));
}

TEST(Sanitation, TwoWorkersSweepDifferentCellsAndOneSweepClearsBothFlags)
{
    TSanitationResort r;
    CSanitationGuy* a = AddCleaner(r.L(), 20, 20);
    CSanitationGuy* b = AddCleaner(r.L(), 20, 21);
    // Ids are kept because a worker may be gone by the end, when his pointer could no longer be
    // used; FindStaff then gives null and the check is skipped.
    const int32_t aId = a->GetElementId(), bId = b->GetElementId();
    r.Cell(24, 20).SetFlags(CF_LITTER | CF_YELLOW_SNOW);
    r.Cell(24, 22).SetFlags(CF_YELLOW_SNOW);
    // Three flags on two cells make two entries: the list counts cells, not kinds of dirt.
    ASSERT_EQ(GetSpecialCells().size(), 2u);
    r.resort.Tick(1);
    ASSERT_EQ(a->m_StateMachine.m_SubState, SANITATION_WALK);
    ASSERT_EQ(b->m_StateMachine.m_SubState, SANITATION_WALK);
    // Both choose within the same tick, so the second to step must already see the first one's
    // claim.
    EXPECT_NE(a->m_TargetCellIndex, b->m_TargetCellIndex);
    EXPECT_EQ(a->GetStatusText(0), "Cleaning up the dirty snow.");
    int32_t ticks = 0;
    // The limit turns a sweep that never finishes into a failed expectation below instead of an
    // endless loop.
    for (; ticks < 1500 && !GetSpecialCells().empty(); ++ticks)
        r.resort.Tick(1);
    EXPECT_TRUE(GetSpecialCells().empty());
    EXPECT_FALSE(r.Cell(24, 20).HasFlags(CF_LITTER));
    EXPECT_FALSE(r.Cell(24, 20).HasFlags(CF_YELLOW_SNOW));
    EXPECT_FALSE(r.Cell(24, 22).HasFlags(CF_YELLOW_SNOW));
    // They walked there (about 40 units at walking pace) rather than cleaning from afar.
    EXPECT_GT(ticks, 60);
    // Done, each gave up its cell (a worker with nothing left may have walked off since).
    for (int32_t id : {aId, bId})
        if (const auto* worker = dynamic_cast<const CSanitationGuy*>(r.L().FindStaff(id))) {
            EXPECT_EQ(worker->m_TargetCellIndex, -1);
        }
}

TEST(Sanitation, ACellCleanedMeanwhileSendsTheWorkerToChooseAgain)
{
    TSanitationResort r;
    CSanitationGuy* m = AddCleaner(r.L(), 20, 20);
    r.Cell(30, 20).SetFlags(CF_LITTER);
    r.resort.Tick(1);
    ASSERT_EQ(m->m_StateMachine.m_SubState, SANITATION_WALK);
    r.Cell(30, 20).ClearFlags(CF_LITTER);
    r.Cell(20, 30).SetFlags(CF_LITTER);
    r.resort.Tick(1);
    // Giving up the cell and choosing another take a tick each: the first resets the target to -1,
    // the second claims (20, 30).
    EXPECT_EQ(m->m_StateMachine.m_SubState, SANITATION_CHOOSE);
    EXPECT_EQ(m->m_TargetCellIndex, -1);
    r.resort.Tick(1);
    EXPECT_EQ(m->m_StateMachine.m_SubState, SANITATION_WALK);
    EXPECT_EQ(m->m_TargetCellIndex, r.Cell(20, 30).m_CellIndex);
}

TEST(Sanitation, DirtOutOfReachDoesNotTurnAWorkerOnHisWayHome)
{
    TSanitationResort r;
    CSanitationGuy* worker = r.Hire(40, 20);
    ASSERT_NE(worker, nullptr);
    r.resort.Tick(2);
    // Fourteen rows from the plant is 140 units, too far to cover in the ticks checked below. As
    // the position is written directly, the worker's cell has to be updated by hand.
    worker->m_Position = r.Cell(40, 34).m_Centre;
    r.L().UpdateElementCell(worker);
    worker->m_StateMachine.SetSubState(SANITATION_GO_HOME, true);
    // From (40, 34) this is 38 columns and 28 rows away, about 47 cells or 472 units.
    r.Cell(2, 62).SetFlags(CF_LITTER); // far more than 400 units away
    r.resort.Tick(1);
    ASSERT_EQ(worker->m_StateMachine.m_SubState, SANITATION_WALK_HOME);
    for (int32_t t = 0; t < 30; ++t) {
        r.resort.Tick(1);
        ASSERT_EQ(worker->m_StateMachine.m_SubState, SANITATION_WALK_HOME) << t;
    }
    // Dirt within reach does.
    r.Cell(40, 30).SetFlags(CF_LITTER);
    r.resort.Tick(1);
    EXPECT_EQ(worker->m_StateMachine.m_SubState, SANITATION_CHOOSE);
}

TEST(Sanitation, WithoutAHomeAndNothingToSweepTheWorkerLeaves)
{
    TSanitationResort r;
    CSanitationGuy* m = AddCleaner(r.L(), 20, 20);
    r.resort.Tick(2);
    EXPECT_EQ(m->m_StateMachine.m_State, STAFF_STATE_LEAVING);
}

TEST(Sanitation, TheRecordKeepsTheTargetCellAndRefusesOneOffTheGrid)
{
    for (const bool offGrid : {false, true}) {
        TSanitationResort r;
        CSanitationGuy* m = AddCleaner(r.L(), 20, 20);
        r.Cell(30, 20).SetFlags(CF_LITTER);
        r.resort.Tick(3);
        ASSERT_EQ(m->m_StateMachine.m_SubState, SANITATION_WALK);
        // Valid indices on the 64 x 64 grid run from 0 to 4095, and this is 4101. It is set just
        // before saving so that no tick can replace it.
        if (offGrid)
            m->m_TargetCellIndex = 64 * 64 + 5;
        CByteWriter w;
        ASSERT_TRUE(r.resort.Save(w));

        TSanitationResort other;
        CByteReader reader(w.Bytes());
        ASSERT_TRUE(other.resort.Load(reader));
        auto* loaded = dynamic_cast<CSanitationGuy*>(other.L().FindStaff(m->GetElementId()));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->GetName(), m->GetName());
        EXPECT_EQ(loaded->m_TargetCellIndex, offGrid ? -1 : r.Cell(30, 20).m_CellIndex);
        // Only the target is dropped on loading; the walking step is kept even when the index was
        // refused.
        EXPECT_EQ(loaded->m_StateMachine.m_SubState, SANITATION_WALK);
        // The refused index comes back as -1, so only the untouched record can match byte for
        // byte.
        if (!offGrid) {
            CByteWriter before, after;
            ASSERT_TRUE(m->Write(before, &r.L()));
            ASSERT_TRUE(loaded->Write(after, &other.L()));
            EXPECT_EQ(after.Bytes(), before.Bytes());
        }
    }
}

TEST(Sanitation, AnUnknownRecordVersionFailsTheLoad)
{
    TSanitationResort r;
    AddCleaner(r.L(), 20, 20);
    CByteWriter w;
    ASSERT_TRUE(r.resort.Save(w));
    std::vector<uint8_t> saved = w.Bytes();
    // The worker's own record (version, cell index) ends the staff part, before the ten element counts.
    const size_t kindAt = saved.size() - 4 * 10 - 8;
    // Guards the offset: if the save layout changes, the test stops here instead of altering some
    // unrelated byte.
    ASSERT_EQ(saved[kindAt], SANITATION_RECORD_VERSION);
    saved[kindAt] = 9;
    TSanitationResort other;
    CDebugCapture log;
    CByteReader reader(saved);
    EXPECT_FALSE(other.resort.Load(reader));
    EXPECT_EQ(log.Count("unknown sanitation record version 9"), 1) << log.Text();
}
