// Wildlife control and security: which animal a member chases and which he leaves alone, the fright that sends a
// ram into hiding, the way home, the beat of a guard, and both records.
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "facilities/Structure.h"
#include "people/Ram.h"
#include "people/Sasquatch.h"
#include "people/SecurityGuy.h"
#include "people/StaffHiring.h"
#include "people/WildlifeControlGuy.h"
#include "terrain/QuadBucket.h"
#include "tests/people/DefaultResortData.h"
#include "tests/world/WorldFixture.h"
#include "world/SaveGame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string GAME = VALMORA_TEST_GAME_DIR;

// Adding half a cell puts the point in the middle of the cell: with cells 10 units wide, column 20
// gives GRID_ORIGIN + 205. The z of 0 is no ground height; Add passes only x and y to Init.
TVector3 CellCentre(int32_t col, int32_t row)
{
    return TVector3(GRID_ORIGIN + col * CELL_SIZE + HALF_CELL, GRID_ORIGIN + row * CELL_SIZE + HALF_CELL, 0.0f);
}

// The default mountain with its tables, no trees and plenty of cash.
struct TPatrolResort
{
    // The heights must be filled before the resort takes their address, and the data needs the
    // resort's seconds per day.
    TPatrolResort()
        : heights(MakeHeights(65, people_test::MountainHeight)),
          resort(65, &heights, GAME + "/data/scenery/resort.ini", 5), data(GAME, resort.Stats().m_SecondsPerDay)
    {
        L().SetArrivalFactor(0.0f);
        resort.Stats().m_Cash = 1.0e6;
        for (CQuadBucket& cell : L().Cells())
            cell.RemoveTrees();
        // Claims are shared by all members through a static list, not kept per resort, so whatever
        // an earlier test left has to go before this one starts, and the destructor clears them
        // again.
        ClearStaffClaims();
    }
    ~TPatrolResort() { ClearStaffClaims(); }
    CResortModel& L() { return resort.Layer(); }
    // Creates a member at a cell's centre, registers him with the layer and then files him under
    // his cell. The check on AddStaff is an EXPECT because gtest's ASSERT macros cannot be used in
    // a function that returns a value.
    template <typename TMember>
    TMember* Add(int32_t col, int32_t row)
    {
        auto* m = new TMember();
        const TVector3 p = CellCentre(col, row);
        m->Init(&L(), p.x, p.y, false);
        EXPECT_TRUE(L().AddStaff(m));
        L().UpdateElementCell(m);
        return m;
    }
    // A ram out on the slopes (sighted, walking).
    CRam* AddLooseRam(int32_t col, int32_t row)
    {
        // A ram counts as prey only while it is visible and has an animation, so the walk is set
        // here explicitly along with the state.
        CRam* ram = Add<CRam>(col, row);
        ram->m_StateMachine.SetState(STAFF_STATE_WORKING, RAM_WALK_TO_COVER);
        ram->m_Animation.SetAnimation(ANIMAL_ANIM_WALK, true);
        return ram;
    }
    // Builds a security office and returns the member who came with it, found by his home id. The
    // result is null when nobody belongs to the office or the first who does is of another type,
    // so callers must check it.
    CWildlifeControlGuy* Hire(int32_t col, int32_t row)
    {
        CStructure* office = people_test::BuildStructure(L(), STRUCTURE_SECURITY, col, row);
        // No power plant on this mountain: the office is on all the same.
        office->m_Powered = true;
        for (const auto& [id, m] : L().GetStaff())
            if (m->m_HomeId == office->GetElementId())
                return dynamic_cast<CWildlifeControlGuy*>(m);
        return nullptr;
    }

    // Members are built in this order and destroyed in reverse: the resort points at the heights,
    // and the data reads the resort's stats. Reordering them would use a member before it exists.
    std::vector<double> heights;
    CTestResort resort;
    people_test::CDefaultData data;
};

} // namespace

