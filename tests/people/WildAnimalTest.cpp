// The forest animals: the forest test and hiding place, the ram's choice of victim, its outing from sighting
// to cover, the sasquatch's watch and its way out, their records, and the animals a new level starts with.
#include "people/WildAnimal.h"
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "people/Ram.h"
#include "people/Sasquatch.h"
#include "people/Skier.h"
#include "people/StaffHiring.h"
#include "terrain/QuadBucket.h"
#include "tests/people/DefaultResortData.h"
#include "tests/world/WorldFixture.h"
#include "world/ResortStats.h"
#include "world/SaveGame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string GAME = VALMORA_TEST_GAME_DIR;

// The middle of a cell in world coordinates, where `Add` stands its animals; the tests measure
// their offsets from it. The height stays 0, so it serves for x and y and not as a point on the
// ground.
TVector3 CellCentre(int32_t col, int32_t row)
{
    return TVector3(GRID_ORIGIN + col * CELL_SIZE + HALF_CELL, GRID_ORIGIN + row * CELL_SIZE + HALF_CELL, 0.0f);
}

// A flat 40-cell resort without trees but for the block given, with the default people meshes.
struct TForestResort
{
    // The bounds are inclusive on both sides, so the default block is 6 by 6 cells, 36 in all. A
    // last row or column below the first, such as (0, 0, -1, -1), leaves the loops without a pass
    // and the resort without a tree.
    explicit TForestResort(int32_t c0 = 20, int32_t r0 = 20, int32_t c1 = 25, int32_t r1 = 25)
        : resort(40), data(GAME, resort.Stats().m_SecondsPerDay)
    {
        // No guests arrive by themselves, so the ones a test adds are the whole choice of victims
        // and their number stays below the ten that matters to the ram.
        L().SetArrivalFactor(0.0f);
        // The trees the resort was built with go first; otherwise a chance group of them could
        // count as forest outside the block.
        for (CQuadBucket& cell : L().Cells())
            cell.RemoveTrees();
        for (int32_t r = r0; r <= r1; ++r)
            for (int32_t c = c0; c <= c1; ++c)
                L().GetCellAt(c, r)->SetTreeKind(3);
    }
    CResortModel& L() { return resort.Layer(); }
    // Puts an animal into the resort at the middle of a cell, ready to be ticked: it is
    // initialised, entered among the staff, then entered in its cell. `EXPECT_TRUE` is used here
    // because the fatal `ASSERT_TRUE` cannot stand in a function that returns a value.
    template <typename TAnimal>
    TAnimal* Add(int32_t col, int32_t row)
    {
        auto* a = new TAnimal();
        const TVector3 p = CellCentre(col, row);
        a->Init(&L(), p.x, p.y, false);
        EXPECT_TRUE(L().AddStaff(a));
        L().UpdateElementCell(a);
        return a;
    }
    // A skier walking to a lift at the point (not ticked: it holds still unless the ram moves it).
    CSkier* AddGuest(float x, float y, int32_t kind = SKIER_KIND_SKIER)
    {
        // `Init` is not called: kind, position and state are set by hand, so the guest is in the
        // middle of a lift visit at once, without a choice of its own that could lead elsewhere.
        auto* g = new CSkier();
        g->m_Kind = kind;
        g->m_Position.Set(x, y, L().GetHeightAt(x, y, nullptr, false));
        g->m_StateMachine.m_TopState = TOP_LEVEL_SKIER_GOING_TO_LIFT;
        g->m_StateMachine.m_SubState = LIFT_VISIT_WALKING;
        EXPECT_TRUE(L().AddSkier(g));
        L().UpdateElementCell(g);
        return g;
    }
    // Counts the entries with this message number in the whole news list, so a test can tell news
    // sent once from news repeated on later ticks.
    int32_t NewsCount(int32_t message)
    {
        int32_t n = 0;
        const auto& news = resort.Stats().m_News;
        for (size_t i = 0; i < news.size(); ++i)
            n += news[i].message == message ? 1 : 0;
        return n;
    }

