// Turrets: the mortar turret built from its mesh, turning at its rate and firing only once aimed, the target
// search among other teams' players' bodies, the ammunition store, capture by another team, and the state message
// with the values a peer must not send.
#include "objects/Turret.h"
#include "core/GenericIntersection.h"
#include "core/ResourceLibrary.h"
#include "net/GameObjectFactory.h"
#include "net/Team.h"
#include "objects/CombatMessages.h"
#include "objects/Creature.h"
#include "objects/DamageCollisionInfo.h"
#include "objects/Explosion.h"
#include "objects/MortarShell.h"
#include "physics/MeshResourceLoader.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/MeshNode.h"
#include "tests/DebugCapture.h"
#include "tests/objects/CombatTestWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

namespace {

using combattest::CCombatWorld;
using combattest::TICK;

constexpr float PI = 3.14159265f;

// Each test starts with the ground loaded and adds its own turrets and walkers. The pointers it
// gets must not be used once the object is marked deleted and a tick has passed.
class TurretTest : public ::testing::Test
{
protected:
    TurretTest() { EXPECT_TRUE(m_Scene.Ok() && m_Scene.LoadGround()) << m_Scene.m_Error; }

    // The team is given by index and turned into the id Init wants. The frame is left unrotated,
    // so a turret faces along x and a walker at greater y is to its left.
    CTurret* AddTurret(const TVector3& at, int32_t teamIndex)
    {
        auto* turret = new CTurret();
        COrientation frame;
        frame.m_Position = at;
        EXPECT_TRUE(turret->Init(frame, m_Scene.TeamId(teamIndex), 0));
        m_Scene.m_World->AddObject(turret, -1);
        return turret;
    }

    // Takes an owner id and not a player, so that a test can also hand a walker to a team.
    CCreature* AddWalker(int32_t owner, const TVector3& feet)
    {
        auto* creature = new CCreature();
        COrientation frame;
        frame.m_Position = feet;
        EXPECT_TRUE(creature->Init(m_Scene.m_CreatureMesh, frame));
        creature->SetOwner(owner);
        m_Scene.m_World->AddObject(creature, -1);
        return creature;
    }

