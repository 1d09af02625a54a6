// The particle spawner.
#include "scene/ParticleSpawner.h"

#include "core/Orientation.h"
#include "core/StringUtil.h"
#include "core/TextScanner.h"
#include "scene/ParticleSystem.h"
#include "scene/ParticleSystemDef.h"
#include "scene/ParticleSystemManager.h"
#include "scene/TimingFunction.h"

#include <algorithm>
#include <cmath>

// Lets live particles emit further particles into a target, which for the spawner is its own
// system or one created for it. InitInstance picks the target through ChooseSpawnTarget and clears
// the counters; Update then adds to one counter per particle slot and spawns when its whole part
// rises. An owned target is updated, drawn and deleted by the spawner, while one that is not owned
// is only emitted into. The target may be null; the counters then still run but nothing is
// spawned.
CParticleSystem* ChooseSpawnTarget(CParticleSystem* system, const char* name, bool global, bool& owned)
{
    owned = false;
    // The system's own name is tested first, even with global set, so such a spawn stays inside
    // this system.
    if (EqualsNoCase(name, system->GetDefinition()->GetName()))
        return system;
    if (global)
        return GetParticleSystemManager().FindLiveSystem(name);
    auto* target = new CParticleSystem();
    COrientation frame = system->m_EmitterFrame;
    if (!target->CreateByName(name, system->m_MeshInstance, frame, 1.0f)) {
        delete target;
        return nullptr;
    }
    owned = true;
    return target;
}

CParticleSpawner::~CParticleSpawner()
{
    // A target that is not owned can be the very system this module works for, so it must not be
    // deleted here.
    if (m_OwnsTarget)
        delete m_Target;
}

void CParticleSpawner::CompileParams(const char* text, std::vector<uint8_t>& block) const
{
    TParams p{};
    p.m_SpawnRate = ReadKeyFloat(text, "SpawnRate");
    p.m_MaxSpawnCount = ReadKeyInt(text, "MaxSpawnCount");
    p.m_NumSpawnedAtOnce = ReadKeyInt(text, "NumSpawnedAtOnce");
    ReadKeyWord(text, "SpawnSystemName", p.m_SpawnSystemName, sizeof(p.m_SpawnSystemName));
    p.m_Flags = (HasKey(text, "InheritSpawnCounter") ? SPAWN_INHERIT_COUNTER : 0) |
                (HasKey(text, "TimingFunctionRelativeToLife") ? SPAWN_TIMING_TO_LIFE : 0) |
                (HasKey(text, "SpawnRelativeToParticleVelocity") ? SPAWN_RELATIVE_TO_VELOCITY : 0) |
                (HasKey(text, "SpawnRelativeTo3DOrientation") ? SPAWN_RELATIVE_TO_ORIENTATION : 0);
    AppendParam(block, p);
    CompileTimingBlock(text, "SpawnRateModifier", block);
}

void CParticleSpawner::WriteParams(const uint8_t* block, std::string& text) const
{
    const TParams p = ReadParams<TParams>(block);
    WriteParamLine(text, "SpawnRate", FloatText(p.m_SpawnRate), "number of particles to spawn per second.");
    WriteParamLine(text, "MaxSpawnCount", std::to_string(p.m_MaxSpawnCount),
                   "maximum number any single particle can spawn.");
    WriteParamLine(text, "NumSpawnedAtOnce", std::to_string(p.m_NumSpawnedAtOnce),
                   "number to spawn at a time (for burst effects).");
    WriteParamLine(text, "SpawnSystemName", std::string(p.m_SpawnSystemName, strnlen(p.m_SpawnSystemName, 63)),
                   "name of system to spawn into (filename, this system's name, or local name).");
    WriteFlagLine(text, "InheritSpawnCounter", p.m_Flags & SPAWN_INHERIT_COUNTER,
                  "specify to have children start with the parent's spawn counter (only if we spawn into 'this' "
                  "same system)");
    WriteFlagLine(text, "TimingFunctionRelativeToLife", p.m_Flags & SPAWN_TIMING_TO_LIFE,
                  "specify to have the timing function work relative to particle lifespan (range of 0 to 1)");
    WriteFlagLine(text, "SpawnRelativeToParticleVelocity", p.m_Flags & SPAWN_RELATIVE_TO_VELOCITY,
                  "specify to have spawned particles emit relative to particle's velocity.");
    WriteFlagLine(text, "SpawnRelativeTo3DOrientation", p.m_Flags & SPAWN_RELATIVE_TO_ORIENTATION,
                  "specifiy to have spawned particle emit relative to particle's 3d orientation.");
    WriteTimingLine(text, "SpawnRateModifier",
                    "Timing function (modifies the spawn rate over global time or particle's lifespan.");
}

void CParticleSpawner::InitInstance(const uint8_t* block, CParticleSystem* system)
{
    const TParams p = ReadParams<TParams>(block);
    char name[64];
    memcpy(name, p.m_SpawnSystemName, sizeof(name));
    // Ends the name even if the block's 64 bytes hold no zero, since it is compared as a C string.
    name[63] = '\0';
    m_Target = ChooseSpawnTarget(system, name, false, m_OwnsTarget);
    m_Counters.clear();
}

