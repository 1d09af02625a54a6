// The combat objects' share of a tick: 5 shields and 20 creatures on the skirmish ground, the creatures walking,
// turning, changing gait and jumping under scripted inputs while the shields take hits, ripple and spark.
#include "core/Random.h"
#include "net/SessionLink.h"
#include "objects/Creature.h"
#include "objects/Shield.h"
#include "tests/objects/CombatTestWorld.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int SHIELDS = 5;
constexpr int CREATURES = 20;

struct TSkirmish
{
    combattest::CCombatWorld scene;
    std::vector<CShield*> shields;
    std::vector<CCreature*> creatures;
    int tick = 0;

    TSkirmish()
    {
        GameSeedRand(7);
        if (!scene.Ok() || !scene.LoadGround())
            std::fprintf(stderr, "combat bench: %s\n", scene.m_Error.c_str());
        for (int i = 0; i < SHIELDS; ++i) {
            auto* shield = new CShield();
            shield->Init(TVector3(8.0f + 10.0f * float(i), 52.0f, 1.0f), 3.0f, 400.0f, 5.0f, scene.TeamId(1 + i % 2),
                         true, i % 2 == 1);
            scene.m_World->AddObject(shield, -1);
            shields.push_back(shield);
        }
        for (int i = 0; i < CREATURES; ++i) {
            auto* creature = new CCreature();
            COrientation frame;
            frame.RotateAboutZ(0.3f * float(i));
            frame.m_Position = TVector3(6.0f + 2.5f * float(i % 10), 6.0f + 8.0f * float(i / 10), 0.0f);
            creature->Init(scene.m_CreatureMesh, frame);
            creature->SetOwner(i % 2 ? scene.m_PlayerA->m_Id : scene.m_PlayerB->m_Id);
            scene.m_World->AddObject(creature, -1);
            creatures.push_back(creature);
        }
    }

    // The script: each creature walks a wide circle, changes gait every few seconds and jumps now and then; a
    // shield is hit every few ticks.
    void Step()
    {
        ++tick;
        for (size_t i = 0; i < creatures.size(); ++i) {
            CCreature* c = creatures[i];
            const int phase = (tick + int(i) * 13) % 240;
            c->m_ForwardInput = 1.0f;
            c->m_SideInput = phase < 60 ? 0.5f : 0.0f;
            c->m_TurnInput = 0.08f;
            c->m_Mode = (phase / 80) % 3;
            if (phase == 100)
                c->m_JumpRequest = true;
            const TVector3& p = c->m_State.m_Frame.m_Position;
            if (p.x < 2.0f || p.y < 2.0f || p.x > 58.0f || p.y > 58.0f) {
                COrientation back;
                back.m_Position = TVector3(10.0f + float(i), 10.0f + float(i), 1.0f);
                c->SetFrame(back, &scene.m_World->GetOctree());
            }
        }
        if (tick % 5 == 0) {
            CShield* s = shields[size_t(tick / 5) % shields.size()];
            IntersectionHit hit;
            hit.point = s->m_Centre + TVector3(s->m_Radius, 0.0f, 0.0f);
            hit.normal = TVector3(1, 0, 0);
            s->TakeDamage(&hit, 20.0f);
        }
        scene.Tick();
    }
};

void BM_ShieldsAndCreaturesTick(benchmark::State& state)
{
    TSkirmish skirmish;
    for (int i = 0; i < 30; ++i)
        skirmish.Step();
    for (auto _ : state)
        skirmish.Step();
    state.counters["creature_z"] = skirmish.creatures[0]->m_State.m_Frame.m_Position.z;
}
BENCHMARK(BM_ShieldsAndCreaturesTick)->Unit(benchmark::kMicrosecond);

const bool g_Installed = (InstallSessionLink(), true);

} // namespace
