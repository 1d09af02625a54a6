// Projectiles: the mortar's ballistic aim (unreachable targets are not fired at), the lifetime that ends in the
// contact tick, the bullet's fading halt after a hit, the missile's seeker, the kinds of contact that set a mine
// off, and the state messages through the codec with the values a peer must not send.
#include "core/GenericIntersection.h"
#include "net/GameObjectFactory.h"
#include "objects/Bullet.h"
#include "objects/CombatMessages.h"
#include "objects/Creature.h"
#include "objects/DamageCollisionInfo.h"
#include "objects/Explosion.h"
#include "objects/Mine.h"
#include "objects/Missile.h"
#include "objects/MortarShell.h"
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
using combattest::TICK;

constexpr float PI = 3.14159265f;

// A muzzle at the point whose X axis points along the heading (radians about z), raised by the elevation.
COrientation Muzzle(const TVector3& at, float heading, float elevation)
{
    // The rotation supplies a level Y axis square to the heading. X is then replaced by the raised
    // unit vector and Z rebuilt from the two, which keeps the frame orthonormal. At heading 0 and
    // elevation pi/4: X = (0.707, 0, 0.707), Y = (0, 1, 0), Z = (-0.707, 0, 0.707).
    COrientation frame;
    frame.RotateAboutZ(heading);
    frame.m_XAxis =
        TVector3(std::cos(heading) * std::cos(elevation), std::sin(heading) * std::cos(elevation), std::sin(elevation));
    frame.m_ZAxis = Cross(frame.m_XAxis, frame.m_YAxis);
    frame.m_Position = at;
    return frame;
}

CCreature* AddTarget(CCombatWorld& scene, const TVector3& feet);

class ProjectileTest : public ::testing::Test
{
protected:
    // The ground is loaded only if the scene itself came up, since && stops at the first failure;
    // either failure reports the scene's error text.
    ProjectileTest() { EXPECT_TRUE(m_Scene.Ok() && m_Scene.LoadGround()) << m_Scene.m_Error; }

    // Removed, or marked for removal at the next tick.
    bool Gone(int32_t id) const
    {
        // Found by id and not through a pointer, because the world may already have freed the
        // object.
        const CGameObject* object = m_Scene.m_World->FindObject(id);
        return object == nullptr || object->IsPendingDelete();
    }

    // Ticks until the object is gone or the ticks run out; the ticks spent.
    int RunUntilGone(CGameObject* object, int limit)
    {
        // Taken before the first tick, as the object may be freed during any of them. A result
        // equal to the limit can also mean that the object is still there, so a caller that needs
        // to know asks Gone.
        const int32_t id = object->m_Id;
        for (int i = 0; i < limit; ++i) {
            m_Scene.Tick();
            if (Gone(id))
                return i + 1;
        }
        return limit;
    }

    CDebugCapture m_Capture;
    CCombatWorld m_Scene;
};

