// Fire, explosions, flame spurts and shrapnel in a world with structures: growth, once-per-tick harm, burn time and
// dying flames, shrapnel early and smoke late, and shrapnel kept local.
#include "objects/Explosion.h"
#include "objects/Fire.h"
#include "objects/FlameSpurt.h"
#include "objects/Shrapnel.h"

#include "core/Random.h"
#include "scene/MeshInstance.h"
#include "tests/objects/EffectScene.h"

#include <gtest/gtest.h>

#include <algorithm>

using effectscene::CEffectScene;
using effectscene::TICK;

namespace {

// A structure that counts how its damage arrives.
class CCountingStructure : public CStructureBody
{
public:
    // Counts the call before forwarding it, so m_Damage still builds up as in a plain structure
    // and the number of deliveries can be compared with the number of ticks.
    void AddDamage(IntersectionHit* contact, float amount) override
    {
        ++m_DamageCalls;
        CStructureBody::AddDamage(contact, amount);
    }
    // Counts contacts of the area damage kind and passes the rest on uncounted. A contact may come
    // without an info, so the pointer is tested before its kind is read.
    bool HandleContact(CCollisionInfo* info, IntersectionHit* contact) override
    {
        if (info && info->kind == COLLISION_INFO_AREA_DAMAGE)
            ++m_AreaContacts;
        return CStructureBody::HandleContact(info, contact);
    }
    int m_DamageCalls = 0;
    int m_AreaContacts = 0;
};

// Each test gets a new fixture and so an empty world of its own. The two mesh pointers are
// borrowed: m_Scene owns the compiled meshes and frees them after its world is gone.
class EffectsTest : public ::testing::Test
{
protected:
    EffectsTest()
    {
        // A fixed seed makes the random draws repeat from run to run. The tests below that check
        // shares and counts against a band rely on this to give the same result each time.
        GameSeedRand(7);
        m_Bunker = m_Scene.Compile(effectscene::BunkerRecipe());
        m_Shed = m_Scene.Compile(effectscene::ShedRecipe());
    }

    // Sets the explosion up first and then hands it to the world. The returned pointer lets a test
    // call Update directly, without the contacts and other objects a world tick would bring in. It
    // must not be used once a tick may have removed the explosion.
    CExplosion* Explode(const TVector3& at, float duration, float damageRadius, float forceRadius, float damage,
                        float force, float heat)
    {
        auto* explosion = new CExplosion();
        explosion->Explode(at, TVector3(0, 0, 1), 2, duration, damageRadius, forceRadius, damage, force, heat, -1);
        m_Scene.m_World.AddObject(explosion, -1);
        return explosion;
    }

    // Size of the list where the world keeps objects that it updates but never registers under an
    // id, such as shrapnel.
    size_t LocalObjects() const { return m_Scene.m_World.GetSecondList().size(); }

