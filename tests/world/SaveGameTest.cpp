// Saved games: round trips byte for byte, the element groups and their order, ids and the id counter, resolved
// references, version 1, the autosave and its slices, crash-safe writing and a table of broken files that change
// nothing.
#include "world/SaveGame.h"
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "facilities/LiftKind.h"
#include "people/Skier.h"
#include "people/StaffMember.h"
#include "platform/Files.h"
#include "play/CorvaneLayer.h"
#include "tests/DebugCapture.h"
#include "tests/FlushGate.h"
#include "tests/TestScratchDir.h"
#include "tests/world/WorldFixture.h"
#include "world/ElementFactory.h"
#include "world/LevelFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace {

int32_t I32At(const std::vector<uint8_t>& b, size_t at)
{
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void PutI32(std::vector<uint8_t>& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }

constexpr int32_t TEST_RECORD_VERSION = 7;
// The guest record: version, base block, position, then 32 bytes of motion, 44 of state, 48 of values; then
// what version 2 added for a guest without path points (flags, path count, variants, targets, links, the rest of
// the state machine and stats, the animation, five vectors).
constexpr size_t GUEST_RECORD_BYTES =
    4 + ELEMENT_BASE_BLOCK_BYTES + 12 + 15 + 20 + 24 + 48 + 2 + 4 + 8 + 4 + 12 + 4 + 1 + 20 + 1 + 16 + 17 + 20 + 60;
constexpr int32_t MAX_TEST_QUEUE = 64;

// A facility with a small record of its own: the base block, its kind, a feeding element and a guest queue, all
// references stored as ids, the way the facility records keep them.
class CTestFacility final : public CCorvaneElement
{
public:
    CTestFacility(int32_t classId, int32_t kind) : m_Kind(kind) { m_ClassId = classId; }
    bool Tick(CResortModel*) override { return true; }
    bool Write(CByteWriter& file, CResortModel* layer) override
    {
        if (m_FailWrite)
            return false;
        file.WriteI32(TEST_RECORD_VERSION);
        WriteBaseBlock(file, layer);
        file.WriteI32(m_Kind);
        file.WriteI32(m_Feed ? m_Feed->GetElementId() : 0);
        file.WriteI32(static_cast<int32_t>(m_Queue.size()));
        for (CCorvaneElement* guest : m_Queue)
            file.WriteI32(guest->GetElementId());
        return true;
    }
    bool Read(CByteReader& file, CResortModel* layer) override
    {
        if (file.ReadI32() != TEST_RECORD_VERSION || !ReadBaseBlock(file, layer)) {
            file.Fail();
            return false;
        }
        m_Kind = file.ReadI32();
        m_FeedId = file.ReadI32();
        const int32_t n = file.ReadI32();
        if (n < 0 || !file.CanRead(static_cast<uint64_t>(n), 4, MAX_TEST_QUEUE)) {
            file.Fail();
            return false;
        }
        m_QueueIds.resize(static_cast<size_t>(n));
        for (int32_t& id : m_QueueIds)
            id = file.ReadI32();
        return file.IsOk();
    }

    // A building of this kind stands on its cell the way buildings do (the marks every load sets again).
    static constexpr int32_t MARKING_KIND = 9;
    void MarkCells() override
    {
        if (m_Kind == MARKING_KIND && m_Cell)
            m_Cell->SetFlags(CF_OCCUPIED | CF_BUILT);
    }

    int32_t m_Kind;
    bool m_FailWrite = false;
    CCorvaneElement* m_Feed = nullptr;
    std::vector<CCorvaneElement*> m_Queue;
    int32_t m_FeedId = 0;
    std::vector<int32_t> m_QueueIds;
};

// Groups by class id and kind, as the facility classes will.
class CTestFactory final : public CElementFactory
{
public:
    int32_t GroupOf(const CCorvaneElement& e) const override
    {
        const auto* f = dynamic_cast<const CTestFacility*>(&e);
        if (!f)
            return CElementFactory::GroupOf(e);
        switch (e.GetClassId()) {
        case CLASS_ID_LIFT:
            return f->m_Kind == LIFT_KIND_CHAIR      ? ELEMENT_GROUP_CHAIR_LIFTS
                   : f->m_Kind == LIFT_KIND_ROPE_TOW ? ELEMENT_GROUP_ROPE_TOWS
                                                     : ELEMENT_GROUP_GONDOLAS;
        case CLASS_ID_JUMP:
            return f->m_Kind == JUMP_KIND_JUMP        ? ELEMENT_GROUP_JUMPS
                   : f->m_Kind == JUMP_KIND_HALF_PIPE ? ELEMENT_GROUP_HALF_PIPES
                                                      : ELEMENT_GROUP_RACE_COURSES;
        default: return CElementFactory::GroupOf(e);
        }
    }
    CCorvaneElement* Create(int32_t group, CResortModel&) const override
    {
        ++m_Created[group];
        switch (group) {
        case ELEMENT_GROUP_STRUCTURES: return new CTestFacility(CLASS_ID_STRUCTURE, 0);
        case ELEMENT_GROUP_CHAIR_LIFTS: return new CTestFacility(CLASS_ID_LIFT, LIFT_KIND_CHAIR);
        case ELEMENT_GROUP_ROPE_TOWS: return new CTestFacility(CLASS_ID_LIFT, LIFT_KIND_ROPE_TOW);
        case ELEMENT_GROUP_GONDOLAS: return new CTestFacility(CLASS_ID_LIFT, LIFT_KIND_GONDOLA);
        case ELEMENT_GROUP_RUN_MARKERS: return new CTestFacility(CLASS_ID_RUN_MARKER, 0);
        case ELEMENT_GROUP_JUMPS: return new CTestFacility(CLASS_ID_JUMP, JUMP_KIND_JUMP);
        case ELEMENT_GROUP_HALF_PIPES: return new CTestFacility(CLASS_ID_JUMP, JUMP_KIND_HALF_PIPE);
        case ELEMENT_GROUP_RACE_COURSES: return new CTestFacility(CLASS_ID_JUMP, JUMP_KIND_RACE_COURSE);
        default: return new CTestFacility(CLASS_ID_PLAIN, 0);
        }
    }
    void ResolveReferences(CCorvaneElement& e, CResortModel& layer) const override
    {
        auto& f = static_cast<CTestFacility&>(e);
        f.m_Feed = layer.ID2Pointer(f.m_FeedId);
        f.m_Queue.clear();
        for (int32_t id : f.m_QueueIds)
            if (CCorvaneElement* guest = layer.ID2Pointer(id))
                f.m_Queue.push_back(guest);
        ++m_Resolved;
    }
    mutable int32_t m_Created[ELEMENT_GROUPS] = {};
    mutable int32_t m_Resolved = 0;
};

class CInstalledFactory
{
public:
    CInstalledFactory() { SetElementFactory(&m_Factory); }
    ~CInstalledFactory() { SetElementFactory(nullptr); }
    CTestFactory m_Factory;
};

CTestFacility* Place(CSkiLogicLayer& L, int32_t classId, int32_t kind, int32_t column, int32_t row)
{
    auto* f = new CTestFacility(classId, kind);
    f->m_Cell = L.GetCellAt(column, row);
    f->SetName("Facility " + std::to_string(f->GetElementId()));
    EXPECT_TRUE(L.AddElement(f));
    return f;
}

CSkier* AddGuest(CSkiLogicLayer& L, float x, float y, int32_t kind)
{
    auto* s = new CSkier();
    s->m_Kind = kind;
    s->m_Position.Set(x, y, 1050.0f);
    s->m_Speed = 0.25f;
    s->m_Stats.m_Cash = 321.0f;
    s->m_StateMachine.SetState(3, 1, true);
    EXPECT_TRUE(L.AddSkier(s));
    L.UpdateElementCell(s);
    return s;
}

// A running resort: guests, staff (a sasquatch among them), lifts of all kinds, jumps, markers, a structure.
struct TBusyResort
{
    explicit TBusyResort(int32_t size = 9) : resort(size, nullptr)
    {
        CSkiLogicLayer& L = resort.PlayLayer();
        SetElementIdCounter(1);
        L.CreateEntrance(0);
        guestA = AddGuest(L, 1025.0f, 1035.0f, SKIER_KIND_SKIER);
        guestB = AddGuest(L, 1045.0f, 1055.0f, SKIER_KIND_SNOWBOARDER);
        auto* sasquatch = CreateStaffMember(STAFF_TYPE_SASQUATCH);
        sasquatch->m_Position.Set(1060.0f, 1060.0f, 1050.0f);
        EXPECT_TRUE(L.AddStaff(sasquatch));
        auto* patrol = CreateStaffMember(1);
        patrol->m_HomeId = 1;
        EXPECT_TRUE(L.AddStaff(patrol));
        chair = Place(L, CLASS_ID_LIFT, LIFT_KIND_CHAIR, 2, 2);
        rope1 = Place(L, CLASS_ID_LIFT, LIFT_KIND_ROPE_TOW, 3, 2);
        gondola = Place(L, CLASS_ID_LIFT, LIFT_KIND_GONDOLA, 4, 2);
        rope2 = Place(L, CLASS_ID_LIFT, LIFT_KIND_ROPE_TOW, 5, 2);
        Place(L, CLASS_ID_STRUCTURE, 0, 2, 5);
        jump = Place(L, CLASS_ID_JUMP, JUMP_KIND_JUMP, 3, 5);
        Place(L, CLASS_ID_JUMP, JUMP_KIND_HALF_PIPE, 4, 5);
        Place(L, CLASS_ID_JUMP, JUMP_KIND_RACE_COURSE, 5, 5);
        marker = Place(L, CLASS_ID_RUN_MARKER, 0, 6, 6);
        Place(L, CLASS_ID_PLAIN, 0, 6, 3);
        chair->m_Queue = {guestB, guestA};
        jump->m_Feed = chair;
        marker->m_Feed = L.GetEntrance(); // saved as id 1
        L.SetDayPhase(DAY_PHASE_DUSK, 77);
        L.SetShadeStep(5);
        L.SetPowerReach(6);
        L.SetEntrancePrice(45);
        L.SetScenario({3, 4, 5});
        L.SetSavedReserved(0x1234);
        BoarderNameCounter = 17;
        SkierNameCounter = 23;
        resort.Stats().m_Cash = 98765.0;
        resort.Stats().m_GameSeconds = 400.0f;
        L.Cells()[7].SetTreeKind(4);
        L.Cells()[8].SetFlags(CF_SKI_RUN);
        L.RebuildCellMarks();
        CResortStats& s = resort.Stats();
        s.UpdateLiftRunScore(L);
        TRatingInput input;
        L.GatherRatingInput(input);
        s.UpdateRating(input);
    }
    CTestResort resort;
    CSkier *guestA, *guestB;
    CTestFacility *chair, *rope1, *rope2, *gondola, *jump, *marker;
};

std::vector<uint8_t> SaveBytes(CSkiLogicLayer& L)
{
    CByteWriter w;
    EXPECT_TRUE(CSaveGame::Write(L, w));
    return w.Bytes();
}

bool LoadBytes(CSkiLogicLayer& L, const std::vector<uint8_t>& bytes)
{
    CByteReader r(bytes);
    return CSaveGame::Read(L, r);
}

// The offset of the ten element counts in a save of a TBusyResort (found from the end of the records).
size_t CountsOffset(const std::vector<uint8_t>& bytes, int32_t totalRecords, size_t recordBytes)
{
    return bytes.size() - static_cast<size_t>(totalRecords) * recordBytes - 40;
}

TEST(SaveGame, SaveLoadSaveGivesTheSameBytes)
{
    CInstalledFactory installed;
    TBusyResort busy;
    const std::vector<uint8_t> first = SaveBytes(busy.resort.PlayLayer());
    CTestResort other(5, nullptr);
    ASSERT_TRUE(LoadBytes(other.PlayLayer(), first));
    const std::vector<uint8_t> second = SaveBytes(other.PlayLayer());
    ASSERT_EQ(second.size(), first.size());
    const auto differ = std::mismatch(first.begin(), first.end(), second.begin());
    EXPECT_EQ(differ.first, first.end()) << "first difference at " << (differ.first - first.begin());
    // And once more from the loaded resort into a third.
    CTestResort third(17, nullptr);
    ASSERT_TRUE(LoadBytes(third.PlayLayer(), SaveBytes(other.PlayLayer())));
    EXPECT_EQ(SaveBytes(third.PlayLayer()), first);
}

TEST(SaveGame, HeaderAndResortValues)
{
    CInstalledFactory installed;
    TBusyResort busy;
    const std::vector<uint8_t> b = SaveBytes(busy.resort.PlayLayer());
    EXPECT_EQ(std::memcmp(b.data(), "ski\0", 4), 0);
    EXPECT_EQ(I32At(b, 4), 4);
    EXPECT_EQ(I32At(b, 8), 1);
    EXPECT_EQ(I32At(b, 12), 5);      // shade step
    EXPECT_EQ(I32At(b, 16), 3);      // day phase
    EXPECT_EQ(I32At(b, 20), 77);     // ticks in the phase
    EXPECT_EQ(I32At(b, 24 + 24), 6); // power reach in the world parameters
    EXPECT_EQ(I32At(b, 56), 45);     // admission price
    EXPECT_EQ(I32At(b, 60), 3);
    EXPECT_EQ(I32At(b, 64), 4);
    EXPECT_EQ(I32At(b, 68), 5);
    EXPECT_EQ(I32At(b, 72), GetElementIdCounter());
    EXPECT_EQ(I32At(b, 76), 17);
    EXPECT_EQ(I32At(b, 80), 23);
    EXPECT_EQ(I32At(b, 84), 0x1234);
    EXPECT_EQ(I32At(b, 88), STATS_RECORD_VERSION);

    CTestResort other(5, nullptr);
    ASSERT_TRUE(LoadBytes(other.PlayLayer(), b));
    CSkiLogicLayer& L = other.PlayLayer();
    EXPECT_EQ(L.GetDayPhase(), DAY_PHASE_DUSK);
    EXPECT_EQ(L.GetPhaseTime(), 77);
    EXPECT_EQ(L.GetShadeStep(), 5);
    EXPECT_EQ(L.GetWorldParams().m_PowerReach, 6);
    EXPECT_EQ(L.GetEntrancePrice(), 45);
    EXPECT_EQ(L.GetScenario().m_Number, 5);
    EXPECT_EQ(BoarderNameCounter, 17);
    EXPECT_EQ(SkierNameCounter, 23);
    EXPECT_DOUBLE_EQ(other.Stats().m_Cash, 98765.0);
    EXPECT_FLOAT_EQ(other.Stats().m_GameSeconds, 400.0f);
    EXPECT_EQ(L.GetColumns(), 8);
    EXPECT_EQ(L.Cells()[7].m_TreeKind, 4);
    EXPECT_TRUE(L.Cells()[8].m_Flags & CF_SKI_RUN);
    EXPECT_FALSE(other.World().m_Paused);
}

TEST(SaveGame, GroupsAreWrittenInTheirOrderAndComeBackAsTheirKinds)
{
    CInstalledFactory installed;
    TBusyResort busy;
    const std::vector<uint8_t> b = SaveBytes(busy.resort.PlayLayer());
    // Records of this test facility: version, base block, kind, feed, queue count (+ 2 queued ids on the chair).
    const size_t record = 4 + ELEMENT_BASE_BLOCK_BYTES + 12;
    const size_t counts = CountsOffset(b, 10, record) - 8;
    const int32_t expected[ELEMENT_COUNT_SLOTS] = {1, 1, 1, 2, 1, 0, 1, 1, 1, 1};
    for (int32_t slot = 0; slot < ELEMENT_COUNT_SLOTS; ++slot)
        EXPECT_EQ(I32At(b, counts + 4 * slot), expected[slot]) << slot;
    // Record order: structure, chair lift, both rope tows, the gondola, the marker, the jumps, the object.
    const int32_t kindOrder[] = {0, LIFT_KIND_CHAIR, LIFT_KIND_ROPE_TOW, LIFT_KIND_ROPE_TOW, LIFT_KIND_GONDOLA};
    size_t at = counts + 40;
    for (int32_t kind : kindOrder) {
        EXPECT_EQ(I32At(b, at + 4 + ELEMENT_BASE_BLOCK_BYTES), kind);
        at += record + (kind == LIFT_KIND_CHAIR ? 8 : 0);
    }

    CTestResort other(5, nullptr);
    ASSERT_TRUE(LoadBytes(other.PlayLayer(), b));
    const CTestFactory& f = installed.m_Factory;
    EXPECT_EQ(f.m_Created[ELEMENT_GROUP_ROPE_TOWS], 2);
    EXPECT_EQ(f.m_Created[ELEMENT_GROUP_GONDOLAS], 1);
    EXPECT_EQ(f.m_Created[ELEMENT_GROUP_CHAIR_LIFTS], 1);
    EXPECT_EQ(f.m_Resolved, 10);
    for (CTestFacility* original : {busy.rope1, busy.rope2, busy.gondola, busy.chair}) {
        auto* loaded = dynamic_cast<CTestFacility*>(other.PlayLayer().FindElement(original->GetElementId()));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->GetClassId(), CLASS_ID_LIFT);
        EXPECT_EQ(loaded->m_Kind, original->m_Kind);
        EXPECT_EQ(loaded->m_Cell, other.PlayLayer().GetCellAt(original->m_Cell->m_Column, original->m_Cell->m_Row));
        EXPECT_EQ(loaded->GetName(), original->GetName());
    }
}

