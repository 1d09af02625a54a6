// The combat objects' share of a tick: 5 shields and 20 creatures on the skirmish ground, the creatures walking,
// turning, changing gait and jumping under scripted inputs while the shields take hits, ripple and spark; and the
// whole combat set: the same with 10 mortar turrets firing at the creatures and 200 projectiles (shells, bullets,
// missiles) in the air, topped up as they land.
#include "core/Random.h"
#include "net/SessionLink.h"
#include "objects/Bullet.h"
#include "objects/Creature.h"
#include "objects/Missile.h"
#include "objects/MortarShell.h"
#include "objects/Shield.h"
#include "objects/Turret.h"
#include "tests/objects/CombatTestWorld.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Builds a small battle in a test world and times one tick of it. The constructor places the
// shields and creatures, plus turrets and projectiles for the larger set; Step then writes the
// scripted inputs and damage and ends by ticking the scene, so the world meets them in that same
// tick. Both benchmarks run 30 untimed steps first. The script depends on the tick count and the
// object's index alone, and the random generator starts from a fixed seed, which keeps runs
// comparable.
constexpr int SHIELDS = 5;
constexpr int CREATURES = 20;
constexpr int TURRETS = 10;
constexpr size_t PROJECTILES = 200;

struct TSkirmish
{
    combattest::CCombatWorld scene;
    std::vector<CShield*> shields;
    std::vector<CCreature*> creatures;
    std::vector<CTurret*> turrets;
    // Held by id, not by pointer: a projectile can leave the world during a tick, and a failed
    // lookup then shows that it is gone.
    std::vector<int32_t> projectiles;
    int tick = 0;
    // Counts launches and is never reset, so it also picks the next projectile's start angle and
    // kind.
    int launched = 0;

    explicit TSkirmish(bool combatSet = false)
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
        // Two rows of ten: creature 13 has column 3 and row 1, so it stands at (13.5, 14) with its
        // frame turned by 3.9.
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
        if (!combatSet)
            return;
        for (int i = 0; i < TURRETS; ++i) {
            auto* turret = new CTurret();
            COrientation frame;
            frame.m_Position = TVector3(5.0f + 5.5f * float(i), i % 2 ? 58.0f : 30.0f, 0.0f);
            turret->Init(frame, scene.TeamId(1 + i % 2), 2);
            // Spreads the timers from 0 to 0.9 so that the turrets start out of step with one
            // another.
            turret->m_SearchTimer = 0.1f * float(i);
            scene.m_World->AddObject(turret, -1);
            turrets.push_back(turret);
        }
        TopUp();
    }

    // Keeps PROJECTILES in flight: the ones that landed are replaced by new ones of the three kinds.
    void TopUp()
    {
        CGameWorld& world = *scene.m_World;
        std::erase_if(projectiles, [&](int32_t id) { return world.FindObject(id) == nullptr; });
        while (projectiles.size() < PROJECTILES) {
            // Start points lie on a circle of radius 25 round (30, 30), and across points from
            // there to the centre. Launch 0 starts at (55, 30, 1.5) and is a shell sent off with
            // (-12, 0, 12).
            const float a = 0.37f * float(launched);
            const TVector3 from(30.0f + 25.0f * std::cos(a), 30.0f + 25.0f * std::sin(a), 1.5f);
            const TVector3 across(-std::cos(a), -std::sin(a), 0.0f);
            CGameObject* object = nullptr;
            switch (launched % 3) {
            case 0: {
                auto* shell = new CMortarShell();
                COrientation frame;
                frame.m_Position = from;
                shell->LaunchAt(frame, across * 12.0f + TVector3(0, 0, 12), 0);
                object = shell;
                break;
            }
            case 1: {
                auto* bullet = new CBullet();
                bullet->Fire(from, across * 60.0f + TVector3(0, 0, -1), 0);
                object = bullet;
                break;
            }
            default: {
                auto* missile = new CMissile();
                missile->Launch(from, across * 25.0f + TVector3(0, 0, 1), 0, 0.0f, 0.0f, 0.0f, -1);
                object = missile;
                break;
            }
            }
            ++launched;
            projectiles.push_back(world.AddObject(object, -1));
        }
    }

    // The script: each creature walks a wide circle, changes gait every few seconds and jumps now and then; a
    // shield is hit every few ticks.
    void Step()
    {
        ++tick;
        for (size_t i = 0; i < creatures.size(); ++i) {
            CCreature* c = creatures[i];
            // The offset of 13 ticks per creature keeps them from all acting at once. Phases 0 to
            // 79 give mode 0, 80 to 159 mode 1 and 160 to 239 mode 2; creature 3 first reaches
            // phase 100, and asks for its jump, at tick 61.
            const int phase = (tick + int(i) * 13) % 240;
            c->m_ForwardInput = 1.0f;
            c->m_SideInput = phase < 60 ? 0.5f : 0.0f;
            c->m_TurnInput = 0.08f;
            c->m_Mode = (phase / 80) % 3;
            if (phase == 100)
                c->m_JumpRequest = true;
            const TVector3& p = c->m_State.m_Frame.m_Position;
            // A creature that strays past the 2 to 58 square is put back on a diagonal inside it
            // with an unturned frame. The index in the position gives each its own spot: creature
            // 5 returns to (15, 15, 1).
            if (p.x < 2.0f || p.y < 2.0f || p.x > 58.0f || p.y > 58.0f) {
                COrientation back;
                back.m_Position = TVector3(10.0f + float(i), 10.0f + float(i), 1.0f);
                c->SetFrame(back, &scene.m_World->GetOctree());
            }
        }
        if (tick % 5 == 0) {
            // Hits go round the shields: tick 5 strikes index 1 and tick 25 index 0, so each of
            // the five is hit once in 25 ticks. The point lies one radius from the centre on the
            // +x side, with the normal facing outwards.
            CShield* s = shields[size_t(tick / 5) % shields.size()];
            IntersectionHit hit;
            hit.point = s->m_Centre + TVector3(s->m_Radius, 0.0f, 0.0f);
            hit.normal = TVector3(1, 0, 0);
            s->TakeDamage(&hit, 20.0f);
        }
        // Turrets exist only in the combat set, so they double as its flag. Topping up before the
        // tick lets it start with the full number of projectiles.
        if (!turrets.empty())
            TopUp();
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

// 200 projectiles, 10 turrets, 5 shields and 20 creatures: one tick.
void BM_CombatSetTick(benchmark::State& state)
{
    TSkirmish skirmish(true);
    for (int i = 0; i < 30; ++i)
        skirmish.Step();
    for (auto _ : state)
        skirmish.Step();
    // Both counters are totals since construction, warm-up and first 200 launches included, so
    // they grow with the number of iterations.
    int32_t shots = 0;
    for (const CTurret* turret : skirmish.turrets)
        shots += turret->m_ShotsFired;
    state.counters["turret_shots"] = shots;
    state.counters["launched"] = skirmish.launched;
}
BENCHMARK(BM_CombatSetTick)->Unit(benchmark::kMicrosecond);

// Calls InstallSessionLink during static initialisation; the comma operator drops its result and
// gives the constant a value.
const bool g_Installed = (InstallSessionLink(), true);

} // namespace