    CEffectScene m_Scene;
    CMesh* m_Bunker = nullptr;
    CMesh* m_Shed = nullptr;
};

// Both radii follow full size * (0.1 + 0.9 * elapsed / duration). For the full damage radius of 10
// at half time this gives 10 * 0.55 = 5.5, and for the force radius 6 * 0.55 = 3.3. The damage is
// spread over the duration, so 30 over 1.5 s becomes 20 per second.
TEST_F(EffectsTest, ExplosionRadiiGrowFromATenthToTheirFullSize)
{
    CExplosion* e = Explode(TVector3(0, 0, 0), 1.0f, 10.0f, 6.0f, 10.0f, 2000.0f, 400.0f);
    EXPECT_FLOAT_EQ(e->m_Radius, 1.0f) << "the sphere starts at a tenth of the larger radius";
    // The damage radius stays zero until the first Update, although m_Radius already has its
    // starting size.
    EXPECT_EQ(e->m_DamageInfo.radius, 0.0f);
    EXPECT_FLOAT_EQ(e->m_DamageInfo.amount, 10.0f) << "damage per second";
    struct TStep
    {
        // A step, not a time since the start: 0.001 + 0.499 + 0.499 = 0.999. The expected radii
        // hold after the step, so the rows depend on their order.
        float dt;
        float damageRadius;
        float forceRadius;
    };
    // Elapsed 0.001 (start), 0.5 (middle), 0.999 (end).
    const TStep steps[] = {{0.001f, 1.009f, 0.6054f}, {0.499f, 5.5f, 3.3f}, {0.499f, 9.991f, 5.9946f}};
    for (const TStep& step : steps) {
        e->Update(step.dt);
        EXPECT_NEAR(e->m_DamageInfo.radius, step.damageRadius, 1e-3f);
        EXPECT_NEAR(e->m_ForceInfo.radius, step.forceRadius, 1e-3f);
        EXPECT_FLOAT_EQ(e->m_Radius, std::max(step.damageRadius, step.forceRadius));
    }
    EXPECT_FALSE(e->IsPendingDelete());
    // Takes the elapsed time from 0.999 to 1.009, past the duration of 1. The world is not ticked
    // here, so the object is marked but still there to be asked.
    e->Update(0.01f);
    EXPECT_TRUE(e->IsPendingDelete()) << "gone when its time is up";

    // The mortar's and the mine's numbers.
    CExplosion* mine = Explode(TVector3(20, 0, 0), 1.5f, 8.0f, 8.0f, 30.0f, 100000.0f, 400.0f);
    // Half of 1.5 s, so the factor is again 0.55 and the radius 4.4: growth depends on the share
    // of the duration, not on seconds.
    mine->Update(0.75f);
    EXPECT_NEAR(mine->m_DamageInfo.radius, 8.0f * 0.55f, 1e-4f);
    EXPECT_FLOAT_EQ(mine->m_DamageInfo.amount, 20.0f);
}

// The shed has no collision spheres, so the blast meets its faces as separate surfaces and one
// tick brings several contacts. The structure has to turn these into a single harm, or damage
// would depend on how finely a mesh is divided.
TEST_F(EffectsTest, AnExplosionHarmsAStructureAtMostOncePerTickHoweverManyFacesItTouches)
{
    auto* shed = m_Scene.AddStructure<CCountingStructure>(m_Shed, TVector3(0, 0, 0));
    Explode(TVector3(1.5f, 0, 1), 1.0f, 4.0f, 4.0f, 10.0f, 2000.0f, 0.0f);
    int hitTicks = 0;
    // Eight ticks of 0.1 s end at 0.8 s, within the explosion's 1 s, so it is active in every one
    // of them.
    for (int tick = 1; tick <= 8; ++tick) {
        const int before = shed->m_DamageCalls;
        const int contactsBefore = shed->m_AreaContacts;
        m_Scene.Tick();
        EXPECT_LE(shed->m_DamageCalls - before, 1) << "tick " << tick;
        // Without this check the limit of one call could hold simply because one face was touched.
        EXPECT_GT(shed->m_AreaContacts - contactsBefore, 1) << "the blast touches several faces, tick " << tick;
        // With at most one call per tick, the sum is the number of ticks in which the shed was
        // harmed.
        hitTicks += shed->m_DamageCalls - before;
    }
    // The first face touched decides the tick: one the blast only grazes may lie past the radius.
    EXPECT_GE(hitTicks, 5);
    EXPECT_GT(shed->m_Damage, 0.0f);
    // Ten per second over eight ticks of 0.1 s is 8; the small addition allows for float rounding.
    EXPECT_LE(shed->m_Damage, 10.0f * TICK * 8.0f + 1e-4f) << "never more than the full amount per tick";
}

TEST_F(EffectsTest, AHotExplosionBesideABunkerLightsExactlyOneFireThatBurnsOutAndDies)
{
    CStructureBody* bunker = m_Scene.AddStructure(m_Bunker, TVector3(0, 0, 0));
    Explode(TVector3(3, 0, 1), 1.0f, 4.0f, 4.0f, 10.0f, 2000.0f, 400.0f);
    m_Scene.Tick();
    // An assertion rather than an expectation, because the next line takes element 0 and needs the
    // list not to be empty.
    ASSERT_EQ(m_Scene.Fires().size(), 1u) << "heat 400 is above the threshold";
    CFire* fire = m_Scene.Fires()[0];
    EXPECT_EQ(fire->m_TargetId, bunker->m_Id);
    const float damageAfterFirstTick = bunker->m_Damage;
    // The bound is (400 - 256) * 0.1 * 0.2 = 2.88, reached in the first tick alone.
    EXPECT_GT(damageAfterFirstTick, (400.0f - 256.0f) * TICK * 0.2f - 1e-4f);
    m_Scene.Run(0.9f);
    EXPECT_EQ(m_Scene.Fires().size(), 1u) << "the explosion keeps heating, no second fire";

    // The fire burns for 4 s from its start, with flame puffs on the bunker; then its flames die out.
    m_Scene.Run(2.9f);
    // The runs so far add up to 0.1 + 0.9 + 2.9 = 3.9 s, just short of the 4 s. The next 0.3 s
    // crosses that limit.
    EXPECT_GT(fire->m_BurnTimeLeft, 0.0f);
    EXPECT_FALSE(fire->m_FlamePoints.empty());
    EXPECT_GT(m_Scene.Puffs(PUFF_FIREBALL), 0);
    for (const TFlamePoint& flame : fire->m_FlamePoints) {
        EXPECT_EQ(flame.m_Instance, bunker->m_MeshInstance);
        EXPECT_LE(flame.m_LifeLeft, 1.6f);
        EXPECT_GE(flame.m_StartScale, 0.8f);
        EXPECT_LE(flame.m_StartScale, 2.0f);
    }
    m_Scene.Run(0.3f);
    EXPECT_LE(fire->m_BurnTimeLeft, 0.0f);
    ASSERT_FALSE(fire->m_FlamePoints.empty()) << "burnt out, but its flames still burn";
    EXPECT_EQ(m_Scene.Fires().size(), 1u);
    // Taken before the tick because flames may die during it. The count can therefore fall or
    // stay, but a rise would mean a new flame.
    const size_t flames = fire->m_FlamePoints.size();
    m_Scene.Tick();
    EXPECT_LE(fire->m_FlamePoints.size(), flames) << "no new flames once the burn time is over";
    // A flame lives at most 1.6 s, so 1.9 s more outlasts those lit at the very end of the burn
    // time. The fire may be freed in this run, and its pointer is not used afterwards.
    m_Scene.Run(1.9f);
    EXPECT_TRUE(m_Scene.Fires().empty()) << "the last flame has died";
    EXPECT_EQ(bunker->GetFire(), nullptr);
}

TEST_F(EffectsTest, AFireWhoseTargetIsGoneDeletesItself)
{
    CStructureBody* bunker = m_Scene.AddStructure(m_Bunker, TVector3(0, 0, 0));
    bunker->StartFire(TVector3(0, 0, 1), 4.0f, 300.0f, 4.0f);
    ASSERT_EQ(m_Scene.Fires().size(), 1u);
    m_Scene.Run(0.5f);
    bunker->MarkDeleted();
    // Fires() leaves out objects that are pending deletion, so the check holds whether the fire
    // has already been freed or merely marked.
    m_Scene.Tick();
    EXPECT_TRUE(m_Scene.Fires().empty()) << "the structure takes its fire with it";

    // A fire on an id that names nothing goes at its first update or draw.
    auto* orphan = new CFire();
    orphan->Ignite(999, TVector3(), 300.0f, 4.0f, 4.0f, 1.0f, 1.0f, -1);
    m_Scene.m_World.AddObject(orphan, -1);
    // No tick comes before this call, so the missing target is noticed on the drawing path alone.
    orphan->Render(nullptr);
    EXPECT_TRUE(orphan->IsPendingDelete());
}

// The chance per try is about 0.04189 * radius squared: 16 gives 0.6702, 4 gives 0.1676 and 25
// gives 1.0472. A value above one means that no draw can fail, hence the exact share of 1 for
// radius 5.
TEST_F(EffectsTest, FlamePointsAreTriedByTheRadiusSquared)
{
    // A small mesh wholly inside every radius below, so each try that passes the draw adds a point.
    CMesh* pad = m_Scene.Compile("mesh pad\nmaterial a ff808080\nbox a -0.5 -0.5 0 0.5 0.5 0.5\n");
    CStructureBody* s = m_Scene.AddStructure(pad, TVector3(0, 0, 0));
    struct TCase
    {
        float radius;
        float probability;
        // The bands leave more than four standard deviations on either side. For 0.1676 over 2000
        // tries one deviation is about 0.008, against a margin of nearly 0.04.
        float low, high; // the share of 2000 tries that made a point
    };
    const TCase cases[] = {{4.0f, 0.6702f, 0.62f, 0.72f}, {5.0f, 1.0472f, 1.0f, 1.0f}, {2.0f, 0.1676f, 0.13f, 0.21f}};
    for (const TCase& c : cases) {
        // Lives on the stack and never enters the world. That is enough because the mesh instance
        // is passed straight to TrySpawnFlamePoint.
        CFire fire;
        fire.Ignite(s->m_Id, TVector3(0, 0, 0.25f), 300.0f, c.radius, 4.0f, 1.0f, 1.0f, -1);
        EXPECT_NEAR(fire.GetSpawnProbability(), c.probability, 1e-4f);
        int made = 0;
        for (int i = 0; i < 2000; ++i) {
            made += fire.TrySpawnFlamePoint(s->m_MeshInstance) ? 1 : 0;
            // Emptied after each try so that points already made cannot influence the next one.
            fire.m_FlamePoints.clear();
        }
        EXPECT_GE(made / 2000.0f, c.low) << c.radius;
        EXPECT_LE(made / 2000.0f, c.high) << c.radius;
    }
    // Points far from the centre are refused; near ones start large and live long.
    CFire fire;
    fire.Ignite(s->m_Id, TVector3(0, 0, 0.25f), 300.0f, 5.0f, 4.0f, 1.0f, 1.0f, -1);
    for (int i = 0; i < 50; ++i)
        fire.TrySpawnFlamePoint(s->m_MeshInstance);
    for (const TFlamePoint& flame : fire.m_FlamePoints) {
        EXPECT_GT(flame.m_StartScale, 1.5f) << "within a fifth of the radius: near the centre's scale";
        EXPECT_GT(flame.m_LifeLeft, 1.3f);
        // m_InverseLife is the reciprocal of the full life. The product is one here because no
        // time has passed for these flames.
        EXPECT_FLOAT_EQ(flame.m_InverseLife * flame.m_LifeLeft, 1.0f);
    }
    CFire tiny;
    // Radius 5 keeps the chance above one, so a refusal can come from the distance alone: the
    // centre is 20 up and the mesh lies near the ground.
    tiny.Ignite(s->m_Id, TVector3(0, 0, 20), 300.0f, 5.0f, 4.0f, 1.0f, 1.0f, -1);
    for (int i = 0; i < 50; ++i)
        EXPECT_FALSE(tiny.TrySpawnFlamePoint(s->m_MeshInstance)) << "every face is beyond the radius";
}

TEST_F(EffectsTest, ExplosionsThrowShrapnelEarlyAndSmokeLate)
{
    const float dt = 0.01f;
    std::vector<CExplosion*> explosions;
    for (int n = 0; n < 25; ++n)
        explosions.push_back(Explode(TVector3(float(n) * 4.0f - 50.0f, 30, 5), 1.0f, 2.0f, 2.0f, 10.0f, 2000.0f, 0.0f));
    // Runs one explosion through its steps before turning to the next and returns the pieces
    // thrown in this call alone. Elapsed time carries over between calls: 49 + 2 + 44 steps make
    // 0.95 s, so no explosion ends during the test.
    auto run = [&](int steps) {
        int thrown = 0;
        for (CExplosion* e : explosions) {
            const int before = e->m_ShrapnelThrown;
            for (int i = 0; i < steps; ++i)
                e->Update(dt);
            thrown += e->m_ShrapnelThrown - before;
        }
        return thrown;
    };
    // The first 0.49 s, the step across the middle, the rest.
    const int early = run(49);
    EXPECT_EQ(m_Scene.Puffs(PUFF_SMOKE), 0) << "no smoke in the first half";
    // The counts can match because the world is never ticked here: no piece ages or is removed.
    EXPECT_EQ(LocalObjects(), size_t(early)) << "every piece went to the world's local list";
    // Four a second, 25 explosions: 49 expected.
    EXPECT_GT(early, 30);
    EXPECT_LT(early, 75);
    // Goes from 0.49 s to 0.51 s. The result is ignored, since a piece may still be thrown before
    // the middle is reached.
    run(2);
    for (CExplosion* e : explosions) {
        EXPECT_FALSE(e->ThrowsShrapnel());
        EXPECT_TRUE(e->MakesSmoke());
    }
    EXPECT_EQ(run(44), 0) << "no shrapnel in the second half";
    // Sixteen emitters a second over nearly half a second, 25 explosions: about 180.
    EXPECT_GT(m_Scene.Puffs(PUFF_SMOKE), 100);
}

TEST_F(EffectsTest, ShrapnelIsLocalFallsAndFades)
{
    const size_t registered = m_Scene.m_World.GetRegisteredIds().size();
    auto* piece = new CShrapnel();
    piece->Launch(TVector3(0, 0, 10), TVector3(3, 0, 2), 0.2f, 2, 1.8f);
    m_Scene.m_World.AddObject(piece, -1);
    // The base class is named to pick the object flags, as a bounded object has a member of the
    // same name.
    EXPECT_EQ(piece->CGameObject::m_Flags & OBJECT_REPLICATED, 0u);
    EXPECT_EQ(piece->m_Id, 0) << "never registered, so never announced";
    EXPECT_EQ(m_Scene.m_World.GetRegisteredIds().size(), registered);
    EXPECT_EQ(LocalObjects(), 1u);
    EXPECT_EQ(piece->GetStateMessage(true), nullptr);
    EXPECT_FALSE(piece->HandleMessage(0, nullptr));
    EXPECT_GE(piece->m_SpinRate, -8.0f);
    EXPECT_LE(piece->m_SpinRate, 8.0f);
    m_Scene.Tick(0.1f);
    EXPECT_FLOAT_EQ(piece->m_LifeLeft, 1.7f) << "the world updates its local objects";
    // One tick of 0.1 s at 9.8 takes 0.98 off the upward speed of 2.
    EXPECT_NEAR(piece->m_Velocity.z, 2.0f - 0.98f, 1e-4f) << "gravity";
    EXPECT_NEAR(piece->m_Frame.m_Position.x, 0.3f, 1e-4f);
    EXPECT_NEAR(piece->m_Angle, 0.1f * piece->m_SpinRate, 1e-5f);
    // Brings the total to 1.9 s, past the life of 1.8 s. The piece is then gone, so just the list
    // is checked.
    m_Scene.Run(1.8f);
    EXPECT_EQ(LocalObjects(), 0u) << "gone after its 1.8 s";
}

TEST_F(EffectsTest, AFlameSpurtGrowsAlongItsFlightAndAlwaysStartsWithAFireball)
{
    auto* spurt = new CFlameSpurt();
    COrientation frame;
    frame.m_Position = TVector3(0, 0, 5);
    spurt->Launch(frame, 10.0f, 20.0f, 2.0f, 50.0f, 100.0f, 300.0f, -1);
    m_Scene.m_World.AddObject(spurt, -1);
    EXPECT_FLOAT_EQ(spurt->m_Duration, 2.0f);
    EXPECT_FLOAT_EQ(spurt->m_Growth, 0.5f);
    EXPECT_EQ(spurt->m_Velocity, TVector3(10, 0, 0));
    EXPECT_EQ(spurt->m_SecondaryInfos.size(), 3u);
    // So short a step leaves the radius at about its starting 0.25, and a fireball in it shows
    // that the first one does not wait for its share of time.
    spurt->Update(0.001f);
    EXPECT_EQ(spurt->m_Fireballs, 1) << "the first update always makes a fireball";
    EXPECT_NEAR(spurt->m_Radius, 0.25f, 1e-3f);
    spurt->Update(0.999f);
    EXPECT_NEAR(spurt->m_DamageInfo.radius, 0.5f, 1e-4f) << "half way: 0.25 + half the growth";
    EXPECT_NEAR(spurt->m_Frame.m_Position.x, 10.0f, 1e-3f);
    // The three updates add up to the 2 s of m_Duration, and reaching it is enough to end the
    // spurt.
    spurt->Update(1.0f);
    EXPECT_TRUE(spurt->IsPendingDelete());
}

TEST_F(EffectsTest, AFlameSpurtBurnsAndLightsWhatItFliesInto)
{
    CStructureBody* bunker = m_Scene.AddStructure(m_Bunker, TVector3(6, 0, 0));
    auto* spurt = new CFlameSpurt();
    COrientation frame;
    frame.m_Position = TVector3(0, 0, 1);
    spurt->Launch(frame, 8.0f, 8.0f, 2.0f, 50.0f, 100.0f, 300.0f, -1);
    m_Scene.m_World.AddObject(spurt, -1);
    // Ticks the whole world instead of the spurt alone, as harm and fire come from its contact
    // with the bunker. At speed 8 it covers about 8 units and so passes the bunker's centre at x =
    // 6.
    m_Scene.Run(1.0f);
    EXPECT_GT(bunker->m_Damage, 0.0f) << "area damage and heat on the way through";
    EXPECT_EQ(m_Scene.Fires().size(), 1u) << "heat 300 is above the bunker's threshold";
    EXPECT_GT(spurt->m_Frame.m_Position.x, 7.0f) << "it flies on through: it never blocks";
}

} // namespace
