// The level file and the saved game held to checked-in bytes (data/small.lev, data/resort.sav): a fixed fixture is
// written and compared byte for byte, and the checked-in files load back into the fixture's values. Every field of
// the guest and staff records holds a value of its own, so exchanging two fields in a writer or a reader shows.
#include "tests/GoldenFile.h"
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "people/MaintenanceGuy.h"
#include "people/Skier.h"
#include "people/StaffMember.h"
#include "play/CorvaneLayer.h"
#include "tests/DebugCapture.h"
#include "tests/world/WorldFixture.h"
#include "world/LevelFile.h"
#include "world/SaveGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

std::string DataFile(const char* name) { return std::string(VALMORA_WORLD_TEST_DATA) + "/" + name; }

constexpr int32_t GRID = 5;

std::vector<double> GoldenHeights()
{
    return MakeHeights(GRID, [](int32_t c, int32_t r) { return 20.0 + c * 3.25 + r * 0.5; });
}

// The level's own values: world parameters, view, a few cells with trees, paths, wear and flags.
void SetLevelValues(CTestResort& resort)
{
    CSkiLogicLayer& L = resort.PlayLayer();
    TWorldParams p = L.GetWorldParams();
    p.m_EditLock = 1;
    p.m_Factor1 = 1.25f;
    p.m_Factor2 = 0.75f;
    p.m_Carried = 47;
    p.m_PrecipitationFactor = 1.5f;
    p.m_ArrivalFactor = 0.625f;
    p.m_PowerReach = 6;
    p.m_StartingMoney = 250000;
    L.SetWorldParams(p);
    L.Play().SetSelFirstColumn(2);
    L.Play().SetSelFirstRow(3);
    L.Play().SetScreenOriginX(-40);
    L.Play().SetScreenOriginY(35);
    L.Play().SetSelectionState(1);
    L.SetHeightScale(1.5f);
    resort.World().m_ZoomTable[3] = 2400.0f;
    resort.World().m_ZoomIndex = 2;
    L.Cells()[5].SetTreeKind(7);
    L.Cells()[5].m_TreePosition = TVector3(1014.5f, 1016.25f, 1035.0f);
    L.Cells()[6].SetPathType(2);
    L.Cells()[9].m_SnowWear = 12.5f;
    L.Cells()[10].m_BaseVariant = 2;
    L.Cells()[11].m_Reserved = 0x0A0B0C0D;
    L.Cells()[12].SetFlags(CF_SKI_RUN);
}

std::vector<uint8_t> LevelBytes(CSkiLogicLayer& L)
{
    CByteWriter w;
    EXPECT_TRUE(CLevelFile::Write(L, w));
    return w.Bytes();
}

std::vector<uint8_t> SaveBytes(CSkiLogicLayer& L)
{
    CByteWriter w;
    EXPECT_TRUE(CSaveGame::Write(L, w));
    return w.Bytes();
}

bool LoadSave(CSkiLogicLayer& L, const std::vector<uint8_t>& bytes)
{
    CByteReader r(bytes);
    return CSaveGame::Read(L, r);
}

// Every field of a guest record in file order (the name aside), as doubles: each int32 and float is exact.
std::vector<double> GuestFields(const CSkier& s)
{
    const CSkierStateMachine& m = s.m_StateMachine;
    const CSkierStats& t = s.m_Stats;
    return {s.m_Direction.x,
            s.m_Direction.y,
            s.m_Direction.z,
            s.m_ScreenPosition.x,
            s.m_ScreenPosition.y,
            s.m_ScreenPosition.z,
            s.m_Cell ? double(s.m_Cell->m_CellIndex) : -1.0,
            double(s.m_Spare[0]),
            double(s.m_Spare[1]),
            double(s.m_Spare[2]),
            double(s.m_Removed),
            double(s.m_SoundSlot),
            double(s.m_StepFlag),
            double(s.m_ElementId),
            double(s.m_ClassId),
            double(s.m_Drawn),
            s.m_Position.x,
            s.m_Position.y,
            s.m_Position.z,
            double(s.m_Kind),
            s.m_Speed,
            double(s.m_KnockedDown),
            double(s.m_MotionState),
            double(s.m_Buried),
            double(s.m_PlayerGuest),
            double(s.m_LineSpot),
            double(s.m_TargetId),
            double(s.m_SecondTargetId),
            double(s.m_FellFromLiftId),
            double(s.m_LiftId),
            double(m.m_TopState),
            double(m.m_PropelState),
            double(m.m_SubState),
            double(m.m_PreviousSubState),
            double(m.m_SubStateTicks),
            double(m.m_SubStateState),
            t.m_Hunger,
            t.m_Energy,
            t.m_Injury,
            t.m_Warmth,
            t.m_Boredom,
            t.m_SafetyConcern,
            t.m_Cash,
            t.m_Bladder,
            t.m_Satisfaction,
            t.m_PriceTolerance,
            double(t.m_Ability),
            double(t.m_UsedStructure)};
}