TEST(SaveGame, IdsAreKeptReferencesResolveAndTheCounterIsAboveThemAll)
{
    CInstalledFactory installed;
    TBusyResort busy;
    const std::vector<uint8_t> b = SaveBytes(busy.resort.PlayLayer());
    const int32_t chairId = busy.chair->GetElementId();
    const int32_t guestA = busy.guestA->GetElementId();
    const int32_t guestB = busy.guestB->GetElementId();
    CTestResort other(5, nullptr);
    CSkiLogicLayer& L = other.PlayLayer();
    ASSERT_TRUE(LoadBytes(L, b));
    int32_t highest = 0;
    for (const auto& [id, e] : L.GetPlacedElements()) {
        EXPECT_EQ(id, e->GetElementId());
        EXPECT_NE(busy.resort.PlayLayer().FindElement(id), nullptr) << id; // the same ids as when saved
        highest = std::max(highest, id);
    }
    for (const auto& [id, e] : L.GetSkiers())
        highest = std::max(highest, id);
    for (const auto& [id, e] : L.GetStaff())
        highest = std::max(highest, id);
    EXPECT_EQ(L.GetPlacedElements().size(), busy.resort.PlayLayer().GetPlacedElements().size());
    EXPECT_GT(GetElementIdCounter(), highest);
    EXPECT_EQ(CCorvaneElement().GetElementId(), highest + 1);

    auto* chair = dynamic_cast<CTestFacility*>(L.FindElement(chairId));
    ASSERT_NE(chair, nullptr);
    ASSERT_EQ(chair->m_Queue.size(), 2u);
    // The queued guests are the loaded guest objects themselves.
    EXPECT_EQ(chair->m_Queue[0], L.FindSkier(guestB));
    EXPECT_EQ(chair->m_Queue[1], L.FindSkier(guestA));
    EXPECT_EQ(static_cast<CSkier*>(chair->m_Queue[1])->m_Stats.m_Cash, 321.0f);
    auto* jump = dynamic_cast<CTestFacility*>(L.FindElement(busy.jump->GetElementId()));
    ASSERT_NE(jump, nullptr);
    EXPECT_EQ(jump->m_Feed, chair);
    // Id 1 named the entrance of the saving game; the new entrance answers to it.
    auto* marker = dynamic_cast<CTestFacility*>(L.FindElement(busy.marker->GetElementId()));
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->m_Feed, L.GetEntrance());
    EXPECT_EQ(L.GetEntrance()->GetName(), "Reduv Ori Rova");
    // Guests stand in their cells again.
    CSkier* a = L.FindSkier(guestA);
    ASSERT_NE(a->m_Cell, nullptr);
    EXPECT_TRUE(a->m_Cell->ContainsElement(a));
}