TEST_F(ProjectileTest, AMortarShellIsNotFiredAtATargetItsElevationCannotReach)
{
    struct TCase
    {
        const char* what;
        TVector3 muzzle;
        float elevation;
        TVector3 target;
        bool fired;
    };
    // At the muzzle's own height the speed follows from v^2 = g d / sin(2 theta). A level muzzle
    // makes the sine 0, so no finite speed exists, and an upright one brings it close to 0, so the
    // speed grows beyond all use.
    const TCase cases[] = {
        {"level ground ahead", TVector3(10, 10, 1), PI / 4, TVector3(40, 10, 1), true},
        {"far below, close in", TVector3(10, 10, 20), PI / 4, TVector3(15, 10, 0), false},
        {"below within the arc", TVector3(10, 10, 20), PI / 4, TVector3(40, 10, 0), true},
        {"on the spot, above", TVector3(10, 10, 0), PI / 4, TVector3(10, 10, 5), true},
        {"level muzzle", TVector3(10, 10, 1), 0.0f, TVector3(40, 10, 1), false},
        {"upright muzzle: no speed a shell may have", TVector3(10, 10, 1), PI / 2, TVector3(40, 10, 1), false},
        {"below a level muzzle", TVector3(10, 10, 5), 0.0f, TVector3(40, 10, 0), false},
    };
    for (const TCase& c : cases) {
        // The shell stays out of the world: AimAt alone decides whether it is launched, and a
        // refused aim must leave it unlaunched.
        CMortarShell shell;
        const bool fired = shell.AimAt(Muzzle(c.muzzle, 0.0f, c.elevation), c.target, TVector3(), 7);
        EXPECT_EQ(fired, c.fired) << c.what;
        EXPECT_EQ(shell.IsLaunched(), c.fired) << c.what;
        if (fired) {
            EXPECT_TRUE(std::isfinite(shell.m_Velocity.Length())) << c.what;
            EXPECT_EQ(shell.m_OwnerId, 7) << c.what;
        }
    }
    // The level-ground speed: v^2 = g d / sin(2 theta).
    CMortarShell shell;
    ASSERT_TRUE(shell.AimAt(Muzzle(TVector3(10, 10, 1), 0.0f, PI / 4), TVector3(40, 10, 1), TVector3(), 7));
    // With g = 30, d = 30 and sin(90 degrees) = 1, v^2 is 900 and v is 30. At 45 degrees it splits
    // evenly, about 21.2 along x and 21.2 along z.
    EXPECT_NEAR(shell.m_Velocity.Length(), std::sqrt(30.0f * 30.0f), 1e-3f);
    EXPECT_NEAR(shell.m_Velocity.x, shell.m_Velocity.z, 1e-3f);
    EXPECT_FLOAT_EQ(shell.m_Radius, 0.5f);
    EXPECT_FLOAT_EQ(shell.m_DamageInfo.amount, 20.0f);
    EXPECT_FLOAT_EQ(shell.m_Lifetime, 10.0f);
    EXPECT_FLOAT_EQ(shell.m_Gravity, -30.0f);
}

TEST_F(ProjectileTest, AimedShellsFlyAlongTheMuzzleToTheRangeOfTheLedTargetAndExplodeThere)
{
    // The muzzle points at the target where it is; the shell's speed covers the range to where it will be after
    // the flight (the turret's turning does the rest).
    struct TCase
    {
        TVector3 target;
        TVector3 velocity;
    };
    // Two resting targets at different ranges and headings, then one moving sideways, one moving
    // away and one coming closer.
    const TCase cases[] = {{TVector3(40, 10, 0), TVector3()},
                           {TVector3(15, 45, 0), TVector3()},
                           {TVector3(40, 10, 0), TVector3(0, 3, 0)},
                           {TVector3(40, 10, 0), TVector3(3, 0, 0)},
                           {TVector3(40, 10, 0), TVector3(-4, 0, 0)}};
    for (const TCase& c : cases) {
        const TVector3 from(10, 10, 1);
        const TVector3 d = c.target - from;
        const float heading = std::atan2(d.y, d.x);
        auto* shell = new CMortarShell();
        ASSERT_TRUE(shell->AimAt(Muzzle(from, heading, PI / 4), c.target, c.velocity, 0));
        m_Scene.m_World->AddObject(shell, -1);
        // The time until the shell is back at muzzle height, 2 v sin(theta) / g; at v = 30 that is
        // about 1.41 s. The target lies 1 m lower, so the real flight is a little longer, which
        // the 1.5 m tolerance below absorbs. It is computed before the run because the shell may
        // not outlive it.
        const float flight = 2.0f * shell->m_Velocity.Length() * std::sin(PI / 4) / 30.0f;
        const int ticks = RunUntilGone(shell, 200);
        if (!Gone(shell->m_Id))
            ADD_FAILURE() << "still flying after " << ticks << " at " << shell->m_Frame.m_Position.x << " "
                          << shell->m_Frame.m_Position.y << " " << shell->m_Frame.m_Position.z;
        const std::vector<CExplosion*> blasts = m_Scene.Objects<CExplosion>();
        ASSERT_EQ(blasts.size(), 1u) << c.velocity.x << " " << c.velocity.y;
        // Where the target will be after the flight, seen from the muzzle. Moving away at 3 m/s
        // for about 1.5 s, it adds some 4.5 m to the range of 30.
        const TVector3 led = c.target + c.velocity * flight - from;
        const TVector3 at = blasts[0]->m_Frame.m_Position - from;
        const float range = std::sqrt(led.x * led.x + led.y * led.y);
        EXPECT_NEAR(std::sqrt(at.x * at.x + at.y * at.y), range, 1.5f) << c.velocity.x << " " << c.velocity.y;
        // The lead changes the range only, never the direction. The target moving along y is some
        // 4.5 m to the side by then, yet the shell still lands on the original heading, at a range
        // of about 30.3.
        EXPECT_NEAR(std::atan2(at.y, at.x), heading, 0.01f);
        EXPECT_NEAR(blasts[0]->m_Frame.m_Position.z, 0.0f, 0.6f);
        EXPECT_FLOAT_EQ(blasts[0]->m_DamageRadius, 2.0f);
        EXPECT_FLOAT_EQ(blasts[0]->GetDuration(), 1.0f);
        // Removed before the next case, which expects to find exactly one blast.
        blasts[0]->MarkDeleted();
        m_Scene.Tick();
    }
}

