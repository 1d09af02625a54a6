/*
 * Loads a small run marker table from a scratch ini file into the global definitions, puts markers
 * on a 40-cell test resort and checks what they do to the cash, the cells and their own state. A
 * marker is initialised from a definition, moved, has its placement updated and is then committed,
 * which hands it to the layer. The fixture wraps those steps, so the tests start from either a
 * held or a placed marker. Later tests cover outline colours for a guest's route, the facing on a
 * slope, and the saved record with its refusals. The last one loads the default game table
 * instead.
 */
#include "facilities/RunMarker.h"
#include "facilities/FacilityFactory.h"
#include "people/Skier.h"
#include "terrain/QuadBucket.h"
#include "tests/GoldenFile.h"
#include "tests/world/WorldFixture.h"
#include "world/ResortModel.h"
#include "world/ResortStats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

// The third section says type=3, yet the tests find it under 2 and nothing under 3, so the number
// used for lookup is not this key as written. The spelling of desciption must stay, because the
// table test expects Green's text to be read from it.
const char* const TEST_MARKERS = "[Structures]\nrun_marker=3\n"
                                 "[run_marker1]\nmesh=\nsize=2,3,9\nname=Green\ncost=100\ntype=0\n"
                                 "desciption=Easy does it\npredecessors=Lodge,Ski School\n"
                                 "[run_marker2]\nname=Blue\ncost=250.5\nratings_points=2.5\ntype=1\n"
                                 "[run_marker3]\nname=An extraordinarily long run marker name for a table test\n"
                                 "cost=5000000\ntype=3\n";

class RunMarkerTest : public ::testing::Test
{
protected:
    // The cash of 10000 covers Green (100) and Blue (250.5) but not the third marker (5000000),
    // which the refusal test depends on.
    explicit RunMarkerTest(const std::vector<double>* heights = nullptr)
        : m_Resort(40, heights), m_Table("runmarker.ini", TEST_MARKERS)
    {
        LoadRunMarkerDefinitionsFrom(m_Table.Path(), nullptr);
        m_Resort.Stats().m_Cash = 10000.0;
    }
    ~RunMarkerTest() override
    {
        // The held marker goes while the definitions and the resort still exist. The definitions
        // are global, so they are cleared to keep this table out of later tests.
        m_Held.reset();
        ClearRunMarkerDefinitions();
    }

    CResortModel& Layer() { return m_Resort.Layer(); }

    // A held marker over cell (col, row), its placement updated.
    CRunMarker* Hold(int32_t type, int32_t col, int32_t row)
    {
        // Replacing m_Held deletes the marker from the previous Hold, so a pointer returned
        // earlier is dead after the next call.
        m_Held = std::make_unique<CRunMarker>();
        EXPECT_TRUE(m_Held->InitFromDefinition(&Layer(), type, 10.0f, 10.0f));
        m_Held->PlaceAt(&Layer(), col * CELL_SIZE, row * CELL_SIZE);
        m_Held->UpdatePlacement(&Layer());
        return m_Held.get();
    }
    // A committed marker; the layer owns it.
    CRunMarker* Place(int32_t type, int32_t col, int32_t row)
    {
        CRunMarker* marker = Hold(type, col, row);
        EXPECT_TRUE(marker->Commit(&Layer()));
        // The layer owns the marker after the commit. Without the release, the next Hold or the
        // destructor would delete it a second time.
        return m_Held.release();
    }

    CTestResort m_Resort;
    CScratchFile m_Table;
    std::unique_ptr<CRunMarker> m_Held;
};

