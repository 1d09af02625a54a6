// A saved game carries the whole simulation: a seeded resort of the default data set run N ticks, saved, loaded
// into a fresh layer and run M more saves the bytes of the same resort run N + M ticks straight, and two straight
// runs of one seed save the same bytes.
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/Random.h"
#include "core/TickLength.h"
#include "facilities/FacilityHooks.h"
#include "facilities/Lift.h"
#include "people/GuestHooks.h"
#include "people/Skier.h"
#include "people/SkierStats.h"
#include "tests/people/DefaultResortData.h"
#include "tests/world/WorldFixture.h"
#include "world/ResortModel.h"
#include "world/ResortStats.h"
#include "world/SaveGame.h"
#include "world/SkierSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

const std::string GAME = VALMORA_TEST_GAME_DIR;
constexpr uint32_t SEED = 737373;
constexpr int32_t GRID = 65;
constexpr int32_t FIRST_GUESTS = 15;
constexpr int32_t GUEST_CAPACITY = 60;
constexpr float ARRIVAL_FACTOR = 10.0f;
// Long enough for the first guests to arrive, buy, queue, ride, ski, eat and leave (walking out up the mountain
// to the entrance takes the first leavers some 5,000 ticks), and for a day to roll over.
constexpr int32_t TOTAL_TICKS = 6600;

// What some guest was doing after a tick.
struct TActivity
{
    int32_t guests = 0;
    int32_t riding = 0;
    int32_t skiing = 0;
    int32_t inside = 0;
    // Lifts with guests in line and a chair at the boarding point (passed the bottom this tick).
    int32_t boarding = 0;
};

TActivity ActivityOf(const CResortModel& L)
{
    TActivity a;
    for (const auto& [id, g] : L.GetSkiers()) {
        const CSkierStateMachine& m = g->m_StateMachine;
        const bool toLift = m.m_TopState == TOP_LEVEL_SKIER_GOING_TO_LIFT;
        ++a.guests;
        a.riding += toLift && m.m_SubState == LIFT_VISIT_RIDING ? 1 : 0;
        a.skiing += m.m_TopState == TOP_LEVEL_SKIER_GOING_TO_RUN && g->m_Speed > 0.0f ? 1 : 0;
        a.inside += !toLift && m.m_SubState == 9 ? 1 : 0;
    }
    for (const auto& [id, element] : L.GetPlacedElements()) {
        const auto* lift = dynamic_cast<const CLift*>(element);
        if (!lift || lift->m_Line.Queue().empty())
            continue;
        const bool boarding = std::any_of(lift->m_Chairs.begin(), lift->m_Chairs.end(), [&](const auto& c) {
            double d = c.m_LoopOffset + lift->m_CablePosition;
            d += d <= 0.0 ? lift->m_LoopLength : d > lift->m_LoopLength ? -lift->m_LoopLength : 0.0;
            return d < lift->m_Speed * TICK_SECONDS;
        });
        a.boarding += boarding ? 1 : 0;
    }
    return a;
}

// Every guest riding a lift sits on one chair of the lift it heads for, and every chair's rider is riding:
// empty when that holds, else what breaks it.
std::string SeatingFault(const CResortModel& L)
{
    std::vector<const CSkier*> seated;
    for (const auto& [id, element] : L.GetPlacedElements())
        if (const auto* lift = dynamic_cast<const CLift*>(element))
            for (const auto& chair : lift->m_Chairs)
                for (const CSkier* rider : chair.m_Riders) {
                    const CSkierStateMachine& m = rider->m_StateMachine;
                    if (m.m_TopState != TOP_LEVEL_SKIER_GOING_TO_LIFT || m.m_SubState != LIFT_VISIT_RIDING ||
                        rider->m_TargetId != id)
                        return "guest " + std::to_string(rider->GetElementId()) + " sits on lift " +
                               std::to_string(id) + " in state " + std::to_string(m.m_TopState) + "/" +
                               std::to_string(m.m_SubState);
                    seated.push_back(rider);
                }
    std::sort(seated.begin(), seated.end());
    if (const auto twice = std::adjacent_find(seated.begin(), seated.end()); twice != seated.end())
        return "guest " + std::to_string((*twice)->GetElementId()) + " sits on two chairs";
    for (const auto& [id, g] : L.GetSkiers()) {
        const CSkierStateMachine& m = g->m_StateMachine;
        if (m.m_TopState == TOP_LEVEL_SKIER_GOING_TO_LIFT && m.m_SubState == LIFT_VISIT_RIDING &&
            !std::binary_search(seated.begin(), seated.end(), g))
            return "guest " + std::to_string(id) + " rides lift " + std::to_string(g->m_TargetId) + " on no chair";
    }
    return {};
}

