// Shields: ripples of hits, the energy store and collapse, the restart once the sphere is clear, who passes
// through, the damage kinds, and the state message through the codec with the values a peer must not send.
#include "objects/Shield.h"
#include "core/GenericIntersection.h"
#include "net/GameObjectFactory.h"
#include "objects/CombatMessages.h"
#include "objects/Creature.h"
#include "objects/DamageCollisionInfo.h"
#include "objects/PickupItem.h"
#include "physics/PhysicsMaterial.h"
#include "physics/RigidBodyModel.h"
#include "tests/DebugCapture.h"
#include "tests/objects/CombatTestWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

using combattest::CCombatWorld;

// A rigid body that a player owns, standing in for that player's vehicle.
class CPlayerBody : public CRigidCollisionBody, public CGameObject
{
public:
    CPlayerBody() { SetFlags(true, false, false, false, false, false, false); }
};

class ShieldTest : public ::testing::Test
{
protected:
    ShieldTest() { EXPECT_TRUE(m_Scene.Ok()) << m_Scene.m_Error; }

    // A shield of team 1 registered in the world and filed in its octree.
    CShield* AddShield(const TVector3& centre, float radius, float strength, float efficiency, bool energy)
    {
        auto* shield = new CShield();
        shield->Init(centre, radius, strength, efficiency, m_Scene.TeamId(1), true, energy);
        m_Scene.m_World->AddObject(shield, -1);
        return shield;
    }

    // A walker's body model: three spheres of 0.3 on its axis, 80 kg.
    const CRigidBodyModel* BodyModel()
    {
        return static_cast<const CRigidBodyModel*>(m_Scene.m_Library.Get(m_Scene.m_CreatureMesh));
    }

    CPlayerBody* AddBody(CPlayer* owner, const TVector3& at, const TVector3& velocity)
    {
        auto* body = new CPlayerBody();
        COrientation frame;
        frame.m_Position = at;
        EXPECT_TRUE(body->Init(BodyModel(), frame, velocity, TVector3()));
        body->SetOwner(owner->m_Id);
        m_Scene.m_World->AddObject(body, -1);
        m_Scene.m_World->GetOctree().InsertObject(body);
        return body;
    }

    static IntersectionHit Hit(const TVector3& point, const TVector3& normal)
    {
        IntersectionHit hit;
        hit.point = point;
        hit.normal = normal;
        hit.t = 0.0f;
        return hit;
    }

    CDebugCapture m_Capture;
    CCombatWorld m_Scene;
};

TEST_F(ShieldTest, HitsMakeRipplesThatGrowWhenHitAgainNearby)
{
    CShield* shield = AddShield(TVector3(50, 50, 10), 5.0f, 1000.0f, 0.0f, false);
    struct TCase
    {
        float amount;
        TVector3 point;
        size_t ripples;
        float angle, life;
    };
    // 100 x 0.015 = 1.5 is held to 0.4 and lives 0.4 x 1.75 + 0.3 = 1.0 s; a hit 0.1 away adds to that ripple
    // (still at the cap, the longer life kept); one 1 m away makes its own (10 x 0.015 = 0.15, 0.5625 s).
    const TCase cases[] = {
        {100.0f, TVector3(55, 50, 10), 1, 0.4f, 1.0f},
        {2.0f, TVector3(55, 50.1f, 10), 1, 0.4f, 1.0f},
        {10.0f, TVector3(54, 50, 13), 2, 0.15f, 0.5625f},
        {0.0f, TVector3(50, 55, 10), 2, 0.15f, 0.5625f},
    };
    for (const TCase& c : cases) {
        IntersectionHit hit = Hit(c.point, (c.point - shield->m_Centre) * 0.2f);
        shield->TakeDamage(&hit, c.amount);
        ASSERT_EQ(shield->m_Ripples.size(), c.ripples) << c.amount;
        const TShieldRipple& r = shield->m_Ripples.back();
        EXPECT_NEAR(r.angle, c.angle, 1e-5f) << c.amount;
        EXPECT_NEAR(r.maxAngle, c.angle, 1e-5f) << c.amount;
        EXPECT_NEAR(r.life, c.life, 1e-5f) << c.amount;
        if (c.amount != 0.0f) {
            const float off = c.amount == 2.0f ? 0.1f : 0.0f;
            EXPECT_NEAR((r.frame.m_Position - (c.point - shield->m_Centre)).Length(), off, 1e-4f);
        }
    }
    // The new ripple's X axis points along the hit's normal.
    const TShieldRipple& r = shield->m_Ripples.back();
    EXPECT_NEAR(r.frame.m_XAxis.Dot(TVector3(4, 0, 3) * 0.2f), 1.0f, 1e-4f);
    // Ripples fade with their life.
    shield->Update(0.6f);
    EXPECT_EQ(shield->m_Ripples.size(), 1u);
    shield->Update(0.5f);
    EXPECT_TRUE(shield->m_Ripples.empty());
}