// The element base fields and position of a staff record, then the fields of the first staff record (the
// member's quit flag is what a loaded member keeps as fired).
std::vector<double> StaffFieldsV1(const CStaffMember& s)
{
    return {s.m_Direction.x,
            s.m_Direction.y,
            s.m_Direction.z,
            s.m_ScreenPosition.x,
            s.m_ScreenPosition.y,
            s.m_ScreenPosition.z,
            s.m_Cell ? double(s.m_Cell->m_CellIndex) : -1.0,
            double(s.m_Spare[0]),
            double(s.m_Spare[1]),
            double(s.m_Spare[2]),
            double(s.m_Removed),
            double(s.m_SoundSlot),
            double(s.m_StepFlag),
            double(s.m_ElementId),
            double(s.m_ClassId),
            double(s.m_Drawn),
            s.m_Position.x,
            s.m_Position.y,
            s.m_Position.z,
            double(s.m_HomeId),
            double(s.m_TargetId),
            double(s.m_Fired),
            double(s.m_StateMachine.m_State),
            double(s.m_StateMachine.m_SubState),
            s.m_StateMachine.m_Timer};
}

// Every field of the newest staff record (the animation, which a load takes again from the mesh, aside).
std::vector<double> StaffFields(const CStaffMember& s)
{
    std::vector<double> f = StaffFieldsV1(s);
    const CStaffStateMachine& m = s.m_StateMachine;
    for (double v : {double(m.m_PreviousState), double(m.m_MoveMode), double(m.m_PreviousSubState), double(m.m_Ticks),
                     double(m.m_MoveCounter), double(s.m_Countdown), double(s.m_Reserved), double(s.m_SecondTargetId),
                     double(s.m_Speed), double(s.m_TurnRate), double(s.m_CanDrop), double(s.m_StaffType)})
        f.push_back(v);
    for (const TVector3* v : {&s.m_HomePoint, &s.m_Path.m_TargetPoint, &s.m_TargetPoint, &s.m_NextWaypoint,
                              &s.m_WaypointCache, &s.m_TargetCache, &s.m_LastHeading, &s.m_WaypointDelta, &s.m_Heading})
        for (float c : {v->x, v->y, v->z})
            f.push_back(c);
    return f;
}

// Sizes of the fields of the two records, in file order: the version word, the element base block (the name is
// the 100-byte field), then the record's own fields.
const std::vector<size_t> BASE_FIELD_SIZES = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 1, 100, 4, 1, 4, 4, 1, 4, 4, 4};
std::vector<size_t> WithBase(std::vector<size_t> own)
{
    std::vector<size_t> sizes = {4};
    sizes.insert(sizes.end(), BASE_FIELD_SIZES.begin(), BASE_FIELD_SIZES.end());
    sizes.insert(sizes.end(), own.begin(), own.end());
    return sizes;
}
const std::vector<size_t> GUEST_FIELD_SIZES =
    WithBase({4, 4, 1, 4, 1, 1, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4});
const std::vector<size_t> STAFF_FIELD_SIZES = WithBase({4, 4, 1, 1, 4, 4, 4});

// Flags cannot all differ in one record: over the three records of a kind each flag is set in a pattern of its
// own (bit r for record r), so every two flags differ in some record.
struct TFlagPattern
{
    int removed, step, drawn, a, b, c;
};
constexpr TFlagPattern GUEST_FLAGS = {0b001, 0b010, 0b100, 0b011, 0b101, 0b110}; // knocked, buried, player
constexpr TFlagPattern STAFF_FLAGS = {0b001, 0b010, 0b100, 0b011, 0b110, 0b101}; // quit, can drop, reserved
bool Bit(int pattern, int32_t record) { return (pattern >> record) & 1; }