TEST_F(ProjectileTest, ALifetimeThatEndsInTheContactTickExpiresWithoutExploding)
{
    struct TCase
    {
        const char* kind;
        float lifetime;
        bool explodes;
    };
    // Each projectile starts so close to the ground that it touches in its first tick: at 20 m/s
    // it covers 0.66 m, while the shell of radius 0.5 has only 0.1 m to fall. A lifetime of
    // exactly one tick already counts as over, so expiry wins over contact.
    const TCase cases[] = {{"shell", TICK * 0.5f, false},
                           {"shell", TICK, false},
                           {"shell", 1.0f, true},
                           {"missile", TICK * 0.5f, false},
                           {"missile", 1.0f, true}};
    for (const TCase& c : cases) {
        CProjectile* projectile = nullptr;
        if (std::strcmp(c.kind, "shell") == 0) {
            auto* shell = new CMortarShell();
            COrientation frame;
            frame.m_Position = TVector3(10, 10, 0.6f);
            shell->LaunchAt(frame, TVector3(0, 0, -20), 0);
            projectile = shell;
        } else {
            auto* missile = new CMissile();
            missile->Launch(TVector3(10, 10, 0.3f), TVector3(0, 0, -20), 0, 0, 0, 0, -1);
            projectile = missile;
        }
        // Set after the launch, so that the case's value is the one in force when the tick runs.
        projectile->m_Lifetime = c.lifetime;
        m_Scene.m_World->AddObject(projectile, -1);
        m_Scene.Tick();
        // The projectile goes in every case; only the number of blasts tells expiry from
        // explosion.
        EXPECT_TRUE(Gone(projectile->m_Id)) << c.kind << " " << c.lifetime;
        const std::vector<CExplosion*> blasts = m_Scene.Objects<CExplosion>();
        EXPECT_EQ(blasts.size(), c.explodes ? 1u : 0u) << c.kind << " " << c.lifetime;
        for (CExplosion* blast : blasts)
            blast->MarkDeleted();
        m_Scene.Tick();
    }
}