TEST_F(ShieldTest, OnlyTheHostPaysForHitsAndOnlyViewersSeeThem)
{
    struct TCase
    {
        int32_t mode;
        float remainder;
        size_t ripples;
    };
    const TCase cases[] = {{1, 20.0f, 1}, {2, 20.0f, 0}, {4, 0.0f, 1}};
    for (const TCase& c : cases) {
        CShield shield;
        shield.Init(TVector3(50, 50, 10), 5.0f, 1000.0f, 0.0f, -1, true, false);
        m_Scene.m_World->m_NetworkMode = c.mode;
        IntersectionHit hit = Hit(TVector3(55, 50, 10), TVector3(1, 0, 0));
        shield.TakeDamage(&hit, 20.0f);
        EXPECT_FLOAT_EQ(shield.m_Remainder, c.remainder) << c.mode;
        EXPECT_EQ(shield.m_Ripples.size(), c.ripples) << c.mode;
    }
    m_Scene.m_World->m_NetworkMode = 1;
}

TEST_F(ShieldTest, TheEnergyStorePaysUntilItIsEmptyAndThenTheShieldCollapses)
{
    struct TCase
    {
        float efficiency, hit;
        float remainder, energy;
        bool active;
    };
    // Strength 100: a store of 100 holding 25, threshold 0.01.
    const TCase cases[] = {
        {1.0f, 30.0f, 5.0f, 0.0f, false},  {1.0f, 20.0f, 0.0f, 5.0f, true},
        {2.0f, 30.0f, 0.0f, 10.0f, true},  {0.0f, 30.0f, 5.0f, 0.0f, false}, // no efficiency given: 1
        {0.5f, 30.0f, 17.5f, 0.0f, false},
    };
    for (const TCase& c : cases) {
        CShield shield;
        shield.Init(TVector3(50, 50, 10), 5.0f, 100.0f, c.efficiency, -1, true, true);
        EXPECT_FLOAT_EQ(shield.m_Capacity, 100.0f);
        EXPECT_FLOAT_EQ(shield.m_Amount, 25.0f);
        EXPECT_FLOAT_EQ(shield.m_CollapseThreshold, 0.01f);
        IntersectionHit hit = Hit(TVector3(55, 50, 10), TVector3(1, 0, 0));
        shield.TakeDamage(&hit, c.hit);
        EXPECT_NEAR(shield.m_Remainder, c.remainder, 1e-5f) << c.efficiency << " " << c.hit;
        EXPECT_NEAR(shield.m_Amount, c.energy, 1e-5f) << c.efficiency << " " << c.hit;
        EXPECT_EQ(shield.IsActive(), c.active) << c.efficiency << " " << c.hit;
        EXPECT_EQ((shield.CCollisionObject::m_Flags & COLLIDE_COLLIDABLE) != 0, c.active);
    }
    // A store the team refills pays the remainder off, and the shield comes back after the pause.
    CShield* shield = AddShield(TVector3(50, 50, 10), 5.0f, 100.0f, 1.0f, true);
    IntersectionHit hit = Hit(TVector3(55, 50, 10), TVector3(1, 0, 0));
    shield->TakeDamage(&hit, 30.0f);
    ASSERT_FALSE(shield->IsActive());
    shield->m_Amount = 50.0f;
    shield->Update(0.1f);
    EXPECT_FLOAT_EQ(shield->m_Remainder, 0.0f);
    EXPECT_FLOAT_EQ(shield->m_Amount, 45.0f);
    for (int i = 0; i < 52 && !shield->IsActive(); ++i)
        shield->Update(0.1f);
    EXPECT_TRUE(shield->IsActive());
    // Plain shields are not paid from a store at all.
    CShield plain;
    plain.Init(TVector3(50, 50, 10), 5.0f, 100.0f, 1.0f, -1, true, false);
    plain.Absorb(30.0f);
    EXPECT_FLOAT_EQ(plain.m_Remainder, 30.0f);
    EXPECT_FLOAT_EQ(plain.m_Amount, 0.0f);
}

