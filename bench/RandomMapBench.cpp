// The map editor's random mountain of a 256 map: the height field alone, the whole map with the terrain rebuilt,
// and the forest over it.
#include "core/Random.h"
#include "platform/Clock.h"
#include "play/CorvaneLayer.h"
#include "terrain/RandomHeightField.h"
#include "world/SkiWorld.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// The height field is built with SIZE - 1, so 256 vertices a side become 255 there.
constexpr int32_t SIZE = 256; // vertices a side
const double CONTROL[RANDOM_CONTROL_HEIGHTS] = {900, 600, 300, 600, 300, 500, 200, 40, 150};

struct TBenchMap
{
    // The platform is given this object's address, so it must outlive both the world and the
    // layer.
    CFakeClock clock{500000};
    std::unique_ptr<CSkiWorld> world;
    std::unique_ptr<CCorvaneLayer> layer;
    TBenchMap()
    {
        // Installed before the world and layer are built, so their construction already runs under
        // the fake clock.
        PlatformSetClock(&clock);
        world = std::make_unique<CSkiWorld>(nullptr, nullptr);
        layer = std::make_unique<CCorvaneLayer>(world.get());
        world->SetLogicLayer(layer.get());
        layer->StartNewResort(SIZE, std::vector<double>(static_cast<size_t>(SIZE) * SIZE, 100.0));
    }
    ~TBenchMap()
    {
        // Reverse of construction: the layer was built on the world's pointer, so it goes first,
        // and the clock is uninstalled last, before its member dies.
        layer.reset();
        world.reset();
        PlatformSetClock(nullptr);
    }
};

void BM_RandomHeightField(benchmark::State& state)
{
    // Seeded once, outside the loop: iterations do not restart the sequence.
    GameSeedRand(1);
    for (auto _ : state) {
        CRandomHeightField field(SIZE - 1);
        field.PlaceControlHeights(CONTROL, 0);
        field.FlattenEntranceCorner();
        field.Generate(DISPLACEMENT_LINEAR, 60.0);
        // Reading one height, at (85, 85), keeps the generated field from being optimised away.
        benchmark::DoNotOptimize(field.At(SIZE / 3, SIZE / 3));
    }
}
BENCHMARK(BM_RandomHeightField)->Unit(benchmark::kMillisecond);

void BM_GenerateRandomMap(benchmark::State& state)
{
    TBenchMap map;
    for (auto _ : state)
        benchmark::DoNotOptimize(map.layer->GenerateRandomMap(DISPLACEMENT_LINEAR, 60.0, CONTROL, true));
}
BENCHMARK(BM_GenerateRandomMap)->Unit(benchmark::kMillisecond);

void BM_GenerateRandomTrees(benchmark::State& state)
{
    TBenchMap map;
    // Untimed; every iteration then plants on this same map, after whatever the previous one left.
    map.layer->GenerateRandomMap(DISPLACEMENT_LINEAR, 60.0, CONTROL, true);
    for (auto _ : state)
        benchmark::DoNotOptimize(map.layer->GenerateRandomTrees(0.6, 700, true));
}
BENCHMARK(BM_GenerateRandomTrees)->Unit(benchmark::kMillisecond);

} // namespace