    // The resort must be declared before the data: members are initialised in this order, and the
    // data's constructor reads the length of a day from the resort's stats.
    CTestResort resort;
    people_test::CDefaultData data;
};

} // namespace

// Pins the limit of the forest test: a wooded cell needs three wooded neighbours, straight or
// diagonal, and two are too few. The kind of tree counts too, as the same four cells pass with
// kind 3 and fail with kind 8.
TEST(WildAnimals, AForestCellHasWoodedNeighboursOfACoveringKind)
{
    const struct
    {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> wooded;
        int32_t kind;
        bool forest; // for the cell (10, 10), or the corner (0, 0) when it is the first wooded cell
    } cases[] = {
        {"alone", {{10, 10}}, 3, false},
        {"two neighbours", {{10, 10}, {11, 10}, {9, 10}}, 3, false},
        {"three neighbours", {{10, 10}, {11, 10}, {9, 10}, {10, 11}}, 3, true},
        {"three diagonal neighbours", {{10, 10}, {11, 11}, {9, 9}, {9, 11}}, 3, true},
        {"dead trunks give no cover", {{10, 10}, {11, 10}, {9, 10}, {10, 11}}, 8, false},
        {"a corner counts only its neighbours in the grid", {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, 3, true},
        {"a corner with two", {{0, 0}, {1, 0}, {0, 1}}, 3, false},
    };
    for (const auto& c : cases) {
        // A new resort for each case, so the trees of one case cannot add neighbours to the next.
        CTestResort resort(20);
        CResortModel& L = resort.Layer();
        for (CQuadBucket& cell : L.Cells())
            cell.RemoveTrees();
        for (auto [col, row] : c.wooded)
            L.GetCellAt(col, row)->SetTreeKind(c.kind);
        // The first cell of the list is the one under test, so the order within a case matters;
        // the others are its neighbours.
        auto [col, row] = c.wooded.front();
        EXPECT_EQ(IsForestCell(L, *L.GetCellAt(col, row)), c.forest) << c.what;
    }
}

TEST(WildAnimals, TheHidingPlaceIsTheNearestForestOrTheFallbackWithoutOne)
{
    TForestResort r(30, 30, 34, 34);
    CRam* ram = r.Add<CRam>(5, 5);
    // Starts as true so that the check below proves the call cleared it, and did not merely leave
    // it alone.
    bool none = true;
    // The block's corner (30, 30) has three wooded neighbours: a forest cell, and the nearest.
    EXPECT_EQ(ram->ChooseHidingPlace(true, none), r.L().GetCellAt(30, 30)->m_Centre);
    EXPECT_FALSE(none);
    // With false the choice need not be the nearest cell, so the test asks merely that it is
    // forest.
    const TVector3 random = ram->ChooseHidingPlace(false, none);
    EXPECT_TRUE(IsForestCell(r.L(), *r.L().GetCellAtPoint(random.x, random.y)));

    for (CQuadBucket& cell : r.L().Cells())
        cell.RemoveTrees();
    // With the trees gone the call still returns a point, the fixed fallback, and the flag is what
    // tells the caller that there is no cover there.
    const TVector3 fallback = ram->ChooseHidingPlace(true, none);
    EXPECT_TRUE(none);
    EXPECT_EQ(fallback.x, ANIMAL_NO_FOREST_X);
    EXPECT_EQ(fallback.y, ANIMAL_NO_FOREST_Y);
}

// Each case changes one guest's offset, kind, injury or activity and asks whether `FindVictim`
// returns its id or 0 for nobody. The first case is the plain victim the others are varied from.
TEST(Ram, TheVictimIsTheNearestChargeableGuestWithinReach)
{
    const TVector3 at = CellCentre(22, 22); // (1225, 1225)
    const struct
    {
        const char* what;
        float dx, dy;
        int32_t kind;
        float injury;
        int32_t top, sub;
        bool victim;
    } cases[] = {
        {"walking to a lift", 40, 0, SKIER_KIND_SKIER, 0, TOP_LEVEL_SKIER_GOING_TO_LIFT, LIFT_VISIT_WALKING, true},
        {"a boarder", 40, 0, SKIER_KIND_SNOWBOARDER, 0, TOP_LEVEL_SKIER_GOING_TO_LIFT, LIFT_VISIT_WALKING, true},
        {"walking to a building", 0, 40, SKIER_KIND_SKIER, 0, TOP_LEVEL_SKIER_RENTING_SKIES, BUILDING_VISIT_WALKING,
         true},
        {"walking to a jump", 0, 40, SKIER_KIND_SKIER, 0, TOP_LEVEL_SKIER_GOING_TO_JUMP, JUMP_VISIT_WALKING, true},
        {"in a lift queue", 40, 0, SKIER_KIND_SKIER, 0, TOP_LEVEL_SKIER_GOING_TO_LIFT, LIFT_VISIT_WALKING + 1, false},
        {"a patrol companion", 40, 0, SKIER_KIND_SKI_PATROL, 0, TOP_LEVEL_SKIER_GOING_TO_LIFT, LIFT_VISIT_WALKING,
         false},
        {"an instructor", 40, 0, SKIER_KIND_SKI_INSTRUCTOR, 0, TOP_LEVEL_SKIER_GOING_TO_LIFT, LIFT_VISIT_WALKING,
         false},
        {"badly hurt already", 40, 0, SKIER_KIND_SKIER, 0.9f, TOP_LEVEL_SKIER_GOING_TO_LIFT, LIFT_VISIT_WALKING, false},
        // Quick distance 100 + 0 is in reach, 96 + 20/4 = 101 is not.
        {"at 100", 100, 0, SKIER_KIND_SKIER, 0, TOP_LEVEL_SKIER_GOING_TO_LIFT, LIFT_VISIT_WALKING, true},
        {"at 101", 96, 20, SKIER_KIND_SKIER, 0, TOP_LEVEL_SKIER_GOING_TO_LIFT, LIFT_VISIT_WALKING, false},
        // Near the entrance corner (x and y below 1150).
        {"near the entrance", -90, -90, SKIER_KIND_SKIER, 0, TOP_LEVEL_SKIER_GOING_TO_LIFT, LIFT_VISIT_WALKING, false},
    };
    for (const auto& c : cases) {
        TForestResort r;
        CRam* ram = r.Add<CRam>(22, 22);
        // The offsets in the table are measured from this point; were the ram elsewhere, the cases
        // at distance 100 and 101 would say nothing about its reach.
        ASSERT_EQ(ram->m_Position.x, at.x);
        CSkier* g = r.AddGuest(at.x + c.dx, at.y + c.dy, c.kind);
        g->m_Stats.m_Injury = c.injury;
        g->m_StateMachine.m_TopState = c.top;
        g->m_StateMachine.m_SubState = c.sub;
        EXPECT_EQ(ram->FindVictim(), c.victim ? g->GetElementId() : 0) << c.what;
    }
    // Of two, the nearer.
    TForestResort r;
    CRam* ram = r.Add<CRam>(22, 22);
    // The farther guest, at 60, is added before the nearer, at 30, so taking the first one found
    // would give the wrong answer.
    r.AddGuest(at.x + 60, at.y);
    CSkier* nearer = r.AddGuest(at.x, at.y + 30);
    EXPECT_EQ(ram->FindVictim(), nearer->GetElementId());
}

// Follows one outing state by state. Just the ram is ticked, so the guest does nothing of its own
// and each change in it is the ram's doing.
TEST(Ram, ClearedTreesSightTheRamItChargesKnocksDownOnceAndHides)
{
    TForestResort r;
    CRam* ram = r.Add<CRam>(22, 22);
    const int32_t ramId = ram->GetElementId();
    // The guest stands 45 east and 3 north of the ram: a quick distance of 45 + 3/4 = 45.75, well
    // within the reach of 100.
    CSkier* victim = r.AddGuest(1270.0f, 1228.0f);
    for (int32_t t = 0; t < 200; ++t)
        ram->Tick(&r.L());
    EXPECT_EQ(ram->m_StateMachine.m_SubState, RAM_WAITING);
    EXPECT_EQ(ram->m_Animation.m_AnimationIndex, SKIER_ANIM_NONE);
    EXPECT_EQ(r.NewsCount(19), 0);

    // A cell without trees is no forest, whatever stands around it, so the ram loses its cover.
    // The rest of the block stays wooded and gives it somewhere to hide afterwards.
    r.L().GetCellAt(22, 22)->RemoveTrees();
    ram->Tick(&r.L());
    EXPECT_EQ(ram->m_StateMachine.m_SubState, RAM_SIGHTED);
    // Being sighted and telling of it are separate ticks: the state changes on the first, the news
    // and the count of outings follow on the second.
    ram->Tick(&r.L());
    EXPECT_EQ(r.NewsCount(19), 1);
    EXPECT_EQ(ram->m_Outings, 1);
    ram->Tick(&r.L());
    EXPECT_EQ(ram->m_StateMachine.m_SubState, RAM_LOCK_ON);
    EXPECT_EQ(ram->m_TargetId, victim->GetElementId());
    // Locking on names the target; the tick after it takes hold of the guest, whose own state
    // changes as the charge begins.
    ram->Tick(&r.L());
    EXPECT_EQ(victim->m_StateMachine.m_TopState, TOP_LEVEL_SASQUATCH_ABDUCTION);
    EXPECT_EQ(ram->m_StateMachine.m_SubState, RAM_CHARGE);

    // The charge runs at three times walking pace, then the butt: the hit lands once, past the middle.
    int32_t hits = 0, hitFrame = -1, ticks = 0;
    for (; ticks < 400 && ram->m_StateMachine.m_SubState != RAM_WALK_TO_COVER; ++ticks) {
        // Injury and frame are read before the tick, so a change can be tied to the tick that made
        // it. The hit is put at the frame the tick moves on to: a frame of 8 before it gives 9,
        // the lowest the check below accepts (16 / 2 + 1).
        const float before = victim->m_Stats.m_Injury;
        const int32_t frame = ram->m_Animation.m_Frame;
        ram->Tick(&r.L());
        if (victim->m_Stats.m_Injury != before) {
            ++hits;
            hitFrame = frame + 1;
        }
    }
    EXPECT_EQ(hits, 1);
    ASSERT_NE(ram->m_Animation.GetSequenceList(), nullptr);
    EXPECT_GE(hitFrame, 16 / 2 + 1);
    EXPECT_EQ(victim->m_Stats.m_Injury, 1.3f);
    EXPECT_EQ(victim->m_StateMachine.m_TopState, TOP_LEVEL_SKIER_WOUNDED);
    // Fewer than ten guests: one hit and it walks back into the forest, where it waits unseen again.
    ASSERT_EQ(ram->m_StateMachine.m_SubState, RAM_WALK_TO_COVER);
    EXPECT_EQ(ram->m_Animation.m_AnimationIndex, ANIMAL_ANIM_WALK);
    for (int32_t t = 0; t < 600 && ram->m_StateMachine.m_SubState != RAM_WAITING; ++t)
        ram->Tick(&r.L());
    EXPECT_EQ(ram->m_StateMachine.m_SubState, RAM_WAITING);
    EXPECT_TRUE(IsForestCell(r.L(), *r.L().GetCellAtPoint(ram->m_Position.x, ram->m_Position.y)));
    // The same object is still found under its id: having had a forest to go to, the ram did not
    // leave the map.
    EXPECT_EQ(r.L().FindStaff(ramId), ram);
}

// A ram that breaks off must release the guest it took hold of when the charge began, or the guest
// would stay in the abduction state with nobody coming for it.
TEST(Ram, FrightenedWhileChargingItLetsItsVictimGo)
{
    TForestResort r;
    CRam* ram = r.Add<CRam>(22, 22);
    CSkier* victim = r.AddGuest(1290.0f, 1228.0f);
    r.L().GetCellAt(22, 22)->RemoveTrees();
    // Ten ticks leave room for a new ram's first states before the sighting, and the loop stops as
    // soon as the charge starts, before the ram can cover the 65 to its victim.
    for (int32_t t = 0; t < 10 && ram->m_StateMachine.m_SubState != RAM_CHARGE; ++t)
        ram->Tick(&r.L());
    ASSERT_EQ(ram->m_StateMachine.m_SubState, RAM_CHARGE);
    ram->SetHidden(true);
    ram->Tick(&r.L());
    EXPECT_EQ(ram->m_StateMachine.m_SubState, RAM_FLEE);
    // Fleeing takes effect one tick after it is chosen: this tick frees the guest unhurt and sends
    // the ram to cover.
    ram->Tick(&r.L());
    EXPECT_EQ(victim->m_StateMachine.m_TopState, TOP_LEVEL_AQUIRE_OBJECT_DELETE);
    EXPECT_EQ(victim->m_Stats.m_Injury, 0.0f);
    EXPECT_EQ(ram->m_StateMachine.m_SubState, RAM_WALK_TO_COVER);
}

// The bounds give a resort without trees, so the ram has no cover from the start and nowhere to
// run to.
TEST(Ram, WithoutAForestAFleeingRamLeavesTheMap)
{
    TForestResort r(0, 0, -1, -1);
    CRam* ram = r.Add<CRam>(22, 22);
    const int32_t id = ram->GetElementId();
    // The whole resort is ticked here, not the ram alone, and the ram is looked up by id, so its
    // pointer is not used once it may be gone.
    for (int32_t t = 0; t < 10 && r.L().FindStaff(id); ++t)
        r.resort.Tick(1);
    EXPECT_EQ(r.L().FindStaff(id), nullptr);
}

// The limit lies between the two distances: at 24 it yells, at 25 it just stands and looks. A
// negative distance means no guest and nothing followed, and then it plays no animation at all.
TEST(Sasquatch, ItYellsAtTheFollowedElementOnlyWhenClose)
{
    const struct
    {
        float distance;
        int32_t animation;
    } cases[] = {{24.0f, ANIMAL_ANIM_YELL}, {25.0f, ANIMAL_ANIM_IDLE}, {-1.0f, SKIER_ANIM_NONE}};
    for (const auto& c : cases) {
        TForestResort r;
        CSasquatch* s = r.Add<CSasquatch>(22, 22);
        if (c.distance >= 0.0f) {
            CSkier* g = r.AddGuest(s->m_Position.x + c.distance, s->m_Position.y);
            // At the same height as the sasquatch, so a slope could not add to the distance and
            // push 24 over the limit.
            g->m_Position.z = s->m_Position.z;
            r.L().SetFocusElement(g->GetElementId());
        }
        // A few ticks for a new sasquatch to settle into waiting, where it watches the followed
        // element.
        for (int32_t t = 0; t < 4; ++t)
            s->Tick(&r.L());
        EXPECT_EQ(s->m_StateMachine.m_SubState, SASQUATCH_WAITING) << c.distance;
        EXPECT_EQ(s->m_Animation.m_AnimationIndex, c.animation) << c.distance;
        if (c.distance >= 0.0f) {
            // Turned to look.
            EXPECT_NEAR(s->m_Direction.x, 1.0f, 1e-5f) << c.distance;
        }
    }
}

// The same sighting ends in two ways, and the one difference is an element of the right name on
// the map: with it the sasquatch leaves for good, without it the sasquatch hides in the forest
// again.
TEST(Sasquatch, SightedItHidesAgainOrLeavesWhereItIsPreserved)
{
    for (const bool preserved : {false, true}) {
        TForestResort r;
        CSasquatch* s = r.Add<CSasquatch>(22, 22);
        const int32_t id = s->GetElementId();
        if (preserved) {
            auto* reserve = new CCorvaneElement();
            // The name is written out here and looked up below through the constant, so the test
            // also fails if the two come to differ.
            reserve->SetName("Big Foot Preservation Society");
            reserve->m_Position = CellCentre(5, 5);
            ASSERT_TRUE(r.L().AddElement(reserve));
        }
        r.L().GetCellAt(22, 22)->RemoveTrees();
        for (int32_t t = 0; t < 5; ++t)
            s->Tick(&r.L());
        EXPECT_EQ(r.NewsCount(4), 1) << preserved;
        EXPECT_EQ(s->m_StateMachine.m_SubState, SASQUATCH_CHOOSE_COVER) << preserved;
        EXPECT_EQ(r.L().FindByName(SASQUATCH_PRESERVE_NAME) != nullptr, preserved);
        bool hid = false;
        for (int32_t t = 0; t < 400 && r.L().FindStaff(id); ++t) {
            r.resort.Tick(1);
            // The sasquatch is read after the lookup by id has found it, since the tick just made
            // may have taken it off the map.
            if (r.L().FindStaff(id) && s->m_StateMachine.m_SubState == SASQUATCH_WAITING)
                hid = true;
            if (hid)
                break;
        }
        // Exactly one ending may come true: gone and never hidden where it is preserved, hidden
        // and still on the map where it is not.
        EXPECT_EQ(r.L().FindStaff(id) == nullptr, preserved);
        EXPECT_EQ(hid, !preserved);
        if (hid) {
            EXPECT_TRUE(IsForestCell(r.L(), *r.L().GetCellAtPoint(s->m_Position.x, s->m_Position.y)));
        }
    }
}

TEST(Sasquatch, AGuestHandedToItIsCarriedOff)
{
    TForestResort r;
    CSasquatch* s = r.Add<CSasquatch>(22, 22);
    CSkier* g = r.AddGuest(1270.0f, 1228.0f);
    // Starts at the fetching itself, without the odds that normally lead there; the target must be
    // set with it, as this state acts on the guest named there.
    s->m_StateMachine.SetState(STAFF_STATE_WORKING, SASQUATCH_FETCH);
    s->m_TargetId = g->GetElementId();
    // The resort is not ticked, so the guest taken away is marked as removed but can still be read
    // through its pointer.
    for (int32_t t = 0; t < 400 && !g->IsRemoved(); ++t)
        s->Tick(&r.L());
    EXPECT_TRUE(g->IsRemoved());
    EXPECT_EQ(s->m_TargetId, 0);
    EXPECT_EQ(r.NewsCount(5), 1);
    EXPECT_EQ(s->m_StateMachine.m_SubState, SASQUATCH_SIGHTED);
}

// Saves one resort and loads it into another, then finds the animals by their old ids. The casts
// also check the type: a record that came back as another kind of staff would give null.
TEST(WildAnimals, RecordsComeBackAndAnAnimalOffTheMapIsHiddenAgain)
{
    TForestResort r;
    CRam* ram = r.Add<CRam>(22, 22);
    ram->m_Hits = 3;
    ram->SetHidden(true);
    CRam* lost = r.Add<CRam>(23, 23);
    // Far outside the grid, where there is no cell to stand in. Loading must not keep this
    // position but move the ram into a forest cell.
    lost->m_Position.Set(5000.0f, -40.0f, 0.0f);
    CSasquatch* s = r.Add<CSasquatch>(24, 24);
    CByteWriter w;
    ASSERT_TRUE(r.resort.Save(w));

    TForestResort other;
    CByteReader reader(w.Bytes());
    ASSERT_TRUE(other.resort.Load(reader));
    auto* loadedRam = dynamic_cast<CRam*>(other.L().FindStaff(ram->GetElementId()));
    auto* loadedLost = dynamic_cast<CRam*>(other.L().FindStaff(lost->GetElementId()));
    auto* loadedSasquatch = dynamic_cast<CSasquatch*>(other.L().FindStaff(s->GetElementId()));
    ASSERT_NE(loadedRam, nullptr);
    ASSERT_NE(loadedLost, nullptr);
    ASSERT_NE(loadedSasquatch, nullptr);
    EXPECT_EQ(loadedRam->GetName(), ram->GetName());
    EXPECT_EQ(loadedRam->m_Hits, 3);
    EXPECT_TRUE(loadedRam->IsHidden());
    EXPECT_EQ(loadedSasquatch->GetName(), s->GetName());
    EXPECT_TRUE(IsForestCell(other.L(), *other.L().GetCellAtPoint(loadedLost->m_Position.x, loadedLost->m_Position.y)));
    // Writing both rams again and comparing the bytes covers the whole record, including fields
    // that have no check of their own above.
    CByteWriter before, after;
    ASSERT_TRUE(ram->Write(before, &r.L()));
    ASSERT_TRUE(loadedRam->Write(after, &other.L()));
    EXPECT_EQ(after.Bytes(), before.Bytes());
}

TEST(WildAnimals, ANewLevelHidesFiveSasquatchesAndSevenRamsInTheForest)
{
    TForestResort r(5, 5, 30, 30);
    RegisterCreatureSpawners();
    const int32_t before = r.L().GetStaffCount();
    for (int32_t i = 0; i < 5; ++i)
        r.L().SpawnSasquatch();
    for (int32_t i = 0; i < 7; ++i)
        r.L().SpawnRam();
    // The spawners are shared by the whole program, so they are emptied again before the checks,
    // where a failed `ASSERT` could leave the test early.
    CResortModel::CreatureSpawners() = {};
    ASSERT_EQ(r.L().GetStaffCount(), before + 12);
    int32_t rams = 0, sasquatches = 0;
    for (const auto& [id, m] : r.L().GetStaff()) {
        rams += dynamic_cast<CRam*>(m) ? 1 : 0;
        sasquatches += dynamic_cast<CSasquatch*>(m) ? 1 : 0;
        EXPECT_TRUE(IsForestCell(r.L(), *r.L().GetCellAtPoint(m->m_Position.x, m->m_Position.y))) << m->GetName();
    }
    EXPECT_EQ(rams, 7);
    EXPECT_EQ(sasquatches, 5);
    // They wait where they are, unseen.
    r.resort.Tick(100);
    for (const auto& [id, m] : r.L().GetStaff()) {
        EXPECT_EQ(m->m_StateMachine.m_State, STAFF_STATE_WORKING) << m->GetName();
        // The same substate number is expected of both kinds, so the loop need not tell rams from
        // sasquatches.
        EXPECT_EQ(m->m_StateMachine.m_SubState, 1) << m->GetName();
    }
}

// Takes the steps of a drop in their order: hold, place, update the placement, commit. A refused
// drop leaves the ram in the hand; an accepted one lets it go and, with no trees over it, it is
// soon sighted.
TEST(WildAnimals, TheHandDropsARamWhereItMayGoAndOnOpenSnowItIsSightedAtOnce)
{
    const struct
    {
        const char* what;
        float x, y; // the cell corner under the pointer, without the grid origin
        uint32_t flags;
        bool dropped;
    } cases[] = {
        {"open snow", 100.0f, 100.0f, 0, true},
        {"a building", 100.0f, 100.0f, CF_OBJECT, false},
        {"restricted ground", 100.0f, 100.0f, CF_RESTRICTED, false},
        {"off the grid", 900.0f, 100.0f, 0, false},
    };
    for (const auto& c : cases) {
        TForestResort r;
        CRam* ram = r.Add<CRam>(22, 22);
        for (int32_t t = 0; t < 4; ++t)
            ram->Tick(&r.L());
        ASSERT_EQ(ram->m_StateMachine.m_SubState, RAM_WAITING);
        ram->m_StateMachine.SetState(STAFF_STATE_HELD, 0);
        r.L().SetHeldElement(ram);
        // Off the grid there is no cell to mark, and the lack of one is itself what must refuse
        // the drop.
        if (CQuadBucket* cell = r.L().GetCellAtPoint(GRID_ORIGIN + c.x, GRID_ORIGIN + c.y))
            cell->SetFlags(c.flags);
        ram->PlaceAt(&r.L(), c.x, c.y);
        // Inside the grid the ram stands at the cell's middle, outside at the pointer's corner.
        const bool inGrid = r.L().GetCellAtPoint(GRID_ORIGIN + c.x, GRID_ORIGIN + c.y) != nullptr;
        EXPECT_EQ(ram->m_Position.x, c.x + GRID_ORIGIN + (inGrid ? HALF_CELL : 0.0f)) << c.what;
        ram->UpdatePlacement(&r.L());
        EXPECT_EQ(ram->Commit(&r.L()), c.dropped) << c.what;
        if (!c.dropped) {
            EXPECT_EQ(ram->m_StateMachine.m_State, STAFF_STATE_HELD) << c.what;
            continue;
        }
        EXPECT_EQ(ram->m_StateMachine.m_State, STAFF_STATE_DROPPED);
        // The ram passes from dropped to working by its own ticks, so it gets a few of them before
        // the check.
        for (int32_t t = 0; t < 5 && ram->m_StateMachine.m_SubState != RAM_SIGHTED; ++t)
            ram->Tick(&r.L());
        EXPECT_EQ(ram->m_StateMachine.m_State, STAFF_STATE_WORKING);
        EXPECT_EQ(ram->m_StateMachine.m_SubState, RAM_SIGHTED);
    }
}

TEST(Sasquatch, TheEncounterOddsHandItAGuestNearTheTreesAndItCarriesTheGuestOff)
{
    TForestResort r;
    CSasquatch* s = r.Add<CSasquatch>(22, 22);
    // The sasquatch is brought to its waiting state first, so the fetching seen below can come
    // from the encounter alone.
    for (int32_t t = 0; t < 4; ++t)
        s->Tick(&r.L());
    ASSERT_EQ(s->m_StateMachine.m_SubState, SASQUATCH_WAITING);
    // Two cells from the forest's edge, walking to a lift.
    CSkier* g = r.AddGuest(CellCentre(27, 22).x, CellCentre(27, 22).y);
    // With odds of 1 the encounter must come about on a single try, which keeps chance out of the
    // test.
    r.L().SetSasquatchOdds(1);
    ASSERT_TRUE(r.L().TrySasquatchEncounter(0.033f));
    // One call changes both sides: the sasquatch goes to fetch and the guest is held for it. From
    // there its own ticks finish the job, as in the test that hands it a guest directly.
    EXPECT_EQ(s->m_StateMachine.m_SubState, SASQUATCH_FETCH);
    EXPECT_EQ(g->m_StateMachine.m_TopState, TOP_LEVEL_SASQUATCH_ABDUCTION);
    for (int32_t t = 0; t < 300 && !g->IsRemoved(); ++t)
        s->Tick(&r.L());
    EXPECT_TRUE(g->IsRemoved());
    EXPECT_EQ(r.NewsCount(5), 1);
}