// What happened over a run, each counted once per guest.
struct TRunRecord
{
    std::vector<int32_t> arrived, rode, skied, ate, walkedOut, left;
    int32_t dayChanges = 0;
    std::vector<uint8_t> saved;
};

void Note(std::vector<int32_t>& ids, int32_t id)
{
    if (std::find(ids.begin(), ids.end(), id) == ids.end())
        ids.push_back(id);
}

std::vector<uint8_t> SaveBytes(CTestResort& resort)
{
    CByteWriter writer;
    EXPECT_TRUE(resort.Save(writer));
    return writer.Bytes();
}

// The library's hash of the bytes: a byte loop of our own took most of the test's time.
uint64_t Hash(const std::vector<uint8_t>& bytes)
{
    return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Where two saves first differ, for the failure message.
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    const size_t common = std::min(a.size(), b.size());
    size_t at = 0;
    while (at < common && a[at] == b[at])
        ++at;
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at byte " +
           std::to_string(at);
}

// The simulation's state that no saved game holds. A game loaded in a new process starts these afresh (or, for
// the guest's fields, as the load leaves them); to compare a loaded run with a straight one byte for byte they are
// carried over by hand, and each is named here so that the list shows what the file leaves out.
struct TUnsavedState
{
    // The generator's state: its draws after a load follow whatever the program drew before.
    uint32_t randState = 0;
    // The tick count is the simulation's clock: the weather's humidity and the autosave timing read it.
    int32_t tickCounter = 0;
    int32_t lastAutosaveTick = 0;
    // The direction the wind turns toward: the stats record has no field for it, and a loaded resort's wind picks
    // a new one (with a draw of the generator) at its first tick.
    float windTarget = 0.0f;
    bool windTargetSet = false;
    // The resort's cash to the last bit: the stats record keeps it as a float, the running game as a double, so
    // a loaded resort's takings and spendings round differently from the first one on.
    double cash = 0.0;
    // The next guest serial: every guest made takes one, those turned away at the gate too, so it runs ahead of
    // the serials the file's guests hold; the load only moves it past them.
    int32_t serialCounter = 0;
    // The precipitation that is falling: the stats record keeps its strength but not its kind nor whether it still
    // runs, so a loaded resort's snow stops covering the wear.
    int32_t precipitationKind = 0;
    bool precipitationRunning = false;
    int32_t precipitationUpdates = 0;
    // How many departing guests of each kind of thought have counted toward the news since it last reported one.
    std::array<int32_t, THOUGHT_KINDS> reportCounts{};
    // What the guest record has no field for: each guest's thoughts and the icon of the newest (they pick the
    // next thought, feed the news a departing guest reports, and the icon's ticks count only while it shows), the
    // turn rate while it skis (it steers the heading and lean), and its route, the lifts still to ride on the way
    // to its target (the next target is taken from it when a lift is left).
    struct TGuestState
    {
        int32_t id;
        CSkierStats thoughts;
        float turn;
        std::vector<int32_t> route;
    };
    std::vector<TGuestState> guests;