TEST(SaveGame, AnEntranceOnlyResortSavesNoStructureAndLoadsOneEntrance)
{
    CTestResort resort(9, nullptr);
    resort.PlayLayer().CreateEntrance(0);
    const std::vector<uint8_t> b = SaveBytes(resort.PlayLayer());
    const size_t counts = b.size() - 40; // no guests, no staff, no records
    EXPECT_EQ(I32At(b, counts - 8), 0);  // guests
    EXPECT_EQ(I32At(b, counts - 4), 0);  // staff
    for (int32_t slot = 0; slot < ELEMENT_COUNT_SLOTS; ++slot)
        EXPECT_EQ(I32At(b, counts + 4 * slot), 0);
    for (int load = 0; load < 2; ++load) {
        ASSERT_TRUE(LoadBytes(resort.PlayLayer(), b));
        ASSERT_EQ(resort.PlayLayer().GetPlacedElements().size(), 1u);
        EXPECT_EQ(resort.PlayLayer().GetEntrance()->GetName(), "Reduv Ori Rova");
        EXPECT_EQ(resort.PlayLayer().GetEntrance()->GetElementId(), ENTRANCE_ELEMENT_ID);
    }
}

TEST(SaveGame, LoadingAgainNeverDuplicatesTheCreatures)
{
    CInstalledFactory installed;
    TBusyResort busy;
    CSkiLogicLayer& L = busy.resort.PlayLayer();
    const std::vector<uint8_t> b = SaveBytes(L);
    for (int load = 0; load < 3; ++load) {
        ASSERT_TRUE(LoadBytes(L, b));
        int32_t sasquatches = 0;
        for (const auto& [id, staff] : L.GetStaff())
            sasquatches += staff->m_StaffType == STAFF_TYPE_SASQUATCH ? 1 : 0;
        EXPECT_EQ(sasquatches, 1);
        EXPECT_EQ(L.GetStaffCount(), 2);
        EXPECT_EQ(L.GetGuestCount(), 2);
        EXPECT_EQ(L.GetPlacedElements().size(), 11u);
    }
}

// The rating counts the program-wide dirty-snow list: a load over a resort, and a failed one, must leave exactly
// the current resort's cells in it.
TEST(SaveGame, LoadingOverAResortCountsOnlyTheNewResortsDirtySnow)
{
    CInstalledFactory installed;
    TBusyResort busy;
    CSkiLogicLayer& L = busy.resort.PlayLayer();
    for (size_t i : {3u, 9u, 14u})
        L.Cells()[i].SetFlags(CF_DIRTY_SNOW);
    CResortStats& stats = busy.resort.Stats();
    stats.m_Caps.cleanSnow = 50.0f;
    TRatingInput input;
    L.GatherRatingInput(input);
    stats.UpdateRating(input);
    const float rating = stats.m_Rating;
    const std::vector<uint8_t> saved = SaveBytes(L);
    ASSERT_EQ(GetSpecialCells().size(), 3u);
    ASSERT_TRUE(LoadBytes(L, saved));
    EXPECT_EQ(GetSpecialCells().size(), 3u);
    for (const CQuadBucket* cell : GetSpecialCells())
        EXPECT_TRUE(cell >= L.Cells().data() && cell < L.Cells().data() + L.Cells().size());
    EXPECT_EQ(L.GetStats()->m_Rating, rating);
    const std::vector<uint8_t> overOld = SaveBytes(L);
    EXPECT_EQ(overOld, saved);
    // A load that fails half-way gives the old resort back with its cells listed again.
    std::vector<uint8_t> cut(saved.begin(), saved.end() - 20);
    EXPECT_FALSE(LoadBytes(L, cut));
    EXPECT_EQ(GetSpecialCells().size(), 3u);
    EXPECT_EQ(SaveBytes(L), overOld);
}

// The resort a load replaces goes after the new one is in: its guests must not reach into the new resort (partners
// of the same ids).
TEST(SaveGame, TheReplacedResortLeavesTheLoadedOneAlone)
{
    CInstalledFactory installed;
    TBusyResort busy;
    CSkiLogicLayer& L = busy.resort.PlayLayer();
    busy.guestA->m_PartnerId = busy.guestB->GetElementId();
    busy.guestB->m_PartnerId = busy.guestA->GetElementId();
    const int32_t idA = busy.guestA->GetElementId();
    const std::vector<uint8_t> saved = SaveBytes(L);
    // Twice: the guests a load makes know their layer.
    ASSERT_TRUE(LoadBytes(L, saved));
    ASSERT_NE(L.FindSkier(idA)->m_Layer, nullptr);
    ASSERT_TRUE(LoadBytes(L, saved));
    const CSkier* a = L.FindSkier(idA);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a->m_PartnerId, 0);
    EXPECT_EQ(SaveBytes(L), saved);
}

TEST(SaveGame, Version1KeepsTheWorldParametersAndTheDayPhase)
{
    CInstalledFactory installed;
    TBusyResort busy;
    std::vector<uint8_t> b = SaveBytes(busy.resort.PlayLayer());
    b.erase(b.begin() + 12, b.begin() + 12 + 12 + WORLD_PARAMS_BYTES);
    PutI32(b, 4, 1);
    CTestResort other(5, nullptr);
    CSkiLogicLayer& L = other.PlayLayer();
    L.SetPowerReach(2);
    L.SetDayPhase(DAY_PHASE_NIGHT, 12);
    L.SetShadeStep(NIGHT_SHADE_STEP);
    ASSERT_TRUE(LoadBytes(L, b));
    EXPECT_EQ(L.GetWorldParams().m_PowerReach, 2);
    EXPECT_EQ(L.GetDayPhase(), DAY_PHASE_NIGHT);
    EXPECT_EQ(L.GetPhaseTime(), 12);
    EXPECT_EQ(L.GetShadeStep(), NIGHT_SHADE_STEP);
    EXPECT_EQ(L.GetEntrancePrice(), 45);
    EXPECT_EQ(L.GetGuestCount(), 2);
    // Version 3 reads the day phase but not the shade step.
    std::vector<uint8_t> v3 = SaveBytes(busy.resort.PlayLayer());
    v3.erase(v3.begin() + 12, v3.begin() + 16);
    PutI32(v3, 4, 3);
    ASSERT_TRUE(LoadBytes(L, v3));
    EXPECT_EQ(L.GetDayPhase(), DAY_PHASE_DUSK);
    EXPECT_EQ(L.GetShadeStep(), NIGHT_SHADE_STEP);
    EXPECT_EQ(L.GetWorldParams().m_PowerReach, 6);
}

TEST(SaveGame, ElementsWithoutAClassFailTheLoadAndUnsaveableOnesFailTheSave)
{
    std::vector<uint8_t> b;
    {
        CInstalledFactory installed;
        TBusyResort busy;
        b = SaveBytes(busy.resort.PlayLayer());
    }
    // Without the facility classes nothing can be made for the records.
    CTestResort other(5, nullptr);
    CDebugCapture log;
    EXPECT_FALSE(LoadBytes(other.PlayLayer(), b));
    EXPECT_EQ(log.Count("CSaveGame::Read: no element of the structures can be made\n"), 1);
    EXPECT_EQ(other.PlayLayer().GetColumns(), 4);
    EXPECT_EQ(other.PlayLayer().GetGuestCount(), 0);
    // A lift whose kind only its class knows cannot be saved by the element-base factory.
    Place(other.PlayLayer(), CLASS_ID_LIFT, 1, 1, 1);
    CByteWriter w;
    EXPECT_FALSE(CSaveGame::Write(other.PlayLayer(), w));
    EXPECT_EQ(w.Size(), 0u);
}

// Every truncation and every damaged field fails, and the layer saves afterwards exactly as before.
// The stats of a saved game pass the same range checks as a stats record read alone: a NaN rating, a tiny day or
// a huge clock is refused with the old resort kept, however the record is reached.
TEST(SaveGame, StatsOutsideTheirRangeFailTheLoadAndKeepTheOldResort)
{
    CInstalledFactory installed;
    const struct
    {
        const char* what;
        void (*edit)(CResortStats&);
    } cases[] = {
        {"NaN rating", [](CResortStats& s) { s.m_Rating = std::nanf(""); }},
        {"NaN cash", [](CResortStats& s) { s.m_Cash = std::nan(""); }},
        {"tiny day", [](CResortStats& s) { s.m_SecondsPerDay = 1.0e-30f; }},
        {"tiny season", [](CResortStats& s) { s.m_WeeksPerSeason = 1.0e-30f; }},
        {"huge game seconds", [](CResortStats& s) { s.m_GameSeconds = 1.0e30f; }},
    };
    CDebugCapture log;
    for (const auto& c : cases) {
        TBusyResort source;
        c.edit(source.resort.Stats());
        const std::vector<uint8_t> bad = SaveBytes(source.resort.PlayLayer());
        TBusyResort target(17);
        target.resort.Stats().m_Rating = 9.0f;
        const std::vector<uint8_t> before = SaveBytes(target.resort.PlayLayer());
        EXPECT_FALSE(LoadBytes(target.resort.PlayLayer(), bad)) << c.what;
        EXPECT_EQ(SaveBytes(target.resort.PlayLayer()), before) << c.what;
        EXPECT_EQ(target.resort.Stats().m_Rating, 9.0f) << c.what;
    }
}