TEST_F(ProjectileTest, ABulletStaysWhereItHitForATenthOfASecondFadingAndDoesNotMove)
{
    auto* bullet = new CBullet();
    // At 100 m/s a tick covers 3.3 m, more than the 2 m to the ground, so the first tick already
    // hits.
    bullet->Fire(TVector3(12, 12, 2), TVector3(0, 0, -100), 0);
    EXPECT_NEAR(bullet->m_Frame.m_XAxis.z, -1.0f, 1e-6f);
    m_Scene.m_World->AddObject(bullet, -1);
    EXPECT_EQ(bullet->TailColour(), 0xFFFFFFFFu);
    m_Scene.Tick();
    ASSERT_TRUE(bullet->m_Hit);
    EXPECT_NEAR(bullet->m_Frame.m_Position.z, 0.1f, 0.15f);
    // The bullet has flown far less than the beam length, so the tail still sits at the muzzle.
    EXPECT_EQ(bullet->BeamTail(), TVector3(12, 12, 2));
    const TVector3 at = bullet->m_Frame.m_Position;
    // Fading over the next ticks: the tail's alpha drops, the head stays; nothing moves; gone after 0.1 s.
    uint32_t lastAlpha = 256;
    int ticks = 0;
    while (!Gone(bullet->m_Id) && ticks < 10) {
        EXPECT_EQ(bullet->m_Frame.m_Position, at);
        // No longer collidable, so the halted bullet cannot hit anything a second time while it
        // fades.
        EXPECT_EQ(bullet->CSphereCollisionObject::m_Flags & COLLIDE_COLLIDABLE, 0u);
        // Alpha is the top byte of the colour. The starting value of 256 is one more than a byte
        // can hold, so the first comparison passes for any alpha and the later ones demand a
        // steady fall.
        const uint32_t alpha = bullet->TailColour() >> 24;
        EXPECT_LT(alpha, lastAlpha);
        lastAlpha = alpha;
        m_Scene.Tick();
        ++ticks;
    }
    // Three ticks make 0.099 s, just short of 0.1, so a fourth is needed.
    EXPECT_EQ(ticks, 4) << "0.1 s at 0.033 s a tick";
    EXPECT_TRUE(m_Scene.Objects<CExplosion>().empty()) << "bullets do not explode";

    // In free flight a bullet runs out after 0.8 s and fades the same way; a long flight draws the last 300 m.
    auto* flying = new CBullet();
    flying->Fire(TVector3(0, 0, 50), TVector3(500, 0, 0), 0);
    // Moving the start back 400 m makes the path longer than the beam after a single tick, so the
    // tail has to be cut to the beam length behind the head.
    flying->m_Start = TVector3(-400, 0, 50);
    m_Scene.m_World->AddObject(flying, -1);
    m_Scene.Tick();
    EXPECT_NEAR((flying->m_Frame.m_Position - flying->BeamTail()).Length(), BULLET_BEAM_LENGTH, 1e-2f);
    const int gone = RunUntilGone(flying, 60);
    // 0.8 s needs 25 ticks at 0.033 s, and one has already run before the count begins: 24 of
    // flight and 4 of fading.
    EXPECT_NEAR(gone, 24 + 4, 1) << "0.8 s of flight, then 0.1 s of fading";
}

// A creature of player b standing on the floor.
CCreature* AddTarget(CCombatWorld& scene, const TVector3& feet)
{
    auto* creature = new CCreature();
    COrientation frame;
    frame.m_Position = feet;
    // The mesh and frame go in before the creature joins the world. EXPECT is used because a
    // function that returns a value cannot hold gtest's ASSERT.
    EXPECT_TRUE(creature->Init(scene.m_CreatureMesh, frame));
    creature->SetOwner(scene.m_PlayerB->m_Id);
    scene.m_World->AddObject(creature, -1);
    return creature;
}

TEST_F(ProjectileTest, AMissileWithoutTurnRateFliesStraightAndOneWithATargetTurnsToIt)
{
    CCreature* target = AddTarget(m_Scene, TVector3(40, 30, 0));
    m_Scene.Tick();
    // As turrets fire them: no turn rate, no seeker.
    auto* straight = new CMissile();
    straight->Launch(TVector3(10, 10, 5), TVector3(20, 0, 0), 0, 50.0f, 0.0f, 0.5f, -1);
    m_Scene.m_World->AddObject(straight, -1);
    auto* seeking = new CMissile();
    seeking->Launch(TVector3(10, 10, 5), TVector3(20, 0, 0), 0, 50.0f, 2.0f, 0.5f, target->m_Id);
    // Naming a target at launch does not count as having found it; that happens during the ticks.
    EXPECT_FALSE(seeking->m_TargetFound);
    m_Scene.m_World->AddObject(seeking, -1);
    const TVector3 goal = target->m_Box.Center();
    // The cosine between the launch direction and the line to the target, about 30 / 36 = 0.83.
    // Ten ticks later it must have grown by more than 0.1, measured from where the missile is by
    // then.
    const float startAlignment =
        TVector3(1, 0, 0).Dot((goal - TVector3(10, 10, 5)) * (1.0f / (goal - TVector3(10, 10, 5)).Length()));
    for (int i = 0; i < 10; ++i)
        m_Scene.Tick();
    EXPECT_EQ(straight->m_Searches, 0);
    EXPECT_NEAR(straight->m_Frame.m_XAxis.x, 1.0f, 1e-6f);
    EXPECT_NEAR(straight->m_Frame.m_Position.y, 10.0f, 1e-5f);
    EXPECT_TRUE(seeking->m_TargetFound);
    EXPECT_EQ(seeking->m_Searches, 0) << "a live target is looked up, not searched for";
    TVector3 toGoal = goal - seeking->m_Frame.m_Position;
    toGoal = toGoal * (1.0f / toGoal.Length());
    EXPECT_GT(seeking->m_Frame.m_XAxis.Dot(toGoal), startAlignment + 0.1f) << "turned towards the target";
    // Steering turns the velocity without changing its length.
    EXPECT_NEAR(seeking->m_Velocity.Length(), 20.0f, 1e-3f) << "at its launch speed";

    // Its target gone, the seeker searches at most every 0.25 s; with nothing in its cone it has none.
    target->MarkDeleted();
    // Sixteen ticks are about 0.53 s. At one search per 0.25 s that allows two or three, depending
    // on when the first falls due.
    for (int i = 0; i < 16; ++i)
        m_Scene.Tick();
    EXPECT_FALSE(seeking->m_TargetFound);
    EXPECT_GE(seeking->m_Searches, 2);
    EXPECT_LE(seeking->m_Searches, 3);

    // A seeker angle outside [0, pi/2) keeps no cone: it never searches.
    CMissile wide;
    // pi/2 itself is the first angle outside the half-open range. The search is called directly,
    // so the zero count does not depend on any flight.
    wide.Launch(TVector3(10, 10, 5), TVector3(20, 0, 0), 0, 50.0f, 2.0f, PI / 2, -1);
    EXPECT_FALSE(wide.FindTarget(TICK));
    EXPECT_EQ(wide.m_Searches, 0);
}

