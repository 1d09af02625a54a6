// Structures over the data set's building meshes: queue, maintenance, staff and smoke points come from the day
// look's attach points, turned with the building.
#include "facilities/Structure.h"
#include "terrain/SpriteCachedMesh.h"
#include "terrain/SpriteMeshRegistry.h"
#include "tests/terrain/SpriteTestWorld.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct TDefinitions
{
    ~TDefinitions() { ClearStructureDefinitions(); }
};

// One definition of type (groomer shop) whose day look is the given test mesh.
void AddLook(int32_t type, const char* mesh, int32_t sizeX, int32_t sizeY, CSpriteMeshRegistry* registry)
{
    auto d = ReadStructureDefinition("", "none", type, 0, 50.0f);
    d->m_Meshes[STRUCTURE_MESH_DAY] = mesh;
    d->m_SizeX = sizeX;
    d->m_SizeY = sizeY;
    d->m_StructureCost = 0.0f;
    d->m_StaffCount = 1;
    AddStructureDefinition(std::move(d));
    RegisterStructureMeshes(registry);
}

TEST(StructureLooks, AttachPointsComeFromTheDayLookTurnedWithTheBuilding)
{
    CSpriteTestWorld world;
    CResortModel& layer = world.Layer();
    ASSERT_TRUE(world.StartResort(60, std::vector<double>(60 * 60, 30.0)));
    layer.SetSpriteMeshRegistry(std::make_unique<CSpriteMeshRegistry>());
    for (const char* mesh : {"data/scenery/test/bldg_groomershop.mesh", "data/scenery/test/bldg_grandlodge.mesh"})
        world.Library().Add(mesh);
    TDefinitions guard;
    ClearStructureDefinitions();
    AddLook(STRUCTURE_GROOMER, "data/scenery/test/bldg_groomershop.mesh", 3, 2, layer.GetSpriteMeshRegistry());
    AddLook(STRUCTURE_LODGING, "data/scenery/test/bldg_grandlodge.mesh", 4, 3, layer.GetSpriteMeshRegistry());
    const TStructureDefinition* shop = FindStructureDefinitionByType(STRUCTURE_GROOMER, 0);
    ASSERT_NE(shop->m_SpriteMeshes[STRUCTURE_MESH_DAY], nullptr);

    // The shop's first queue point (15, -2) and its maintenance point (31.5, 10), by hand for each quarter turn.
    struct TTurn
    {
        float qx, qy, mx, my;
    };
    const TTurn turns[] = {{-2.0f, -15.0f, 10.0f, -31.5f},
                           {15.0f, -2.0f, 31.5f, 10.0f},
                           {2.0f, 15.0f, -10.0f, 31.5f},
                           {-15.0f, 2.0f, -31.5f, -10.0f}};
    for (int32_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        auto s = std::make_unique<CStructure>();
        const float x = 150.0f + 120.0f * static_cast<float>(k), y = 300.0f;
        ASSERT_TRUE(s->InitFromDefinition(&layer, STRUCTURE_GROOMER, 0, x, y));
        for (int32_t t = 0; t < k; ++t)
            s->Rotate();
        s->PlaceAt(&layer, x, y);
        ASSERT_TRUE(s->Commit(&layer));
        CStructure* built = s.release();
        ASSERT_EQ(built->GetMesh(), shop->m_SpriteMeshes[STRUCTURE_MESH_DAY]);
        // pt0 .. pt5, then the first one missing ends the queue.
        ASSERT_EQ(built->m_Line.Waypoints().size(), 6u);
        const TVector3& first = built->m_Line.Waypoints().front();
        EXPECT_NEAR(first.x - built->m_Anchor.x, turns[k].qx, 1e-3f);
        EXPECT_NEAR(first.y - built->m_Anchor.y, turns[k].qy, 1e-3f);
        EXPECT_NEAR(built->m_FirstLinePoint.x, first.x, 1e-3f);
        EXPECT_NEAR(built->m_MaintenancePoint.x - built->m_Position.x, turns[k].mx, 1e-3f);
        EXPECT_NEAR(built->m_MaintenancePoint.y - built->m_Position.y, turns[k].my, 1e-3f);
        // Staff points from the anchor when flag B is set, from the footprint corner otherwise; all ten differ.
        const TVector3& reference = built->m_FlagB ? built->m_Anchor : built->m_Position;
        const TVector3 staff0 = built->m_StaffPoints[0];
        const TVector3 expected0 = built->PlaceMeshPoint(TVector3{1.0f, 21.0f, 0.0f}, reference);
        EXPECT_NEAR(staff0.x, expected0.x, 1e-3f);
        EXPECT_NEAR(staff0.y, expected0.y, 1e-3f);
        EXPECT_NE(built->m_StaffPoints[0].x + built->m_StaffPoints[0].y,
                  built->m_StaffPoints[9].x + built->m_StaffPoints[9].y);
        // The first hire took staff point 0 only.
        EXPECT_TRUE(built->m_StaffPointTaken[0]);
        EXPECT_FALSE(built->m_StaffPointTaken[1]);
        EXPECT_FALSE(built->m_HasSmokePoint);
    }
    // The grand lodge has a chimney.
    auto lodge = std::make_unique<CStructure>();
    ASSERT_TRUE(lodge->InitFromDefinition(&layer, STRUCTURE_LODGING, 0, 300.0f, 450.0f));
    lodge->PlaceAt(&layer, 300.0f, 450.0f);
    ASSERT_TRUE(lodge->Commit(&layer));
    CStructure* built = lodge.release();
    EXPECT_TRUE(built->m_HasSmokePoint);
    EXPECT_NEAR(built->m_SmokePoint.z, 19.3f, 1e-3f);
}

} // namespace