TEST(SaveGame, BrokenFilesFailAndGiveTheOldResortBack)
{
    CInstalledFactory installed;
    TBusyResort source;
    const std::vector<uint8_t> good = SaveBytes(source.resort.PlayLayer());
    const size_t record = 4 + ELEMENT_BASE_BLOCK_BYTES + 12;
    const size_t counts = CountsOffset(good, 10, record) - 8;

    TBusyResort target(17);
    CSkiLogicLayer& L = target.resort.PlayLayer();
    CSkier* keptGuest = target.guestA;
    const std::vector<uint8_t> before = SaveBytes(L);
    auto expectUnchanged = [&](const std::string& what) {
        const std::vector<uint8_t> now = SaveBytes(L);
        ASSERT_EQ(now.size(), before.size()) << what;
        const auto differ = std::mismatch(before.begin(), before.end(), now.begin());
        EXPECT_EQ(differ.first, before.end()) << what << ": first difference at " << (differ.first - before.begin());
        EXPECT_EQ(L.FindSkier(keptGuest->GetElementId()), keptGuest) << what;
        EXPECT_EQ(L.GetColumns(), 16) << what;
    };
    CDebugCapture log;
    // Truncated anywhere, in particular at every record boundary.
    for (size_t n = 0; n < good.size(); n += (n < 200 || n + 900 > good.size()) ? 1 : 7) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        ASSERT_FALSE(LoadBytes(L, cut)) << n;
        if (n % 97 == 0)
            expectUnchanged("cut at " + std::to_string(n));
    }
    expectUnchanged("after the truncations");

    // The guest count (2) is the word before the first guest record.
    const size_t guestCount = [&] {
        for (size_t at = 0; at + 4 <= good.size(); ++at)
            if (I32At(good, at) == 2 && I32At(good, at + 4) == SKIER_RECORD_VERSION)
                return at;
        return size_t(0);
    }();
    ASSERT_GT(guestCount, 0u);
    const struct
    {
        const char* what;
        size_t at;
        int32_t value;
    } fields[] = {
        {"version 0", 4, 0},
        {"version 5", 4, 5},
        {"unknown kind", 8, 3},
        {"shade step 99", 12, 99},
        {"day phase 7", 16, 7},
        {"negative phase time", 20, -1},
        {"stats version 3", 88, 3},
        // The next element id and the two guest name numbers come just before the stats.
        {"next id at the largest int", 72, 0x7FFFFFFF},
        {"next id past the limit", 72, SAVED_COUNTER_LIMIT + 1},
        {"negative next id", 72, -2},
        {"boarder number past the limit", 76, SAVED_COUNTER_LIMIT + 1},
        {"negative skier number", 80, -1},
        {"huge guest count", guestCount, 0x7FFFFFFF},
        {"negative guest count", guestCount, -1},
        {"guest record version 9", guestCount + 4, 9},
        {"guest cell outside the grid", guestCount + 4 + 4 + 24, 5000},
        {"negative element count", counts, -1},
        {"huge element count", counts + 4 * 3, 0x40000000},
        {"element count over the limit", counts + 4 * 8, MAX_SAVED_GROUP_ELEMENTS + 1},
        {"test record version", counts + 40, 1},
        {"queue count over its limit", counts + 40 + 4 + ELEMENT_BASE_BLOCK_BYTES + 8, 1000},
    };
    for (const auto& f : fields) {
        std::vector<uint8_t> bad = good;
        PutI32(bad, f.at, f.value);
        EXPECT_FALSE(LoadBytes(L, bad)) << f.what;
        expectUnchanged(f.what);
    }
    // The staff count follows the two guest records; the first staff type (the sasquatch's) follows it.
    {
        std::vector<uint8_t> bad = good;
        const size_t at = guestCount + 4 + 2 * GUEST_RECORD_BYTES + 4;
        ASSERT_EQ(I32At(bad, at - 4), 2);
        ASSERT_EQ(I32At(bad, at), STAFF_TYPE_SASQUATCH);
        ASSERT_EQ(I32At(bad, at + 4), STAFF_RECORD_VERSION);
        for (int32_t type : {0, 15, -3}) {
            PutI32(bad, at, type);
            EXPECT_FALSE(LoadBytes(L, bad)) << type;
            expectUnchanged("staff type " + std::to_string(type));
        }
    }
    // Two guests with one id.
    {
        const int32_t counter = GetElementIdCounter();
        CTestResort twin(9, nullptr);
        AddGuest(twin.PlayLayer(), 1025.0f, 1025.0f, 0);
        CSkier* second = AddGuest(twin.PlayLayer(), 1035.0f, 1025.0f, 0);
        std::vector<uint8_t> b = SaveBytes(twin.PlayLayer());
        const int32_t id = second->GetElementId();
        for (size_t i = 0; i + 4 <= b.size(); ++i)
            if (I32At(b, i) == id && i > b.size() / 2)
                PutI32(b, i, id - 1);
        SetElementIdCounter(counter);
        EXPECT_FALSE(LoadBytes(L, b));
        expectUnchanged("duplicate guest id");
    }
    EXPECT_EQ(log.Count("CSaveGame::Read: damaged counters"), 5);
    // A guest whose id is past the limit would leave new elements no ids to take.
    {
        std::vector<uint8_t> bad = good;
        const size_t idAt = guestCount + 4 + 4 + 24 + 4 + 12 + 1 + ELEMENT_NAME_FIELD_BYTES + 4 + 1;
        PutI32(bad, idAt, SAVED_COUNTER_LIMIT + 7);
        EXPECT_FALSE(LoadBytes(L, bad));
        expectUnchanged("guest id past the limit");
        EXPECT_EQ(log.Count("is past the limit"), 1);
    }
    EXPECT_GT(log.Count("CSaveGame::Read"), 10);
    // The layer still runs.
    target.resort.Tick(5);
    EXPECT_GE(L.GetGuestCount(), 2); // a guest may arrive meanwhile
    EXPECT_EQ(L.FindSkier(keptGuest->GetElementId()), keptGuest);
}

// A saved game of guests guest records and staff staff records, every one complete, made from the records of a
// resort with one guest and one staff member: each copy gets an id of its own and stands in no cell (so that
// loading them all stays quick).
std::vector<uint8_t> SaveWithCreatures(int32_t guests, int32_t staff)
{
    CTestResort resort(5, nullptr);
    CSkiLogicLayer& L = resort.PlayLayer();
    L.CreateEntrance(0);
    AddGuest(L, 1015.0f, 1015.0f, SKIER_KIND_SKIER);
    EXPECT_TRUE(L.AddStaff(CreateStaffMember(1)));
    const std::vector<uint8_t> one = SaveBytes(L);
    CByteReader r(one);
    CTestResort scratch(5, nullptr);
    TSavedGameHead head;
    EXPECT_TRUE(CSaveGame::ParseHead(scratch.PlayLayer(), r, head));
    const size_t guestAt = r.Tell() + 4;
    constexpr size_t STAFF_ENTRY_BYTES = 4 + STAFF_BASE_RECORD_BYTES; // type, record
    const size_t staffAt = guestAt + GUEST_RECORD_BYTES + 4;
    EXPECT_EQ(staffAt + STAFF_ENTRY_BYTES + 4 * ELEMENT_COUNT_SLOTS, one.size());
    // Offsets in a record (after its version word): the cell index and the element id of the base block.
    constexpr size_t CELL_AT = 4 + 24;
    constexpr size_t ID_AT = 4 + 24 + 4 + 12 + 1 + ELEMENT_NAME_FIELD_BYTES + 4 + 1;

    std::vector<uint8_t> b(one.begin(), one.begin() + static_cast<std::ptrdiff_t>(guestAt - 4));
    auto append = [&b](const uint8_t* from, size_t n, size_t recordAt, int32_t id) {
        const size_t at = b.size();
        b.insert(b.end(), from, from + n);
        PutI32(b, at + recordAt + CELL_AT, -1);
        PutI32(b, at + recordAt + ID_AT, id);
    };
    b.resize(b.size() + 4);
    PutI32(b, b.size() - 4, guests);
    for (int32_t i = 0; i < guests; ++i)
        append(one.data() + guestAt, GUEST_RECORD_BYTES, 0, 1000 + i);
    b.resize(b.size() + 4);
    PutI32(b, b.size() - 4, staff);
    for (int32_t i = 0; i < staff; ++i)
        append(one.data() + staffAt, STAFF_ENTRY_BYTES, 4, 1000000 + i);
    b.insert(b.end(), one.end() - 4 * ELEMENT_COUNT_SLOTS, one.end());
    return b;
}

// The creature caps with files that hold every record: one past a cap is refused for the count alone, with the
// line that names it, and the layer keeps its resort; the staff cap itself still loads.
TEST(SaveGame, TheGuestAndStaffCapsHoldForCompleteFiles)
{
    const struct
    {
        int32_t guests, staff;
        const char* refusal; // null: the file loads
    } cases[] = {
        {MAX_SAVED_GUESTS + 1, 0, "CSaveGame::Read: unusable guest count 100001\n"},
        {0, MAX_SAVED_STAFF + 1, "CSaveGame::Read: unusable staff count 10001\n"},
        {0, MAX_SAVED_STAFF, nullptr},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> b = SaveWithCreatures(c.guests, c.staff);
        CTestResort to(9, nullptr);
        CSkiLogicLayer& L = to.PlayLayer();
        L.CreateEntrance(0);
        AddGuest(L, 1025.0f, 1025.0f, SKIER_KIND_SKIER);
        CDebugCapture log;
        EXPECT_EQ(LoadBytes(L, b), c.refusal == nullptr) << c.guests << " guests, " << c.staff << " staff";
        if (c.refusal) {
            EXPECT_EQ(log.Text(), c.refusal);
            EXPECT_EQ(L.GetGuestCount(), 1);
            EXPECT_EQ(L.GetStaffCount(), 0);
            EXPECT_EQ(L.GetColumns(), 8);
        } else {
            EXPECT_EQ(log.Count("CSaveGame::Read"), 0) << log.Text();
            EXPECT_EQ(L.GetGuestCount(), c.guests);
            EXPECT_EQ(L.GetStaffCount(), c.staff);
        }
    }
}

TEST(SaveGame, AFailedOrInterruptedSaveKeepsThePreviousFile)
{
    CScratchCurrentDir folder("sav");
    CInstalledFactory installed;
    TBusyResort busy;
    CSkiLogicLayer& L = busy.resort.PlayLayer();
    ASSERT_TRUE(L.SaveFile("Slot"));
    std::vector<uint8_t> saved;
    ASSERT_TRUE(ReadWholeFile("data/saved_games/Slot.sav", saved));
    EXPECT_EQ(saved, SaveBytes(L));

    // An element whose record cannot be written fails the save before the file is touched.
    busy.gondola->m_FailWrite = true;
    busy.resort.Stats().m_Cash = 1.0;
    EXPECT_FALSE(L.SaveFile("Slot"));
    std::vector<uint8_t> after;
    ASSERT_TRUE(ReadWholeFile("data/saved_games/Slot.sav", after));
    EXPECT_EQ(after, saved);
    busy.gondola->m_FailWrite = false;

    // A writer that dies half-way (destroyed without its commit) leaves the old file and no temporary file.
    const std::vector<uint8_t> next = SaveBytes(L);
    {
        CAtomicFileWriter writer;
        ASSERT_TRUE(writer.Open(CSaveGame::SavedGamePath("Slot")));
        ASSERT_TRUE(writer.Write(next.data(), next.size() / 2));
    }
    ASSERT_TRUE(ReadWholeFile("data/saved_games/Slot.sav", after));
    EXPECT_EQ(after, saved);
    EXPECT_EQ(ListDirectory("data/saved_games", "*", false, false).size(), 1u);
    // A save into a folder that cannot be made fails and says so.
    std::filesystem::remove_all("data/saved_games");
    {
        std::ofstream("data/saved_games") << "a file where the folder should be";
    }
    CDebugCapture log;
    EXPECT_FALSE(L.SaveFile("Slot"));
    EXPECT_FALSE(log.Text().empty());
    EXPECT_FALSE(L.SaveFile("../Escape"));
}