TEST_F(ProjectileTest, AMineFallsLandsAndOnlyBodiesAndHarmSetItOff)
{
    auto* mine = new CMine();
    // Dropped from 2 m without a velocity of its own, so gravity alone brings it down; the loop
    // gives it 30 ticks, about one second.
    mine->Place(TVector3(14, 14, 2), TVector3(), 0);
    m_Scene.m_World->AddObject(mine, -1);
    for (int i = 0; i < 30 && !mine->m_Landed; ++i)
        m_Scene.Tick();
    ASSERT_TRUE(mine->m_Landed);
    EXPECT_FLOAT_EQ(mine->m_Radius, MINE_LANDED_RADIUS);
    EXPECT_EQ(mine->m_Velocity, TVector3());
    EXPECT_LT(mine->m_Frame.m_Position.z, 0.5f);
    EXPECT_FALSE(mine->IsPendingDelete()) << "the ground does not set it off";
    const TVector3 rest = mine->m_Frame.m_Position;
    m_Scene.Tick(5);
    // Compared exactly: a landed mine must not creep, not even by rounding.
    EXPECT_EQ(mine->m_Frame.m_Position, rest);
    mine->MarkDeleted();
    m_Scene.Tick();

    struct TCase
    {
        int32_t kind;
        bool explodes;
    };
    // Static geometry, impacts, collectors, captures and shields leave a mine alone. Bodies set it
    // off, and so do damage, heat and force, both direct and by area.
    const TCase cases[] = {
        {COLLISION_INFO_STATIC, false},     {COLLISION_INFO_IMPACT, false},   {COLLISION_INFO_PICKUP_COLLECTOR, false},
        {COLLISION_INFO_CAPTURE, false},    {COLLISION_INFO_SHIELD, false},   {COLLISION_INFO_BODY, true},
        {COLLISION_INFO_DAMAGE, true},      {COLLISION_INFO_HEAT, true},      {COLLISION_INFO_FORCE, true},
        {COLLISION_INFO_AREA_DAMAGE, true}, {COLLISION_INFO_AREA_HEAT, true}, {COLLISION_INFO_AREA_FORCE, true}};
    for (const TCase& c : cases) {
        auto* placed = new CMine();
        placed->Place(TVector3(30, 30, 0.25f), TVector3(), 0);
        m_Scene.m_World->AddObject(placed, -1);
        CDamageCollisionInfo info;
        info.kind = c.kind;
        IntersectionHit hit;
        hit.point = TVector3(30, 30, 0);
        hit.normal = TVector3(0, 0, 1);
        // The contact is delivered right after placing, with no tick between, so the kind of
        // contact is the only thing that differs from case to case.
        placed->HandleContact(&info, &hit);
        // Both the mark for removal and the blast must be there as soon as the handler returns,
        // without waiting for a tick.
        EXPECT_EQ(placed->IsPendingDelete(), c.explodes) << c.kind;
        const std::vector<CExplosion*> blasts = m_Scene.Objects<CExplosion>();
        ASSERT_EQ(blasts.size(), c.explodes ? 1u : 0u) << c.kind;
        if (c.explodes) {
            EXPECT_FLOAT_EQ(blasts[0]->m_DamageRadius, 8.0f);
            EXPECT_FLOAT_EQ(blasts[0]->GetDuration(), 1.5f);
            // One explosion, however many touches arrive before the mine goes.
            EXPECT_TRUE(placed->HandleContact(&info, &hit));
            EXPECT_EQ(m_Scene.Objects<CExplosion>().size(), 1u);
            blasts[0]->MarkDeleted();
        }
        // Mines that did not go off are still in the world and would share the next case's spot.
        placed->MarkDeleted();
        m_Scene.Tick();
    }
}

