// Reference scenes drawn through the software back end at 64 x 64 and compared exactly with images in
// tests/scene/data. VALMORA_WRITE_REFERENCES=1 rewrites them after a deliberate change of the pipeline.
#include "render/Image.h"
#include "scene/MeshInstance.h"
#include "tests/scene/SceneTestUtil.h"
#include "tools/meshview/MeshView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Both the view and the stored images have this width and height; changing it means rewriting the
// references.
constexpr int32_t SIZE = 64;

// The skip and the assertions return from this helper only, not from the test that called it, so
// the tests call it last.
void CompareWithReference(CMeshView& view, const char* name)
{
    const std::string path = std::string(VALMORA_SCENE_TEST_DATA) + "/" + name + ".bmp";
    // Only the first character is looked at. Rewriting ends as a skip, so such a run does not pass
    // for a comparison.
    if (const char* write = std::getenv("VALMORA_WRITE_REFERENCES"); write && *write == '1') {
        view.SaveBmp(path.c_str());
        GTEST_SKIP() << "wrote " << path;
    }
    CImageRef image = LoadImageFile(path.c_str());
    ASSERT_TRUE(image) << path;
    ASSERT_EQ(image->GetWidth(), SIZE);
    ASSERT_EQ(image->GetHeight(), SIZE);
    const TImageInfo info = image->GetInfo();
    const uint16_t* frame = view.m_Rasterizer.GetFramePixels();
    // Image rows are stepped by their pitch in bytes, while frame rows follow each other every
    // SIZE pixels. Differences are counted so that a mismatch gives one failure with its extent,
    // not up to 4096.
    int32_t differing = 0;
    for (int32_t y = 0; y < SIZE; ++y)
        for (int32_t x = 0; x < SIZE; ++x)
            differing += reinterpret_cast<const uint16_t*>(info.pixelRows + y * info.pitch)[x] != frame[y * SIZE + x];
    EXPECT_EQ(differing, 0) << name;
}

TMeshViewOptions SmallView(bool fog)
{
    TMeshViewOptions options;
    options.m_Width = options.m_Height = SIZE;
    options.m_Fog = fog;
    return options;
}

std::unique_ptr<CMeshInstance> Cube(CMesh* mesh, const TVector3& at, uint32_t color)
{
    // The colour is written into the mesh itself, so all instances of one mesh show the last
    // colour given. Cubes of different colours need a mesh each.
    for (auto& r : mesh->m_FaceRecords)
        for (auto& c : r.m_Corners)
            c.m_Color = color;
    auto instance = std::make_unique<CMeshInstance>();
    instance->Init(mesh);
    COrientation frame;
    frame.RotateAboutZ(0.5f);
    frame.m_Position = at;
    instance->SetLocalTransform(frame, true);
    return instance;
}

// The number of distinct colours: a lit cube shows its three visible sides in three shades.
size_t DistinctColors(CMeshView& view)
{
    std::vector<uint16_t> seen;
    const uint16_t* frame = view.m_Rasterizer.GetFramePixels();
    for (int32_t i = 0; i < SIZE * SIZE; ++i)
        if (std::find(seen.begin(), seen.end(), frame[i]) == seen.end())
            seen.push_back(frame[i]);
    return seen.size();
}

TEST(SceneReferenceTest, LitMesh)
{
    auto mesh = scenetest::PreparedCube(1.0f);
    auto cube = Cube(mesh.get(), {0, 0, 0}, 0xFFE0A060);
    CMeshView view(SmallView(false));
    view.FrameBounds({0, 0, 0}, 1.8f);
    ASSERT_TRUE(view.Draw({cube.get()}));
    // Checked before the comparison, so it also runs while references are being rewritten and
    // reports a blank or unlit picture.
    EXPECT_GE(DistinctColors(view), 4u) << "background and three differently lit sides";
    CompareWithReference(view, "lit");
}

TEST(SceneReferenceTest, Fog)
{
    auto mesh = scenetest::PreparedCube(1.0f);
    std::vector<std::unique_ptr<CMeshInstance>> cubes;
    std::vector<CMeshInstance*> list;
    // The cubes stand at x = 0, 9, 18, 27 and y = -4, -1, 2, 5. They share one mesh, which works
    // because they all have the same colour.
    for (int i = 0; i < 4; ++i) {
        cubes.push_back(Cube(mesh.get(), {float(i) * 9.0f, float(i) * 3.0f - 4.0f, 0}, 0xFFD04040));
        list.push_back(cubes.back().get());
    }
    CMeshView view(SmallView(true));
    view.FrameBounds({6, 0, 0}, 5.0f);
    ASSERT_TRUE(view.Draw(list));
    CompareWithReference(view, "fog");
}

TEST(SceneReferenceTest, TransparentInFrontOfOpaque)
{
    auto opaqueMesh = scenetest::PreparedCube(1.5f);
    auto glassMesh = scenetest::PreparedCube(1.0f);
    auto opaque = Cube(opaqueMesh.get(), {2, 1, 0}, 0xFF3060E0);
    auto glass = Cube(glassMesh.get(), {-1.5f, -0.5f, 0.5f}, 0xFFF0F040);
    glass->SetAlpha(0.5f, true);
    CMeshView view(SmallView(false));
    view.FrameBounds({0, 0, 0}, 2.5f);
    // The transparent cube is listed first, so the caller's order does not put the opaque one
    // ahead of it.
    ASSERT_TRUE(view.Draw({glass.get(), opaque.get()}));
    CompareWithReference(view, "transparent");
}

} // namespace