// The write, sync and rename of an autosave run on the flush thread: a tick that finds them still running waits a
// millisecond, as the next frame would, so that a slow disk needs no fixed number of ticks. Bounded at a minute.
bool WaitingForTheDisk(const CSlicedSaveFile* save)
{
    if (!save || !save->HandedOver())
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void TickUntilSaved(CTestResort& resort)
{
    for (int32_t tick = 0; tick < 60000 && resort.PlayLayer().GetAutosaveInFlight(); ++tick) {
        resort.Tick();
        WaitingForTheDisk(resort.PlayLayer().GetAutosaveInFlight());
    }
    EXPECT_EQ(resort.PlayLayer().GetAutosaveInFlight(), nullptr);
    // What the flush thread still has to do after the rename (the folder, the replaced file) is done too.
    PlatformStopFileFlusher();
}

CSlicedSaveFile::EStep StepUntilDone(CSlicedSaveFile& save)
{
    CSlicedSaveFile::EStep step = CSlicedSaveFile::EStep::Writing;
    for (int32_t tick = 0; tick < 60000 && step == CSlicedSaveFile::EStep::Writing; ++tick) {
        step = save.Step();
        WaitingForTheDisk(&save);
    }
    PlatformStopFileFlusher();
    return step;
}

TEST(SaveGame, TheAutosaveRunsAfterThreeMinutesOfTicksAndGameTime)
{
    CScratchCurrentDir folder("sav");
    CTestResort resort(9, nullptr);
    CSkiLogicLayer& L = resort.PlayLayer();
    L.CreateEntrance(0);
    const char* path = "data/saved_games/AutoSave.sav";
    // Game time at 180 s: not yet, however many ticks have passed (the wall clock counts for nothing at all).
    resort.Stats().m_GameSeconds = 179.9f;
    SetSimulationTickCounter(static_cast<int32_t>(AUTOSAVE_INTERVAL_TICKS) + 30);
    resort.Clock().Advance(AUTOSAVE_INTERVAL_MS * 10);
    resort.Tick(2);
    EXPECT_FALSE(FileExists(path));
    // Past 180 s of game time: the next tick starts the save (one slice here), the next ones sync it and put it
    // in place.
    resort.Stats().m_GameSeconds = 180.5f;
    resort.Tick();
    ASSERT_NE(L.GetAutosaveInFlight(), nullptr);
    TickUntilSaved(resort);
    ASSERT_TRUE(FileExists(path));
    std::vector<uint8_t> first;
    ASSERT_TRUE(ReadWholeFile(path, first));
    {
        // A bare layer: a second test resort would install its own clock.
        CSkiWorld world(nullptr, nullptr);
        CCorvaneLayer loaded(&world);
        ASSERT_TRUE(loaded.LoadFile(path));
        EXPECT_GT(loaded.GetStats()->m_GameSeconds, 180.0f);
        EXPECT_EQ(loaded.GetEntrance()->GetName(), "Reduv Ori Rova");
    }
    // Within the interval nothing is written again, however far the wall clock runs; exactly at it neither; just
    // past it, yes. The tick reads the counter before it counts itself.
    std::filesystem::remove(path);
    resort.Clock().Advance(AUTOSAVE_INTERVAL_MS * 10);
    resort.Tick(10);
    EXPECT_FALSE(FileExists(path));
    const int32_t last = GetLastAutosaveTick();
    SetSimulationTickCounter(last + static_cast<int32_t>(AUTOSAVE_INTERVAL_TICKS));
    resort.Tick(); // now exactly the interval
    EXPECT_EQ(L.GetAutosaveInFlight(), nullptr);
    EXPECT_FALSE(FileExists(path));
    CDebugCapture log;
    resort.Tick();
    EXPECT_NE(L.GetAutosaveInFlight(), nullptr);
    TickUntilSaved(resort);
    EXPECT_TRUE(FileExists(path)) << log.Text();
}

constexpr const char* AUTOSAVE_PATH = "data/saved_games/AutoSave.sav";

// Temporary files the atomic writer left in the saved-game folder.
size_t TemporaryFiles()
{
    size_t n = 0;
    if (!std::filesystem::is_directory("data/saved_games"))
        return 0;
    for (const auto& entry : std::filesystem::directory_iterator("data/saved_games"))
        if (entry.path().filename().string().find(".tmp") != std::string::npos)
            ++n;
    return n;
}

std::vector<uint8_t> AutosaveFile()
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(ReadWholeFile(AUTOSAVE_PATH, bytes));
    return bytes;
}

// Makes the next tick start an autosave.
void MakeAutosaveDue(CTestResort& resort)
{
    resort.Stats().m_GameSeconds = std::max(resort.Stats().m_GameSeconds, 180.5f);
    SetSimulationTickCounter(GetLastAutosaveTick() + static_cast<int32_t>(AUTOSAVE_INTERVAL_TICKS) + 30);
}

// A 129 x 129 map saves to some 740 KB, made whole by the tick that begins the save.
constexpr int32_t SLICED_MAP = 129;

TEST(SaveGame, TheAutosaveIsHandedToTheFlushThreadWholeAndPutInPlaceThere)
{
    CScratchCurrentDir folder("sav");
    CFlushGate gate;
    CTestResort resort(SLICED_MAP, nullptr);
    CSkiLogicLayer& L = resort.PlayLayer();
    L.CreateEntrance(0);
    EXPECT_EQ(L.GetAutosaveInFlight(), nullptr);
    // The previous autosave, of a resort with other money.
    resort.Stats().m_Cash = 1234.0;
    ASSERT_TRUE(L.SaveFile(AUTOSAVE_NAME));
    const std::vector<uint8_t> previous = AutosaveFile();

    resort.Stats().m_Cash = 5678.0;
    MakeAutosaveDue(resort);
    resort.Tick();
    const CSlicedSaveFile* save = L.GetAutosaveInFlight();
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(save->HandedOver());
    const std::vector<uint8_t> snapshot = save->Bytes();
    EXPECT_GT(snapshot.size(), 512u * 1024u);
    EXPECT_NE(snapshot, previous);

    // The thread has written every byte into the temporary file and waits in its sync, held by the test; the
    // ticks go on meanwhile, only asking, the resort moves on, and the previous file stays whole.
    ASSERT_TRUE(gate.WaitForFlushes(1));
    EXPECT_EQ(TemporaryFiles(), 1u);
    for (const auto& entry : std::filesystem::directory_iterator("data/saved_games"))
        if (entry.path().filename().string().find(".tmp") != std::string::npos) {
            EXPECT_EQ(entry.file_size(), snapshot.size());
        }
    resort.Stats().m_Cash = 9.0;
    for (int32_t tick = 0; tick < 20; ++tick) {
        resort.Tick();
        ASSERT_EQ(L.GetAutosaveInFlight(), save) << tick;
        EXPECT_EQ(save->Bytes(), snapshot);
    }
    EXPECT_EQ(AutosaveFile(), previous);
    EXPECT_EQ(gate.Finished(), 0);

    // Let go, the thread renames; the next tick that asks finds the save done, with the file the resort of the
    // tick that began it, and nothing left for the ticks to free.
    gate.Open();
    TickUntilSaved(resort);
    EXPECT_EQ(AutosaveFile(), snapshot);
    EXPECT_FALSE(L.TidyAutosave());
    EXPECT_EQ(TemporaryFiles(), 0u);
    {
        CSkiWorld world(nullptr, nullptr);
        CCorvaneLayer loaded(&world);
        ASSERT_TRUE(loaded.LoadFile(AUTOSAVE_PATH));
        EXPECT_DOUBLE_EQ(loaded.GetStats()->m_Cash, 5678.0);
    }
    // Nothing more until the interval has passed again.
    resort.Tick(5);
    EXPECT_EQ(L.GetAutosaveInFlight(), nullptr);
    EXPECT_EQ(AutosaveFile(), snapshot);
}

TEST(SaveGame, NoSecondAutosaveStartsWhileOneIsInFlight)
{
    CScratchCurrentDir folder("sav");
    // Held in its sync, the save stays in flight however many ticks ask.
    CFlushGate gate;
    CTestResort resort(SLICED_MAP, nullptr);
    CSkiLogicLayer& L = resort.PlayLayer();
    L.CreateEntrance(0);
    MakeAutosaveDue(resort);
    resort.Tick();
    const CSlicedSaveFile* save = L.GetAutosaveInFlight();
    ASSERT_NE(save, nullptr);
    const int32_t started = GetLastAutosaveTick();
    const std::vector<uint8_t> snapshot = save->Bytes();

    // Due again in the middle of the save: the save in flight goes on, nothing restarts.
    resort.Stats().m_Cash = 1.0;
    MakeAutosaveDue(resort);
    resort.Tick();
    EXPECT_EQ(GetLastAutosaveTick(), started);
    ASSERT_EQ(L.GetAutosaveInFlight(), save);
    EXPECT_EQ(save->Bytes(), snapshot);
    EXPECT_TRUE(save->HandedOver());
    // Asked directly, too.
    EXPECT_FALSE(L.BeginAutosave());
    EXPECT_EQ(L.GetAutosaveInFlight(), save);
    EXPECT_EQ(save->Bytes(), snapshot);
    EXPECT_EQ(TemporaryFiles(), 1u);

    gate.Open();
    TickUntilSaved(resort);
    ASSERT_EQ(L.GetAutosaveInFlight(), nullptr);
    EXPECT_EQ(AutosaveFile(), snapshot);
    // The overdue one starts with the next tick, from the resort as it is then.
    resort.Tick();
    ASSERT_NE(L.GetAutosaveInFlight(), nullptr);
    EXPECT_NE(GetLastAutosaveTick(), started);
    EXPECT_NE(L.GetAutosaveInFlight()->Bytes(), snapshot);
}