TEST_F(ShieldTest, APlainShieldDecaysItsRemainderCollapsesWhenOverloadedAndWaitsForAClearSphere)
{
    CShield* shield = AddShield(TVector3(50, 50, 10), 3.0f, 50.0f, 10.0f, false);
    IntersectionHit hit = Hit(TVector3(53, 50, 10), TVector3(1, 0, 0));
    shield->TakeDamage(&hit, 30.0f);
    EXPECT_TRUE(shield->IsActive());
    shield->Update(1.0f); // 30 - 10 x 1
    EXPECT_FLOAT_EQ(shield->m_Remainder, 20.0f);
    shield->TakeDamage(&hit, 30.0f); // 30 + 20 reaches the threshold of 50
    EXPECT_FALSE(shield->IsActive());
    EXPECT_EQ(shield->CCollisionObject::m_Flags & (COLLIDE_COLLIDABLE | COLLIDE_BLOCKING), 0u);

    // Something stays inside: the shield stays down however long it waits.
    CPlayerBody* body = AddBody(m_Scene.m_PlayerB, TVector3(50, 50, 10), TVector3());
    ASSERT_NE(body->CCollisionObject::m_Flags & SHIELD_AREA_MASK, 0u);
    for (int i = 0; i < 300; ++i)
        shield->Update(0.1f);
    EXPECT_FALSE(shield->IsActive());
    EXPECT_FLOAT_EQ(shield->m_Remainder, 0.0f);
    // Once it leaves, the shield comes back after the pause: the timer was running all along.
    COrientation away;
    away.m_Position = TVector3(80, 80, 10);
    body->SetFrame(away, &m_Scene.m_World->GetOctree());
    shield->Update(0.1f);
    EXPECT_TRUE(shield->IsActive());
    EXPECT_FLOAT_EQ(shield->m_RestartTimer, 0.0f);

    // A fresh collapse restarts only after more than five seconds without remainder.
    shield->TakeDamage(&hit, 60.0f);
    ASSERT_FALSE(shield->IsActive());
    float waited = 0.0f;
    while (!shield->IsActive() && waited < 20.0f) {
        shield->Update(0.25f);
        waited += 0.25f;
    }
    EXPECT_GT(waited, SHIELD_RESTART_DELAY);
    EXPECT_LT(waited, 60.0f / 10.0f + SHIELD_RESTART_DELAY + 0.5f);
}

