// A scripted skirmish of the combat objects on the skirmish ground, run twice from the same seed: a walker of
// team 2 is stopped by team 1's shield while a walker of team 1 crosses it; hits collapse the shield, the team 2
// walker then walks through, collects a pickup that comes back, jumps and lands; the shield stays down while it is
// inside and comes back once it has gone. A second scene: a mortar turret of team 1 finds a walker of team 2's
// player moving along the far side of the ground, swings round, leads it and fires; the shells fly and explode.
#include "core/Random.h"
#include "objects/Creature.h"
#include "objects/Explosion.h"
#include "objects/ItemType.h"
#include "objects/MortarShell.h"
#include "objects/PickupItem.h"
#include "objects/Shield.h"
#include "objects/Turret.h"
#include "tests/DebugCapture.h"
#include "tests/objects/CombatTestWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {

using combattest::CCombatWorld;

struct TSkirmishResult
{
    float blockedFurthest = 0.0f;
    float friendFurthest = 0.0f;
    bool collapsed = false;
    float walkedThrough = 0.0f;
    bool heldDown = false;
    bool restarted = false;
    int32_t collected = 0;
    bool pickupBack = false;
    std::set<int32_t> states;
    bool landed = false;
    TVector3 end;
    size_t ripples = 0;
};

CCreature* AddWalker(CCombatWorld& scene, CPlayer* owner, const TVector3& feet)
{
    auto* creature = new CCreature();
    COrientation frame;
    frame.m_Position = feet;
    EXPECT_TRUE(creature->Init(scene.m_CreatureMesh, frame));
    creature->SetOwner(owner->m_Id);
    scene.m_World->AddObject(creature, -1);
    return creature;
}

TSkirmishResult RunSkirmish()
{
    CDebugCapture capture;
    TSkirmishResult r;
    GameSeedRand(3);
    CCombatWorld scene;
    EXPECT_TRUE(scene.Ok() && scene.LoadGround()) << scene.m_Error;
    scene.m_World->m_WorldClock = 100.0;
    ClearItemTypes();
    auto ammo = std::make_unique<CItemType>();
    ammo->m_PickupMesh = scene.m_PickupMesh;
    ammo->m_PickupRadius = 0.5f;
    ammo->m_MaximumCount = 50;
    RegisterItemType(std::move(ammo));

    auto* shield = new CShield();
    shield->Init(TVector3(40, 10, 1), 3.0f, 60.0f, 20.0f, scene.TeamId(1), true, false);
    scene.m_World->AddObject(shield, -1);
    auto* pickup = new CPickupItem();
    COrientation at;
    at.m_Position = TVector3(50, 10, 0.6f);
    pickup->Place(at, 0, 5, true);
    pickup->m_Mode = 1;
    pickup->m_RespawnDelay = 2.0f;
    pickup->m_QuantityFraction = 0.0f;
    scene.m_World->AddObject(pickup, -1);
    CCreature* enemy = AddWalker(scene, scene.m_PlayerB, TVector3(33, 10, 0));
    CCreature* own = AddWalker(scene, scene.m_PlayerA, TVector3(33, 16, 0));
    scene.Tick(20);

    // Both walk east: the enemy at the shield's middle, the own walker through its edge.
    enemy->HandleInput(TInputEvent{19, 0, 0, 1});
    own->SteerTowards(TVector3(48, 11, 0.9f), 0, 1.0f, 0.5f);
    for (int i = 0; i < 90; ++i) {
        own->SteerTowards(TVector3(48, 11, 0.9f), 0, 1.0f, 0.5f);
        scene.Tick();
        r.blockedFurthest = std::max(r.blockedFurthest, enemy->m_State.m_Frame.m_Position.x);
        r.friendFurthest = std::max(r.friendFurthest, own->m_State.m_Frame.m_Position.x);
        r.states.insert(enemy->m_AnimState);
    }
    own->Stop();

    // The shield is shot down; the enemy walks through, over the pickup.
    IntersectionHit hit;
    hit.point = TVector3(37, 10, 1);
    hit.normal = TVector3(-1, 0, 0);
    shield->TakeDamage(&hit, 70.0f);
    r.collapsed = !shield->IsActive();
    r.ripples = shield->m_Ripples.size();
    for (int i = 0; i < 60; ++i) {
        scene.Tick();
        r.walkedThrough = std::max(r.walkedThrough, enemy->m_State.m_Frame.m_Position.x);
        r.states.insert(enemy->m_AnimState);
    }
    r.collected = enemy->m_Inventory.GetCount(0);
    // Back inside the sphere and standing: however long it waits, the shield stays down; the pickup comes back.
    enemy->HandleInput(TInputEvent{-19, 0, 0, 0});
    COrientation inside = enemy->m_State.m_Frame;
    inside.m_Position = TVector3(40, 10, 0.9f);
    enemy->SetFrame(inside, &scene.m_World->GetOctree());
    for (int i = 0; i < 240; ++i) {
        scene.Tick();
        r.states.insert(enemy->m_AnimState);
    }
    r.heldDown = !shield->IsActive();
    r.pickupBack = !pickup->m_PickedUp;

    // Off east, jumping on the way; the shield comes back behind it and the pickup is out again.
    enemy->HandleInput(TInputEvent{19, 0, 0, 1});
    const float landing = enemy->m_LandingTime;
    for (int i = 0; i < 90; ++i) {
        if (i == 20)
            enemy->HandleInput(TInputEvent{31, 0, 0, 1});
        scene.Tick();
        r.states.insert(enemy->m_AnimState);
    }
    r.landed = enemy->m_LandingTime != landing;
    r.restarted = shield->IsActive();
    r.end = enemy->m_State.m_Frame.m_Position;
    ClearItemTypes();
    return r;
}