TEST_F(RunMarkerTest, TableReadsEveryKeyWithItsDefaultsAndLimits)
{
    ASSERT_EQ(RunMarkerDefinitions().size(), 3u);
    const TRunMarkerDefinition& green = *FindRunMarkerDefinition(0);
    EXPECT_EQ(green.m_Name, "Green");
    EXPECT_EQ(green.m_Size[0], 2);
    EXPECT_EQ(green.m_Size[1], 3);
    EXPECT_DOUBLE_EQ(green.m_Cost, 100.0);
    EXPECT_FLOAT_EQ(green.m_RatingsPoints, 1.0f); // the default
    EXPECT_EQ(green.m_Description, "Easy does it");
    EXPECT_EQ(green.m_Predecessors, (std::vector<std::string>{"Lodge", "Ski School"}));
    EXPECT_EQ(green.m_Count, 0);
    EXPECT_EQ(green.m_Mesh, nullptr);
    const TRunMarkerDefinition& blue = *FindRunMarkerDefinition(1);
    EXPECT_EQ(blue.m_Type, 1);
    EXPECT_DOUBLE_EQ(blue.m_Cost, 250.5);
    EXPECT_FLOAT_EQ(blue.m_RatingsPoints, 2.5f);
    EXPECT_EQ(blue.m_Size[0], 0);
    EXPECT_TRUE(blue.m_Predecessors.empty());
    // The name in the table has 56 characters and must come out at exactly RUN_MARKER_NAME_CHARS.
    EXPECT_EQ(FindRunMarkerDefinition(2)->m_Name.size(), RUN_MARKER_NAME_CHARS);
    EXPECT_EQ(FindRunMarkerDefinition(3), nullptr);

    // The count in [Structures] decides how many sections are read: with 0, the Ghost section is
    // ignored. The load also replaces the three definitions already in the table.
    CScratchFile none("none.ini", "[Structures]\nrun_marker=0\n[run_marker1]\nname=Ghost\n");
    LoadRunMarkerDefinitionsFrom(none.Path(), nullptr);
    EXPECT_TRUE(RunMarkerDefinitions().empty());
}

TEST_F(RunMarkerTest, MarkersAreNamedByTypeAndCountThatKeepsRising)
{
    CRunMarker* first = Place(0, 5, 5);
    EXPECT_EQ(first->GetName(), "Green 1");
    // The cell and the cash are noted before the removal, to be compared with the state after it.
    CQuadBucket* cell = first->m_Cell;
    const double cash = m_Resort.Stats().m_Cash;
    first->Remove();
    // A false Tick tells the caller that the marker is finished. Its value is still read for the
    // refund check, so DeleteElement has to come after that.
    EXPECT_FALSE(first->Tick(&Layer()));
    EXPECT_DOUBLE_EQ(m_Resort.Stats().m_Cash, cash + first->m_Stats.m_Value); // the resale refund
    EXPECT_EQ(cell->m_Flags & CF_OCCUPIED, 0u);
    Layer().DeleteElement(first);
    CRunMarker* blue = Place(1, 8, 8);
    EXPECT_EQ(blue->GetName(), "Blue 1");
    // Green 1 is already sold and deleted, but the number is not reused. Blue has its own count
    // and starts at 1.
    CRunMarker* second = Place(0, 12, 12);
    EXPECT_EQ(second->GetName(), "Green 2");
    CRunMarker unknown;
    EXPECT_FALSE(unknown.InitFromDefinition(&Layer(), 7, 10.0f, 10.0f));
}