TEST_F(ShieldTest, OwnTeamPlayersPassThroughAndOtherTeamsBounceOff)
{
    CShield* shield = AddShield(TVector3(50, 50, 10), 3.0f, 1000.0f, 1.0f, false);
    CPlayerBody* own = AddBody(m_Scene.m_PlayerA, TVector3(40, 50, 10), TVector3());
    CPlayerBody* other = AddBody(m_Scene.m_PlayerB, TVector3(40, 60, 10), TVector3());
    CCollisionInfo* info = shield->GetCollisionInfo(other);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->kind, COLLISION_INFO_STATIC);
    EXPECT_EQ(info->owner, shield);
    EXPECT_EQ(info->material, GetPhysicsMaterial(PHYSICS_MATERIAL_ENERGY));
    EXPECT_EQ(shield->GetCollisionInfo(own), nullptr);
    // Anything that is not a player's stops too; a shield that does not block stops nothing.
    CSphereCollisionObject stray;
    EXPECT_NE(shield->GetCollisionInfo(&stray), nullptr);
    shield->m_Blocking = false;
    EXPECT_EQ(shield->GetCollisionInfo(other), nullptr);
    shield->m_Blocking = true;

    // Driven at the sphere without gravity: the other team's body stops at its surface, the own one crosses it.
    auto place = [&](CPlayerBody* body, const TVector3& at) {
        COrientation frame;
        frame.m_Position = at;
        body->SetFrame(frame, &m_Scene.m_World->GetOctree());
    };
    auto drive = [&](CPlayerBody* body, CPlayerBody* parked) {
        place(parked, TVector3(90, 90, 10));
        place(body, TVector3(40, 50, 10));
        float nearest = 100.0f;
        body->m_State.m_Velocity = TVector3(8, 0, 0);
        for (int i = 0; i < 60; ++i) {
            body->MoveAndCollide(&m_Scene.m_World->GetOctree(), combattest::TICK);
            const CSphereTreeNode& tree = body->m_Model->m_SphereTree;
            for (int32_t k = 0; k < tree.m_ChildCount; ++k) {
                const TVector3 at = body->m_State.m_Frame.LocalToWorld(tree.m_Children[k].m_Centre);
                nearest = std::min(nearest, (at - shield->m_Centre).Length() - tree.m_Children[k].m_Radius);
            }
        }
        return nearest;
    };
    // Sent at the centre, the other team's body bounces off the surface and comes back; the own team's goes
    // straight through the middle.
    EXPECT_GT(drive(other, own), 3.0f - 0.1f);
    EXPECT_LT(other->m_State.m_Velocity.x, 0.0f);
    EXPECT_LT(other->m_State.m_Frame.m_Position.x, 47.0f);
    EXPECT_LT(drive(own, other), 0.5f);
    EXPECT_GT(own->m_State.m_Frame.m_Position.x, 53.0f);
}

TEST_F(ShieldTest, EveryDamageKindReachesTheAccountAndOthersAreNotHandled)
{
    m_Scene.m_World->m_Dt = 0.5f;
    const TVector3 centre(50, 50, 10);
    struct TCase
    {
        CDamageCollisionInfo info;
        bool handled;
        float remainder;
    };
    CDamageCollisionInfo impact;
    impact.kind = COLLISION_INFO_IMPACT;
    impact.impulse = 1000.0f;
    CDamageCollisionInfo collector;
    collector.kind = COLLISION_INFO_PICKUP_COLLECTOR;
    const TVector3 areaCentre(55, 50, 10);
    const TCase cases[] = {
        {CDamageCollisionInfo::Damage(12.0f), true, 12.0f},
        {CDamageCollisionInfo::Heat(300.0f), true, (300.0f - 200.0f) * 0.5f * 0.1f},
        {CDamageCollisionInfo::Heat(150.0f), true, 0.0f},
        {impact, true, 1000.0f * 0.0001f},
        {CDamageCollisionInfo::Force(TVector3(0, 0, 100), true), true, 0.0f},
        // At the area's centre the full amount, times the tick for damage.
        {CDamageCollisionInfo::Area(COLLISION_INFO_AREA_DAMAGE, &areaCentre, 40.0f, 10.0f, 1.0f), true, 20.0f},
        {CDamageCollisionInfo::Area(COLLISION_INFO_AREA_HEAT, &areaCentre, 400.0f, 10.0f, 0.0f), true, 10.0f},
        {collector, false, 0.0f},
    };
    for (const TCase& c : cases) {
        CShield shield;
        shield.Init(centre, 5.0f, 1000.0f, 0.0f, -1, true, false);
        IntersectionHit hit = Hit(areaCentre, TVector3(1, 0, 0));
        CDamageCollisionInfo info = c.info;
        EXPECT_EQ(shield.HandleContact(&info, &hit), c.handled) << info.kind;
        EXPECT_NEAR(shield.m_Remainder, c.remainder, 1e-4f) << info.kind;
        // Every contact counts: the same record twice in a tick is twice the harm.
        shield.HandleContact(&info, &hit);
        EXPECT_NEAR(shield.m_Remainder, 2.0f * c.remainder, 1e-4f) << info.kind;
    }
    // A hit that is not a number leaves the account as it was.
    CShield shield;
    shield.Init(centre, 5.0f, 1000.0f, 0.0f, -1, true, false);
    IntersectionHit hit = Hit(areaCentre, TVector3(1, 0, 0));
    CDamageCollisionInfo nan = CDamageCollisionInfo::Damage(std::numeric_limits<float>::quiet_NaN());
    shield.HandleContact(&nan, &hit);
    EXPECT_FLOAT_EQ(shield.m_Remainder, 0.0f);
    EXPECT_TRUE(shield.m_Ripples.empty());
}

