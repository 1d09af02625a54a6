// The session layer's share of a ski tick: a world in local mode with the ski game's session (three teams, one
// local player, the radar) and nothing else, ticked at 33 ms.
#include "core/TickLength.h"
#include "hub/GameWorld.h"
#include "net/SessionLink.h"
#include "net/SessionManager.h"
#include "platform/DebugOutput.h"

#include <benchmark/benchmark.h>

static void BM_SessionShareOfASkiTick(benchmark::State& state)
{
    PlatformSetDebugEcho(false);
    InstallSessionLink();
    CGameWorld world(nullptr, nullptr);
    world.SetNetworkMode(1);
    CSessionManager* session = world.GetSessionManager();
    session->Setup(3, 1, true, true, false, nullptr, nullptr, false);
    session->JoinLocalPlayer("", 0, 0);
    for (auto _ : state)
        world.Tick(TICK_SECONDS); // every 30th tick also scans and delivers the radar
    PlatformSetDebugEcho(true);
}
BENCHMARK(BM_SessionShareOfASkiTick);