    static TUnsavedState Take(CTestResort& resort)
    {
        TUnsavedState s;
        s.randState = GameGetRandState();
        s.tickCounter = GetSimulationTickCounter();
        s.lastAutosaveTick = GetLastAutosaveTick();
        s.windTarget = resort.Stats().m_WindTarget;
        s.windTargetSet = resort.Stats().m_WindTargetSet;
        s.cash = resort.Stats().m_Cash;
        s.serialCounter = SkierSerialCounter;
        s.precipitationKind = resort.Stats().m_PrecipitationKind;
        s.precipitationRunning = resort.Stats().m_PrecipitationRunning;
        s.precipitationUpdates = resort.Stats().m_PrecipitationUpdates;
        for (int32_t kind = 0; kind < THOUGHT_KINDS; ++kind)
            s.reportCounts[static_cast<size_t>(kind)] = GetThoughtReportCount(kind);
        for (const auto& [id, g] : resort.Layer().GetSkiers())
            s.guests.push_back({id, g->m_Stats, g->m_Turn, g->m_Route.m_Route});
        return s;
    }
    void PutBack(CTestResort& resort) const
    {
        GameSeedRand(randState);
        SetSimulationTickCounter(tickCounter);
        SetLastAutosaveTick(lastAutosaveTick);
        resort.Stats().m_WindTarget = windTarget;
        resort.Stats().m_WindTargetSet = windTargetSet;
        resort.Stats().m_Cash = cash;
        SkierSerialCounter = serialCounter;
        resort.Stats().m_PrecipitationKind = precipitationKind;
        resort.Stats().m_PrecipitationRunning = precipitationRunning;
        resort.Stats().m_PrecipitationUpdates = precipitationUpdates;
        for (int32_t kind = 0; kind < THOUGHT_KINDS; ++kind)
            SetThoughtReportCount(kind, reportCounts[static_cast<size_t>(kind)]);
        for (const TGuestState& g : guests)
            if (CSkier* guest = resort.Layer().FindSkier(g.id)) {
                guest->m_Stats.m_Thoughts = g.thoughts.m_Thoughts;
                guest->m_Stats.m_Icon = g.thoughts.m_Icon;
                guest->m_Turn = g.turn;
                guest->m_Route.m_Route = g.route;
            }
    }
};

// A saved game taken from a running resort, with what the file leaves out and what the run had seen so far.
struct TSnapshot
{
    std::vector<uint8_t> saved;
    TUnsavedState unsaved;
    TRunRecord record;
};

// One seeded run of the valley resort, built afresh or loaded from a snapshot of another run into a fresh layer.
class CSeededRun
{
public:
    CSeededRun() : m_Heights(MakeHeights(GRID, people_test::MountainHeight))
    {
        SkierNameCounter = BoarderNameCounter = SkierSerialCounter = 0;
        ResetThoughtReportCounts();
        Open();
        CResortModel& L = m_Resort->Layer();
        // The entrance first, with the first id and its ground marked, as a level the game starts has it.
        SetElementIdCounter(1);
        EXPECT_NE(L.CreateEntrance(0), nullptr);
        L.RebuildCellMarks();
        m_Resort->Stats().m_Cash = 5.0e6;
        people_test::BuildValleyResort(L);
        m_Resort->Stats().m_GuestCapacity = GUEST_CAPACITY;
        L.SetArrivalFactor(ARRIVAL_FACTOR);
        // Guests already there, each with a need that sends it somewhere soon: to eat, to rest, to the restroom, up
        // a lift, or to warm up and then out of the resort (no money left).
        for (int32_t i = 0; i < FIRST_GUESTS; ++i) {
            auto* g = new CSkier();
            g->m_Kind = i % 2 == 0 ? SKIER_KIND_SKIER : SKIER_KIND_SNOWBOARDER;
            g->Init(&L, 30.0f + static_cast<float>(GameRand() % 560), 30.0f + static_cast<float>(GameRand() % 560),
                    false);
            CSkierStats& s = g->m_Stats;
            s.m_Cash = 5000.0f;
            s.m_PriceTolerance = 1.0f;
            switch (i % 5) {
            case 0: s.m_Hunger = 0.9f; break;
            case 1: s.m_Energy = 0.1f; break;
            case 2: s.m_Bladder = 0.9f; break;
            case 3: break;
            default:
                s.m_Cash = 0.0f;
                s.m_Warmth = 0.1f;
                break;
            }
            g->m_StateMachine.SetState(TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO, 0, true);
            EXPECT_TRUE(L.AddSkier(g));
            L.UpdateElementCell(g);
        }
    }
    // A fresh layer with the snapshot's saved game, as when a game is loaded from the menu (the world made with
    // it reads the definitions again).
    explicit CSeededRun(const TSnapshot& snapshot, int32_t tick)
        : m_Heights(MakeHeights(GRID, people_test::MountainHeight)), m_Record(snapshot.record), m_Ticks(tick)
    {
        Open();
        CByteReader reader(snapshot.saved);
        m_Loaded = m_Resort->Load(reader);
        snapshot.unsaved.PutBack(*m_Resort);
    }
    ~CSeededRun()
    {
        // The definitions go before the resort made from them.
        m_Data.reset();
        m_Resort.reset();
    }
    CSeededRun(const CSeededRun&) = delete;
    CSeededRun& operator=(const CSeededRun&) = delete;

    bool Loaded() const { return m_Loaded; }
    CResortModel& Model() { return m_Resort->Layer(); }
    CTestResort& Resort() { return *m_Resort; }
    int32_t Ticks() const { return m_Ticks; }
    int32_t Hour() const { return m_Resort->Stats().m_Hour; }

