// The destructible objects and the combat effects: one world tick with 20 bunkers burning (a fire on each, its
// flame points emitting puffs, its heat record handed to the bunker every tick), and the same tick with an
// explosion beside every bunker growing, harming it and throwing shrapnel.
#include "net/SessionLink.h"
#include "objects/Explosion.h"
#include "platform/DebugOutput.h"
#include "tests/objects/EffectScene.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

struct TBurningScene
{
    effectscene::CEffectScene scene;
    std::vector<CStructureBody*> bunkers;

    explicit TBurningScene(int count)
    {
        CMesh* mesh = scene.Compile(effectscene::BunkerRecipe());
        for (int i = 0; i < count; ++i) {
            CStructureBody* bunker =
                scene.AddStructure(mesh, TVector3(float(i % 5) * 12.0f - 24.0f, float(i / 5) * 12.0f - 18.0f, 0.0f));
            bunker->m_MaxDamage = 1.0e9f; // they burn for the whole run
            bunkers.push_back(bunker);
        }
    }

    // Keeps a fire on every bunker: a fire that burnt out is lit again.
    void KeepBurning()
    {
        for (CStructureBody* bunker : bunkers)
            if (bunker->GetFire() == nullptr)
                bunker->StartFire(bunker->GetFrame().m_Position + TVector3(0, 0, 1), 4.0f, 300.0f, 4.0f);
    }
};

void Prepare()
{
    static bool ready = [] {
        PlatformSetDebugEcho(false);
        InstallSessionLink();
        return true;
    }();
    (void)ready;
}

void BM_TwentyBurningStructures(benchmark::State& state)
{
    Prepare();
    TBurningScene burning(20);
    burning.KeepBurning();
    // Into the steady state: flame points on every bunker.
    for (int i = 0; i < 30; ++i)
        burning.scene.Tick(1.0f / 30.0f);
    for (auto _ : state) {
        burning.KeepBurning();
        burning.scene.Tick(1.0f / 30.0f);
    }
    size_t flames = 0;
    for (CStructureBody* bunker : burning.bunkers)
        if (CFire* fire = bunker->GetFire())
            flames += fire->m_FlamePoints.size();
    state.counters["flame_points"] = double(flames);
}
BENCHMARK(BM_TwentyBurningStructures)->Unit(benchmark::kMicrosecond);

void BM_TwentyBurningStructuresUnderFire(benchmark::State& state)
{
    Prepare();
    TBurningScene burning(20);
    CGameWorld& world = burning.scene.m_World;
    // One explosion at a time beside every bunker: a new one as soon as the last is over.
    std::vector<int32_t> blasts(burning.bunkers.size(), -1);
    auto keepExploding = [&] {
        for (size_t i = 0; i < burning.bunkers.size(); ++i) {
            if (blasts[i] != -1 && world.FindObject(blasts[i]) != nullptr)
                continue;
            auto* explosion = new CExplosion();
            explosion->Explode(burning.bunkers[i]->GetFrame().m_Position + TVector3(3, 0, 1), TVector3(0, 0, 1), 2,
                               1.0f, 2.0f, 2.0f, 10.0f, 2000.0f, 400.0f, -1);
            blasts[i] = world.AddObject(explosion, -1);
        }
    };
    for (int i = 0; i < 30; ++i) {
        keepExploding();
        burning.scene.Tick(1.0f / 30.0f);
    }
    for (auto _ : state) {
        burning.KeepBurning();
        keepExploding();
        burning.scene.Tick(1.0f / 30.0f);
    }
    state.counters["shrapnel"] = double(world.GetSecondList().size());
}
BENCHMARK(BM_TwentyBurningStructuresUnderFire)->Unit(benchmark::kMicrosecond);

} // namespace
