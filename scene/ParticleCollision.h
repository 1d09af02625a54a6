// "ParticleCollision": sweeps every particle along its velocity against the world's collision objects, slides and
// bounces it on a hit, takes life from it and can emit particles into a spawn system at the contact.
#pragma once

#include "scene/ParticleModule.h"

class COctree;

constexpr int32_t COLLIDE_SPAWN_GLOBAL = 0x1;
constexpr int32_t COLLIDE_MATERIAL_EFFECT = 0x2;
constexpr int32_t COLLIDE_ALL_TERRAIN = 0x10;
constexpr int32_t COLLIDE_MARKED_TERRAIN = 0x20;
constexpr int32_t COLLIDE_DYNAMICS = 0x40;
constexpr int32_t COLLIDE_NEARBY_VISIBLE = 0x80;
// The bounded-object flag every rigid body carries: the dynamics the module collides with.
constexpr uint32_t PARTICLE_RIGID_BODY_FLAG = 0x8000;

class CParticleCollision : public CParticleModule
{
public:
    struct TParams
    {
        float m_LifeCost;
        float m_BounceFactor;
        float m_FrictionFactor;
        float m_RadiusOverSize;
        int32_t m_Flags;
        int32_t m_Material;
        int32_t m_SpawnCount;
        char m_SpawnSystemName[64];
    };
    static_assert(sizeof(TParams) == 92, "the collision block");

    CParticleCollision() = default;
    ~CParticleCollision() override;
    CParticleCollision(const CParticleCollision&) = delete;
    CParticleCollision& operator=(const CParticleCollision&) = delete;

    const char* GetName() const override { return "ParticleCollision"; }
    int32_t GetStageFlags() const override
    {
        return PARTICLE_STAGE_UPDATE | PARTICLE_STAGE_RENDER | PARTICLE_STAGE_INSTANCE;
    }
    CParticleModule* CreateInstance() const override { return new CParticleCollision(); }
    int32_t GetParticleRecordSize() const override { return PARTICLE_RECORD_VELOCITY; }
    size_t GetFixedParamSize() const override { return sizeof(TParams); }
    void CompileParams(const char* text, std::vector<uint8_t>& block) const override;
    void WriteParams(const uint8_t* block, std::string& text) const override;
    void InitInstance(const uint8_t* block, CParticleSystem* system) override;
    void Update(CParticleSystem* system, const uint8_t* block, float dt) override;
    void Render(CParticleSystem* system, const uint8_t* block, CMeshRenderer* context) override;

    // The velocity after a hit with normal n: friction takes its share of the sliding part, then the normal part
    // is reflected and scaled by the bounce factor.
    static TVector3 Respond(const TVector3& velocity, const TVector3& n, float friction, float bounce);
    // A body that ran into the particle pushes it: the share of the body's velocity along the line from the body's
    // position to the particle is added to its velocity (nothing while the body moves away), and it moves on by
    // its new velocity at once.
    static void PushByBody(TParticle& particle, const TVector3& bodyPosition, const TVector3& bodyVelocity, float dt);
    // The octree query mask of the collision flags.
    static uint32_t QueryMask(int32_t flags);

    bool m_OwnsTarget = false;
    CParticleSystem* m_Target = nullptr;
    std::vector<class CBoundedObject*> m_Found;
};

// The physics materials by name: the contact effects and the collision module resolve names against them. The
// physics installs its table; until then the names of its rows are used.
int32_t GetPhysicsMaterialCount();
const char* GetPhysicsMaterialName(uint32_t index);
void SetPhysicsMaterialTable(int32_t count, const char* (*name)(uint32_t index));