    void Tick(int32_t ticks)
    {
        CResortModel& L = m_Resort->Layer();
        for (int32_t t = 0; t < ticks; ++t) {
            const int32_t day = m_Resort->Stats().m_Day;
            m_Before.clear();
            for (const auto& [id, g] : L.GetSkiers())
                m_Before.push_back(id);
            m_Resort->Tick(1);
            ++m_Ticks;
            // The first tick that breaks the seating is reported, not every one after it.
            if (m_SeatingFault.empty()) {
                m_SeatingFault = SeatingFault(L);
                EXPECT_EQ(m_SeatingFault, "") << "after tick " << m_Ticks;
            }
            if (m_Ticks >= m_HashFrom) {
                // Into the same buffer every tick: growing a new one is much of a save's time.
                m_Writer.Clear();
                EXPECT_TRUE(m_Resort->Save(m_Writer));
                m_Hashes.push_back(Hash(m_Writer.Bytes()));
            }
            m_Record.dayChanges += m_Resort->Stats().m_Day != day ? 1 : 0;
            for (int32_t id : m_Before)
                if (!L.FindSkier(id))
                    Note(m_Record.left, id);
            for (const auto& [id, g] : L.GetSkiers()) {
                Note(m_Record.arrived, id);
                const CSkierStateMachine& m = g->m_StateMachine;
                if (m.m_TopState == TOP_LEVEL_SKIER_GOING_TO_LIFT && m.m_SubState == LIFT_VISIT_RIDING)
                    Note(m_Record.rode, id);
                if (m.m_TopState == TOP_LEVEL_SKIER_GOING_TO_RUN && g->m_Speed > 0.0f)
                    Note(m_Record.skied, id);
                if (m.m_TopState == TOP_LEVEL_SKIER_GETTING_FOOD && m.m_SubState == 9)
                    Note(m_Record.ate, id);
                if (m.m_TopState == TOP_LEVEL_SKIER_LEAVING_PARK && m.m_SubState == LEAVING_WALK_TO_ENTRANCE)
                    Note(m_Record.walkedOut, id);
            }
        }
    }

    // From the given tick on, every tick's saved game is kept as a hash.
    void HashFrom(int32_t tick) { m_HashFrom = tick; }
    const std::vector<uint64_t>& Hashes() const { return m_Hashes; }

    TSnapshot Snapshot() { return {SaveBytes(*m_Resort), TUnsavedState::Take(*m_Resort), m_Record}; }

    const TRunRecord& Finish()
    {
        m_Record.saved = SaveBytes(*m_Resort);
        return m_Record;
    }

private:
    void Open()
    {
        // The facilities' answers, as the game installs them (another test may have left its own).
        GetGuestFacilityHooks() = TGuestFacilityHooks();
        InstallFacilityHooks();
        m_Resort = std::make_unique<CTestResort>(GRID, &m_Heights, GAME + "/data/scenery/resort.ini", SEED);
        m_Data = std::make_unique<people_test::CDefaultData>(GAME, m_Resort->Stats().m_SecondsPerDay);
    }

    std::vector<double> m_Heights;
    std::unique_ptr<CTestResort> m_Resort;
    std::unique_ptr<people_test::CDefaultData> m_Data;
    TRunRecord m_Record;
    std::vector<int32_t> m_Before;
    int32_t m_Ticks = 0;
    int32_t m_HashFrom = INT32_MAX;
    std::vector<uint64_t> m_Hashes;
    CByteWriter m_Writer;
    bool m_Loaded = true;
    std::string m_SeatingFault;
};

// A cut: where the run is saved and loaded, and what some guest is doing there.
struct TCut
{
    const char* name;
    int32_t tick;
    bool (*holds)(const TActivity&);
};

// In rising order of their ticks.
const TCut CUTS[] = {
    {"guests riding a lift", 1200, [](const TActivity& a) { return a.riding > 0; }},
    {"guests inside a building", 1600, [](const TActivity& a) { return a.inside > 0; }},
    {"guests skiing down a run", 2400, [](const TActivity& a) { return a.skiing > 0; }},
    // A loaded lift makes its chairs afresh; one that boarded its line then lost the guest to the saved riders.
    {"a chair at a lift's boarding point with guests in line", 4200, [](const TActivity& a) { return a.boarding > 0; }},
};

} // namespace