TEST_F(ShieldTest, SparksComeAboutThirtyASecondAndDie)
{
    CShield* shield = AddShield(TVector3(50, 50, 10), 4.0f, 1000.0f, 1.0f, false);
    int born = 0;
    size_t before = 0;
    for (int i = 0; i < 300; ++i) {
        shield->Update(0.01f);
        if (shield->m_Sparks.size() > before)
            ++born;
        before = shield->m_Sparks.size();
        for (const TShieldSpark& s : shield->m_Sparks) {
            ASSERT_GE(s.direction, 0);
            ASSERT_LT(s.direction, SHIELD_SPARK_DIRECTIONS);
            ASSERT_GE(s.size, 0.1f * 4.0f - 1e-5f);
            ASSERT_LE(s.size, 0.25f * 4.0f + 1e-5f);
        }
    }
    // Three seconds at a chance of 0.3 a tick: about ninety.
    EXPECT_GT(born, 60);
    EXPECT_LT(born, 120);
    for (int i = 0; i < 250; ++i)
        shield->Update(0.01f);
    EXPECT_LT(shield->m_Sparks.size(), size_t(born));
    // The direction table: unit X axes, level Y axes, right-handed frames.
    for (const COrientation& d : CShield::DirectionTable()) {
        ASSERT_NEAR(d.m_XAxis.Length(), 1.0f, 1e-4f);
        ASSERT_NEAR(d.m_YAxis.z, 0.0f, 1e-6f);
        ASSERT_NEAR(d.m_XAxis.Dot(d.m_YAxis), 0.0f, 1e-4f);
        ASSERT_NEAR((Cross(d.m_XAxis, d.m_YAxis) - d.m_ZAxis).Length(), 0.0f, 1e-4f);
    }
}

TEST_F(ShieldTest, TheTeamFillsTheStoreOfItsShields)
{
    CShield* shield = AddShield(TVector3(50, 50, 10), 4.0f, 100.0f, 1.0f, true);
    CTeam* team = m_Scene.m_Session->GetTeam(1);
    ASSERT_NE(team, nullptr);
    const int32_t id = shield->m_Id;
    EXPECT_EQ(std::count(team->m_ResourceMembers.begin(), team->m_ResourceMembers.end(), id), 1);
    shield->m_Amount = 0.0f;
    team->m_ResourcePool = 100.0f;
    team->ShareResources();
    EXPECT_GT(shield->m_Amount, 0.0f);
    shield->MarkDeleted();
    m_Scene.Tick();
    EXPECT_EQ(std::count(team->m_ResourceMembers.begin(), team->m_ResourceMembers.end(), id), 0);
}

