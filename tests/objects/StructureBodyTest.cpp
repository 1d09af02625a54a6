// Structure bodies: collision from spheres or faces, the reactions to the damage-bearing infos (once per tick,
// falloff to the radius, heat threshold and one fire), trigger values, and what a client may not change.
#include "objects/StructureBody.h"

#include "core/SphereTreeNode.h"
#include "physics/StaticObstacle.h"
#include "physics/TerrainPolygon.h"
#include "scene/MeshInstance.h"
#include "tests/objects/EffectScene.h"

#include <gtest/gtest.h>

#include <cmath>

using effectscene::CEffectScene;
using effectscene::TICK;

namespace {

// Each test gets its own scene with both meshes compiled in advance: the bunker has collision
// spheres and attach objects, the shed only faces. A failed compile leaves a null pointer, which
// the first test asserts on before using either mesh.
class StructureBodyTest : public ::testing::Test
{
protected:
    StructureBodyTest()
    {
        m_Bunker = m_Scene.Compile(effectscene::BunkerRecipe());
        m_Shed = m_Scene.Compile(effectscene::ShedRecipe());
    }

    // A contact at the given point with a fixed normal and time. The tests vary the point because
    // falloff is measured from it, not from the structure's position, and a fire is lit there.
    IntersectionHit At(const TVector3& point)
    {
        IntersectionHit hit;
        hit.point = point;
        hit.normal = TVector3(1, 0, 0);
        hit.t = 0.0f;
        return hit;
    }