// Values of their own: the n-th whole-number field of record r holds 1000 (r + 1) + n, the n-th fraction
// r + 1 + (n + 1) / 32 (every one exact in a float and none a whole number).
struct TValues
{
    explicit TValues(int32_t record) : r(record) {}
    int32_t Int() { return 1000 * (r + 1) + ints++; }
    float Float() { return static_cast<float>(r + 1) + static_cast<float>(++floats) / 32.0f; }
    int32_t r, ints = 0, floats = 0;
};

void SetBase(CCorvaneElement& e, TValues& v, const TFlagPattern& flags, int32_t record, const std::string& name)
{
    e.m_Direction.Set(v.Float(), v.Float(), v.Float());
    e.m_ScreenPosition.Set(v.Float(), v.Float(), v.Float());
    for (int32_t& spare : e.m_Spare)
        spare = v.Int();
    e.m_Removed = Bit(flags.removed, record);
    e.SetName(name);
    e.m_SoundSlot = v.Int();
    e.m_StepFlag = Bit(flags.step, record);
    e.m_Drawn = Bit(flags.drawn, record);
}

constexpr int32_t RECORDS = 3;

// A small running resort of three guests and three staff members whose records hold a distinct non-zero value
// in every field (the flags as TFlagPattern says), on the small level's map.
struct TGoldenResort
{
    TGoldenResort() : heights(GoldenHeights()), resort(GRID, &heights)
    {
        CSkiLogicLayer& L = resort.PlayLayer();
        SetElementIdCounter(1);
        SetLevelValues(resort);
        L.CreateEntrance(0);
        // Ids far from the cell indices and class ids the records hold too.
        SetElementIdCounter(500);
        L.Play().SetPickFx(1033.5);
        L.Play().SetPickFy(1047.25);
        L.Play().SetShowGrid(true);
        L.SetShadeStep(3);
        L.SetDayPhase(DAY_PHASE_DUSK, 77);
        L.SetEntrancePrice(45);
        L.SetScenario({3, 4, 5});
        L.SetSavedReserved(0x1234);
        BoarderNameCounter = 17;
        SkierNameCounter = 23;
        SkierSerialCounter = 0;

        for (int32_t i = 0; i < RECORDS; ++i) {
            TValues v(i);
            auto* s = new CSkier();
            SetBase(*s, v, GUEST_FLAGS, i, "Skier #" + std::to_string(7 + i));
            // One cell per guest in the map's third row (cells 9 .. 11: none is the class id 4).
            s->m_Position.Set(1015.5f + 10.0f * static_cast<float>(i), 1025.25f, 1050.75f + static_cast<float>(i));
            s->m_Kind = SKIER_KIND_SNOWBOARDER + 10 * i;
            s->m_Speed = v.Float();
            s->m_KnockedDown = Bit(GUEST_FLAGS.a, i);
            s->m_MotionState = v.Int();
            s->m_Buried = Bit(GUEST_FLAGS.b, i);
            s->m_PlayerGuest = Bit(GUEST_FLAGS.c, i);
            for (int32_t* f :
                 {&s->m_LineSpot, &s->m_TargetId, &s->m_SecondTargetId, &s->m_FellFromLiftId, &s->m_LiftId})
                *f = v.Int();
            CSkierStateMachine& m = s->m_StateMachine;
            for (int32_t* f : {&m.m_TopState, &m.m_PropelState, &m.m_SubState, &m.m_PreviousSubState,
                               &m.m_SubStateTicks, &m.m_SubStateState})
                *f = v.Int();
            CSkierStats& t = s->m_Stats;
            for (float* f : {&t.m_Hunger, &t.m_Energy, &t.m_Injury, &t.m_Warmth, &t.m_Boredom, &t.m_SafetyConcern,
                             &t.m_Cash, &t.m_Bladder, &t.m_Satisfaction, &t.m_PriceTolerance})
                *f = v.Float();
            t.m_Ability = v.Int();
            t.m_UsedStructure = v.Int();
            // What version 2 of the record added.
            s->m_ReadyForClass = Bit(GUEST_FLAGS.a, i + 1);
            s->m_Enrolled = Bit(GUEST_FLAGS.b, i + 1);
            for (int32_t p = 0; p <= i; ++p)
                s->m_Path.m_Points.push_back(TVector3(v.Float(), v.Float(), v.Float()));
            for (int32_t* f : {&s->m_CrashVariant, &s->m_JumpVariant, &s->m_PartnerId, &s->m_OwnSpare, &s->m_QueueWait,
                               &s->m_VisitTicks, &s->m_Serial, &m.m_PreviousState, &m.m_PreviousPropelState, &m.m_Timer,
                               &m.m_PropelCounter, &t.m_EmployerId, &t.m_IconTicks})
                *f = v.Int();
            s->m_QueueOffset = v.Float();
            s->m_TargetPoint.Set(v.Float(), v.Float(), v.Float());
            s->m_ColourVariant = i + 1;
            s->m_HasSled = Bit(GUEST_FLAGS.c, i + 1);
            s->m_CanDrop = Bit(GUEST_FLAGS.a, i + 2);
            t.m_StartingCash = v.Float();
            t.m_NeedsRentals = Bit(GUEST_FLAGS.b, i + 2);
            t.m_Skill = v.Float();
            for (TVector3* f :
                 {&s->m_Velocity, &s->m_WaypointDelta, &s->m_NextWaypoint, &s->m_PreviousHeading, &s->m_Heading})
                f->Set(v.Float(), v.Float(), v.Float());
            EXPECT_TRUE(L.AddSkier(s));
            L.UpdateElementCell(s);
            guests.push_back(s);
        }
        for (int32_t i = 0; i < RECORDS; ++i) {
            TValues v(i + RECORDS);
            CStaffMember* s = CreateStaffMember(i == 0 ? STAFF_TYPE_SASQUATCH : i);
            SetBase(*s, v, STAFF_FLAGS, i, i == 0 ? "Sasquatch" : "Patroller #" + std::to_string(i));
            // The fourth row (cells 12 .. 14: none is the class id 10).
            s->m_Position.Set(1005.5f + 10.0f * static_cast<float>(i), 1035.25f, 1049.75f - static_cast<float>(i));
            s->m_HomeId = v.Int();
            s->m_TargetId = v.Int();
            s->m_Fired = Bit(STAFF_FLAGS.a, i);
            CStaffStateMachine& m = s->m_StateMachine;
            m.m_State = v.Int();
            m.m_SubState = v.Int();
            m.m_Timer = v.Float();
            // What the third version of the record added (the first has none of it).
            for (int32_t* f : {&m.m_PreviousState, &m.m_MoveMode, &m.m_PreviousSubState, &m.m_Ticks, &m.m_MoveCounter,
                               &s->m_Countdown, &s->m_SecondTargetId})
                *f = v.Int();
            s->m_Reserved = Bit(STAFF_FLAGS.c, i) ? 1 : 0;
            s->m_CanDrop = Bit(STAFF_FLAGS.b, i);
            s->m_Speed = v.Float();
            s->m_TurnRate = v.Float();
            for (TVector3* f :
                 {&s->m_HomePoint, &s->m_Path.m_TargetPoint, &s->m_TargetPoint, &s->m_NextWaypoint, &s->m_WaypointCache,
                  &s->m_TargetCache, &s->m_LastHeading, &s->m_WaypointDelta, &s->m_Heading})
                f->Set(v.Float(), v.Float(), v.Float());
            if (auto* mechanic = dynamic_cast<CMaintenanceGuy*>(s)) {
                mechanic->m_ClaimedId = v.Int();
                mechanic->m_AtDestination = false;
            }
            EXPECT_TRUE(L.AddStaff(s));
            L.UpdateElementCell(s);
            staff.push_back(s);
        }

        CResortStats& s = resort.Stats();
        s.m_Cash = 98765.0;
        s.m_GameSeconds = 400.5f;
        s.m_Hour = 5;
        s.m_Day = 6;
        s.m_Week = 2;
        s.m_LastHour = 4;
        s.m_LastDay = 5;
        s.m_LastWeek = 1;
        s.m_Humidity = 0.625f;
        s.m_SkyState = 3;
        s.m_SnowDepth = 42.5f;
        s.m_Caps.cleanSnow = 0.3125f;
        // Balances are kept by category from 1: the seventh float of the golden files is the wages balance.
        s.m_Balances[MONEY_WAGES - 1] = 420.0f;
        s.m_HappinessHistory = {0.5f, 0.625f};
        s.m_CashHistory = {1000.0f};
        s.m_WeeklyBalances.push_back({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        s.m_News.push_back({3, 120.5f});
        s.m_News.push_back({11, 240.25f});
        s.m_NewsCountdown = 9;
        // The rating and the lift score as a load computes them, so that a loaded resort saves the same bytes.
        s.UpdateLiftRunScore(L);
        TRatingInput input;
        L.GatherRatingInput(input);
        s.UpdateRating(input);
    }
    std::vector<double> heights;
    CTestResort resort;
    std::vector<CSkier*> guests;
    std::vector<CStaffMember*> staff;
};

// The offset of the first guest record in a saved game (after the terrain body and the guest count).
size_t FirstGuestRecord(const std::vector<uint8_t>& bytes)
{
    CByteReader r(bytes);
    CTestResort scratch(GRID, nullptr);
    TSavedGameHead head;
    EXPECT_TRUE(CSaveGame::ParseHead(scratch.PlayLayer(), r, head));
    return r.Tell() + 4;
}

size_t RecordBytes(const std::vector<size_t>& sizes)
{
    size_t n = 0;
    for (size_t s : sizes)
        n += s;
    return n;
}

// Whether the layer holds the fixture's guests and staff with every field as the fixture has it (of the staff
// only the fields of the first staff record, for the files saved with it).
bool HoldsTheFixturesCreatures(CSkiLogicLayer& L, const TGoldenResort& fixture, bool firstStaffRecord = false)
{
    const auto fields = firstStaffRecord ? StaffFieldsV1 : StaffFields;
    for (const CSkier* expected : fixture.guests) {
        const CSkier* loaded = L.FindSkier(expected->GetElementId());
        if (!loaded || GuestFields(*loaded) != GuestFields(*expected) || loaded->GetName() != expected->GetName())
            return false;
    }
    for (const CStaffMember* expected : fixture.staff) {
        const CStaffMember* loaded = L.FindStaff(expected->GetElementId());
        if (!loaded || fields(*loaded) != fields(*expected) || loaded->GetName() != expected->GetName() ||
            loaded->m_StaffType != expected->m_StaffType)
            return false;
    }
    return true;
}

} // namespace

TEST(GoldenFiles, SmallLevel)
{
    const std::vector<double> heights = GoldenHeights();
    CTestResort from(GRID, &heights);
    SetLevelValues(from);
    const std::vector<uint8_t> written = LevelBytes(from.PlayLayer());
    golden::ExpectSame(written, DataFile("small.lev"));

    const std::vector<uint8_t> file = golden::Load(DataFile("small.lev"));
    CByteReader r(file);
    TLevelRecords level;
    ASSERT_TRUE(CLevelFile::Parse(r, LEVEL_FILE_VERSION, level));
    EXPECT_EQ(level.header.version, 2);
    EXPECT_EQ(level.header.kind, FILE_KIND_LEVEL);
    const TWorldParams& p = level.params;
    EXPECT_EQ(p.m_EditLock, 1);
    EXPECT_EQ(p.m_Factor1, 1.25f);
    EXPECT_EQ(p.m_Factor2, 0.75f);
    EXPECT_EQ(p.m_Carried, 47);
    EXPECT_EQ(p.m_PrecipitationFactor, 1.5f);
    EXPECT_EQ(p.m_ArrivalFactor, 0.625f);
    EXPECT_EQ(p.m_PowerReach, 6);
    EXPECT_EQ(p.m_StartingMoney, 250000);
    const TTerrainBody& b = level.body;
    EXPECT_EQ(b.anchor[0], 2);
    EXPECT_EQ(b.anchor[1], 3);
    EXPECT_EQ(b.screenOffset[0], -40);
    EXPECT_EQ(b.screenOffset[1], 35);
    EXPECT_EQ(b.selectionState, 1);
    EXPECT_EQ(b.zoomTable[3], 2400);
    EXPECT_EQ(b.zoomIndex, 2);
    EXPECT_EQ(b.cellSize, CELL_SIZE);
    EXPECT_EQ(b.heightScale, 1.5f);
    EXPECT_EQ(b.vertexColumns, GRID);
    EXPECT_EQ(b.vertexRows, GRID);
    EXPECT_EQ(b.heights, heights);
    EXPECT_EQ(b.cellCount, 16u);
    EXPECT_EQ(r.Tell(), file.size());

    CTestResort to(9, nullptr);
    r = CByteReader(file);
    ASSERT_TRUE(CLevelFile::Read(to.PlayLayer(), r, LEVEL_FILE_VERSION, false));
    const CSkiLogicLayer& L = to.PlayLayer();
    EXPECT_EQ(L.Cells()[5].m_TreeKind, 7);
    EXPECT_EQ(L.Cells()[5].m_TreePosition.x, 1014.5f);
    EXPECT_EQ(L.Cells()[5].m_TreePosition.y, 1016.25f);
    EXPECT_EQ(L.Cells()[5].m_TreePosition.z, 1035.0f);
    EXPECT_EQ(L.Cells()[6].m_PathType, 2);
    EXPECT_EQ(L.Cells()[9].m_SnowWear, 12.5f);
    EXPECT_EQ(L.Cells()[10].m_BaseVariant, 2);
    EXPECT_EQ(L.Cells()[11].m_Reserved, 0x0A0B0C0D);
    EXPECT_TRUE(L.Cells()[12].m_Flags & CF_SKI_RUN);
    EXPECT_EQ(L.GetHeightScale(), 1.5f);
    // What was loaded writes the same file again.
    EXPECT_EQ(LevelBytes(to.PlayLayer()), file);
}

TEST(GoldenFiles, SavedGameWithGuestsAndStaff)
{
    TGoldenResort fixture;
    // Guest records of version 2 and staff records of version 3 (resort_v3.sav); resort_v2.sav holds the same
    // resort with version 1 staff records and resort.sav with version 1 guest records too, which must go on
    // loading.
    golden::ExpectSame(SaveBytes(fixture.resort.PlayLayer()), DataFile("resort_v3.sav"));
    for (const char* older : {"resort.sav", "resort_v2.sav"}) {
        CTestResort to(9, nullptr);
        ASSERT_TRUE(LoadSave(to.PlayLayer(), golden::Load(DataFile(older)))) << older;
        EXPECT_TRUE(HoldsTheFixturesCreatures(to.PlayLayer(), fixture, true)) << older;
        // A member of the first record has no record of its kind: a mechanic starts with nothing claimed.
        const auto* mechanic =
            dynamic_cast<const CMaintenanceGuy*>(to.PlayLayer().FindStaff(fixture.staff[2]->GetElementId()));
        ASSERT_NE(mechanic, nullptr) << older;
        EXPECT_EQ(mechanic->m_ClaimedId, 0) << older;
    }

    const std::vector<uint8_t> file = golden::Load(DataFile("resort_v3.sav"));
    {
        CTestResort scratch(GRID, nullptr);
        CByteReader r(file);
        TSavedGameHead head;
        ASSERT_TRUE(CSaveGame::ParseHead(scratch.PlayLayer(), r, head));
        EXPECT_EQ(head.header.version, SAVED_GAME_VERSION);
        EXPECT_EQ(head.header.kind, FILE_KIND_SAVED_GAME);
        EXPECT_EQ(head.shadeStep, 3);
        EXPECT_EQ(head.dayPhase, DAY_PHASE_DUSK);
        EXPECT_EQ(head.phaseTime, 77);
        EXPECT_EQ(head.params.m_Carried, 47);
        EXPECT_EQ(head.params.m_StartingMoney, 250000);
        EXPECT_EQ(head.entrancePrice, 45);
        EXPECT_EQ(head.scenario.m_Flags, 3);
        EXPECT_EQ(head.scenario.m_Step, 4);
        EXPECT_EQ(head.scenario.m_Number, 5);
        EXPECT_EQ(head.boarderNames, 17);
        EXPECT_EQ(head.skierNames, 23);
        EXPECT_EQ(head.reserved, 0x1234);
        const CResortStats& s = head.stats;
        EXPECT_EQ(s.m_Cash, 98765.0);
        EXPECT_EQ(s.m_GameSeconds, 400.5f);
        EXPECT_EQ(s.m_Hour, 5);
        EXPECT_EQ(s.m_LastWeek, 1);
        EXPECT_EQ(s.m_SkyState, 3);
        EXPECT_EQ(s.m_Humidity, 0.625f);
        EXPECT_EQ(s.m_Caps.cleanSnow, 0.3125f);
        EXPECT_EQ(s.m_Balances[MONEY_WAGES - 1], 420.0f);
        EXPECT_EQ(s.m_Balances[MONEY_SALES - 1], 0.0f);
        EXPECT_EQ(s.m_HappinessHistory, (std::deque<float>{0.5f, 0.625f}));
        ASSERT_EQ(s.m_WeeklyBalances.size(), 1u);
        EXPECT_EQ(s.m_WeeklyBalances[0][9], 10.0f);
        ASSERT_EQ(s.m_News.size(), 2u);
        EXPECT_EQ(s.m_News[1].message, 11);
        EXPECT_EQ(s.m_News[1].gameTime, 240.25f);
        EXPECT_EQ(head.body.extents[0], 1033.5);
        EXPECT_EQ(head.body.extents[1], 1047.25);
        EXPECT_EQ(head.body.powerOverlay, 1);
        EXPECT_EQ(head.body.heights, fixture.heights);
    }

    CTestResort to(9, nullptr);
    CSkiLogicLayer& L = to.PlayLayer();
    ASSERT_TRUE(LoadSave(L, file));
    EXPECT_EQ(L.GetGuestCount(), RECORDS);
    EXPECT_EQ(L.GetStaffCount(), RECORDS);
    EXPECT_TRUE(HoldsTheFixturesCreatures(L, fixture));
    const CSkier* guest = L.FindSkier(fixture.guests[0]->GetElementId());
    ASSERT_NE(guest, nullptr);
    EXPECT_EQ(guest->GetName(), "Skier #7");
    EXPECT_EQ(guest->m_Stats.m_Cash, 1.4375f);
    EXPECT_EQ(guest->m_Cell, L.GetCell(9));
    const CStaffMember* sasquatch = L.FindStaff(fixture.staff[0]->GetElementId());
    ASSERT_NE(sasquatch, nullptr);
    EXPECT_EQ(sasquatch->m_StaffType, STAFF_TYPE_SASQUATCH);
    EXPECT_EQ(sasquatch->m_HomeId, 4004);
    EXPECT_EQ(L.Cells()[5].m_TreeKind, 7);
    EXPECT_EQ(L.GetEntranceKey(), 0);
    EXPECT_TRUE(L.Play().GetShowGrid());
    // What was loaded writes the same file again.
    EXPECT_EQ(SaveBytes(L), file);
}

// The golden saved game can only catch two exchanged fields if they differ: in each guest and staff record every
// field but the flags is non-zero and no two are equal, and every two flags differ in one of the records.
TEST(GoldenFiles, EveryGuestAndStaffFieldHoldsAValueOfItsOwn)
{
    TGoldenResort fixture;
    struct TKind
    {
        std::vector<std::vector<double>> records;
        std::vector<size_t> flags; // indices into GuestFields / StaffFields
    };
    TKind guests{{}, {10, 12, 15, 21, 23, 24}}; // removed, step, drawn, knocked down, buried, player
    TKind staff{{}, {10, 12, 15, 21, 31, 35}};  // removed, step, drawn, fired, reserved, can drop
    for (const CSkier* g : fixture.guests)
        guests.records.push_back(GuestFields(*g));
    for (const CStaffMember* m : fixture.staff)
        staff.records.push_back(StaffFields(*m));
    for (const TKind* kind : {&guests, &staff}) {
        const size_t fields = kind->records.front().size();
        for (size_t i = 0; i < fields; ++i) {
            for (size_t j = i + 1; j < fields; ++j) {
                bool differ = false;
                for (const std::vector<double>& record : kind->records)
                    differ = differ || record[i] != record[j];
                EXPECT_TRUE(differ) << "fields " << i << " and " << j << " are equal in every record";
            }
            const bool flag = std::find(kind->flags.begin(), kind->flags.end(), i) != kind->flags.end();
            bool set = false;
            for (const std::vector<double>& record : kind->records) {
                if (!flag) {
                    EXPECT_NE(record[i], 0.0) << "field " << i;
                }
                set = set || record[i] != 0.0;
            }
            EXPECT_TRUE(set) << "field " << i << " is zero in every record";
        }
    }
}

// A reader that took two fields in the other's place would load the golden file into other values: exchanging
// any two fields of equal size in every guest (or every staff) record is noticed, as a refused load or as loaded
// creatures that are not the fixture's.
TEST(GoldenFiles, ExchangingAnyTwoFieldsOfTheGuestOrStaffRecordIsNoticed)
{
    // Over the version-1 golden: its guest records are the fields this list names.
    TGoldenResort fixture;
    const std::vector<uint8_t> file = golden::Load(DataFile("resort.sav"));
    const size_t guestBytes = RecordBytes(GUEST_FIELD_SIZES);
    const size_t staffBytes = RecordBytes(STAFF_FIELD_SIZES);
    ASSERT_EQ(guestBytes, 4 + ELEMENT_BASE_BLOCK_BYTES + 12 + 15 + 20 + 24 + 48);
    ASSERT_EQ(staffBytes, 4 + ELEMENT_BASE_BLOCK_BYTES + 12 + 8 + 2 + 12);
    const size_t firstGuest = FirstGuestRecord(file);
    // The staff count follows the guest records, then each staff record after its staff type.
    const size_t firstStaff = firstGuest + RECORDS * guestBytes + 4 + 4;
    ASSERT_EQ(firstStaff + RECORDS * (staffBytes + 4) - 4 + 4 * ELEMENT_COUNT_SLOTS, file.size());

    CTestResort to(GRID, nullptr);
    CSkiLogicLayer& L = to.PlayLayer();
    ASSERT_TRUE(LoadSave(L, file));
    ASSERT_TRUE(HoldsTheFixturesCreatures(L, fixture, true));

    struct TRecordKind
    {
        const char* what;
        size_t first, stride;
        const std::vector<size_t>* sizes;
    };
    CDebugCapture log; // the refused loads say why
    int32_t exchanges = 0;
    for (const TRecordKind& kind : {TRecordKind{"guest", firstGuest, guestBytes, &GUEST_FIELD_SIZES},
                                    TRecordKind{"staff", firstStaff, staffBytes + 4, &STAFF_FIELD_SIZES}}) {
        const std::vector<size_t>& sizes = *kind.sizes;
        std::vector<size_t> offsets;
        size_t at = 0;
        for (size_t size : sizes) {
            offsets.push_back(at);
            at += size;
        }
        for (size_t i = 0; i < sizes.size(); ++i) {
            for (size_t j = i + 1; j < sizes.size(); ++j) {
                if (sizes[i] != sizes[j] || sizes[i] == ELEMENT_NAME_FIELD_BYTES)
                    continue;
                std::vector<uint8_t> bad = file;
                for (int32_t record = 0; record < RECORDS; ++record) {
                    const auto base = bad.begin() + static_cast<std::ptrdiff_t>(kind.first + record * kind.stride);
                    std::swap_ranges(base + static_cast<std::ptrdiff_t>(offsets[i]),
                                     base + static_cast<std::ptrdiff_t>(offsets[i] + sizes[i]),
                                     base + static_cast<std::ptrdiff_t>(offsets[j]));
                }
                ++exchanges;
                EXPECT_NE(bad, file) << kind.what << " fields " << i << " and " << j << " hold the same bytes";
                if (LoadSave(L, bad)) {
                    EXPECT_FALSE(HoldsTheFixturesCreatures(L, fixture, true))
                        << kind.what << " fields " << i << " and " << j << " exchanged unnoticed";
                }
            }
        }
    }
    // Pairs of four-byte and of one-byte fields: 43 and 6 in the guest record, 22 and 5 in the staff record.
    EXPECT_EQ(exchanges, 43 * 42 / 2 + 6 * 5 / 2 + 22 * 21 / 2 + 5 * 4 / 2);
}

// Inputs the saved-game fuzzer found, kept as they were found, loaded into the fuzzer's own resort (a 6 x 6 map
// with an entrance, a guest and a sasquatch after it): each loads or is refused cleanly (the sanitizers stop
// the test on undefined behaviour), and a loaded one leaves a usable guest capacity.
TEST(GoldenFiles, FuzzFoundSavedGamesLoadOrFailCleanly)
{
    CDebugCapture log;
    for (const char* name : {"fuzz/savegame-nan-capacity.bin", "fuzz/savegame-nan-heights.bin"}) {
        const std::vector<uint8_t> file = golden::Load(DataFile(name));
        ASSERT_FALSE(file.empty()) << name;
        std::vector<double> heights(36);
        for (size_t i = 0; i < heights.size(); ++i)
            heights[i] = static_cast<double>(i % 7) * 4.0;
        CTestResort to(6, &heights);
        CSkiLogicLayer& L = to.PlayLayer();
        SetElementIdCounter(1);
        L.CreateEntrance(0);
        auto* guest = new CSkier();
        guest->m_Position.Set(1021.0f, 1031.0f, 1010.0f);
        L.AddSkier(guest);
        L.UpdateElementCell(guest);
        CStaffMember* staff = CreateStaffMember(STAFF_TYPE_SASQUATCH);
        staff->m_TargetId = guest->GetElementId();
        L.AddStaff(staff);
        if (LoadSave(L, file)) {
            EXPECT_GE(to.Stats().m_GuestCapacity, 0) << name;
            to.Tick(3);
        }
    }
}
