// Vehicles on terrain polygons: one world tick of 50 four-wheeled cars driving over the ground (their wheels'
// sweeps, suspensions, tyres and engines, and the bodies' moves), on one core.
#include "net/SessionLink.h"
#include "platform/DebugOutput.h"
#include "tests/objects/VehicleScene.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int VEHICLES = 50;
// The scene is laid out afresh after this many ticks (10 s of driving), outside the timing.
constexpr int TICKS_PER_SCENE = 300;

struct TDrive
{
    std::unique_ptr<vehiclescene::CScene> scene;
    std::vector<int32_t> ids;
};

// Fifty cars settled on their wheels and under way in wide circles, so that every tick drives rather than rests.
TDrive MakeDrive(const CVehicleModel& model)
{
    TDrive drive;
    drive.scene = std::make_unique<vehiclescene::CScene>("", 150.0f);
    for (int i = 0; i < VEHICLES; ++i) {
        const float x = -120.0f + 24.0f * float(i % 10), y = -100.0f + 40.0f * float(i / 10);
        if (CVehicle* vehicle = drive.scene->AddVehicle(model, {x, y, 0.75f}, 0.3f * float(i)))
            drive.ids.push_back(vehicle->m_Id);
    }
    drive.scene->Tick(60);
    for (int32_t id : drive.ids)
        if (auto* vehicle = dynamic_cast<CVehicle*>(drive.scene->m_World->FindObject(id))) {
            vehicle->m_Throttle = 0.3f;
            vehicle->m_SteeringAngle = 0.1f;
        }
    drive.scene->Tick(30);
    return drive;
}

void BM_VehicleTick(benchmark::State& state)
{
    InstallSessionLink();
    PlatformSetDebugEcho(false);
    std::string error;
    auto model = vehiclescene::ModelFromText(vehiclescene::CarRecipe(DRIVE_ALL), error);
    if (!model) {
        state.SkipWithError(error.c_str());
        return;
    }
    TDrive drive = MakeDrive(*model);
    int ticks = 0;
    float speed = 0.0f;
    int samples = 0;
    for (auto _ : state) {
        if (++ticks % TICKS_PER_SCENE == 0) {
            state.PauseTiming();
            // How fast they went, so that a run shows they drove rather than stood.
            for (int32_t id : drive.ids)
                if (auto* vehicle = dynamic_cast<CVehicle*>(drive.scene->m_World->FindObject(id))) {
                    speed += vehicle->m_State.m_Velocity.Length();
                    ++samples;
                }
            drive = TDrive();
            drive = MakeDrive(*model);
            state.ResumeTiming();
        }
        drive.scene->Tick();
    }
    state.counters["vehicles"] = VEHICLES;
    state.counters["mean_speed"] = samples > 0 ? speed / float(samples) : 0.0f;
}
BENCHMARK(BM_VehicleTick)->Unit(benchmark::kMillisecond);

} // namespace