    CEffectScene m_Scene;
    CMesh* m_Bunker = nullptr;
    CMesh* m_Shed = nullptr;
};

TEST_F(StructureBodyTest, SpheresMakeAnObstacleAndFacesMakeStaticSurfaces)
{
    ASSERT_NE(m_Bunker, nullptr);
    ASSERT_NE(m_Shed, nullptr);
    CStructureBody* bunker = m_Scene.AddStructure(m_Bunker, TVector3(10, 0, 0));
    ASSERT_NE(bunker->m_Obstacle, nullptr);
    ASSERT_NE(bunker->m_SphereTree, nullptr);
    EXPECT_EQ(bunker->m_SphereTree->m_ChildCount, 2) << "one child per collision sphere of the mesh";
    EXPECT_TRUE(bunker->m_Obstacle->IsInOctree());
    EXPECT_EQ(bunker->m_Obstacle->m_Info.notify, bunker) << "contacts with the obstacle reach the structure";
    EXPECT_EQ(bunker->m_PolygonSource, nullptr);
    EXPECT_TRUE(bunker->m_Box.Contains(bunker->m_Obstacle->m_Box));
    EXPECT_EQ(bunker->m_AttachObjects.size(), 2u);
    EXPECT_NE(bunker->CGameObject::m_Flags & OBJECT_SECOND_LIST, 0u) << "its smoke needs updates";

    CStructureBody* shed = m_Scene.AddStructure(m_Shed, TVector3(-10, 0, 0));
    EXPECT_EQ(shed->m_Obstacle, nullptr);
    ASSERT_NE(shed->m_PolygonSource, nullptr);
    const size_t surfaces = shed->m_PolygonSource->m_CollisionSurfaces.size();
    EXPECT_EQ(surfaces, 12u) << "one static surface per face of the box";
    std::vector<CBoundedObject*> found;
    // The number kept in the polygon source is compared with what the octree returns, so a surface
    // that was built but never filed shows up as a difference.
    m_Scene.m_World.GetOctree().QueryBox(shed->m_Box, &found, 0);
    size_t polygons = 0;
    for (CBoundedObject* object : found)
        if (auto* polygon = dynamic_cast<CTerrainPolygon*>(object)) {
            EXPECT_EQ(polygon->m_Info.notify, shed);
            ++polygons;
        }
    EXPECT_EQ(polygons, surfaces);
    EXPECT_EQ(shed->CGameObject::m_Flags & (OBJECT_REPLICATED | OBJECT_SECOND_LIST), 0u)
        << "a still structure without attach objects is neither replicated nor updated";

    // Gone with the structure: nothing it filed stays in the octree.
    auto* registered = new CStructureBody();
    registered->InitFromMesh(COrientation(), m_Shed, true, true, false, true);
    registered->SetFlags(true, true, true, false, false, true, false);
    m_Scene.m_World.AddObject(registered, -1);
    // Counts over the whole octree rather than one box, so leftovers are found wherever they lie.
    // A successful cast adds 1, a failed one 0.
    auto count = [&] {
        std::vector<CBoundedObject*> all;
        m_Scene.m_World.GetOctree().QueryAll(&all, 0);
        size_t faces = 0, obstacles = 0;
        for (CBoundedObject* object : all) {
            faces += dynamic_cast<CTerrainPolygon*>(object) != nullptr;
            obstacles += dynamic_cast<CStaticObstacle*>(object) != nullptr;
        }
        return std::make_pair(faces, obstacles);
    };
    // Two sheds of 12 faces give 24, and the bunker supplies the single obstacle. Once the tick
    // has dealt with the two marked structures, 12 and 0 remain; neither pointer may be used after
    // it.
    EXPECT_EQ(count(), std::make_pair(2 * surfaces, size_t(1)));
    registered->MarkDeleted();
    bunker->MarkDeleted();
    m_Scene.Tick();
    EXPECT_EQ(count(), std::make_pair(surfaces, size_t(0))) << "only the still shed's surfaces remain";
}

TEST_F(StructureBodyTest, AMissingMeshLeavesNoDisplayAndNoCollision)
{
    auto* structure = new CStructureBody();
    // An id that cannot be resolved makes Init return false, yet the object keeps the id and stays
    // usable: the world can hold and tick it without a mesh instance. The closing tick has no
    // expectation; getting through it is the check.
    EXPECT_FALSE(structure->Init(COrientation(), 12345, false, true, true, false, true));
    EXPECT_EQ(structure->m_MeshInstance, nullptr);
    EXPECT_EQ(structure->m_Obstacle, nullptr);
    EXPECT_EQ(structure->m_PolygonSource, nullptr);
    EXPECT_EQ(structure->m_MeshResourceId, 12345);
    EXPECT_EQ(structure->GetTriggerValue(12), 0.0f) << "no animation events without a mesh instance";
    m_Scene.m_World.AddObject(structure, -1);
    m_Scene.Tick();
}

TEST_F(StructureBodyTest, AnAreaRecordCountsOncePerTickWhateverTouchesIt)
{
    CStructureBody* bunker = m_Scene.AddStructure(m_Bunker, TVector3(0, 0, 0));
    const TVector3 centre(0, 0, 1);
    // Amount 100, radius 10, falloff 0.5. The contact lies at the centre, where falloff takes
    // nothing off, so one tick of 0.1 s is worth 100 x 0.1 = 10 damage.
    CDamageCollisionInfo blast = CDamageCollisionInfo::Area(COLLISION_INFO_AREA_DAMAGE, &centre, 100.0f, 10.0f, 0.5f);
    IntersectionHit hit = At(centre);
    const float perTick = 100.0f * TICK;

    // The obstacle forwards contacts: touching it and the structure in one tick is one hit.
    EXPECT_TRUE(bunker->m_Obstacle->HandleContact(&blast, &hit));
    EXPECT_TRUE(bunker->HandleContact(&blast, &hit)) << "a record taken already is still handled";
    EXPECT_FLOAT_EQ(bunker->m_Damage, perTick);
    m_Scene.Tick();
    bunker->HandleContact(&blast, &hit);
    bunker->HandleContact(&blast, &hit);
    EXPECT_FLOAT_EQ(bunker->m_Damage, 2.0f * perTick) << "the next tick takes it again";

    // A second record in the same tick is a hit of its own.
    CDamageCollisionInfo other = blast;
    // The copy holds the same values and still adds its 10, so records are told apart by more than
    // their contents.
    bunker->HandleContact(&other, &hit);
    EXPECT_FLOAT_EQ(bunker->m_Damage, 3.0f * perTick);

    // A structure that is never updated still starts each tick afresh.
    CStructureBody* shed = m_Scene.AddStructure(m_Shed, TVector3(20, 0, 0));
    // The bunker has already taken this record in the current tick, yet the shed takes it too:
    // what has been counted is remembered per structure. The shed gets no updates, so that memory
    // cannot depend on one to be cleared. Two ticks give 10 + 10 = 20.
    shed->HandleContact(&blast, &hit);
    shed->HandleContact(&blast, &hit);
    m_Scene.Tick();
    shed->HandleContact(&blast, &hit);
    EXPECT_FLOAT_EQ(shed->m_Damage, 2.0f * perTick);
}

TEST_F(StructureBodyTest, AreaValuesFallOffToTheRadiusAndStopPastIt)
{
    struct TCase
    {
        TVector3 point;
        int32_t kind;
        float falloff;
        // Distance is not the true length: for (2, 2, 0) it is one offset plus a quarter of the
        // other, 2.5, so 100 x 0.1 x (1 - 0.5 x 2.5 / 4) = 6.875. The true length of 2.83 would
        // give about 6.46.
        float expectedDamage;
    };
    // Centre (0, 0, 0), amount 100, radius 4, tick 0.1 s; heat above 256 damages (heat - 256) x tick x 0.2.
    const TCase cases[] = {
        {{0, 0, 0}, COLLISION_INFO_AREA_DAMAGE, 0.5f, 10.0f},
        {{4, 0, 0}, COLLISION_INFO_AREA_DAMAGE, 0.5f, 5.0f},     // exactly at the radius: m x (1 - falloff)
        {{0, 0, -4}, COLLISION_INFO_AREA_DAMAGE, 0.5f, 5.0f},    // any axis
        {{2, 2, 0}, COLLISION_INFO_AREA_DAMAGE, 0.5f, 6.875f},   // d = 2 + 0.25 x 2 = 2.5
        {{4.01f, 0, 0}, COLLISION_INFO_AREA_DAMAGE, 0.5f, 0.0f}, // past the radius
        {{4, 0, 0}, COLLISION_INFO_AREA_DAMAGE, 1.0f, 0.0f},     // full falloff leaves nothing at the radius
        {{0, 0, 0}, COLLISION_INFO_AREA_FORCE, 0.0f, 0.0f},      // force never damages a structure
        {{4, 0, 0}, COLLISION_INFO_AREA_HEAT, 0.0f, 0.0f},       // heat 100 is below the threshold
    };
    for (const TCase& c : cases) {
        // Each case takes a new structure so that its damage starts from 0. All stand far outside
        // the radius of 4, which shows that the hit point alone decides what is taken.
        CStructureBody* s = m_Scene.AddStructure(m_Shed, TVector3(50, 50, 0));
        const TVector3 centre(0, 0, 0);
        CDamageCollisionInfo info = CDamageCollisionInfo::Area(c.kind, &centre, 100.0f, 4.0f, c.falloff);
        IntersectionHit hit = At(c.point);
        // True as well for the cases that add nothing, such as force or a point past the radius:
        // the result says that the record was handled, not that it did damage.
        EXPECT_TRUE(s->HandleContact(&info, &hit));
        EXPECT_NEAR(s->m_Damage, c.expectedDamage, 1e-4f) << c.point.x << ", " << c.point.y << ", " << c.point.z;
    }
    // Hot area records heat by the scaled value: 1000 at the centre, 500 at the radius (falloff 0.5).
    CStructureBody* s = m_Scene.AddStructure(m_Shed, TVector3(50, 50, 0));
    const TVector3 centre(0, 0, 0);
    // Falloff comes before the threshold: 1000 shrinks to 500 at the radius, and (500 - 256) x 0.1
    // x 0.2 = 4.88. Charging the unscaled heat would give 14.88.
    CDamageCollisionInfo heat = CDamageCollisionInfo::Area(COLLISION_INFO_AREA_HEAT, &centre, 1000.0f, 4.0f, 0.5f);
    IntersectionHit edge = At(TVector3(4, 0, 0));
    s->HandleContact(&heat, &edge);
    EXPECT_NEAR(s->m_Damage, (500.0f - 256.0f) * TICK * 0.2f, 1e-4f);
}

TEST_F(StructureBodyTest, HeatAboveTheThresholdDamagesAndStartsExactlyOneFire)
{
    CStructureBody* bunker = m_Scene.AddStructure(m_Bunker, TVector3(0, 0, 0));
    IntersectionHit hit = At(TVector3(1, 0, 1));
    // The threshold value itself does nothing: 256 adds no damage and lights no fire, while 257
    // below adds 1 x 0.1 x 0.2 = 0.02 and starts one.
    CDamageCollisionInfo h256 = CDamageCollisionInfo::Heat(256.0f);
    bunker->HandleContact(&h256, &hit);
    EXPECT_EQ(bunker->m_Damage, 0.0f);
    EXPECT_TRUE(m_Scene.Fires().empty());
    EXPECT_EQ(bunker->m_FireId, -1);

    CDamageCollisionInfo h257 = CDamageCollisionInfo::Heat(257.0f);
    bunker->HandleContact(&h257, &hit);
    EXPECT_NEAR(bunker->m_Damage, 0.2f * TICK, 1e-6f);
    ASSERT_EQ(m_Scene.Fires().size(), 1u);
    CFire* fire = m_Scene.Fires()[0];
    EXPECT_EQ(bunker->m_FireId, fire->m_Id);
    EXPECT_EQ(bunker->GetFire(), fire);
    EXPECT_EQ(fire->m_TargetId, bunker->m_Id);
    EXPECT_EQ(fire->m_WorldCentre, hit.point);
    EXPECT_EQ(fire->m_Radius, 4.0f);
    EXPECT_EQ(fire->m_HeatInfo.amount, 300.0f);
    EXPECT_EQ(fire->m_HeatInfo.falloff, 1.0f);
    EXPECT_EQ(fire->m_BurnTimeLeft, 4.0f);

    // Overheating again while it burns starts no second fire.
    CDamageCollisionInfo h400 = CDamageCollisionInfo::Heat(400.0f);
    // The tick comes before each contact because the same record counts once per tick. Five rounds
    // take 0.5 s, well within the fire's 4 s, and add 5 x 144 x 0.1 x 0.2 = 14.4 to the 0.02
    // already there.
    for (int i = 0; i < 5; ++i) {
        m_Scene.Tick();
        bunker->HandleContact(&h400, &hit);
    }
    EXPECT_EQ(m_Scene.Fires().size(), 1u);
    EXPECT_GT(bunker->m_Damage, 5.0f * (400.0f - 256.0f) * TICK * 0.2f - 1e-3f);

    // Once it is out, the next overheating lights a new one.
    fire->MarkDeleted();
    m_Scene.Tick();
    // The id may be cleared by the tick or by this lookup; the test holds for both, since it reads
    // the id afterwards.
    EXPECT_EQ(bunker->GetFire(), nullptr);
    EXPECT_EQ(bunker->m_FireId, -1);
    bunker->HandleContact(&h400, &hit);
    EXPECT_EQ(m_Scene.Fires().size(), 1u);
    EXPECT_NE(bunker->m_FireId, -1);
}

TEST_F(StructureBodyTest, TriggerValuesFollowDamageHitsAndImpacts)
{
    CStructureBody* s = m_Scene.AddStructure(m_Bunker, TVector3(0, 0, 0));
    EXPECT_EQ(s->GetTriggerValue(0), 1.0f);
    EXPECT_EQ(s->GetTriggerValue(1), 1.0f) << "undamaged";
    EXPECT_EQ(s->GetTriggerValue(5), 0.0f);
    EXPECT_EQ(s->GetTriggerValue(20), 0.0f) << "no impact yet";
    EXPECT_EQ(s->GetTriggerValue(21), 1.0f);

    s->AddDamage(nullptr, 0.01f);
    EXPECT_EQ(s->GetTriggerValue(1), 0.0f) << "any damage clears value 1";

    // The damage fraction against the thresholds of values 2 to 8.
    struct TRow
    {
        float damage;
        float values[7]; // types 2, 3, 4, 5, 6, 7, 8
    };
    // Values 2 to 4 start at 1 and drop to 0 as damage grows; 5 to 8 do the opposite. At exactly
    // 50, value 2 is already 0 and value 7 already 1. The 99.99 row separates value 4, cleared by
    // then, from value 5, which needs the full 100.
    const TRow rows[] = {
        {25.0f, {1, 1, 1, 0, 0, 0, 1}},  {50.0f, {0, 1, 1, 0, 0, 1, 1}},  {75.0f, {0, 0, 1, 0, 1, 1, 1}},
        {99.99f, {0, 0, 0, 0, 1, 1, 1}}, {100.0f, {0, 0, 0, 1, 1, 1, 1}},
    };
    for (const TRow& row : rows) {
        // Assigned directly so that each row's figure is the total and not an addition to the row
        // before. The last row leaves 100, which the check after the loop builds on.
        s->m_Damage = 0.0f;
        s->AddDamage(nullptr, row.damage);
        for (int32_t type = 2; type <= 8; ++type)
            EXPECT_EQ(s->GetTriggerValue(type), row.values[type - 2]) << "damage " << row.damage << " type " << type;
    }
    s->AddDamage(nullptr, 50.0f);
    EXPECT_EQ(s->m_Damage, 100.0f) << "never past the maximum";
    s->m_Damage = 95.0f;
    s->AddDamage(nullptr, 10.0f);
    EXPECT_EQ(s->m_Damage, 100.0f) << "the hit that destroys it is pinned at the maximum";

    // Hits: values 9 to 11 by the hit's strength (damage x 0.01), for 0.1 s.
    struct THit
    {
        float amount;
        float values[3]; // types 9, 10, 11
    };
    const THit hits[] = {{10.0f, {1, 0, 0}}, {20.0f, {1, 0, 1}}, {90.0f, {1, 1, 1}}};
    for (const THit& h : hits) {
        CStructureBody* fresh = m_Scene.AddStructure(m_Shed, TVector3(30, 0, 0));
        fresh->AddDamage(nullptr, h.amount);
        for (int32_t type = 9; type <= 11; ++type)
            EXPECT_EQ(fresh->GetTriggerValue(type), h.values[type - 9]) << h.amount << " type " << type;
        // Twice the time a hit lasts. The shed gets no updates, so the hit has to run out by the
        // world's time and not by a countdown in the structure.
        m_Scene.Run(0.2f);
        EXPECT_EQ(fresh->GetTriggerValue(9), 0.0f) << "the hit is over";
    }

    // Impacts: damage only above 30000, and values 20 and 21 for a second after any impact report.
    CStructureBody* hitWall = m_Scene.AddStructure(m_Shed, TVector3(-30, 0, 0));
    // One record is sent twice within a tick and the second contact still takes effect, so the
    // once-per-tick rule does not hold back impacts. An impulse of 30000 adds nothing though it
    // registers; 40000 is 10000 over and adds 1.
    CCollisionInfo impact;
    impact.kind = COLLISION_INFO_IMPACT;
    impact.impulse = 30000.0f;
    EXPECT_TRUE(hitWall->HandleContact(&impact, nullptr));
    EXPECT_EQ(hitWall->m_Damage, 0.0f);
    EXPECT_EQ(hitWall->GetTriggerValue(20), 1.0f);
    EXPECT_EQ(hitWall->GetTriggerValue(21), 0.0f);
    impact.impulse = 40000.0f;
    hitWall->HandleContact(&impact, nullptr);
    EXPECT_NEAR(hitWall->m_Damage, 1.0f, 1e-4f);
    m_Scene.Run(1.1f);
    EXPECT_EQ(hitWall->GetTriggerValue(20), 0.0f);
    EXPECT_EQ(hitWall->GetTriggerValue(21), 1.0f);

    CCollisionInfo plain;
    EXPECT_FALSE(hitWall->HandleContact(&plain, nullptr)) << "static surfaces are not the structure's business";
}

TEST_F(StructureBodyTest, AClientNeitherDamagesNorLightsAStructure)
{
    CStructureBody* s = m_Scene.AddStructure(m_Bunker, TVector3(0, 0, 0));
    m_Scene.m_World.m_NetworkMode = 4;
    IntersectionHit hit = At(TVector3(0, 0, 1));
    CDamageCollisionInfo heat = CDamageCollisionInfo::Heat(1000.0f);
    CDamageCollisionInfo damage = CDamageCollisionInfo::Damage(50.0f);
    s->HandleContact(&heat, &hit);
    s->HandleContact(&damage, &hit);
    EXPECT_EQ(s->m_Damage, 0.0f);
    EXPECT_EQ(s->m_FireId, -1);
    // Back to mode 1, where damage is applied; as a client the structure would ignore the bad
    // amounts for another reason. Added unchecked, NaN would stick in the sum and -10 would take
    // it below 0.
    m_Scene.m_World.m_NetworkMode = 1;
    // Broken amounts change nothing either.
    for (float bad : {std::nanf(""), -10.0f, INFINITY}) {
        CDamageCollisionInfo worse = CDamageCollisionInfo::Damage(bad);
        s->HandleContact(&worse, &hit);
    }
    EXPECT_EQ(s->m_Damage, 0.0f);
}

} // namespace