TEST_F(ShieldTest, TheStateMessageRoundTripsAndBadValuesAreRefused)
{
    CShield* shield = AddShield(TVector3(50, 40, 10), 4.5f, 70.0f, 3.0f, false);
    shield->m_Remainder = 12.0f;
    TMessageHeader* message = shield->GetStateMessage(true);
    ASSERT_NE(message, nullptr);
    ASSERT_EQ(message->size, int32_t(SHIELD_STATE_SIZE));
    EXPECT_EQ(message->type, MSG_CREATE_QUIET);
    const auto* bytes = reinterpret_cast<const uint8_t*>(message);
    EXPECT_EQ(bytes[13], STATE_OBJECT_SHIELD);
    float radius = 0.0f;
    std::memcpy(&radius, bytes + 32, 4);
    EXPECT_FLOAT_EQ(radius, 4.5f);
    EXPECT_EQ(bytes[44], 1);
    const std::vector<uint8_t> good(bytes, bytes + message->size);

    auto receive = [](std::vector<uint8_t> wire) {
        auto copy = std::make_unique<CShield>();
        const bool ok = copy->HandleMessage(0, reinterpret_cast<TMessageHeader*>(wire.data()));
        return std::make_pair(ok, std::move(copy));
    };
    auto [ok, copy] = receive(good);
    ASSERT_TRUE(ok);
    EXPECT_EQ(copy->m_Centre, TVector3(50, 40, 10));
    EXPECT_FLOAT_EQ(copy->m_Radius, 4.5f);
    EXPECT_FLOAT_EQ(copy->m_CollapseThreshold, 70.0f);
    EXPECT_FLOAT_EQ(copy->m_Efficiency, 3.0f);
    EXPECT_FLOAT_EQ(copy->m_Remainder, 12.0f);
    EXPECT_EQ(copy->m_OwnerId, m_Scene.TeamId(1));
    EXPECT_TRUE(copy->m_Blocking);
    EXPECT_FALSE(copy->m_EnergyMode);
    // A second state only hands over the remainder.
    copy->m_Centre = TVector3(1, 1, 1);
    ASSERT_TRUE(copy->HandleMessage(0, reinterpret_cast<TMessageHeader*>(std::vector<uint8_t>(good).data())));
    EXPECT_EQ(copy->m_Centre, TVector3(1, 1, 1));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct TCase
    {
        size_t offset;
        float value;
    };
    const TCase bad[] = {{20, nan}, {28, inf},   {24, 2.0e6f}, {32, nan}, {32, 0.0f}, {32, -1.0f}, {32, 1.0e9f},
                         {36, nan}, {36, -1.0f}, {40, -2.0f},  {40, nan}, {48, nan},  {48, -5.0f}};
    for (const TCase& c : bad) {
        std::vector<uint8_t> wire = good;
        std::memcpy(wire.data() + c.offset, &c.value, 4);
        auto [refused, fresh] = receive(wire);
        EXPECT_FALSE(refused) << c.offset << " " << c.value;
        EXPECT_FLOAT_EQ(fresh->m_Radius, -1.0f) << c.offset;
    }
    std::vector<uint8_t> shortWire(good.begin(), good.end() - 1);
    shortWire[0] = uint8_t(shortWire.size());
    EXPECT_FALSE(receive(shortWire).first);
    std::vector<uint8_t> otherType = good;
    otherType[8] = 5;
    EXPECT_FALSE(receive(otherType).first);
}

TEST(CombatFactory, MakesTheCombatObjectsByTypeAndNothingForTheGaps)
{
    RegisterCombatObjectTypes();
    struct TCase
    {
        uint8_t type;
        const char* name;
    };
    const TCase cases[] = {{5, "<Creature>"}, {6, "<No Info Available>"}, {17, "<Shield>"}};
    for (const TCase& c : cases) {
        CGameObject* object = CreateGameObject(c.type);
        ASSERT_NE(object, nullptr) << int(c.type);
        EXPECT_STREQ(object->GetName(), c.name);
        // Deleting through the game-object part frees the whole object (the sanitizer build checks the rest).
        delete object;
    }
    EXPECT_NE(dynamic_cast<CCreature*>(std::unique_ptr<CGameObject>(CreateGameObject(5)).get()), nullptr);
    EXPECT_NE(dynamic_cast<CPickupItem*>(std::unique_ptr<CGameObject>(CreateGameObject(6)).get()), nullptr);
    for (uint8_t type : {uint8_t(0), uint8_t(14), uint8_t(15), uint8_t(16), uint8_t(19), uint8_t(200)})
        EXPECT_EQ(CreateGameObject(type), nullptr) << int(type);
}

} // namespace