TEST_F(ProjectileTest, AWalkerThatStepsOnALandedMineSetsItOff)
{
    auto* mine = new CMine();
    mine->Place(TVector3(14, 50, 1), TVector3(), 0);
    m_Scene.m_World->AddObject(mine, -1);
    for (int i = 0; i < 30 && !mine->m_Landed; ++i)
        m_Scene.Tick();
    ASSERT_TRUE(mine->m_Landed);
    CCreature* walker = AddTarget(m_Scene, TVector3(8, 50, 0));
    // Five ticks without input, with 6 m between the two: the mere presence of a creature must not
    // set the mine off.
    m_Scene.Tick(5);
    EXPECT_FALSE(mine->IsPendingDelete()) << "not yet reached";
    // This single event sets the walker going; no further input is sent during the loop.
    walker->HandleInput(TInputEvent{19, 0, 0, 1});
    bool exploded = false;
    for (int i = 0; i < 60 && !exploded; ++i) {
        m_Scene.Tick();
        // The blast is looked for instead of the mine, because the mine may be freed in the same
        // tick. The blast lasts 1.5 s and so cannot slip by between two checks.
        exploded = !m_Scene.Objects<CExplosion>().empty();
    }
    EXPECT_TRUE(exploded);
    EXPECT_TRUE(Gone(mine->m_Id));
}

TEST_F(ProjectileTest, AClientsMineAndShellGoWithoutAnExplosion)
{
    // Added while the world is a host's; then the world is a client's, where the server's messages bring blasts.
    auto* mine = new CMine();
    mine->Place(TVector3(12, 50, 0.25f), TVector3(), 0);
    m_Scene.m_World->AddObject(mine, -1);
    auto* shell = new CMortarShell();
    COrientation frame;
    // Low enough to reach the ground in the one tick below, so the shell meets a contact that
    // would produce a blast on a host.
    frame.m_Position = TVector3(10, 10, 0.6f);
    shell->LaunchAt(frame, TVector3(0, 0, -20), 0);
    m_Scene.m_World->AddObject(shell, -1);
    m_Scene.m_World->SetNetworkMode(4);
    CDamageCollisionInfo info;
    info.kind = COLLISION_INFO_BODY;
    // There is no hit record here: on a client the mine is only marked for removal and has no
    // blast to place.
    mine->HandleContact(&info, nullptr);
    EXPECT_TRUE(mine->IsPendingDelete());
    m_Scene.Tick();
    EXPECT_TRUE(Gone(shell->m_Id));
    EXPECT_TRUE(m_Scene.Objects<CExplosion>().empty());
    m_Scene.m_World->SetNetworkMode(1);
}

// Copies as many bytes as the header's size states, so the result stays valid and can be edited
// whatever happens to the message afterwards.
std::vector<uint8_t> Wire(TMessageHeader* message)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(message);
    return std::vector<uint8_t>(bytes, bytes + message->size);
}

// Takes the bytes by value, so the object works on its own copy and one good message can be reused
// for many cases.
bool Receive(CGameObject& object, std::vector<uint8_t> wire)
{
    return object.HandleMessage(0, reinterpret_cast<TMessageHeader*>(wire.data()));
}