// The straight run of the seed, saved at every cut on its way (with what the file leaves out), every tick's save
// after the first cut kept as a hash.
struct TStraightRun
{
    TStraightRun()
    {
        run.HashFrom(CUTS[0].tick + 1);
        for (const TCut& cut : CUTS) {
            run.Tick(cut.tick - run.Ticks());
            // On to the tick that starts the next hour: a load recomputes the rating (and the guest capacity),
            // which the running game does once an hour, so only there do both hold the same value.
            const int32_t hour = run.Hour();
            while (run.Hour() == hour)
                run.Tick(1);
            EXPECT_TRUE(cut.holds(ActivityOf(run.Model()))) << cut.name << ": the cut falls elsewhere";
            cutTicks.push_back(run.Ticks());
            snapshots.push_back(run.Snapshot());
        }
        run.Tick(TOTAL_TICKS - run.Ticks());
        record = run.Finish();
    }
    CSeededRun run;
    std::vector<int32_t> cutTicks;
    std::vector<TSnapshot> snapshots;
    TRunRecord record;
};

TEST(SaveLoadDeterminism, TwoRunsOfOneSeedSaveTheSameBytesAndEveryCutLoadsBackToItsBytes)
{
    const TStraightRun straight;
    const TRunRecord& record = straight.record;
    // The run covers the whole guest loop and a day's end.
    EXPECT_GE(record.arrived.size(), 50u);
    EXPECT_GE(record.rode.size(), 10u);
    EXPECT_GE(record.skied.size(), 3u);
    EXPECT_GE(record.ate.size(), 2u);
    EXPECT_GE(record.left.size(), 2u);
    EXPECT_GE(record.walkedOut.size(), 2u);
    EXPECT_GE(record.dayChanges, 1);
    ASSERT_FALSE(record.saved.empty());

    // The same seed again, not saved on its way: the same bytes, so saving changes nothing either.
    {
        CSeededRun again;
        again.Tick(TOTAL_TICKS);
        const std::vector<uint8_t>& saved = again.Finish().saved;
        EXPECT_TRUE(saved == record.saved) << FirstDifference(record.saved, saved);
    }

    // A fresh layer loaded at each cut saves the bytes it was loaded from: nothing the file holds is rebuilt
    // otherwise (cell marks, line points, counters, the registries' order).
    for (size_t i = 0; i < straight.snapshots.size(); ++i) {
        SCOPED_TRACE(CUTS[i].name);
        CSeededRun loaded(straight.snapshots[i], straight.cutTicks[i]);
        ASSERT_TRUE(loaded.Loaded());
        EXPECT_EQ(SeatingFault(loaded.Model()), "");
        const std::vector<uint8_t> again = SaveBytes(loaded.Resort());
        EXPECT_TRUE(again == straight.snapshots[i].saved) << FirstDifference(straight.snapshots[i].saved, again);
    }
}

// A run loaded at a cut and run on to the end saves the bytes of the straight run at every tick. The saved game
// format leaves out some state the simulation keeps (see TUnsavedState), carried over by hand; everything else the
// loaded run goes on from is what the file holds and what the load rebuilds from it.
TEST(SaveLoadDeterminism, ALoadedRunGoesOnAsTheStraightOne)
{
    const TStraightRun straight;
    const std::vector<uint64_t>& hashes = straight.run.Hashes();
    for (size_t i = 0; i < straight.snapshots.size(); ++i) {
        SCOPED_TRACE(CUTS[i].name);
        CSeededRun loaded(straight.snapshots[i], straight.cutTicks[i]);
        ASSERT_TRUE(loaded.Loaded());
        loaded.HashFrom(straight.cutTicks[i] + 1);
        loaded.Tick(TOTAL_TICKS - straight.cutTicks[i]);
        const std::vector<uint64_t>& after = loaded.Hashes();
        const size_t offset = static_cast<size_t>(straight.cutTicks[i] - CUTS[0].tick);
        size_t same = 0;
        while (same < after.size() && hashes[offset + same] == after[same])
            ++same;
        EXPECT_EQ(same, after.size()) << "the runs part " << same + 1 << " ticks after the load";
        const TRunRecord& record = loaded.Finish();
        EXPECT_TRUE(record.saved == straight.record.saved) << FirstDifference(straight.record.saved, record.saved);
        EXPECT_EQ(record.walkedOut, straight.record.walkedOut);
        EXPECT_EQ(record.left, straight.record.left);
    }
}