TEST(WildlifeControl, OnlyAnOutVisibleUnclaimedRamIsChased)
{
    const struct
    {
        const char* what;
        bool sasquatch, hidden, noAnimation, claimed;
        bool chased;
    } cases[] = {
        {"a ram out on the slopes", false, false, false, false, true},
        {"a sasquatch is no wildlife", true, false, false, false, false},
        {"a hidden ram", false, true, false, false, false},
        {"a ram waiting unseen", false, false, true, false, false},
        {"a ram a colleague is after", false, false, false, true, false},
    };
    for (const auto& c : cases) {
        // A fresh resort for each row, so that no animal or claim carries over to the next.
        TPatrolResort r;
        CWildlifeControlGuy* me = r.Add<CWildlifeControlGuy>(20, 20);
        CWildAnimal* animal = nullptr;
        if (c.sasquatch) {
            animal = r.Add<CSasquatch>(30, 30);
            animal->m_Animation.SetAnimation(ANIMAL_ANIM_WALK, true);
        } else {
            animal = r.AddLooseRam(30, 30);
        }
        animal->SetHidden(c.hidden);
        if (c.noAnimation)
            animal->m_Animation.SetAnimation(SKIER_ANIM_NONE);
        // The colleague has to find the ram and then do one tick of work from the looking state,
        // since it is the claim checked after Work that must keep the ram from the first member.
        if (c.claimed) {
            CWildlifeControlGuy* other = r.Add<CWildlifeControlGuy>(40, 40);
            ASSERT_EQ(other->FindAnimal(&r.L()), animal->GetElementId());
            other->m_StateMachine.SetState(STAFF_STATE_WORKING, WILDLIFE_LOOK);
            other->m_HomePoint = other->m_Position;
            other->Work(&r.L(), STAFF_TICK_MS);
            ASSERT_EQ(other->m_ClaimedId, animal->GetElementId());
        }
        // FindAnimal answers 0 when there is nothing to chase.
        EXPECT_EQ(me->FindAnimal(&r.L()), c.chased ? animal->GetElementId() : 0) << c.what;
    }
}

TEST(WildlifeControl, TheHiredMemberChasesARamUntilItHidesThenGoesHome)
{
    TPatrolResort r;
    CWildlifeControlGuy* guard = r.Hire(40, 20);
    ASSERT_NE(guard, nullptr);
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // prefix and leaves the number open.
    EXPECT_EQ(guard->GetName().rfind("Wildlife Control #", 0), 0u);
    CRam* ram = r.AddLooseRam(40, 36);
    // The ram holds still so that only the chase moves.
    ram->m_StateMachine.SetState(STAFF_STATE_WORKING, 99);
    for (int32_t t = 0; t < 200 && guard->m_StateMachine.m_SubState != WILDLIFE_CHASE; ++t)
        r.resort.Tick(1);
    ASSERT_EQ(guard->m_StateMachine.m_SubState, WILDLIFE_CHASE);
    EXPECT_EQ(guard->m_ClaimedId, ram->GetElementId());
    EXPECT_EQ(CWildlifeControlGuy::GetClaims().size(), 1u);
    EXPECT_EQ(guard->GetStatusText(0), "Investigating report of animal sighting.");
    // Declared outside the loop because the count is checked afterwards: a fright in the first 20
    // ticks would mean that he never had to close in.
    int32_t ticks = 0;
    for (; ticks < 2000 && !ram->IsHidden(); ++ticks)
        r.resort.Tick(1);
    ASSERT_TRUE(ram->IsHidden());
    // Frightened from within 80 units, not from where he started (160 away).
    EXPECT_LT((*ram->GetPosition() - guard->m_Position).Length(), WILDLIFE_SCARE_DISTANCE);
    EXPECT_GT(ticks, 20);
    r.resort.Tick(2);
    // The claim has to vanish from both places, the shared list and the member's own id, or the
    // ram would stay barred to colleagues.
    EXPECT_TRUE(CWildlifeControlGuy::GetClaims().empty());
    EXPECT_EQ(guard->m_ClaimedId, 0);
    // With nothing left to chase he waits a while, then walks back to his building and keeps looking there.
    bool wentHome = false;
    // He is also in the looking state before he sets off, so that state ends the loop only once
    // the walk home has been seen. The walk is latched because it is over by then.
    for (int32_t t = 0; t < 3000; ++t) {
        r.resort.Tick(1);
        wentHome = wentHome || guard->m_StateMachine.m_SubState == WILDLIFE_WALK_HOME;
        if (wentHome && guard->m_StateMachine.m_SubState == WILDLIFE_LOOK)
            break;
    }
    EXPECT_TRUE(wentHome);
    EXPECT_EQ(guard->m_StateMachine.m_SubState, WILDLIFE_LOOK);
    EXPECT_LT((guard->m_HomePoint - guard->m_Position).LengthSquared(), WILDLIFE_HOME_SLACK_SQUARED);
}

