// What the guests and the route search read of the facilities through their seams, as the game installs them.
#include "facilities/FacilityHooks.h"
#include "facilities/HalfPipe.h"
#include "facilities/Jump.h"
#include "facilities/Lift.h"
#include "facilities/Structure.h"
#include "people/GuestFacilities.h"

#include <gtest/gtest.h>

#include <memory>

TEST(FacilityHooks, BuildingsProvideTheirRatesLiftsTheirKindsAndJumpsTheirCourse)
{
    const TGuestFacilityHooks saved = GetGuestFacilityHooks();
    InstallFacilityHooks();
    const TGuestFacilityHooks& hooks = GetGuestFacilityHooks();
    ASSERT_NE(hooks.provisions, nullptr);
    ASSERT_NE(hooks.liftKind, nullptr);
    ASSERT_NE(hooks.jump, nullptr);

    // A restaurant gives what its table gives per tick and charges its recurring price; a lodge books as lodging.
    CStructure restaurant;
    restaurant.m_Definition.m_Type = STRUCTURE_RESTAURANT;
    restaurant.m_Definition.m_TickRates = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f};
    restaurant.m_Definition.m_RecurringChargePerTick = 0.05f;
    TProvisions p;
    ASSERT_TRUE(hooks.provisions(nullptr, &restaurant, p));
    EXPECT_FLOAT_EQ(p.warmth, 0.1f);
    EXPECT_FLOAT_EQ(p.entertainment, 0.2f);
    EXPECT_FLOAT_EQ(p.rest, 0.3f);
    EXPECT_FLOAT_EQ(p.food, 0.4f);
    EXPECT_FLOAT_EQ(p.bathroom, 0.5f);
    EXPECT_FLOAT_EQ(p.cash, 0.6f);
    EXPECT_FLOAT_EQ(p.health, 0.7f);
    EXPECT_FLOAT_EQ(p.costPerTick, 0.05f);
    EXPECT_FALSE(p.lodging);
    restaurant.m_Definition.m_Type = STRUCTURE_LODGING;
    ASSERT_TRUE(hooks.provisions(nullptr, &restaurant, p));
    EXPECT_TRUE(p.lodging);

    // The guests' lift kinds: 1 a rope tow, 5 a gondola, 2 a chair lift; anything else is no lift.
    CLift chair;
    CRopeTow tow;
    CGondola gondola;
    EXPECT_EQ(hooks.liftKind(&chair), 2);
    EXPECT_EQ(hooks.liftKind(&tow), 1);
    EXPECT_EQ(hooks.liftKind(&gondola), 5);
    EXPECT_EQ(hooks.liftKind(&restaurant), -1);
    EXPECT_FALSE(hooks.provisions(nullptr, &chair, p));

    // A half-pipe: its line, its run as the course, its exit, closed and broken from its stats.
    CHalfPipe pipe;
    pipe.m_RunPath = {TVector3(1, 2, 3), TVector3(4, 5, 6)};
    pipe.m_ExitPoint = TVector3(7, 8, 9);
    pipe.m_Stats.m_Broken = true;
    TGuestJump jump;
    ASSERT_TRUE(hooks.jump(&pipe, jump));
    EXPECT_EQ(jump.line, &pipe.m_Line);
    ASSERT_NE(jump.course, nullptr);
    EXPECT_EQ(jump.course->size(), 2u);
    EXPECT_FLOAT_EQ(jump.exit.y, 8.0f);
    EXPECT_EQ(jump.kind, JUMP_KIND_HALF_PIPE);
    EXPECT_TRUE(jump.broken);
    EXPECT_FALSE(jump.closed);
    EXPECT_FALSE(hooks.jump(&chair, jump));

    // The route search reads the same jump through the guests' door: its feeding lift, its end as the exit, and
    // whether it works (from its stats).
    pipe.m_FeedingLift = &chair;
    EXPECT_EQ(GetFeedingLift(&pipe), &chair);
    EXPECT_FLOAT_EQ(GetRouteExitPoint(&pipe).z, 9.0f);
    EXPECT_FALSE(IsElementUsable(&pipe));
    pipe.m_Stats.m_Broken = false;
    EXPECT_TRUE(IsElementUsable(&pipe));
    EXPECT_EQ(GetFeedingLift(&chair), nullptr);
    GetGuestFacilityHooks() = saved;
}

namespace {

// A lift of a class of its own, and an element that claims a facility's class without being that facility.
class CLongLift : public CLift
{};
class CImpostor : public CCorvaneElement
{
public:
    explicit CImpostor(int32_t classId) { m_ClassId = classId; }
};

} // namespace

TEST(FacilityHooks, FacilitiesOfEveryClassAreRecognisedAndImpostorsAreNot)
{
    const TGuestFacilityHooks saved = GetGuestFacilityHooks();
    InstallFacilityHooks();
    CLift chair;
    CRopeTow tow;
    CGondola gondola;
    CLongLift longLift;
    for (CLift* lift :
         {&chair, static_cast<CLift*>(&tow), static_cast<CLift*>(&gondola), static_cast<CLift*>(&longLift)}) {
        lift->m_Exit.m_Position = TVector3(1.0f, 2.0f, 3.0f);
        EXPECT_EQ(AsLift(lift), lift);
        EXPECT_EQ(AsStructure(lift), nullptr);
        EXPECT_EQ(GetGuestLine(lift), &lift->m_Line);
        TGuestLiftRide ride;
        ASSERT_TRUE(GetGuestLiftRide(lift, ride));
        EXPECT_FLOAT_EQ(ride.top.z, 3.0f);
        EXPECT_FLOAT_EQ(GetRouteExitPoint(lift).y, 2.0f);
    }
    CStructure hut;
    EXPECT_EQ(AsStructure(&hut), &hut);
    EXPECT_EQ(AsLift(&hut), nullptr);
    EXPECT_EQ(GetGuestLine(&hut), &hut.m_Line);
    CHalfPipe pipe;
    EXPECT_EQ(GetGuestLine(&pipe), &pipe.m_Line);
    EXPECT_EQ(AsLift(&pipe), nullptr);
    // An element of a facility's class id that is none: no lift, building, line, ride or use, whatever it claims.
    for (int32_t classId : {CLASS_ID_LIFT, CLASS_ID_STRUCTURE, CLASS_ID_JUMP, CLASS_ID_RUN_MARKER}) {
        CImpostor impostor(classId);
        impostor.m_Position = TVector3(4.0f, 5.0f, 6.0f);
        EXPECT_EQ(AsLift(&impostor), nullptr) << classId;
        EXPECT_EQ(AsStructure(&impostor), nullptr) << classId;
        EXPECT_EQ(GetGuestLine(&impostor), nullptr) << classId;
        TGuestLiftRide ride;
        EXPECT_FALSE(GetGuestLiftRide(&impostor, ride)) << classId;
        EXPECT_FALSE(IsFacilityUsable(&impostor)) << classId;
        EXPECT_FLOAT_EQ(GetRouteExitPoint(&impostor).z, 6.0f) << classId;
    }
    GetGuestFacilityHooks() = saved;
}