TEST_F(ProjectileTest, StateMessagesRoundTripThroughTheFactoryAndBadValuesAreRefused)
{
    CCreature* target = AddTarget(m_Scene, TVector3(40, 30, 0));
    auto* shell = new CMortarShell();
    // The owners 21 to 24 differ from each other, so state that ended up in the wrong object would
    // show.
    shell->LaunchAt(Muzzle(TVector3(1, 2, 3), 0.5f, 0.7f), TVector3(4, 5, 6), 21);
    auto* bullet = new CBullet();
    bullet->Fire(TVector3(7, 8, 9), TVector3(100, 0, 0), 22);
    auto* missile = new CMissile();
    // The target is alive in this world, which lets the copy keep it when it reads the message;
    // the case of a missing target follows further down.
    missile->Launch(TVector3(3, 3, 3), TVector3(0, 30, 0), 23, 40.0f, 1.5f, 0.4f, target->m_Id);
    auto* mine = new CMine();
    mine->Place(TVector3(5, 5, 0.25f), TVector3(0, 0, -1), 24);
    // Landing is called by hand, so the message carries the landed state and a running timer
    // without a fall being simulated.
    mine->OnLand();
    mine->m_ArmingTimer = 0.05f;
    struct TCase
    {
        CGameObject* object;
        uint8_t type;
        int32_t size;
    };
    const TCase cases[] = {{shell, STATE_OBJECT_MORTAR_SHELL, 80},
                           {bullet, STATE_OBJECT_BULLET, 44},
                           {missile, STATE_OBJECT_MISSILE, 60},
                           {mine, STATE_OBJECT_MINE, 52}};
    // Needed before the first CreateGameObject, which makes objects by their registered type
    // number.
    RegisterCombatObjectTypes();
    for (const TCase& c : cases) {
        m_Scene.m_World->AddObject(c.object, -1);
        const std::vector<uint8_t> good = Wire(c.object->GetStateMessage(true));
        ASSERT_EQ(int32_t(good.size()), c.size) << int(c.type);
        EXPECT_EQ(good[8], MSG_CREATE_QUIET);
        EXPECT_EQ(good[13], c.type);
        std::unique_ptr<CGameObject> copy(CreateGameObject(c.type));
        ASSERT_NE(copy, nullptr) << int(c.type);
        ASSERT_TRUE(Receive(*copy, good)) << int(c.type);
        // The copy sends the same state back.
        m_Scene.m_World->AddObject(copy.get(), -1);
        std::vector<uint8_t> again = Wire(copy->GetStateMessage(true));
        // Bytes 4 to 7 hold the id, which has to differ between original and copy. With the
        // original's id written over it, the rest can be compared byte for byte.
        std::memcpy(again.data() + 4, good.data() + 4, 4); // its own id
        EXPECT_EQ(again, good) << int(c.type);
        // The world has the pointer now, so the unique_ptr gives it up; otherwise the object would
        // be deleted twice.
        copy.release()->MarkDeleted();

        const float nan = std::numeric_limits<float>::quiet_NaN();
        struct TBad
        {
            size_t offset;
            float value;
        };
        // Position and velocity sit at 20 and 32 (56 and 68 for a shell, after its axes).
        const size_t position = c.type == STATE_OBJECT_MORTAR_SHELL ? 56 : 20;
        // Not only NaN and infinity are refused: 2.0e6 in a position and 1e5 in a velocity are
        // finite but too large.
        const TBad bad[] = {{position, nan},
                            {position + 4, 2.0e6f},
                            {position + 12, nan},
                            {position + 20, 1e5f},
                            {position + 16, -std::numeric_limits<float>::infinity()}};
        for (const TBad& b : bad) {
            std::vector<uint8_t> wire = good;
            std::memcpy(wire.data() + b.offset, &b.value, 4);
            // A new object for every bad value, so nothing left by an earlier message can
            // influence the outcome.
            std::unique_ptr<CGameObject> fresh(CreateGameObject(c.type));
            EXPECT_FALSE(Receive(*fresh, wire)) << int(c.type) << " at " << b.offset;
        }
        std::vector<uint8_t> shortWire(good.begin(), good.end() - 1);
        // The header is made to agree with the shortened buffer, so what gets refused is the
        // length itself.
        shortWire[0] = uint8_t(shortWire.size());
        std::unique_ptr<CGameObject> fresh(CreateGameObject(c.type));
        EXPECT_FALSE(Receive(*fresh, shortWire)) << int(c.type);
        std::vector<uint8_t> otherKind = good;
        // Only the type byte changes. The rest is a valid message of the object's own kind, so the
        // refusal must come from comparing the type.
        otherKind[13] = c.type == STATE_OBJECT_BULLET ? STATE_OBJECT_MINE : STATE_OBJECT_BULLET;
        EXPECT_FALSE(Receive(*fresh, otherKind)) << int(c.type);
    }
    std::unique_ptr<CMine> landedCopy(static_cast<CMine*>(CreateGameObject(STATE_OBJECT_MINE)));
    ASSERT_TRUE(Receive(*landedCopy, Wire(mine->GetStateMessage(true))));
    EXPECT_TRUE(landedCopy->m_Landed);
    // The receiver must take on the landed radius as well as the flag, or its mine would collide
    // at a different size from the sender's.
    EXPECT_FLOAT_EQ(landedCopy->m_Radius, MINE_LANDED_RADIUS);
    EXPECT_FLOAT_EQ(landedCopy->m_ArmingTimer, 0.05f);

    // A missile whose target is gone from this world takes none; a landed word of any non-zero value lands a mine.
    std::vector<uint8_t> missileWire = Wire(missile->GetStateMessage(true));
    const int32_t gone = 99999;
    // The target id is the last word of the 60-byte message, at 56. No object here has the id
    // 99999, so the missile must end up with -1 and not keep an id that leads nowhere.
    std::memcpy(missileWire.data() + 56, &gone, 4);
    std::unique_ptr<CMissile> seeker(static_cast<CMissile*>(CreateGameObject(STATE_OBJECT_MISSILE)));
    ASSERT_TRUE(Receive(*seeker, missileWire));
    EXPECT_EQ(seeker->m_TargetId, -1);
    EXPECT_TRUE(seeker->m_TargetFound);
    std::vector<uint8_t> mineWire = Wire(mine->GetStateMessage(true));
    const int32_t odd = -7;
    // The landed word sits at 44. A value of -7 shows that it is tested against zero and not
    // against 1.
    std::memcpy(mineWire.data() + 44, &odd, 4);
    std::unique_ptr<CMine> oddMine(static_cast<CMine*>(CreateGameObject(STATE_OBJECT_MINE)));
    ASSERT_TRUE(Receive(*oddMine, mineWire));
    EXPECT_TRUE(oddMine->m_Landed);
    // A later message only moves a launched projectile.
    std::unique_ptr<CBullet> later(static_cast<CBullet*>(CreateGameObject(STATE_OBJECT_BULLET)));
    ASSERT_TRUE(Receive(*later, Wire(bullet->GetStateMessage(true))));
    // A marker that no message contains: launching again would overwrite the start, so finding it
    // intact proves that the second message did not relaunch the bullet.
    later->m_Start = TVector3(-1, -1, -1);
    ASSERT_TRUE(Receive(*later, Wire(bullet->GetStateMessage(true))));
    EXPECT_EQ(later->m_Start, TVector3(-1, -1, -1));
}

TEST(ProjectileNames, EachKindNamesItselfAndTheFactoryMakesIt)
{
    RegisterCombatObjectTypes();
    struct TCase
    {
        uint8_t type;
        const char* name;
    };
    // The type numbers are written out instead of using the constants, so renumbering a kind makes
    // this test fail; peers identify objects by these numbers.
    const TCase cases[] = {
        {10, "<Mortar Shell>"}, {11, "<Bullet>"}, {12, "<Missile>"}, {13, "<Mine>"}, {18, "<Turret>"}};
    for (const TCase& c : cases) {
        CGameObject* object = CreateGameObject(c.type);
        ASSERT_NE(object, nullptr) << int(c.type);
        EXPECT_STREQ(object->GetName(), c.name);
        // The object never joined a world, so the test still owns it and deletes it directly.
        delete object;
    }
}

} // namespace