// Cash goes from 10000 to 9900 for Green, and the lowest value is set to half the cost, 50. A
// refused commit must leave the cash alone and the marker held.
TEST_F(RunMarkerTest, CommitPaysMarksTheCellAndRefusesOccupiedOrUnaffordable)
{
    const double cash = m_Resort.Stats().m_Cash;
    CRunMarker* marker = Place(0, 6, 7);
    EXPECT_DOUBLE_EQ(m_Resort.Stats().m_Cash, cash - 100.0);
    ASSERT_NE(marker->m_Cell, nullptr);
    EXPECT_NE(marker->m_Cell->m_Flags & CF_OCCUPIED, 0u);
    EXPECT_EQ(marker->m_PlaceState, RUN_MARKER_PLACED);
    EXPECT_FLOAT_EQ(marker->m_Stats.m_Value, 100.0f);
    EXPECT_FLOAT_EQ(marker->m_Stats.m_MinimumValue, 50.0f);
    // Flat ground: the marker faces (1, 1, 0) normalised.
    EXPECT_NEAR(marker->m_Direction.x, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(marker->m_Direction.y, std::sqrt(0.5f), 1e-5f);
    EXPECT_FLOAT_EQ(marker->m_Direction.z, 0.0f);

    CRunMarker* onTop = Hold(1, 6, 7);
    EXPECT_FALSE(onTop->m_PlacementValid);
    EXPECT_FALSE(onTop->Commit(&Layer()));

    CRunMarker* tooDear = Hold(2, 15, 15);
    // Placement validity covers the site and not the price: the cell is free, so the marker is
    // valid, and the commit fails on 5000000 against 9900.
    EXPECT_TRUE(tooDear->m_PlacementValid);
    const double before = m_Resort.Stats().m_Cash;
    EXPECT_FALSE(tooDear->Commit(&Layer()));
    EXPECT_DOUBLE_EQ(m_Resort.Stats().m_Cash, before);
    EXPECT_EQ(tooDear->m_PlaceState, RUN_MARKER_HELD);
}

// The value falls from 100 to 75 in 25000 ticks, about 0.001 a tick. At that rate it reaches 50
// after 50000, so the 60000 ticks run here go well past the floor and show that it holds.
TEST_F(RunMarkerTest, ValueDepreciatesToHalfTheCostAndStays)
{
    CRunMarker* marker = Place(0, 5, 5);
    for (int32_t k = 0; k < 25000; ++k)
        ASSERT_TRUE(marker->Tick(&Layer()));
    EXPECT_NEAR(marker->m_Stats.m_Value, 75.0f, 0.05f); // float steps
    for (int32_t k = 0; k < 35000; ++k)
        marker->Tick(&Layer());
    EXPECT_FLOAT_EQ(marker->m_Stats.m_Value, 50.0f);
    EXPECT_FLOAT_EQ(marker->m_Stats.m_Condition, 1.0f);
}

// The first turn faces the marker along -x and sets the flag, the second faces it along -y and
// clears it. Commit replaces the held facing with one taken from the ground.
TEST_F(RunMarkerTest, RotateTogglesBetweenTheTwoHeldFacings)
{
    CRunMarker* marker = Hold(0, 5, 5);
    marker->Rotate();
    EXPECT_TRUE(marker->m_Flipped);
    EXPECT_FLOAT_EQ(marker->m_Direction.x, -1.0f);
    marker->Rotate();
    EXPECT_FALSE(marker->m_Flipped);
    EXPECT_FLOAT_EQ(marker->m_Direction.y, -1.0f);
}

TEST(RunMarkerRoute, OutlineColourFollowsRoutePositionAndTarget)
{
    struct Case
    {
        int32_t routeIndex;
        bool targeted;
        int32_t colour;
    };
    // An untargeted marker gets its route index plus one, capped at 5: 3 gives 4, while 4 and 9
    // both give 5. Off the route (-1) it gets no outline. Being the target overrides this with 0
    // off the route and 5 on it.
    const Case cases[] = {{-1, false, -1}, {-1, true, 0}, {0, true, 5},  {0, false, 1},
                          {1, false, 2},   {3, false, 4}, {4, false, 5}, {9, false, 5}};
    for (const Case& c : cases)
        EXPECT_EQ(RouteOutlineIndex(c.routeIndex, c.targeted), c.colour) << c.routeIndex << " " << c.targeted;
    EXPECT_EQ(ROUTE_OUTLINE_COLOURS[0], 0xFFFF0000u);
    EXPECT_EQ(ROUTE_OUTLINE_COLOURS[1], 0xFF00FF00u);
    EXPECT_EQ(ROUTE_OUTLINE_COLOURS[5], 0xFFFFFF00u);
}

TEST_F(RunMarkerTest, SelectedGuestsRouteOutlinesItsMarkers)
{
    CRunMarker* first = Place(0, 6, 6);
    CRunMarker* target = Place(1, 10, 10);
    CRunMarker* other = Place(0, 14, 14);
    // The route of the test guest: first is its first marker, other its third; target is not on it.
    SetRouteIndexSource([&](const CSkier*, const CCorvaneElement* marker) {
        return marker == first ? 0 : marker == other ? 2 : -1;
    });
    auto* guest = new CSkier();
    ASSERT_TRUE(Layer().AddSkier(guest));
    // The guest refers to its target by element id, so the marker must have been placed and have
    // its id by now.
    guest->m_TargetId = target->GetElementId();
    SelectedSkier = guest;
    EXPECT_EQ(target->OutlineIndex(), 0); // targeted, off the route: red
    EXPECT_EQ(first->OutlineIndex(), 1);  // first on the route: green
    EXPECT_EQ(other->OutlineIndex(), 3);
    guest->m_TargetId = other->GetElementId();
    // As third on the route this marker had index 3; becoming the target lifts it to 5.
    EXPECT_EQ(other->OutlineIndex(), 5); // targeted, on the route: yellow
    EXPECT_EQ(target->OutlineIndex(), -1);
    // With no guest selected only the selected marker is outlined, in green.
    SelectedSkier = nullptr;
    Layer().SetHeldElement(target);
    EXPECT_EQ(target->OutlineIndex(), 1);
    EXPECT_EQ(first->OutlineIndex(), -1);
    Layer().SetHeldElement(nullptr);
    // The route source captures this test's locals by reference, so it must be unset before they
    // go out of scope.
    SetRouteIndexSource(nullptr);
}

class SlopedRunMarkerTest : public RunMarkerTest
{
protected:
    // The base constructor needs the heights before any member of this class exists, so they come
    // from a static function whose local static outlives each fixture.
    SlopedRunMarkerTest() : RunMarkerTest(&Slope()) {}
    static const std::vector<double>& Slope()
    {
        static const std::vector<double> heights = MakeHeights(40, [](int32_t c, int32_t) { return 4.0 * c; });
        return heights;
    }
};

TEST_F(SlopedRunMarkerTest, MarkerFacesDownhill)
{
    CRunMarker* marker = Place(0, 10, 10);
    const TVector3 n = marker->m_Cell->m_UpperNormal;
    const float h = std::sqrt(n.x * n.x + n.y * n.y);
    // Dividing by h needs a real horizontal part in the normal. The ground rises with the column,
    // so the normal leans towards -x, which is downhill.
    ASSERT_GT(h, 0.1f);
    EXPECT_NEAR(marker->m_Direction.x, n.x / h, 1e-5f);
    EXPECT_NEAR(marker->m_Direction.y, n.y / h, 1e-5f);
    // Downhill: the ground is lower a step along the facing.
    const TVector3 p = marker->m_Position;
    const float ahead =
        Layer().GetHeightAt(p.x + 5.0f * marker->m_Direction.x, p.y + 5.0f * marker->m_Direction.y, nullptr, false);
    EXPECT_LT(ahead, Layer().GetHeightAt(p.x, p.y, nullptr, false));
}

TEST_F(RunMarkerTest, RecordGoldenBytesAndRoundTrip)
{
    // Fixed ids, and the position and direction set by hand below, keep the record's bytes the
    // same from run to run so that they can match the golden file.
    SetElementIdCounter(40);
    CRunMarker* marker = Place(1, 9, 4);
    marker->m_FeedingLiftId = 77;
    marker->m_Stats.m_LifetimeGuests = 12;
    marker->m_Stats.m_Closed = true;
    marker->m_Flipped = true;
    marker->m_Position = {1095.0f, 1045.0f, 0.0f};
    marker->m_Direction = {0.6f, 0.8f, 0.0f};
    CByteWriter writer;
    ASSERT_TRUE(marker->Write(writer, &Layer()));
    // The sum is 246 bytes. A changed layout fails here before the byte comparison.
    ASSERT_EQ(writer.Bytes().size(), 4u + 4 + 1 + 4 + 16 + 4 + 1 + 1 + 12 + 8 + 155 + 4 + 4 + 4 + 12 + 12);
    golden::ExpectSame(writer.Bytes(), std::string(VALMORA_FACILITIES_TEST_DATA) + "/runmarker.rec");

    CRunMarker copy;
    CByteReader reader(writer.Bytes().data(), writer.Bytes().size());
    ASSERT_TRUE(copy.Read(reader, &Layer()));
    EXPECT_EQ(reader.Remaining(), 0u);
    EXPECT_EQ(copy.GetName(), "Blue 1");
    // Placing the original made the count 1 and reading the copy makes it 2, but the name comes
    // from the record and stays Blue 1.
    EXPECT_EQ(copy.m_Definition.m_Count, 2); // the load counts the type again
    EXPECT_EQ(copy.m_FeedingLiftId, 77);
    EXPECT_TRUE(copy.m_Flipped);
    EXPECT_TRUE(copy.m_Stats.m_Closed);
    EXPECT_EQ(copy.m_Stats.m_LifetimeGuests, 12);
    EXPECT_EQ(copy.m_PlaceState, RUN_MARKER_PLACED);
    EXPECT_EQ(copy.m_Cell, marker->m_Cell);
    EXPECT_EQ(copy.GetElementId(), marker->GetElementId());
    // Writing the copy again also catches fields that are not compared one by one above.
    CByteWriter again;
    ASSERT_TRUE(copy.Write(again, &Layer()));
    EXPECT_EQ(again.Bytes(), writer.Bytes());
    // Read enters the copy in its cell. It lives on the stack, so it must be taken out before it
    // is destroyed or the cell would keep a dangling pointer.
    copy.m_Cell->RemoveElement(&copy);

    // The feeding lift named by id is gone: the fix-up leaves the marker unfed.
    CFacilityElementFactory factory(nullptr);
    factory.ResolveReferences(copy, Layer());
    EXPECT_EQ(copy.m_FeedingLift, nullptr);
}

TEST_F(RunMarkerTest, BadRecordsAreRefusedWithoutReadingPastThem)
{
    CRunMarker* marker = Place(0, 3, 3);
    CByteWriter writer;
    ASSERT_TRUE(marker->Write(writer, &Layer()));
    const std::vector<uint8_t> good = writer.Bytes();
    auto refused = [&](std::vector<uint8_t> bytes) {
        CRunMarker copy;
        CByteReader reader(bytes.data(), bytes.size());
        const bool ok = copy.Read(reader, &Layer());
        // Even a refused read may already have entered the local copy in a cell, so this depends
        // on m_Cell and not on the result.
        if (copy.m_Cell)
            copy.m_Cell->RemoveElement(&copy);
        return !ok;
    };
    // Every cut of the record.
    for (size_t size = 0; size < good.size(); ++size)
        EXPECT_TRUE(refused(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size))))
            << size;
    // Overwrites four bytes in little-endian order: 1 << 30 becomes 00 00 00 40. The unsigned cast
    // keeps the shift well defined for -1.
    auto patched = [&](size_t at, int32_t value) {
        std::vector<uint8_t> bytes = good;
        for (int32_t b = 0; b < 4; ++b)
            bytes[at + static_cast<size_t>(b)] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * b));
        return bytes;
    };
    // This offset is 210, where the guest count starts; the staff count follows at 214 and the
    // type at 218. A change to the record's layout must be repeated here, or the patches hit other
    // fields.
    const size_t counts = 4 + 4 + 1 + 4 + 16 + 4 + 1 + 1 + 12 + 8 + 155;
    EXPECT_TRUE(refused(patched(0, 2)));                   // a version nobody knows
    EXPECT_TRUE(refused(patched(counts, -1)));             // a negative guest count
    EXPECT_TRUE(refused(patched(counts + 4, 0x7FFFFFFF))); // more staff than the bytes hold
    EXPECT_TRUE(refused(patched(counts + 8, 9)));          // a type the table lacks
    EXPECT_TRUE(refused(patched(4 + 4 + 1 + 4 + 16 + 4 + 1 + 1 + 12 + 8 + 24, 1 << 30))); // a cell off the grid
    // The untouched record must pass, which proves that the refusals above come from the damage
    // and not from the helper.
    EXPECT_FALSE(refused(good));
}

// In the default table the type equals the lookup number for 0 to 3. Meshes are checked by a
// non-empty name.
TEST(RunMarkerData, DefaultTableHasEveryDifficultyAndResolvesItsMeshes)
{
    LoadRunMarkerDefinitionsFrom(std::string(VALMORA_TEST_GAME_DIR) + "/data/scenery/runmarker.ini", nullptr);
    ASSERT_EQ(RunMarkerDefinitions().size(), 4u);
    for (int32_t type = 0; type < 4; ++type) {
        const TRunMarkerDefinition* d = FindRunMarkerDefinition(type);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->m_Type, type);
        EXPECT_FALSE(d->m_Name.empty());
        EXPECT_FALSE(d->m_Description.empty());
        EXPECT_GT(d->m_Cost, 0.0);
        EXPECT_LT(d->m_Cost, 2000.0);
        EXPECT_FALSE(d->m_MeshName.empty());
    }
    ClearRunMarkerDefinitions();
}

} // namespace