void CParticleSpawner::InitParticle(CParticleSystem* /*system*/, const uint8_t* /*block*/, TParticle* /*record*/,
                                    int32_t index, const COrientation& /*frame*/, const TVector3& /*velocity*/,
                                    CBoundedObject* /*tag*/)
{
    if (static_cast<size_t>(index) >= m_Counters.size())
        m_Counters.resize(static_cast<size_t>(index) + 1, 0.0f);
    // A particle placed in a slot used before must not go on from the old count.
    m_Counters[static_cast<size_t>(index)] = 0.0f;
}

void CParticleSpawner::Update(CParticleSystem* system, const uint8_t* block, float dt)
{
    // An owned target advances before this update's spawns, so children emitted below take their
    // first step in the next update.
    if (m_OwnsTarget && m_Target)
        m_Target->Update(dt);
    const TParams p = ReadParams<TParams>(block);
    const CTimingFunction timing(block + sizeof(TParams));
    float base = system->m_RateScalar * p.m_SpawnRate * dt;
    if (!(p.m_Flags & SPAWN_TIMING_TO_LIFE))
        base *= timing.Evaluate(system->m_Age);
    const int32_t recordSize = system->GetRecordSize();
    for (int32_t i = system->GetLiveHead(); i >= 0;) {
        TParticle* r = system->GetRecord(i);
        // Taken before any emission, because spawning into this same system can change the links
        // of the list being walked.
        const int32_t next = r->m_Next;
        if (static_cast<size_t>(i) >= m_Counters.size())
            m_Counters.resize(static_cast<size_t>(i) + 1, 0.0f);
        float counter = m_Counters[static_cast<size_t>(i)];
        const float old = std::trunc(counter);
        counter += (p.m_Flags & SPAWN_TIMING_TO_LIFE) ? base * timing.Evaluate(r->m_Life) : base;
        // Stored before emitting, because children that inherit copy it from the vector. It is
        // reached by index, since InitParticle may resize the vector.
        m_Counters[static_cast<size_t>(i)] = counter;
        // Counts the whole numbers passed in this step, up to MaxSpawnCount. With a maximum of 3,
        // going from 1.5 to 4.5 gives min(3, 4) - 1 = 2 spawns; the next step to 7.5 gives 3 - 4 =
        // -1, so none. Each spawn is a burst of NumSpawnedAtOnce children.
        const float spawns = std::min(static_cast<float>(p.m_MaxSpawnCount), std::trunc(counter)) - old;
        if (spawns > 0.0f && m_Target && p.m_NumSpawnedAtOnce > 0) {
            COrientation frame;
            frame.m_Position = r->m_Position;
            TVector3 velocity;
            // The record size is checked because the orientation exists only in the largest tier.
            // With a smaller record the velocity flag, if set, is tried instead.
            if ((p.m_Flags & SPAWN_RELATIVE_TO_ORIENTATION) && recordSize >= PARTICLE_RECORD_ORIENTATION) {
                const float* m = r->m_Orientation;
                frame.m_XAxis = TVector3(m[2], m[5], m[8]);
                frame.m_YAxis = TVector3(m[1], m[4], m[7]);
                // The axes are the columns of the stored rows, with the first and third swapped.
                // The minus sign keeps the frame's handedness: an identity matrix gives X (0, 0,
                // 1), Y (0, 1, 0) and Z (-1, 0, 0).
                frame.m_ZAxis = TVector3(-m[0], -m[3], -m[6]);
                velocity = r->m_Velocity;
            } else if ((p.m_Flags & SPAWN_RELATIVE_TO_VELOCITY) && recordSize >= PARTICLE_RECORD_VELOCITY) {
                velocity = r->m_Velocity;
                // A zero velocity has no direction to point at, so the frame keeps its default
                // axes.
                if (!velocity.IsZero())
                    frame.PointAt(r->m_Position + velocity, true);
            }
            // More than the target can hold would only be refused one by one.
            const double wanted = static_cast<double>(spawns) * p.m_NumSpawnedAtOnce;
            const int32_t count = static_cast<int32_t>(std::min<double>(wanted, std::max(m_Target->GetCap(), 0)));
            for (int32_t k = 0; k < count; ++k) {
                const int32_t child = m_Target->EmitParticle(frame, velocity, 1.0f, nullptr, 0xFFFFFFFFu);
                // The counter already includes this burst, so children refused here are not tried
                // again later.
                if (child < 0)
                    break;
                // Copied after the emission, to replace a zero set by InitParticle. The child goes
                // on from the parent's count, so with a maximum of 3 a child of a parent at 3
                // spawns nothing, which ends the chain.
                if (m_Target == system && (p.m_Flags & SPAWN_INHERIT_COUNTER) &&
                    static_cast<size_t>(child) < m_Counters.size())
                    m_Counters[static_cast<size_t>(child)] = m_Counters[static_cast<size_t>(i)];
            }
        }
        i = next;
    }
}

void CParticleSpawner::Render(CParticleSystem* /*system*/, const uint8_t* /*block*/, CMeshRenderer* context)
{
    // A target that is not owned is drawn elsewhere, not through this module.
    if (m_OwnsTarget && m_Target)
        m_Target->Render(context);
}