TEST(SaveGame, AnInterruptedAutosaveKeepsThePreviousFile)
{
    CScratchCurrentDir folder("sav");
    std::vector<uint8_t> previous;
    {
        // 255 x 255 cells: four ticks of cell records before the guests.
        CTestResort resort(256, nullptr);
        CSkiLogicLayer& L = resort.PlayLayer();
        L.CreateEntrance(0);
        ASSERT_TRUE(L.SaveFile(AUTOSAVE_NAME));
        previous = AutosaveFile();
        resort.Stats().m_Cash = 4321.0;
        MakeAutosaveDue(resort);
        resort.Tick(2);
        ASSERT_NE(L.GetAutosaveInFlight(), nullptr);
        EXPECT_FALSE(L.GetAutosaveInFlight()->Serialised());
        EXPECT_EQ(TemporaryFiles(), 1u);
        // The layer goes (the level ends, the game quits) before the bytes are all made.
    }
    EXPECT_EQ(AutosaveFile(), previous);
    EXPECT_EQ(TemporaryFiles(), 0u);
}

TEST(SaveGame, AFailedAutosaveKeepsThePreviousFileAndTheNextOneRuns)
{
    CScratchCurrentDir folder("sav");
    CInstalledFactory installed;
    TBusyResort busy(SLICED_MAP);
    CTestResort& resort = busy.resort;
    CSkiLogicLayer& L = resort.PlayLayer();
    ASSERT_TRUE(L.SaveFile(AUTOSAVE_NAME));
    const std::vector<uint8_t> previous = AutosaveFile();

    // An element whose record cannot be written: no save starts and the file is not touched.
    busy.gondola->m_FailWrite = true;
    resort.Stats().m_Cash = 2.0;
    MakeAutosaveDue(resort);
    {
        CDebugCapture log;
        resort.Tick();
        EXPECT_EQ(log.Count("the autosave failed"), 1) << log.Text();
    }
    EXPECT_EQ(L.GetAutosaveInFlight(), nullptr);
    EXPECT_EQ(AutosaveFile(), previous);
    EXPECT_EQ(TemporaryFiles(), 0u);
    busy.gondola->m_FailWrite = false;

    // A commit that cannot rename (a folder has taken the file's name while the flush thread, held here, syncs the
    // new file): the save ends failed with its temporary file gone, and what holds the name is left alone.
    MakeAutosaveDue(resort);
    {
        CFlushGate gate;
        resort.Tick();
        ASSERT_NE(L.GetAutosaveInFlight(), nullptr);
        ASSERT_TRUE(gate.WaitForFlushes(1));
        std::filesystem::remove(AUTOSAVE_PATH);
        std::filesystem::create_directories(std::string(AUTOSAVE_PATH) + "/in-the-way");
        gate.Open();
        CDebugCapture log;
        TickUntilSaved(resort);
        EXPECT_EQ(log.Count("the autosave failed"), 1) << log.Text();
    }
    EXPECT_EQ(L.GetAutosaveInFlight(), nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(std::string(AUTOSAVE_PATH) + "/in-the-way"));
    EXPECT_EQ(TemporaryFiles(), 0u);

    // The next one, once due, is written whole.
    std::filesystem::remove_all(AUTOSAVE_PATH);
    MakeAutosaveDue(resort);
    resort.Tick();
    ASSERT_NE(L.GetAutosaveInFlight(), nullptr);
    const std::vector<uint8_t> snapshot = L.GetAutosaveInFlight()->Bytes();
    TickUntilSaved(resort);
    EXPECT_EQ(L.GetAutosaveInFlight(), nullptr);
    EXPECT_EQ(AutosaveFile(), snapshot);
    EXPECT_EQ(TemporaryFiles(), 0u);
}

TEST(SaveGame, APlayLayerLoadFailsCleanlyOnMissingOrForeignFiles)
{
    CScratchCurrentDir folder("sav");
    CTestResort resort(9, nullptr);
    CSkiLogicLayer& L = resort.PlayLayer();
    L.CreateEntrance(0);
    const std::vector<uint8_t> before = SaveBytes(L);
    CDebugCapture log;
    EXPECT_FALSE(L.LoadFile("data/saved_games/Nothing.sav"));
    std::filesystem::create_directories("data/saved_games");
    {
        std::ofstream("data/saved_games/Text.sav") << "just some text, longer than a header";
    }
    EXPECT_FALSE(L.LoadFile("data/saved_games/Text.sav"));
    EXPECT_EQ(SaveBytes(L), before);
    EXPECT_GE(log.Count("could not be loaded") + log.Count("Error Loading File"), 2);
}

} // namespace

// A resort of many guests for the autosave made in shares: the busy resort's facilities, guests with differing
// values and paths (some with a partner), the first guest queued at the chair lift.
struct TCrowdedResort : TBusyResort
{
    explicit TCrowdedResort(int32_t guests) : TBusyResort(SLICED_MAP)
    {
        CSkiLogicLayer& L = resort.PlayLayer();
        for (int32_t i = 0; i < guests; ++i)
            crowd.push_back(AddCrowdGuest(L, i));
        for (size_t i = 1; i < crowd.size(); i += 7) {
            crowd[i]->m_PartnerId = crowd[i - 1]->GetElementId();
            crowd[i - 1]->m_PartnerId = crowd[i]->GetElementId();
        }
        chair->m_Queue.push_back(crowd.front());
    }
    static CSkier* AddCrowdGuest(CSkiLogicLayer& L, int32_t i)
    {
        CSkier* s = AddGuest(L, 1010.0f + static_cast<float>(i % 100) * 11.0f,
                             1010.0f + static_cast<float>((i / 100) % 100) * 11.0f,
                             i % 3 ? SKIER_KIND_SKIER : SKIER_KIND_SNOWBOARDER);
        s->m_Stats.m_Cash = static_cast<float>(i);
        s->m_Stats.m_Hunger = static_cast<float>(i % 17) / 17.0f;
        s->m_VisitTicks = i * 3;
        for (int32_t p = 0; p < i % 4; ++p)
            s->m_Path.m_Points.push_back(TVector3(static_cast<float>(p), static_cast<float>(i), 1.0f));
        return s;
    }
    std::vector<CSkier*> crowd;
};

// Loads a saved game into a bare layer (a second test resort would install its own clock) and checks that the
// load used every byte: counts that did not match their records would leave bytes over or fail the load.
struct TLoadedSave
{
    explicit TLoadedSave(const std::vector<uint8_t>& bytes) : world(nullptr, nullptr), layer(&world)
    {
        CByteReader r(bytes);
        loaded = CSaveGame::Read(layer, r);
        EXPECT_EQ(r.Remaining(), 0u);
    }
    std::vector<int32_t> GuestIds() const
    {
        std::vector<int32_t> ids;
        for (const auto& [id, skier] : layer.GetSkiers())
            ids.push_back(id);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    CSkiWorld world;
    CCorvaneLayer layer;
    bool loaded = false;
};

TEST(SaveGame, TheAutosaveMadeInSharesOfAnUnchangedResortGivesTheOneShotBytes)
{
    CScratchCurrentDir folder("sav");
    CInstalledFactory installed;
    TCrowdedResort crowded(3000);
    CSkiLogicLayer& L = crowded.resort.PlayLayer();
    const std::vector<uint8_t> whole = SaveBytes(L);

    CSlicedSaveFile save;
    // The 128 x 128 cells in one share with the header (the default share), in four, and nearly one per share;
    // then 700 + 700 + 700 + 700 + 202 guests.
    const struct
    {
        size_t cells;
        int32_t shares;
    } rounds[] = {{SAVE_SLICE_CELLS, 5}, {5000, 3 + 5}, {97, 168 + 5}};
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.cells);
        ASSERT_TRUE(save.Begin(L, "Shares", 700, round.cells));
        int32_t shares = 0;
        while (!save.Serialised()) {
            ASSERT_EQ(save.Step(), CSlicedSaveFile::EStep::Writing);
            ++shares;
        }
        EXPECT_EQ(shares, round.shares);
        EXPECT_FALSE(save.HandedOver());
        ASSERT_EQ(save.Bytes().size(), whole.size());
        const auto differ = std::mismatch(whole.begin(), whole.end(), save.Bytes().begin());
        EXPECT_EQ(differ.first, whole.end()) << "first difference at " << (differ.first - whole.begin());
        ASSERT_EQ(StepUntilDone(save), CSlicedSaveFile::EStep::Committed);
        std::vector<uint8_t> file;
        ASSERT_TRUE(ReadWholeFile("data/saved_games/Shares.sav", file));
        EXPECT_EQ(file, whole);
    }

    // Once more into the same buffer: the second save of the writer is the same file again.
    ASSERT_TRUE(save.Begin(L, "Shares", 1000));
    while (save.InFlight() && !save.Serialised())
        save.Step();
    EXPECT_EQ(save.Bytes(), whole);
    save.Abort();
}