#ifdef VALMORA_OBJECTS_TEST_GAME_DIR
#include "physics/MeshResourceLoader.h"

#include <filesystem>

namespace {

// The data set holds what the structures and effects look up, and the bunker comes up from its resource id.
TEST(StructureDataSet, TheBunkerAndTheEffectTexturesAreBuilt)
{
    const std::string game = VALMORA_OBJECTS_TEST_GAME_DIR;
    for (const char* name :
         {"data/textures/fire1.tga", "data/textures/fire2.tga", "data/textures/fire3.tga", "data/textures/fire4.tga",
          "data/textures/orange_ring.tga", "data/textures/rock1_sprite.tga", "data/textures/rock2_sprite.tga",
          "data/textures/rock3_sprite.tga", "data/sounds/explosion.wav", "data/meshes/bunker.mesh"})
        EXPECT_TRUE(std::filesystem::exists(game + "/" + name)) << name;

    // Loader and library are declared before the world and so destroyed after it, when its objects
    // no longer hold the mesh.
    CMeshResourceLoader loader;
    CResourceLibrary library;
    library.SetLoader(RESOURCE_MESH, &loader);
    CGameWorld world(nullptr, nullptr);
    world.SetNetworkMode(1);
    world.SetResourceLibrary(&library);
    world.GetOctree().Init(TBox(TVector3(-50, -50, -50), TVector3(50, 50, 50)));
    // Init is given this id instead of a mesh. The two spheres and two attach objects expected
    // below match the bunker compiled from its recipe in the first test, so file and recipe must
    // agree.
    const int32_t id = library.Add((game + "/data/meshes/bunker.mesh").c_str());
    auto* bunker = new CStructureBody();
    ASSERT_TRUE(bunker->Init(COrientation(), id, false, true, true, false, true));
    EXPECT_EQ(library.GetType(id), RESOURCE_MESH);
    world.AddObject(bunker, -1);
    ASSERT_NE(bunker->m_Obstacle, nullptr);
    EXPECT_EQ(bunker->m_SphereTree->m_ChildCount, 2);
    EXPECT_EQ(bunker->m_AttachObjects.size(), 2u);
    EXPECT_EQ(bunker->m_MeshResourceId, id);
}

} // namespace
#endif