    CDebugCapture m_Capture;
    CCombatWorld m_Scene;
};

TEST_F(TurretTest, InitBuildsTheMortarTurretWhateverTypeIsAsked)
{
    CTurret* turret = AddTurret(TVector3(10, 10, 0), 1);
    EXPECT_EQ(turret->m_TurretType, TURRET_TYPE_MORTAR);
    ASSERT_TRUE(turret->IsInitialised());
    ASSERT_NE(turret->m_HeadNode, nullptr);
    EXPECT_NE(turret->m_HeadNode, static_cast<CXFormNode*>(turret->m_MeshInstance)) << "the flagged sub-mesh";
    // Head and barrel are one node here: the mortar only yaws, and its elevation is built into the
    // muzzle nodes.
    EXPECT_EQ(turret->m_BarrelNode, turret->m_HeadNode);
    auto* head = static_cast<CMeshInstance*>(turret->m_HeadNode);
    EXPECT_TRUE(head->m_Mesh->m_Flags & MESH_FLAG_DRAW_WITH_PARENT);
    EXPECT_EQ(turret->m_NodeCount, int32_t(head->m_Mesh->m_Nodes.size()));
    std::vector<int32_t> muzzles;
    // The muzzles are indices into the head mesh's node list. Their x axis gives the firing
    // direction, so equal x and z parts mean 45 degrees, the elevation that the swinging test
    // measures again on a fired shell.
    head->m_Mesh->CollectNodesByType(MESH_NODE_ITEM_MUZZLE, muzzles);
    ASSERT_EQ(muzzles.size(), 2u);
    for (int32_t muzzle : muzzles) {
        const TVector3& x = head->m_Mesh->m_Nodes[size_t(muzzle)].m_Transform.m_XAxis;
        EXPECT_NEAR(std::atan2(x.z, x.x), PI / 4, 1e-5f) << "raised 45 degrees";
    }
    EXPECT_NEAR(turret->m_MuzzleOffset.z, 1.0f, 1e-4f) << "the head's place on the base";
    EXPECT_FLOAT_EQ(turret->m_Capacity, 300.0f);
    EXPECT_FLOAT_EQ(turret->m_Parameters.searchInterval, 6.2f);
    EXPECT_STREQ(turret->GetName(), "<Turret>");
    CTeam* team = m_Scene.m_Session->GetTeam(1);
    EXPECT_EQ(std::count(team->m_ResourceMembers.begin(), team->m_ResourceMembers.end(), turret->m_Id), 1);
    const auto record = m_Scene.m_Session->m_RadarRecords.find(turret->m_Id);
    ASSERT_NE(record, m_Scene.m_Session->m_RadarRecords.end());
    EXPECT_EQ(record->second.kind, TURRET_RADAR_KIND);
    EXPECT_EQ(record->second.teamId, m_Scene.TeamId(1));
    // Kept because the turret is gone after the tick, while its id still has to be looked up in
    // the team list and the radar records.
    const int32_t id = turret->m_Id;
    turret->MarkDeleted();
    m_Scene.Tick();
    EXPECT_EQ(std::count(team->m_ResourceMembers.begin(), team->m_ResourceMembers.end(), id), 0);
    EXPECT_EQ(m_Scene.m_Session->m_RadarRecords.count(id), 0u);
}

TEST_F(TurretTest, TurnTowardsStepsByAtMostTheRateWithinTheLimit)
{
    // vx and vy give the target's direction relative to the current heading, so the error is
    // atan2(vy, vx) whatever the angle is. The return value is the turn made, and the angle is
    // updated by reference. A limit of 0 means none. With (1, 1), step 1 and angle 0.3, the error
    // of 0.785 fits in the step, but the limit of 0.5 leaves only 0.2 to turn.
    struct TCase
    {
        float vx, vy, step, angle, limit;
        float turned, angleAfter;
        bool notAimed;
    };
    const float q = PI / 4;
    const TCase cases[] = {
        {1, 0, 0.1f, 0.0f, 0.0f, 0.0f, 0.0f, false},        // dead ahead
        {1, 1, 0.1f, 0.0f, 0.0f, 0.1f, 0.1f, false},        // within the tolerance of pi/4, one step
        {0, 1, 0.1f, 0.0f, 0.0f, 0.1f, 0.1f, true},         // a right angle off: beyond the tolerance
        {0, -1, 0.1f, 0.5f, 0.0f, -0.1f, 0.4f, true},       // the other way round
        {1, 1, 1.0f, 0.0f, 0.0f, q, q, false},              // a big step takes the whole error
        {1, 1, 1.0f, 0.3f, 0.5f, 0.2f, 0.5f, false},        // held at the limit
        {-1, -1e-6f, 0.1f, 0.0f, 0.0f, -0.1f, -0.1f, true}, // behind: the short way
        {1, 0.00005f, 0.1f, 0.2f, 0.0f, 0.0f, 0.2f, false}, // below the dead band
    };
    CTurret turret;
    turret.m_Parameters = TurretParameters(TURRET_TYPE_MORTAR);
    for (const TCase& c : cases) {
        // Cleared here so that a true left by an earlier case cannot pass for this one's result.
        turret.m_NotAimed = false;
        float angle = c.angle;
        const float turned = turret.TurnTowards(c.vx, c.vy, c.step, angle, c.limit);
        EXPECT_NEAR(turned, c.turned, 1e-5f) << c.vx << " " << c.vy;
        EXPECT_NEAR(angle, c.angleAfter, 1e-5f) << c.vx << " " << c.vy;
        EXPECT_EQ(turret.m_NotAimed, c.notAimed) << c.vx << " " << c.vy;
    }
}

TEST_F(TurretTest, TheTurretSwingsRoundAtItsRateAndFiresOnlyOnceAimed)
{
    CTurret* turret = AddTurret(TVector3(10, 10, 0), 1);
    // An enemy walker straight to the turret's left: a quarter turn away, beyond the tolerance.
    CCreature* enemy = AddWalker(m_Scene.m_PlayerB->m_Id, TVector3(10, 40, 0));
    m_Scene.Tick();
    // Called directly, as the turret's own search interval is 6.2 s.
    turret->SearchTarget();
    ASSERT_EQ(turret->m_TargetId, enemy->m_Id);
    turret->m_FireTimer = 10.0f; // ready to fire at once
    std::vector<float> yaws;
    std::vector<bool> aimed;
    int firstShotTick = -1;
    // Runs until the first shot, at most 40 ticks. With the timer already full, the aim alone
    // holds the shot back: at pi/2 per second the error falls from pi/2 to the tolerance of pi/4
    // in about half a second.
    for (int i = 0; i < 40 && firstShotTick < 0; ++i) {
        m_Scene.Tick();
        yaws.push_back(turret->m_YawAngle);
        aimed.push_back(!turret->m_NotAimed);
        if (turret->m_ShotsFired > 0)
            firstShotTick = i;
    }
    ASSERT_GE(firstShotTick, 0);
    float previous = 0.0f;
    for (size_t i = 0; i < yaws.size(); ++i) {
        EXPECT_LE(std::fabs(yaws[i] - previous), TICK * 1.5707964f + 1e-5f) << i;
        previous = yaws[i];
    }
    EXPECT_GT(yaws.back(), 0.0f) << "turned towards the left";
    // No shot while the error was beyond pi/4 at the end of a turn.
    EXPECT_FALSE(aimed.front());
    EXPECT_TRUE(aimed.back());
    EXPECT_GT(firstShotTick, 5);
    EXPECT_FLOAT_EQ(turret->m_PitchAngle, 0.0f) << "a mortar never pitches";
    const std::vector<CMortarShell*> shells = m_Scene.Objects<CMortarShell>();
    ASSERT_EQ(shells.size(), 1u);
    EXPECT_EQ(shells[0]->m_OwnerId, turret->m_Id);
    // Its elevation is the muzzle node's: 45 degrees.
    const TVector3 v = shells[0]->m_Velocity;
    EXPECT_NEAR(std::atan2(v.z, std::sqrt(v.x * v.x + v.y * v.y)), PI / 4, 0.02f);

    // Kept turning, the turret ends up facing the walker.
    for (int i = 0; i < 30; ++i)
        m_Scene.Tick();
    // The first shot may leave with the turret still nearly pi/4 off, so this shows that turning
    // goes on after the aim is good enough to fire.
    EXPECT_NEAR(turret->m_YawAngle, PI / 2, 0.1f);
    // A target that has gone is dropped at the next aim.
    enemy->MarkDeleted();
    // The turret holds its target by id. Two ticks leave time for the walker to be removed and for
    // the turret to find that the id leads nowhere.
    m_Scene.Tick(2);
    EXPECT_EQ(turret->m_TargetId, -1);
}

TEST_F(TurretTest, TheSearchTakesOtherTeamsPlayersBodiesInRangeAndTheLastOneWins)
{
    CTurret* turret = AddTurret(TVector3(30, 30, 0), 1);
    struct TCase
    {
        const char* what;
        int32_t owner;
        TVector3 at;
        bool target;
    };
    // The walker that qualifies comes last, so the cases before it run without a target. The one
    // out of range stands 60 above the turret while the search reaches 50 along each axis, so
    // height counts too.
    const TCase cases[] = {
        {"own team's player", m_Scene.m_PlayerA->m_Id, TVector3(35, 30, 0), false},
        {"owned by a team, not a player", m_Scene.TeamId(2), TVector3(25, 30, 0), false},
        {"enemy out of range", m_Scene.m_PlayerB->m_Id, TVector3(30, 30, 0) + TVector3(0, 0, 60), false},
        {"enemy player", m_Scene.m_PlayerB->m_Id, TVector3(30, 40, 0), true},
    };
    for (const TCase& c : cases) {
        CCreature* walker = AddWalker(c.owner, c.at);
        m_Scene.Tick();
        turret->SearchTarget();
        EXPECT_EQ(turret->m_TargetId == walker->m_Id, c.target) << c.what;
        walker->MarkDeleted();
        m_Scene.Tick();
    }
    // Several enemies: the last one the octree lists.
    std::vector<CCreature*> enemies;
    for (int i = 0; i < 3; ++i)
        enemies.push_back(AddWalker(m_Scene.m_PlayerB->m_Id, TVector3(20.0f + 5.0f * float(i), 45, 0)));
    m_Scene.Tick();
    // Repeats the turret's query with the same box and mask to learn the order in which the octree
    // lists the walkers, which need not be the order of creation. Keep ticks out between this
    // query and the search, since movement could change the order.
    std::vector<CBoundedObject*> found;
    TBox box;
    box.FromCenterRadius(TVector3(30, 30, 0), 50.0f);
    m_Scene.m_World->GetOctree().QueryBox(box, &found, TURRET_SEARCH_MASK);
    int32_t last = -1;
    for (CBoundedObject* bounded : found)
        for (CCreature* enemy : enemies)
            if (bounded == static_cast<CBoundedObject*>(enemy))
                last = enemy->m_Id;
    turret->SearchTarget();
    EXPECT_EQ(turret->m_TargetId, last);
}

TEST_F(TurretTest, EachShotDrawsOnTheStoreAndAnEmptyStoreOrNoMuzzleFiresNothing)
{
    CTurret* turret = AddTurret(TVector3(10, 10, 0), 1);
    CCreature* enemy = AddWalker(m_Scene.m_PlayerB->m_Id, TVector3(40, 10, 0));
    m_Scene.Tick();
    // The target is set by hand and Fire is called directly, so search, fire timer and aim play no
    // part; what is left to test is the store and the muzzles.
    turret->m_TargetId = enemy->m_Id;
    struct TCase
    {
        float cost, amount;
        bool fires;
        float left;
    };
    // A cost of 0 fires even from an empty store. A store of exactly the cost is enough and ends
    // at 0; with 4.9 against 5 the shot is refused and nothing is taken.
    const TCase cases[] = {
        {0.0f, 0.0f, true, 0.0f}, {5.0f, 25.0f, true, 20.0f}, {5.0f, 5.0f, true, 0.0f}, {5.0f, 4.9f, false, 4.9f}};
    for (const TCase& c : cases) {
        turret->m_Parameters.costPerShot = c.cost;
        turret->m_Amount = c.amount;
        const int32_t before = turret->m_ShotsFired;
        EXPECT_EQ(turret->Fire(), c.fires) << c.cost << " " << c.amount;
        EXPECT_EQ(turret->m_ShotsFired - before, c.fires ? 1 : 0);
        EXPECT_FLOAT_EQ(turret->m_Amount, c.left);
    }
    // The two muzzles take turns.
    turret->m_Parameters.costPerShot = 0.0f;
    // Shots are free again, since the 4.9 left over would not pay for one. The starting index is
    // read and not assumed, because the cases above have already fired.
    const int32_t first = turret->m_MuzzleIndex;
    turret->Fire();
    EXPECT_NE(turret->m_MuzzleIndex, first);
    turret->Fire();
    EXPECT_EQ(turret->m_MuzzleIndex, first);
    // A barrel without muzzle nodes (the base has none) fires nothing.
    turret->m_BarrelNode = turret->m_MeshInstance;
    // Barrel node and node count change together: the count belongs to the barrel's mesh, and the
    // head's count need not match the base's node list.
    turret->m_NodeCount = int32_t(turret->m_MeshInstance->m_Mesh->m_Nodes.size());
    EXPECT_FALSE(turret->Fire());
}

TEST_F(TurretTest, ADestroyedTurretIsCapturedByAnotherTeamAndRepaired)
{
    struct TCase
    {
        const char* what;
        bool destroyed;
        int32_t captureTeam; // team index, 0: the info's team id is 0
        int32_t ownerAfter;  // team index
        float damageAfter;
        bool infoCleared;
    };
    const TCase cases[] = {
        {"destroyed, other team", true, 2, 2, 0.0f, true},
        {"destroyed, own team", true, 1, 1, 0.0f, false},
        {"standing, other team", false, 2, 1, 0.0f, false},
        {"destroyed, no team", true, 0, 1, 100.0f, false},
    };
    for (const TCase& c : cases) {
        CTurret* turret = AddTurret(TVector3(10, 10, 0), 1);
        CCreature* enemy = AddWalker(m_Scene.m_PlayerB->m_Id, TVector3(40, 10, 0));
        turret->m_TargetId = enemy->m_Id;
        turret->m_Damage = c.destroyed ? turret->m_MaxDamage : 30.0f;
        CDamageCollisionInfo info;
        info.kind = COLLISION_INFO_CAPTURE;
        info.teamId = c.captureTeam ? m_Scene.TeamId(c.captureTeam) : 0;
        // Kept because HandleContact writes to the info: a capture sets its team id to 0. As the
        // last case shows, an info without a team neither captures nor repairs, so a used one has
        // no further effect.
        const int32_t sentTeam = info.teamId;
        turret->HandleContact(&info, nullptr);
        EXPECT_EQ(turret->GetOwnerTeamId(), m_Scene.TeamId(c.ownerAfter)) << c.what;
        // Repair does not depend on capture: a contact that names a team also clears the 30 of a
        // standing turret, which stays with its owner. Without a team the damage stays at 100.
        EXPECT_FLOAT_EQ(turret->m_Damage, c.captureTeam ? 0.0f : c.damageAfter) << c.what;
        EXPECT_EQ(info.teamId, c.infoCleared ? 0 : sentTeam) << c.what;
        EXPECT_EQ(turret->m_TargetId, c.infoCleared ? -1 : enemy->m_Id) << c.what;
        // The id must sit in exactly one team's list: a capture that added it to the new team
        // without taking it from the old one would fail here.
        for (int32_t index : {1, 2}) {
            CTeam* team = m_Scene.m_Session->GetTeam(index);
            const auto members =
                std::count(team->m_ResourceMembers.begin(), team->m_ResourceMembers.end(), turret->m_Id);
            EXPECT_EQ(members, index == c.ownerAfter ? 1 : 0) << c.what << " team " << index;
        }
        // The index operator creates an empty record if none is there, so a lost record shows up
        // as a wrong team.
        EXPECT_EQ(m_Scene.m_Session->m_RadarRecords[turret->m_Id].teamId, m_Scene.TeamId(c.ownerAfter)) << c.what;
        turret->MarkDeleted();
        enemy->MarkDeleted();
        m_Scene.Tick();
    }
}

TEST_F(TurretTest, ADestroyedTurretStandsStill)
{
    CTurret* turret = AddTurret(TVector3(10, 10, 0), 1);
    CCreature* enemy = AddWalker(m_Scene.m_PlayerB->m_Id, TVector3(10, 40, 0));
    m_Scene.Tick();
    // The walker stands a quarter turn to the left, as in the swinging test, where a working
    // turret has to turn and fire within 40 ticks. After 100 ticks this one must have done
    // neither.
    turret->m_TargetId = enemy->m_Id;
    turret->m_Damage = turret->m_MaxDamage;
    m_Scene.Tick(100);
    EXPECT_FLOAT_EQ(turret->m_YawAngle, 0.0f);
    EXPECT_EQ(turret->m_ShotsFired, 0);
}

TEST_F(TurretTest, TheStateMessageRoundTripsAndBadValuesAreRefused)
{
    RegisterCombatObjectTypes();
    CTurret* turret = AddTurret(TVector3(12, 14, 0.5f), 1);
    CCreature* enemy = AddWalker(m_Scene.m_PlayerB->m_Id, TVector3(40, 10, 0));
    turret->m_TargetId = enemy->m_Id;
    turret->m_Damage = 42.0f;
    TMessageHeader* message = turret->GetStateMessage(true);
    ASSERT_NE(message, nullptr);
    ASSERT_EQ(message->size, int32_t(TURRET_STATE_SIZE));
    const auto* bytes = reinterpret_cast<const uint8_t*>(message);
    EXPECT_EQ(bytes[13], STATE_OBJECT_TURRET);
    const std::vector<uint8_t> good(bytes, bytes + message->size);
    auto receive = [](std::vector<uint8_t> wire, CTurret& into) {
        return into.HandleMessage(0, reinterpret_cast<TMessageHeader*>(wire.data()));
    };
    std::unique_ptr<CTurret> copy(static_cast<CTurret*>(CreateGameObject(STATE_OBJECT_TURRET)));
    // The message alone turns a bare object into a working turret: mesh, place, target, damage and
    // owning team are all checked on it. The copy is never added to the world, so the unique_ptr
    // owns it.
    ASSERT_TRUE(receive(good, *copy));
    ASSERT_TRUE(copy->IsInitialised());
    EXPECT_EQ(copy->m_MeshInstance->GetWorldTransform().m_Position, TVector3(12, 14, 0.5f));
    EXPECT_EQ(copy->m_TargetId, enemy->m_Id);
    EXPECT_FLOAT_EQ(copy->m_Damage, 42.0f);
    EXPECT_EQ(copy->m_OwnerId, m_Scene.TeamId(1));

    struct TCase
    {
        size_t offset;
        float value;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const TCase bad[] = {{20, nan}, {24, 5.0f}, {56, nan}, {60, 2.0e6f}, {80, nan}};
    // One bad value refuses the whole message, and the turret must be left uninitialised, so no
    // case may end with a half-built one.
    for (const TCase& c : bad) {
        std::vector<uint8_t> wire = good;
        std::memcpy(wire.data() + c.offset, &c.value, 4);
        CTurret fresh;
        EXPECT_FALSE(receive(wire, fresh)) << c.offset;
        EXPECT_FALSE(fresh.IsInitialised()) << c.offset;
    }
    // Damage beyond the maximum is held to it and destroys the turret once; a gone target is none.
    struct TDamage
    {
        float damage;
        float held;
    };
    const TDamage damages[] = {{-5.0f, 0.0f}, {1.0e5f, 100.0f}, {100.0f, 100.0f}};
    // These go to the turret that is already set up. Offset 80 holds the damage and 72 the target
    // id: finite damage is clamped to 0 to 100, where NaN in the same place was refused, and an id
    // that no object has becomes -1.
    for (const TDamage& d : damages) {
        std::vector<uint8_t> wire = good;
        std::memcpy(wire.data() + 80, &d.damage, 4);
        const int32_t gone = 987654;
        std::memcpy(wire.data() + 72, &gone, 4);
        ASSERT_TRUE(receive(wire, *copy));
        EXPECT_FLOAT_EQ(copy->m_Damage, d.held);
        EXPECT_EQ(copy->m_TargetId, -1);
    }
    std::vector<uint8_t> shortWire(good.begin(), good.end() - 1);
    // The size in byte 0 is lowered as well, so the message agrees with itself and is refused for
    // being short.
    shortWire[0] = uint8_t(shortWire.size());
    CTurret fresh;
    EXPECT_FALSE(receive(shortWire, fresh));
}

#ifdef VALMORA_OBJECTS_TEST_GAME_DIR
// The data set holds the turret's mesh, the projectiles' sounds and the flare and beam textures, and a turret
// comes up from the mesh where the game keeps it.
TEST(TurretDataSet, TheMortarTurretAndTheProjectilesDataAreBuilt)
{
    const std::string game = VALMORA_OBJECTS_TEST_GAME_DIR;
    for (const char* name :
         {"data/objects/turret/mortarturret.mesh", "data/sounds/hard_launch.wav", "data/sounds/machine_gun.wav",
          "data/sounds/rocket.wav", "data/textures/flare.tga", "data/textures/beam.tga"})
        EXPECT_TRUE(std::filesystem::exists(game + "/" + name)) << name;
    // The library goes after the world, whose objects hold its mesh.
    CDebugCapture capture;
    // Locals are destroyed in reverse order of declaration, so the scene below goes first, then
    // the library, then the loader.
    CMeshResourceLoader loader;
    CResourceLibrary library;
    library.SetLoader(RESOURCE_MESH, &loader);
    library.Add((game + "/data/objects/turret/mortarturret.mesh").c_str());
    CCombatWorld scene;
    // Set before Init, which is given no mesh or resource id: the turret looks its mesh up in this
    // library itself.
    scene.m_World->SetResourceLibrary(&library);
    auto* turret = new CTurret();
    ASSERT_TRUE(turret->Init(COrientation(), scene.TeamId(1), 2));
    scene.m_World->AddObject(turret, -1);
    EXPECT_NE(turret->m_HeadNode, static_cast<CXFormNode*>(turret->m_MeshInstance));
    EXPECT_NE(turret->m_Obstacle, nullptr) << "the base's collision sphere";
}
#endif

} // namespace