TEST(Skirmish, AShieldStopsTheEnemyCollapsesAndReturnsWhileAWalkerCollectsAndJumps)
{
    const TSkirmishResult r = RunSkirmish();
    // The shield's sphere of 3 and the walker's 0.3: the enemy got no nearer than the surface.
    EXPECT_LT(r.blockedFurthest, 40.0f - 3.0f - 0.3f + 0.15f);
    EXPECT_GT(r.friendFurthest, 45.0f) << "the own team's walker crossed the shield";
    EXPECT_TRUE(r.collapsed);
    EXPECT_EQ(r.ripples, 1u);
    EXPECT_GT(r.walkedThrough, 43.0f);
    EXPECT_TRUE(r.heldDown);
    EXPECT_EQ(r.collected, 5);
    EXPECT_TRUE(r.pickupBack);
    EXPECT_TRUE(r.restarted);
    EXPECT_TRUE(r.landed);
    for (int32_t state : {CREATURE_STATE_IDLE, 2, CREATURE_STATE_RISING, CREATURE_STATE_LANDING})
        EXPECT_EQ(r.states.count(state), 1u) << state;

    // The same seed plays the same skirmish.
    const TSkirmishResult again = RunSkirmish();
    EXPECT_EQ(again.end, r.end);
    EXPECT_EQ(again.states, r.states);
}

struct TBarrageResult
{
    int32_t shots = 0;
    int32_t shellsSeen = 0;
    // Where each explosion went off and how far the walker was from it then.
    std::vector<TVector3> blasts;
    std::vector<float> misses;
    float yaw = 0.0f;
    TVector3 walkerEnd;
};

TBarrageResult RunBarrage()
{
    CDebugCapture capture;
    TBarrageResult r;
    GameSeedRand(5);
    CCombatWorld scene;
    EXPECT_TRUE(scene.Ok() && scene.LoadGround()) << scene.m_Error;
    auto* turret = new CTurret();
    COrientation at;
    at.m_Position = TVector3(10, 40, 0);
    EXPECT_TRUE(turret->Init(at, scene.TeamId(1), 2));
    scene.m_World->AddObject(turret, -1);
    // It has stood a while: its next search is due.
    turret->m_SearchTimer = 6.1f;
    CCreature* walker = AddWalker(scene, scene.m_PlayerB, TVector3(15, 55, 0));
    scene.Tick(10);
    walker->m_Mode = 2;
    walker->HandleInput(TInputEvent{19, 0, 0, 1});
    std::set<int32_t> shells;
    std::set<int32_t> blasts;
    for (int i = 0; i < 200; ++i) {
        scene.Tick();
        for (CMortarShell* shell : scene.Objects<CMortarShell>())
            shells.insert(shell->m_Id);
        for (CExplosion* blast : scene.Objects<CExplosion>())
            if (blasts.insert(blast->m_Id).second) {
                r.blasts.push_back(blast->m_Frame.m_Position);
                const TVector3 d = walker->m_State.m_Frame.m_Position - blast->m_Frame.m_Position;
                r.misses.push_back(std::sqrt(d.x * d.x + d.y * d.y));
            }
    }
    r.shots = turret->m_ShotsFired;
    r.shellsSeen = static_cast<int32_t>(shells.size());
    r.yaw = turret->m_YawAngle;
    r.walkerEnd = walker->m_State.m_Frame.m_Position;
    return r;
}

TEST(Skirmish, AMortarTurretLeadsAMovingEnemyAndItsShellsExplodeNearIt)
{
    const TBarrageResult r = RunBarrage();
    // 6.6 s: found after a few ticks, aimed within half a second, then a shot every two seconds.
    EXPECT_GE(r.shots, 2);
    EXPECT_LE(r.shots, 4);
    EXPECT_EQ(r.shellsSeen, r.shots);
    ASSERT_GE(r.blasts.size(), 2u);
    EXPECT_LE(r.blasts.size(), size_t(r.shots));
    for (size_t i = 0; i < r.blasts.size(); ++i) {
        // The shell leads the walker's range, not its sideways walk: it lands within the walker's walk over the
        // flight (some 5 m), 15 m and more from the turret.
        EXPECT_LT(r.misses[i], 6.0f) << "shell " << i;
        EXPECT_GT((r.blasts[i] - TVector3(10, 40, 0)).Length(), 15.0f) << "shell " << i;
        EXPECT_LT(std::fabs(r.blasts[i].z), 1.5f) << "on the ground";
    }
    EXPECT_GT(r.walkerEnd.x, 25.0f) << "the walker kept moving";
    EXPECT_GT(r.yaw, 0.3f) << "turned towards the walker's side";

    // The same seed fires the same barrage.
    const TBarrageResult again = RunBarrage();
    EXPECT_EQ(again.shots, r.shots);
    EXPECT_EQ(again.blasts, r.blasts);
    EXPECT_EQ(again.walkerEnd, r.walkerEnd);
}

} // namespace