TEST(WildlifeControl, NearHomeWithNothingToChaseHeKeepsLooking)
{
    const struct
    {
        float offset;
        int32_t sub;
    } cases[] = {{10.9f, WILDLIFE_LOOK}, {11.0f, WILDLIFE_GO_HOME}};
    for (const auto& c : cases) {
        TPatrolResort r;
        CWildlifeControlGuy* m = r.Add<CWildlifeControlGuy>(20, 20);
        // Moving the home point instead of the member sets the distance exactly. At 10.9 units he
        // still counts as home and keeps looking; at 11.0 he has to go back.
        m->m_HomePoint = m->m_Position + TVector3(c.offset, 0.0f, 0.0f);
        m->m_StateMachine.SetState(STAFF_STATE_WORKING, WILDLIFE_LOOK);
        m->Work(&r.L(), STAFF_TICK_MS);
        EXPECT_EQ(m->m_StateMachine.m_SubState, c.sub) << c.offset;
    }
}

TEST(Security, AGuardWalksBetweenNearbyStructuresOrStandsWithoutOne)
{
    TPatrolResort r;
    CSecurityGuy* guard = r.Add<CSecurityGuy>(20, 20);
    guard->m_StateMachine.SetState(STAFF_STATE_WORKING, SECURITY_CHOOSE);
    // With no structure standing, FindWork gives 0 and a tick of work leaves him choosing.
    EXPECT_EQ(guard->FindWork(), 0);
    guard->Work(&r.L(), STAFF_TICK_MS);
    EXPECT_EQ(guard->m_StateMachine.m_SubState, SECURITY_CHOOSE);
    EXPECT_EQ(guard->GetStatusText(0), "On patrol for bad guys.");

    // Six columns away, about 60 units, so within his beat.
    CStructure* nearBy = people_test::BuildStructure(r.L(), STRUCTURE_RESTAURANT, 26, 20);
    people_test::BuildStructure(r.L(), STRUCTURE_BATHROOM, 62, 62); // about 590 away
    // Asked ten times, so that a choice that varied between calls and sometimes took the distant
    // bathroom would show up.
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(guard->FindWork(), nearBy->GetElementId());
    guard->Work(&r.L(), STAFF_TICK_MS);
    ASSERT_EQ(guard->m_StateMachine.m_SubState, SECURITY_WALK);
    EXPECT_EQ(guard->m_TargetId, nearBy->GetElementId());
    // The loop stops on the first tick after the walk, while the target point is still the one he
    // walked to. The cap keeps a stuck guard from hanging the test.
    for (int32_t t = 0; t < 3000 && guard->m_StateMachine.m_SubState == SECURITY_WALK; ++t)
        r.resort.Tick(1);
    EXPECT_EQ(guard->m_StateMachine.m_SubState, SECURITY_CHOOSE);
    EXPECT_LT((guard->m_Position - guard->m_TargetPoint).Length(), 25.0f);
}

TEST(Patrols, RecordsComeBackWithTheirClaims)
{
    TPatrolResort r;
    CWildlifeControlGuy* w = r.Add<CWildlifeControlGuy>(20, 20);
    CRam* ram = r.AddLooseRam(25, 25);
    w->m_ClaimedId = ram->GetElementId();
    CSecurityGuy* s = r.Add<CSecurityGuy>(22, 22);
    CByteWriter out;
    ASSERT_TRUE(r.resort.Save(out));
    // Wiped after saving, so that the claim found later can have come only from the record.
    w->m_ClaimedId = 0;
    ClearStaffClaims();

    // Must be built before loading, as its constructor clears the shared claims and would wipe
    // those that Load restores.
    TPatrolResort other;
    CByteReader in(out.Bytes());
    ASSERT_TRUE(other.resort.Load(in));
    auto* loadedW = dynamic_cast<CWildlifeControlGuy*>(other.L().FindStaff(w->GetElementId()));
    auto* loadedS = dynamic_cast<CSecurityGuy*>(other.L().FindStaff(s->GetElementId()));
    ASSERT_NE(loadedW, nullptr);
    ASSERT_NE(loadedS, nullptr);
    EXPECT_EQ(loadedW->m_ClaimedId, ram->GetElementId());
    // Comparing the whole list also catches a claim entered twice or a stray one from another
    // member.
    EXPECT_EQ(CWildlifeControlGuy::GetClaims(), std::vector<int32_t>{ram->GetElementId()});
    EXPECT_EQ(loadedS->GetName(), s->GetName());
}
