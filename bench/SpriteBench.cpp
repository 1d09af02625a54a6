// The overhead view's sprite copies: 5,000 trees and buildings of the data set's sprite files, at mixed zoom levels,
// scattered so that about half of them overlap, copied into a 640 x 480 16-bit target against the 16-bit depth
// buffer (cleared every frame as the view does).
#include "core/Random.h"
#include "platform/Files.h"
#include "render/SpriteCopy.h"
#include "render/SpriteFile.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kWidth = 640, kHeight = 480, kSprites = 5000;

struct TLoaded
{
    std::vector<uint8_t> bytes;
    TSpriteFileHead head;
    std::vector<TSpriteFrame> frames;
    std::vector<TSpriteFrame> byZoom[SPRITE_ZOOM_LEVELS];
};

bool Load(const char* name, int32_t directions, TLoaded& out)
{
    const std::string path = std::string(VALMORA_BENCH_GAME_DIR) + "/generatedsprites/" + name;
    std::string error;
    if (!ReadWholeFile(path, out.bytes) ||
        !ReadSpriteFileHead(out.bytes.data(), out.bytes.size(), out.bytes.size(), directions, out.head, error))
        return false;
    for (int32_t i = 0; i < out.head.frameCount; ++i) {
        const int32_t zoom = 3 * i / out.head.frameCount;
        TSpriteFrame frame;
        const uint8_t* at = out.bytes.data() + out.head.indexOffset + out.head.offsets[i];
        if (ParseSpriteFrame(at, out.bytes.data() + out.head.ChunkEnd(zoom, out.bytes.size()), frame) &&
            frame.width > 0) {
            out.frames.push_back(frame);
            out.byZoom[zoom].push_back(frame);
        }
    }
    for (const auto& frames : out.byZoom)
        if (frames.empty())
            return false;
    return true;
}

struct TPlaced
{
    const TSpriteFrame* frame;
    const uint16_t* palette;
    int32_t x, y, depth;
};

// Argument -1: frames of all three zoom levels mixed; 0..2: the frames of that zoom level only (as one view draws).
void BM_DrawSprites(benchmark::State& state)
{
    const int32_t zoom = static_cast<int32_t>(state.range(0));
    TLoaded tree, lodge;
    if (!Load("data_meshes_tree.spr", 1, tree) || !Load("data_meshes_lodge.spr", 4, lodge)) {
        state.SkipWithError("the data set's sprite files are missing (build sprite_data)");
        return;
    }
    GameSeedRand(19);
    std::vector<TPlaced> placed;
    int64_t pixels = 0;
    for (int32_t i = 0; i < kSprites; ++i) {
        // Four trees to one building.
        const TLoaded& source = i % 5 == 4 ? lodge : tree;
        const std::vector<TSpriteFrame>& frames = zoom < 0 ? source.frames : source.byZoom[zoom];
        const TSpriteFrame& frame = frames[static_cast<size_t>(GameRand()) % frames.size()];
        placed.push_back({&frame, source.head.palette, GameRand() % (kWidth + 40) - 20,
                          GameRand() % (kHeight + 40) - 20, 2000 + GameRand() % 4000});
        pixels += frame.width * frame.height;
    }
    std::vector<uint16_t> target(static_cast<size_t>(kWidth) * kHeight, 0);
    std::vector<uint16_t> depth(static_cast<size_t>(kWidth) * kHeight);
    SurfaceInfo info;
    info.pixels = target.data();
    info.width = kWidth;
    info.height = kHeight;
    info.pitch = kWidth * 2;
    info.bytesPerPixel = 2;
    info.colorBits = 15;
    for (auto _ : state) {
        std::fill(depth.begin(), depth.end(), uint16_t{0xFFFF});
        for (const TPlaced& p : placed)
            CopySpriteFrameWithDepth(*p.frame, info, p.x, p.y, p.palette, depth.data(), p.depth);
        benchmark::DoNotOptimize(target.data());
    }
    // Sprite area over screen area: how many times over the target is covered.
    state.counters["overdraw"] = static_cast<double>(pixels) / (kWidth * kHeight);
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_DrawSprites)->Arg(-1)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
