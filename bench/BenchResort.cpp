// The benchmarks' terrain resort: its play layer made, started and deleted here.
#include "bench/BenchResort.h"

#include "play/CorvaneLayer.h"

TBenchTerrainResort::TBenchTerrainResort()
{
    PlatformSetClock(&clock);
    world = std::make_unique<CSkiWorld>(nullptr, nullptr);
    m_PlayLayer = new CCorvaneLayer(world.get());
    model = m_PlayLayer;
    world->SetLogicLayer(m_PlayLayer);
    GameSeedRand(1);
    m_PlayLayer->StartNewResort(BENCH_MAP_SIZE, BenchRollingHeights(BENCH_MAP_SIZE));
    // Some trees, so that the prone-cell search, the box heights and the tree clearing have something to do.
    for (size_t i = 0; i < model->Cells().size(); i += 7)
        model->Cells()[i].SetFlags(CF_TREES);
}

TBenchTerrainResort::~TBenchTerrainResort()
{
    Close();
    PlatformSetClock(nullptr);
}

void TBenchTerrainResort::Close()
{
    delete m_PlayLayer;
    m_PlayLayer = nullptr;
    model = nullptr;
    world.reset();
}