TEST(SaveGame, GuestsArrivingAndLeavingWhileTheAutosaveIsMadeGiveAConsistentFile)
{
    CScratchCurrentDir folder("sav");
    CInstalledFactory installed;
    TCrowdedResort crowded(1200);
    CTestResort& resort = crowded.resort;
    CSkiLogicLayer& L = resort.PlayLayer();
    std::vector<CSkier*>& crowd = crowded.crowd;
    const std::vector<uint8_t> before = SaveBytes(L);

    // Guest 20 heads for a lift that will be demolished, guests 100 and 600 are partners.
    const int32_t demolished = crowded.rope2->GetElementId();
    crowd[20]->m_TargetId = demolished;
    const int32_t partner = crowd[600]->GetElementId();
    crowd[100]->m_PartnerId = partner;
    crowd[600]->m_PartnerId = crowd[100]->GetElementId();

    CSlicedSaveFile save;
    ASSERT_TRUE(save.Begin(L, "Moving", 400));
    ASSERT_FALSE(save.Serialised());
    // The first share: the two guests of the busy resort and crowd guests 0 .. 397.
    ASSERT_EQ(save.Step(), CSlicedSaveFile::EStep::Writing);
    std::vector<int32_t> expected;
    for (const CSkier* s : {crowded.guestA, crowded.guestB})
        expected.push_back(s->GetElementId());
    for (const CSkier* s : crowd)
        expected.push_back(s->GetElementId());
    auto leave = [&](size_t i) {
        L.DeleteElement(crowd[i]);
        crowd[i] = nullptr;
    };
    // Guests written already leave (their records stay in the file, the lift queue's first guest among them);
    // guests not yet written leave (they are not in it), among them the partner of a guest written already.
    leave(10);
    leave(0);
    for (size_t i : {size_t{500}, size_t{600}, size_t{1199}}) {
        expected.erase(std::find(expected.begin(), expected.end(), crowd[i]->GetElementId()));
        leave(i);
    }
    // Guests arrive, two of them queued at lifts; the lift guest 20 heads for is demolished, and one is built.
    std::vector<CSkier*> arrived;
    for (int32_t i = 0; i < 3; ++i) {
        arrived.push_back(TCrowdedResort::AddCrowdGuest(L, 5000 + i));
        expected.push_back(arrived.back()->GetElementId());
    }
    crowded.chair->m_Queue = {arrived[1], crowd[900]};
    L.DeleteElement(crowded.rope2);
    CTestFacility* built = Place(L, CLASS_ID_LIFT, LIFT_KIND_ROPE_TOW, 7, 7);
    built->m_Queue = {arrived[2]};
    ++BoarderNameCounter;

    while (save.InFlight() && !save.Serialised())
        ASSERT_EQ(save.Step(), CSlicedSaveFile::EStep::Writing);
    const std::vector<uint8_t> bytes = save.Bytes();
    save.Abort();
    EXPECT_NE(bytes, before);
    // The file loads whole, its guests those present at their turn and those that arrived; the lifts name only
    // guests it holds; ids and names go on above what it holds.
    TLoadedSave loaded(bytes);
    ASSERT_TRUE(loaded.loaded);
    CSkiLogicLayer& M = loaded.layer;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(loaded.GuestIds(), expected);
    auto* chair = dynamic_cast<CTestFacility*>(M.FindElement(crowded.chair->GetElementId()));
    ASSERT_NE(chair, nullptr);
    ASSERT_EQ(chair->m_Queue.size(), 2u);
    EXPECT_EQ(chair->m_Queue[0]->GetElementId(), arrived[1]->GetElementId());
    EXPECT_EQ(chair->m_Queue[1]->GetElementId(), crowd[900]->GetElementId());
    auto* rope = dynamic_cast<CTestFacility*>(M.FindElement(built->GetElementId()));
    ASSERT_NE(rope, nullptr);
    ASSERT_EQ(rope->m_Queue.size(), 1u);
    EXPECT_EQ(rope->m_Queue[0]->GetElementId(), arrived[2]->GetElementId());
    EXPECT_EQ(M.FindElement(demolished), nullptr);
    EXPECT_GT(GetElementIdCounter(), expected.back());
    EXPECT_GT(GetElementIdCounter(), built->GetElementId());
    EXPECT_EQ(BoarderNameCounter, 18);
    // What a guest written earlier names and the file does not hold resolves to nothing, as in the running game:
    // the demolished lift, the partner that left before its turn.
    CSkier* headed = M.FindSkier(crowd[20]->GetElementId());
    ASSERT_NE(headed, nullptr);
    EXPECT_EQ(headed->m_TargetId, demolished);
    EXPECT_EQ(M.ID2Pointer(demolished), nullptr);
    CSkier* widowed = M.FindSkier(crowd[100]->GetElementId());
    ASSERT_NE(widowed, nullptr);
    EXPECT_EQ(widowed->m_PartnerId, partner);
    EXPECT_EQ(M.FindAnySkier(partner), nullptr);
    // The loaded resort runs on with them.
    for (int32_t tick = 0; tick < 5; ++tick)
        M.Update(0.033f);
    EXPECT_NE(M.FindSkier(crowd[100]->GetElementId()), nullptr);
}

TEST(SaveGame, AnAutosaveInFlightIsDroppedWhenItsResortGoesOrANewerSaveTakesItsFile)
{
    CScratchCurrentDir folder("sav");
    CInstalledFactory installed;
    enum class EEvent { ManualSaveToItsFile, ManualSaveElsewhere, LoadIntoTheLayer, LevelCloses };
    for (EEvent event :
         {EEvent::ManualSaveToItsFile, EEvent::ManualSaveElsewhere, EEvent::LoadIntoTheLayer, EEvent::LevelCloses}) {
        SCOPED_TRACE(static_cast<int>(event));
        std::filesystem::remove_all("data/saved_games");
        auto crowded = std::make_unique<TCrowdedResort>(3 * static_cast<int32_t>(SAVE_SLICE_GUESTS) / 2);
        CTestResort& resort = crowded->resort;
        CSkiLogicLayer& L = resort.PlayLayer();
        resort.Stats().m_Cash = 111.0;
        ASSERT_TRUE(L.SaveFile(AUTOSAVE_NAME));
        const std::vector<uint8_t> previous = AutosaveFile();
        resort.Stats().m_Cash = 222.0;
        ASSERT_TRUE(L.BeginAutosave());
        ASSERT_NE(L.GetAutosaveInFlight(), nullptr);
        EXPECT_FALSE(L.GetAutosaveInFlight()->Serialised());
        ASSERT_TRUE(L.ContinueAutosave());
        EXPECT_EQ(TemporaryFiles(), 1u);
        resort.Stats().m_Cash = 333.0;
        switch (event) {
        case EEvent::ManualSaveToItsFile:
            ASSERT_TRUE(L.SaveFile(AUTOSAVE_NAME));
            EXPECT_EQ(L.GetAutosaveInFlight(), nullptr);
            EXPECT_EQ(AutosaveFile(), SaveBytes(L));
            break;
        case EEvent::ManualSaveElsewhere: {
            ASSERT_TRUE(L.SaveFile("Elsewhere"));
            ASSERT_NE(L.GetAutosaveInFlight(), nullptr);
            for (int32_t tick = 0; tick < 60000 && L.GetAutosaveInFlight(); ++tick) {
                ASSERT_TRUE(L.ContinueAutosave());
                WaitingForTheDisk(L.GetAutosaveInFlight());
            }
            // The file it replaced (over a megabyte) is removed on the flush thread, not by the ticks.
            EXPECT_FALSE(L.TidyAutosave());
            PlatformStopFileFlusher();
            EXPECT_EQ(TemporaryFiles(), 0u);
            // The money of the tick that began it; it loads whole.
            TLoadedSave check(AutosaveFile());
            ASSERT_TRUE(check.loaded);
            EXPECT_DOUBLE_EQ(check.layer.GetStats()->m_Cash, 222.0);
            EXPECT_EQ(check.layer.GetSkiers().size(), L.GetSkiers().size());
            break;
        }
        case EEvent::LoadIntoTheLayer:
            ASSERT_TRUE(LoadBytes(L, previous));
            EXPECT_EQ(L.GetAutosaveInFlight(), nullptr);
            EXPECT_EQ(AutosaveFile(), previous);
            break;
        case EEvent::LevelCloses:
            crowded.reset();
            EXPECT_EQ(AutosaveFile(), previous);
            break;
        }
        if (crowded) {
            EXPECT_FALSE(crowded->resort.PlayLayer().ContinueAutosave());
        }
        EXPECT_EQ(TemporaryFiles(), 0u);
    }
}

// Selects the cells of columns c0 .. c1 and rows r0 .. r1 for the terrain tools.
void SelectCells(CSkiLogicLayer& L, int32_t c0, int32_t r0, int32_t c1, int32_t r1)
{
    L.SetSelection({});
    for (int32_t r = r0; r <= r1; ++r)
        for (int32_t c = c0; c <= c1; ++c)
            L.SelectCell(r * L.GetColumns() + c);
    L.Play().SetPickFx(0.5);
    L.Play().SetPickFy(0.5);
}

