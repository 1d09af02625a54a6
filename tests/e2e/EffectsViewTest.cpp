// Particle effects in a running game, through the real start-up and frame loop: an inn's chimney smokes, a
// grooming machine throws snow and a snowmaking machine blows its jet while they work, and the systems come from
// the default data set's ".psys" files and particle textures. VALMORA_DUMP_FRAMES keeps the frame to look at.
#include "core/Camera.h"
#include "facilities/Structure.h"
#include "facilities/StructureDefinition.h"
#include "scene/ContactEffects.h"
#include "scene/MeshRenderer.h"
#include "scene/ParticleSystemDef.h"
#include "scene/PuffSystem.h"
#include "terrain/QuadBucket.h"
#include "terrain/TerrainEquipment.h"
#include "world/AvalancheManager.h"
#include "world/ResortStats.h"

#include "tests/e2e/GameFolderView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

class EffectsViewTest : public e2e::TGameFolderViewTest
{};

// The share of a system's live particles that the view's camera sees inside the frame.
int32_t VisibleParticles(const CParticleSystem& system, const CCamera& camera, float halfWidth, float halfHeight)
{
    int32_t visible = 0;
    for (int32_t i = system.GetLiveHead(); i >= 0; i = system.GetRecord(i)->m_Next) {
        const TVector3 v = camera.WorldToView(system.GetRecord(i)->m_Position);
        if (std::fabs(v.y) < halfWidth && std::fabs(v.z) < halfHeight)
            ++visible;
    }
    return visible;
}

TEST_F(EffectsViewTest, ChimneySmokeAndMachineSnowAreDrawnFromTheDataSet)
{
    CResortModel* layer = StartPlayLevel("Gentle Valley.lev");
    ASSERT_NE(layer, nullptr);
    layer->GetStats()->m_Cash = 1.0e7;
    layer->SetRequireBuildings(false);
    const int32_t middle = layer->GetColumns() / 2;
    const float x = static_cast<float>(middle) * CELL_SIZE, y = static_cast<float>(middle) * CELL_SIZE;
    auto inn = std::make_unique<CStructure>();
    ASSERT_TRUE(inn->InitFromDefinition(layer, STRUCTURE_LODGING, 0, x, y));
    inn->PlaceAt(layer, x, y);
    inn->UpdatePlacement(layer);
    ASSERT_TRUE(inn->Commit(layer));
    CStructure* built = inn.release();
    ASSERT_TRUE(built->m_HasSmokePoint) << "the inn's mesh names its chimney";

    CTerrainEquipment::CreatePair(layer);
    CTerrainEquipment* groomer = layer->FindLeastBusyMachine(MACHINE_GROOMER);
    CTerrainEquipment* snowmaker = layer->FindLeastBusyMachine(MACHINE_SNOWMAKER);
    ASSERT_TRUE(groomer && snowmaker);
    for (int32_t d = 4; d < 12; ++d) {
        groomer->AddTarget(layer->GetCellChecked(middle + d, middle - 3));
        snowmaker->AddTarget(layer->GetCellChecked(middle - d, middle + 3));
    }
    m_World->MoveCameraToGround(GRID_ORIGIN + x, GRID_ORIGIN + y);
    m_World->RefreshCamera();
    Frames(90);

    const CParticleSystem& smoke = built->GetSmoke();
    ASSERT_TRUE(smoke.IsBound()) << m_Log;
    EXPECT_STREQ(smoke.GetDefinition()->GetName(), "ChimneySmoke");
    EXPECT_GT(smoke.GetLiveCount(), 5);
    ASSERT_FALSE(smoke.GetTextureFrames().empty());
    EXPECT_NE(smoke.GetTextureFrames()[0], nullptr) << "the smoke frames come from data/textures/particles";
    for (CTerrainEquipment* machine : {groomer, snowmaker}) {
        ASSERT_TRUE(machine->GetSpray().IsBound());
        EXPECT_GT(machine->GetSpray().GetLiveCount(), 10) << machine->GetSpray().GetDefinition()->GetName();
    }
    // The smoke rises inside the overhead view the camera was moved to.
    CMeshRenderer* context = m_World->GetRenderContext();
    ASSERT_TRUE(context && context->m_Camera);
    const float half = context->m_Camera->m_OrthoWidth * 0.5f;
    EXPECT_GT(VisibleParticles(smoke, *context->m_Camera, half, half), 5);
    // The contact table of the data set is read with the world's library.
    ASSERT_NE(m_World->GetContactEffects(), nullptr);
    EXPECT_FALSE(m_World->GetContactEffects()->GetSystems().empty());
    EXPECT_EQ(m_Log.find("ContactParticles Parse Error"), std::string::npos) << m_Log;

    int32_t width = 0;
    const std::vector<uint16_t> frame = Grab(width);
    Dump(frame, width, "effects_overhead");
}

} // namespace

namespace {

// A sliding avalanche throws fine dust into the world's puffs, frame after frame.
TEST_F(EffectsViewTest, ASlidingAvalancheThrowsDust)
{
    CResortModel* layer = StartPlayLevel("Steep Peak.lev");
    ASSERT_NE(layer, nullptr);
    CContactEffects* effects = m_World->GetContactEffects();
    ASSERT_NE(effects, nullptr);
    CAvalancheManager* avalanches = layer->GetAvalancheManager();
    ASSERT_NE(avalanches, nullptr);
    const int32_t middle = layer->GetColumns() / 2;
    CQuadBucket* cell = layer->GetCellChecked(middle, middle);
    ASSERT_NE(cell, nullptr);
    const int32_t before = effects->GetPuffSystem().GetCount(PUFF_FINE_DUST);
    avalanches->m_Avalanche.Start(*layer, *cell);
    Frames(5);
    EXPECT_GT(effects->GetPuffSystem().GetCount(PUFF_FINE_DUST), before);
}

} // namespace
