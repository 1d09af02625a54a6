// An authored particle system drawn through the software back end after a fixed number of ticks from a fixed seed,
// compared exactly with tests/scene/data/particles.bmp. VALMORA_WRITE_REFERENCES=1 rewrites it after a deliberate
// change of the pipeline or of the system.
#include "tests/scene/ParticleReference.h"
#include "render/Image.h"
#include "scene/ParticleModule.h"
#include "scene/ParticleSystem.h"
#include "scene/ParticleSystemDef.h"
#include "tools/meshview/MeshView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

TEST(ParticleReferenceTest, SnowmakerJetAfterThirtyTicks)
{
    const std::unique_ptr<CParticleSystemDef> def = particletest::LoadAuthored("SnowmakerJet.psys");
    ASSERT_TRUE(def);
    CParticleSystem system;
    particletest::RunFixed(system, def.get());
    ASSERT_GT(system.GetLiveCount(), 20);

    CMeshView view(particletest::ViewOptions());
    particletest::Frame(view);
    particletest::DrawParticles(view.m_Context, system, view.m_Rasterizer.GetFramePixels() != nullptr);

    const std::string path = std::string(VALMORA_SCENE_TEST_DATA) + "/particles.bmp";
    if (const char* write = std::getenv("VALMORA_WRITE_REFERENCES"); write && *write == '1') {
        view.SaveBmp(path.c_str());
        GTEST_SKIP() << "wrote " << path;
    }
    CImageRef image = LoadImageFile(path.c_str());
    ASSERT_TRUE(image) << path;
    ASSERT_EQ(image->GetWidth(), particletest::SIZE);
    const TImageInfo info = image->GetInfo();
    const uint16_t* frame = view.m_Rasterizer.GetFramePixels();
    int32_t differing = 0, drawn = 0;
    for (int32_t y = 0; y < particletest::SIZE; ++y)
        for (int32_t x = 0; x < particletest::SIZE; ++x) {
            const uint16_t p = frame[y * particletest::SIZE + x];
            differing += reinterpret_cast<const uint16_t*>(info.pixelRows + y * info.pitch)[x] != p;
            drawn += p != particletest::BACKGROUND_555;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(drawn, 100) << "the jet covers part of the frame";
}

} // namespace
