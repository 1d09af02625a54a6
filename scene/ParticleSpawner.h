// "ParticleSpawner": every particle emits particles at a rate over its life, into this system, into a system it
// creates or into one embedded in the mesh. Each system keeps its own target and spawn counters.
#pragma once

#include "scene/ParticleModule.h"

constexpr int32_t SPAWN_INHERIT_COUNTER = 0x1;
constexpr int32_t SPAWN_TIMING_TO_LIFE = 0x2;
constexpr int32_t SPAWN_RELATIVE_TO_VELOCITY = 0x4;
constexpr int32_t SPAWN_RELATIVE_TO_ORIENTATION = 0x8;

class CParticleSpawner : public CParticleModule
{
public:
    struct TParams
    {
        float m_SpawnRate;
        int32_t m_MaxSpawnCount;
        int32_t m_NumSpawnedAtOnce;
        char m_SpawnSystemName[64];
        int32_t m_Flags;
    };
    static_assert(sizeof(TParams) == 80, "the spawner block's fixed part");

    CParticleSpawner() = default;
    ~CParticleSpawner() override;
    CParticleSpawner(const CParticleSpawner&) = delete;
    CParticleSpawner& operator=(const CParticleSpawner&) = delete;

    const char* GetName() const override { return "ParticleSpawner"; }
    int32_t GetStageFlags() const override
    {
        return PARTICLE_STAGE_INIT | PARTICLE_STAGE_UPDATE | PARTICLE_STAGE_RENDER | PARTICLE_STAGE_INSTANCE;
    }
    CParticleModule* CreateInstance() const override { return new CParticleSpawner(); }
    int32_t GetParticleRecordSize() const override { return PARTICLE_RECORD_BASE; }
    size_t GetFixedParamSize() const override { return sizeof(TParams); }
    bool HasTimingParams() const override { return true; }
    void CompileParams(const char* text, std::vector<uint8_t>& block) const override;
    void WriteParams(const uint8_t* block, std::string& text) const override;
    void InitInstance(const uint8_t* block, CParticleSystem* system) override;
    void InitParticle(CParticleSystem* system, const uint8_t* block, TParticle* record, int32_t index,
                      const COrientation& frame, const TVector3& velocity, CBoundedObject* tag) override;
    void Update(CParticleSystem* system, const uint8_t* block, float dt) override;
    void Render(CParticleSystem* system, const uint8_t* block, CMeshRenderer* context) override;

    bool m_OwnsTarget = false;
    CParticleSystem* m_Target = nullptr;
    std::vector<float> m_Counters;
};

// The spawn target of a spawner or collision module: the system itself (same name), a live global one, or a new
// one bound by name (owned).
CParticleSystem* ChooseSpawnTarget(CParticleSystem* system, const char* name, bool global, bool& owned);
