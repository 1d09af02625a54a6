// The staff benchmarks' resort: its play layer made, started and deleted here.
#include "bench/BenchStaffResort.h"

#include "play/CorvaneLayer.h"

TBenchStaffResort::TBenchStaffResort()
{
    // Installed before the world and layer are built, so that time read through the platform clock
    // meanwhile is the fake one.
    PlatformSetClock(&clock);
    world = std::make_unique<CSkiWorld>(nullptr, nullptr);
    m_PlayLayer = new CCorvaneLayer(world.get());
    model = m_PlayLayer;
    world->SetLogicLayer(m_PlayLayer);
    std::vector<double> heights(static_cast<size_t>(SIZE) * SIZE);
    for (int32_t c = 0; c < SIZE; ++c)
        for (int32_t r = 0; r < SIZE; ++r)
            heights[static_cast<size_t>(c) * SIZE + r] = 200.0 + 1.5 * (c + r) + 25.0 * std::sin(c * 0.11);
    // Seeded before the resort starts, so that its draws repeat from run to run.
    GameSeedRand(1);
    m_PlayLayer->StartNewResort(SIZE, heights);
    model->GetStats()->m_Cash = 1.0e12;
    LoadStaffWages("no/such/staff.ini");
}

TBenchStaffResort::~TBenchStaffResort()
{
    // The layer holds a pointer to the world, so it goes first.
    delete m_PlayLayer;
    world.reset();
    PlatformSetClock(nullptr);
}