// The terrain changes while the autosave writes its cell records, a few records per share: terrain tools, trees,
// paths, moguls, buildings placed and demolished (their marks, the trees they clear), guests entering cells
// (wearing the snow), snow covering the wear. Each change is made after the first share (cells 0 .. 4999, rows 0
// to 39, written), after the third (cells up to 14999) and, for the changes of the terrain alone, again among the
// guest shares, over cells written and cells not yet written. The file is then the one-shot save of the resort as
// it stands when its last share is made: the records that changed are written again and the heights are those of
// the last share, so the cells agree with the elements written with it. It loads whole and the resort runs.
TEST(SaveGame, TheTerrainChangingWhileTheAutosaveWritesItGivesTheResortOfTheLastShare)
{
    CScratchCurrentDir folder("sav");
    CInstalledFactory installed;
    using TChange = std::function<void(TCrowdedResort&, int32_t)>;
    std::vector<CTestFacility*> built;
    const struct
    {
        const char* name;
        bool terrainOnly;
        TChange change;
    } cases[] = {
        {"a hill raised and a section flattened", true,
         [](TCrowdedResort& r, int32_t round) {
             CSkiLogicLayer& L = r.resort.PlayLayer();
             SelectCells(L, 10 + round * 20, 30, 25 + round * 20, 45);
             L.RaiseHill(60.0, false);
             SelectCells(L, 60, 5 + round * 10, 70, 20 + round * 10);
             L.FlattenSection(-5.0, false);
         }},
        {"moguls placed and flattened away", true,
         [](TCrowdedResort& r, int32_t round) {
             CSkiLogicLayer& L = r.resort.PlayLayer();
             SelectCells(L, 30, 20 + round * 3, 50, 50);
             EXPECT_GT(L.PlaceMoguls(), 0);
             SelectCells(L, 35, 25, 40, 45);
             L.FlattenSection(0.0, false);
         }},
        {"trees planted and cleared", true,
         [](TCrowdedResort& r, int32_t round) {
             CSkiLogicLayer& L = r.resort.PlayLayer();
             SelectCells(L, 80, 10 + round * 5, 100, 60);
             EXPECT_GT(L.PlantTrees(0), 0);
             SelectCells(L, 0, 0, 9, 0); // the busy resort's tree among them
             L.ClearTrees();
             L.Cells()[static_cast<size_t>(3 * 128 + 3 + round)].SetTreeKind(6 + round);
         }},
        {"paths painted and taken up", true,
         [](TCrowdedResort& r, int32_t round) {
             CSkiLogicLayer& L = r.resort.PlayLayer();
             for (int32_t row = 20; row < 50; ++row)
                 L.Cells()[static_cast<size_t>(row * 128 + 64 + round)].SetPathType(round % 2);
             L.Cells()[static_cast<size_t>(21 * 128 + 64)].SetPathType(-1);
         }},
        {"buildings placed on trees and demolished", true,
         [&built](TCrowdedResort& r, int32_t round) {
             CSkiLogicLayer& L = r.resort.PlayLayer();
             // What placing does to its cells: the trees go, the marks come.
             for (int32_t k = 0; k < 3; ++k) {
                 const int32_t column = 8 + 10 * round + k;
                 const int32_t row = 12 + 14 * k;
                 CQuadBucket* cell = L.GetCellAt(column, row);
                 cell->SetTreeKind(3);
                 built.push_back(Place(L, CLASS_ID_STRUCTURE, CTestFacility::MARKING_KIND, column, row));
                 cell->RemoveTrees();
                 built.back()->MarkCells();
             }
             // One built earlier goes, and the marks are made again without it.
             L.DeleteElement(built[static_cast<size_t>(round)]);
             L.RebuildCellMarks();
         }},
        {"guests enter written cells and wear the snow", false,
         [](TCrowdedResort& r, int32_t round) {
             CSkiLogicLayer& L = r.resort.PlayLayer();
             for (size_t i = static_cast<size_t>(round); i < r.crowd.size(); i += 3) {
                 CSkier* guest = r.crowd[i];
                 guest->m_Position.Set(1003.0f + static_cast<float>(i % 60) * 10.0f,
                                       1003.0f + static_cast<float>(i % 35 + round) * 10.0f, 1050.0f);
                 L.UpdateElementCell(guest);
             }
         }},
        {"snow covers the wear, a course is marked", true,
         [](TCrowdedResort& r, int32_t round) {
             CSkiLogicLayer& L = r.resort.PlayLayer();
             for (size_t i = 0; i < L.Cells().size(); i += 7)
                 L.Cells()[i].SetWearLevel(static_cast<int32_t>(i % 4));
             for (size_t i = static_cast<size_t>(round); i < L.Cells().size(); i += 5)
                 L.Cells()[i].ReduceWear(12.0f, false);
             for (int32_t row = 0; row < 60; ++row)
                 L.GetCellAt(100 + round, row)->SetFlags(CF_COURSE | CF_SKI_RUN);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCrowdedResort crowded(1200);
        CSkiLogicLayer& L = crowded.resort.PlayLayer();
        const std::vector<uint8_t> before = SaveBytes(L);

        CSlicedSaveFile save;
        ASSERT_TRUE(save.Begin(L, "Changing", 400, 5000));
        c.change(crowded, 0);
        ASSERT_EQ(save.Step(), CSlicedSaveFile::EStep::Writing);
        ASSERT_EQ(save.Step(), CSlicedSaveFile::EStep::Writing);
        c.change(crowded, 1);
        // The last cells and the guest count, then two guest shares.
        for (int32_t step = 0; step < 3; ++step)
            ASSERT_EQ(save.Step(), CSlicedSaveFile::EStep::Writing);
        ASSERT_FALSE(save.Serialised());
        if (c.terrainOnly)
            c.change(crowded, 2);
        while (save.InFlight() && !save.Serialised())
            ASSERT_EQ(save.Step(), CSlicedSaveFile::EStep::Writing);
        const std::vector<uint8_t> bytes = save.Bytes();
        save.Abort();
        EXPECT_NE(bytes, before);
        const std::vector<uint8_t> now = SaveBytes(L);
        ASSERT_EQ(bytes.size(), now.size());
        const auto differ = std::mismatch(now.begin(), now.end(), bytes.begin());
        EXPECT_EQ(differ.first, now.end()) << "first difference at " << (differ.first - now.begin());

        TLoadedSave loaded(bytes);
        ASSERT_TRUE(loaded.loaded);
        CSkiLogicLayer& M = loaded.layer;
        EXPECT_EQ(M.GetSkiers().size(), L.GetSkiers().size());
        for (size_t i = 0; i < L.Cells().size(); ++i) {
            const CQuadBucket& a = L.Cells()[i];
            const CQuadBucket& b = M.Cells()[i];
            ASSERT_EQ(b.m_Flags & ~CF_NEW_CELL, a.m_Flags & ~CF_NEW_CELL) << i;
            ASSERT_EQ(b.m_TreeKind, a.m_TreeKind) << i;
            ASSERT_EQ(b.m_PathType, a.m_PathType) << i;
        }
        EXPECT_EQ(M.Heights(), L.Heights());
        for (int32_t tick = 0; tick < 5; ++tick)
            M.Update(0.033f);
        EXPECT_EQ(M.GetSkiers().size(), L.GetSkiers().size());
    }
}

// A terrain rebuilt to another grid while the save writes its cells (a new map in the same layer) cannot be saved
// from the records written so far: the save fails, its temporary file goes and the previous file stays.
TEST(SaveGame, ATerrainRebuiltWhileTheAutosaveIsMadeFailsItAndKeepsThePreviousFile)
{
    CScratchCurrentDir folder("sav");
    CInstalledFactory installed;
    for (const bool amongGuests : {false, true}) {
        SCOPED_TRACE(amongGuests);
        std::filesystem::remove_all("data/saved_games");
        TCrowdedResort crowded(900);
        CCorvaneLayer& L = crowded.resort.PlayLayer();
        ASSERT_TRUE(L.SaveFile(AUTOSAVE_NAME));
        const std::vector<uint8_t> previous = AutosaveFile();
        CSlicedSaveFile save;
        ASSERT_TRUE(save.Begin(L, AUTOSAVE_NAME, 400, 5000));
        ASSERT_EQ(save.Step(), CSlicedSaveFile::EStep::Writing);
        if (amongGuests) {
            for (int32_t step = 0; step < 3; ++step)
                ASSERT_EQ(save.Step(), CSlicedSaveFile::EStep::Writing);
        }
        EXPECT_EQ(TemporaryFiles(), 1u);
        ASSERT_TRUE(L.StartNewResort(65, std::vector<double>(65 * 65, 3.0)));
        CDebugCapture log;
        EXPECT_EQ(StepUntilDone(save), CSlicedSaveFile::EStep::Failed);
        EXPECT_EQ(log.Count("the terrain was rebuilt"), 1) << log.Text();
        EXPECT_FALSE(save.InFlight());
        EXPECT_EQ(TemporaryFiles(), 0u);
        EXPECT_EQ(AutosaveFile(), previous);
    }
}

// The autosave's sync on the flush thread, held and failed by the test: the ticks go on while it runs and the
// file is untouched until the rename after it; a failed sync is the save failing (the previous file stays); a
// layer that goes while its sync runs leaves the previous file and no temporary one; a manual save to the file
// meanwhile drops the autosave, and the next autosave queues its sync behind the one still running.
TEST(SaveGame, TheAutosaveSyncRunsOffTheTickAndAFailedOneKeepsThePreviousFile)
{
    CScratchCurrentDir folder("sav");
    auto syncStarted = [](CTestResort& resort) {
        CSkiLogicLayer& L = resort.PlayLayer();
        for (int32_t tick = 0; tick < 100; ++tick) {
            const CSlicedSaveFile* save = L.GetAutosaveInFlight();
            if (!save || save->HandedOver())
                break;
            resort.Tick();
        }
    };
    enum class EEvent { FlushFails, LayerGoes, ManualSaveThenNextAutosave };
    for (EEvent event : {EEvent::FlushFails, EEvent::LayerGoes, EEvent::ManualSaveThenNextAutosave}) {
        SCOPED_TRACE(static_cast<int>(event));
        std::filesystem::remove_all("data/saved_games");
        CFlushGate gate;
        auto resort = std::make_unique<CTestResort>(SLICED_MAP, nullptr);
        CSkiLogicLayer& L = resort->PlayLayer();
        L.CreateEntrance(0);
        resort->Stats().m_Cash = 100.0;
        ASSERT_TRUE(L.SaveFile(AUTOSAVE_NAME)); // synchronous: not through the flush thread
        EXPECT_EQ(gate.Finished(), 0);
        const std::vector<uint8_t> previous = AutosaveFile();
        resort->Stats().m_Cash = 200.0;
        MakeAutosaveDue(*resort);
        resort->Tick();
        ASSERT_NE(L.GetAutosaveInFlight(), nullptr);
        syncStarted(*resort);
        ASSERT_TRUE(gate.WaitForFlushes(1));
        // Held: the ticks only ask.
        resort->Tick(20);
        ASSERT_NE(L.GetAutosaveInFlight(), nullptr);
        EXPECT_TRUE(L.GetAutosaveInFlight()->HandedOver());
        EXPECT_EQ(AutosaveFile(), previous);
        EXPECT_EQ(TemporaryFiles(), 1u);
        switch (event) {
        case EEvent::FlushFails: {
            gate.SetFailing(true);
            gate.Open();
            CDebugCapture log;
            TickUntilSaved(*resort);
            EXPECT_EQ(log.Count("the autosave failed"), 1) << log.Text();
            EXPECT_EQ(AutosaveFile(), previous);
            EXPECT_EQ(TemporaryFiles(), 0u);
            break;
        }
        case EEvent::LayerGoes:
            resort.reset();
            EXPECT_EQ(AutosaveFile(), previous);
            EXPECT_EQ(TemporaryFiles(), 0u);
            gate.Open();
            PlatformStopFileFlusher();
            EXPECT_EQ(gate.Finished(), 1);
            EXPECT_EQ(AutosaveFile(), previous);
            break;
        case EEvent::ManualSaveThenNextAutosave: {
            resort->Stats().m_Cash = 300.0;
            ASSERT_TRUE(L.SaveFile(AUTOSAVE_NAME));
            EXPECT_EQ(L.GetAutosaveInFlight(), nullptr);
            const std::vector<uint8_t> manual = AutosaveFile();
            EXPECT_EQ(manual, SaveBytes(L));
            EXPECT_EQ(TemporaryFiles(), 0u);
            resort->Stats().m_Cash = 400.0;
            MakeAutosaveDue(*resort);
            resort->Tick();
            ASSERT_NE(L.GetAutosaveInFlight(), nullptr);
            const std::vector<uint8_t> next = L.GetAutosaveInFlight()->Bytes();
            syncStarted(*resort);
            resort->Tick(5);
            ASSERT_NE(L.GetAutosaveInFlight(), nullptr);
            EXPECT_EQ(AutosaveFile(), manual);
            gate.Open();
            TickUntilSaved(*resort);
            EXPECT_EQ(AutosaveFile(), next);
            EXPECT_EQ(TemporaryFiles(), 0u);
            TLoadedSave check(next);
            ASSERT_TRUE(check.loaded);
            EXPECT_DOUBLE_EQ(check.layer.GetStats()->m_Cash, 400.0);
            break;
        }
        }
    }
}
