// Vehicles on terrain polygons: one world tick of 50 four-wheeled cars driving over the ground (their wheels'
// sweeps, suspensions, tyres and engines, and the bodies' moves), on one core.
#include "net/SessionLink.h"
#include "platform/DebugOutput.h"
#include "tests/objects/VehicleScene.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int VEHICLES = 50;

void BM_VehicleTick(benchmark::State& state)
{
    InstallSessionLink();
    PlatformSetDebugEcho(false);
    vehiclescene::CScene scene("", 150.0f);
    std::string error;
    auto model = vehiclescene::ModelFromText(vehiclescene::CarRecipe(DRIVE_ALL), error);
    if (!model) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<CVehicle*> vehicles;
    for (int i = 0; i < VEHICLES; ++i) {
        const float x = -120.0f + 24.0f * float(i % 10), y = -100.0f + 40.0f * float(i / 10);
        vehicles.push_back(scene.AddVehicle(*model, {x, y, 0.75f}, 0.3f * float(i)));
    }
    // Settled on their wheels and under way, so every tick drives rather than rests.
    scene.Tick(60);
    for (CVehicle* vehicle : vehicles) {
        vehicle->m_Throttle = 0.6f;
        vehicle->m_SteeringAngle = 0.1f;
    }
    scene.Tick(30);
    for (auto _ : state)
        scene.Tick();
    state.counters["vehicles"] = VEHICLES;
}
BENCHMARK(BM_VehicleTick)->Unit(benchmark::kMillisecond);

} // namespace
