// A sprite file as the game reads it from disk: the head and index read through one mapping, then each drawn frame
// mapped a zoom chunk at a time (CSpriteCachedMesh). The first byte chooses the look-direction mode and the palette;
// the rest is the file. Every zoom, several view directions and every animation frame are drawn onto a surface of
// exactly its size, so the sanitizers see any read past a chunk or any write past the surface.
#include "core/ResourceLibrary.h"
#include "platform/DebugOutput.h"
#include "platform/Files.h"
#include "render/SpriteFile.h"
#include "render/SurfaceInfo.h"
#include "scene/MeshRenderer.h"
#include "scene/SpriteFrames.h"
#include "terrain/SpriteCachedMesh.h"
#include "terrain/SpriteMeshRegistry.h"
#include "world/SkiWorld.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Writes each input to a sprite file, loads it through the mesh for the chosen mode and draws it
// 48 times: three zooms, four views and four frames. The folder, the world and one mesh for each
// mode are made once and shared by all inputs. A file the loader refuses ends the input before any
// drawing. Nothing here compares pixels, so a drawing fault shows only as a crash or a sanitizer
// report.
constexpr const char* MESH_NAME = "data/fuzz/sprite.mesh";
constexpr int32_t WIDTH = 64;
constexpr int32_t HEIGHT = 48;

struct TFuzzSprites
{
    TFuzzSprites()
    {
        PlatformSetDebugEcho(false);
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        dir = std::filesystem::temp_directory_path() /
              ("valmora-fuzz-sprite-" + std::to_string(static_cast<long long>(stamp)));
        std::filesystem::create_directories(dir / "generatedsprites");
        // Comes before the meshes are made, so relative sprite paths lead into the temporary
        // folder.
        SetCurrentDir(dir.string());
        // Agrees with the 15 colour bits of the surface drawn to below.
        g_ScreenDepth = 15;
        world = std::make_unique<CSkiWorld>(nullptr, nullptr);
        world->SetResourceLibrary(&library);
        library.Add(MESH_NAME);
        // A null result is stored as well, which keeps each index equal to its mode; the harness
        // skips such an entry.
        for (int32_t mode = 0; mode < SPRITE_MODE_COUNT; ++mode)
            meshes.push_back(registry.AddMesh(MESH_NAME, nullptr, false, mode, 1.0f, true, true, false, 0));
        // The path comes from the mode 0 mesh, and every input is written there whatever its mode.
        path = meshes.front() ? meshes.front()->GetSpriteFilePath(meshes.front()->GetSpriteName()) : "";
    }
    ~TFuzzSprites()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path dir;
    // Declared before the world that is given its address, so it is destroyed after it.
    CResourceLibrary library;
    std::unique_ptr<CSkiWorld> world;
    CSpriteMeshRegistry registry;
    std::vector<CSpriteCachedMesh*> meshes;
    std::string path;
};

TFuzzSprites& Sprites()
{
    static TFuzzSprites sprites;
    return sprites;
}

} // namespace

extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    // Each row holds the first input byte, the number of directions and the frames for each
    // direction.
    const int32_t shapes[][3] = {{0, 1, 1}, {2, 4, 2}, {4, 16, 1}};
    for (const auto& shape : shapes) {
        CSpriteFileWriter writer;
        uint16_t palette[SPRITE_PALETTE_ENTRIES];
        for (int32_t i = 0; i < SPRITE_PALETTE_ENTRIES; ++i)
            palette[i] = static_cast<uint16_t>(i * 129);
        writer.SetPalette(palette, SPRITE_PALETTE_ENTRIES);
        writer.SetFramesPerDirection(shape[2]);
        writer.SetDepthTolerance(4);
        // The 3 stands for the zooms: the second row gives 3 * 4 * 2 = 24 images.
        for (int32_t i = 0; i < 3 * shape[1] * shape[2]; ++i) {
            TSpriteFrameImage image;
            // Sizes vary from 3 x 2 to 32 x 8, with odd and even widths; image 31, for example, is
            // 4 x 5.
            image.width = 3 + i % 30;
            image.height = 2 + i % 7;
            image.hotX = static_cast<int16_t>(image.width / 2);
            image.hotY = static_cast<int16_t>(image.height - 1);
            const size_t n = static_cast<size_t>(image.width) * image.height;
            for (size_t p = 0; p < n; ++p) {
                // Leaves pixels 0, 5, 10 and so on uncovered, so rows contain gaps as well as
                // runs.
                image.coverage.push_back(p % 5 != 0);
                image.indices.push_back(static_cast<uint8_t>(p + i));
                image.depths.push_back(static_cast<int32_t>(p) * 3 + i);
            }
            writer.AddFrame(image);
        }
        std::vector<uint8_t> input = {static_cast<uint8_t>(shape[0])};
        const std::vector<uint8_t> file = writer.Write();
        input.insert(input.end(), file.begin(), file.end());
        seeds.push_back(input);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    TFuzzSprites& s = Sprites();
    // The same byte also gives the palette number, its value shifted right by 3, so that lies
    // between 0 and 31.
    CSpriteCachedMesh* mesh = s.meshes[static_cast<size_t>(data[0] % SPRITE_MODE_COUNT)];
    if (!mesh)
        return 0;
    {
        // Written in place (no flush to disk per input); the mapping reads it back.
        std::ofstream out(s.path, std::ios::binary | std::ios::trunc);
        // An input of one byte writes an empty file, which the loader has to cope with too.
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    // The stream was closed at the end of the block above, so the whole file is there to be
    // mapped.
    if (!mesh->LoadSpriteFile())
        return 0;
    std::vector<uint16_t> pixels(static_cast<size_t>(WIDTH) * HEIGHT, 0x7FFF);
    SurfaceInfo target;
    target.pixels = pixels.data();
    target.width = WIDTH;
    target.height = HEIGHT;
    // The pitch is in bytes: 64 pixels of two bytes make 128.
    target.pitch = WIDTH * 2;
    target.bytesPerPixel = 2;
    target.colorBits = 15;
    // The pick buffer needs one entry for each surface pixel, and is filled again so that nothing
    // remains from the last input.
    s.world->GetViewCache().m_PickP.assign(static_cast<size_t>(WIDTH) * HEIGHT, 0xFFFF);
    CMeshRenderer context;
    context.m_CentreX = WIDTH / 2.0f;
    context.m_CentreY = HEIGHT / 2.0f;
    context.m_OrthoScale = 4.0f;
    context.m_Far = 4420.0f;
    // Must stay the reciprocal of the far distance above.
    context.m_InvFar = 1.0f / 4420.0f;
    const int32_t palette = data[0] >> 3;
    // Three views lie along an axis and one between axes; all have length 1, as 0.36 + 0.64 = 1.
    const TVector3 views[] = {{1, 0, 0}, {0, 1, 0}, {-0.6f, 0.8f, 0}, {0, -1, 0}};
    for (int32_t zoom = 0; zoom < 3; ++zoom) {
        s.world->m_ZoomIndex = zoom;
        for (const TVector3& view : views)
            for (int32_t frame = 0; frame < 4; ++frame)
                mesh->RenderSprite(&context, {900, static_cast<float>(frame * 3 - 4), 2}, target, frame, view, palette,
                                   false, 0);
    }
    return 0;
}
