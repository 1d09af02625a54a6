// A running particle system: one instance of a compiled definition with its pool of particle records, its emitter
// frame (optionally carried by a mesh instance), its modules by stage and the textures it draws with. Its owner
// updates it every tick and renders it every frame.
#pragma once

#include "core/BoundedObject.h"
#include "core/Orientation.h"
#include "core/Vector3.h"
#include "scene/ParticleModule.h"

#include <cstdint>
#include <list>
#include <vector>

class CMeshInstance;
class CMeshRenderer;
class CParticleSystemDef;
class CResourceLibrary;
class CTexture;
struct TBox;

// The most particles one system holds, whatever its definition asks: the pool is allocated whole when the system
// is bound, so a hostile cap must not reach the allocator.
constexpr int32_t MAX_PARTICLES_PER_SYSTEM = 16384;

class CParticleSystem
{
public:
    CParticleSystem() = default;
    ~CParticleSystem();
    CParticleSystem(const CParticleSystem&) = delete;
    CParticleSystem& operator=(const CParticleSystem&) = delete;

    // Binds the definition of that name from the resource library, else one embedded in the instance's mesh; false
    // (after the "Particle System Not Found" message) when neither exists.
    bool CreateByName(const char* name, CMeshInstance* instance, const COrientation& frame, float rate);
    // The library is the current world's unless one is given (owners made before their world is current).
    // CreateByName for owners whose data may lack the system (test worlds, tools): false without any message
    // when the current world's library does not know the name.
    bool CreateIfKnown(const char* name, CMeshInstance* instance, const COrientation& frame, float rate);
    // A level frame at the position whose x axis points along the heading (z up); any x when it is vertical or 0.
    static COrientation FrameAlong(const TVector3& position, const TVector3& heading);
    void InitByIndex(int32_t resourceId, CMeshInstance* instance, const COrientation& frame, float rate,
                     CResourceLibrary* library = nullptr);
    void Init(const CParticleSystemDef* definition, CMeshInstance* instance, const COrientation& frame, float rate,
              CResourceLibrary* library = nullptr);
    void SetEmitter(CBoundedObject* tag, CMeshInstance* instance, const COrientation& frame, const TVector3& velocity,
                    uint32_t color, float emitScalar, float rate);

    void Update(float dt);
    void TickGenerators(float dt);
    void Render(CMeshRenderer* context);
    void DebugDrawGenerators(CMeshRenderer* context);

    int32_t EmitParticle(const COrientation& frame, const TVector3& velocity, float scalar, CBoundedObject* tag,
                         uint32_t color);
    static void KillParticle(TParticle* record);
    void GetEmitterTransform(COrientation& out) const;
    void GetParticleBounds(TBox& out) const;
    void ResetParticles();
    void ApplyDetail(float detail);
    void Release();

    bool IsBound() const { return m_Definition != nullptr; }
    const CParticleSystemDef* GetDefinition() const { return m_Definition; }
    int32_t GetResourceId() const { return m_ResourceId; }
    TParticle* GetRecord(int32_t index)
    {
        return reinterpret_cast<TParticle*>(m_Records.data() + static_cast<size_t>(index) * m_StrideWords);
    }
    const TParticle* GetRecord(int32_t index) const
    {
        return reinterpret_cast<const TParticle*>(m_Records.data() + static_cast<size_t>(index) * m_StrideWords);
    }
    int32_t GetRecordSize() const { return m_RecordSize; }
    int32_t GetLiveHead() const { return m_LiveHead; }
    int32_t GetLiveCount() const { return m_LiveCount; }
    int32_t GetCap() const { return m_Cap; }
    // Records ever used: indices below it are valid.
    int32_t GetRecordCount() const { return m_RecordCount; }
    // The tag node of a particle, null without tag nodes.
    const TContactNode* GetTagNode(int32_t index) const
    {
        return m_TagNodes.empty() ? nullptr : &m_TagNodes[static_cast<size_t>(index)];
    }
    bool HasTagNodes() const { return !m_TagNodes.empty(); }
    const std::vector<CTexture*>& GetTextureFrames() const { return m_TextureFrames; }
    // The modules in definition order (a per-instance module where the system made one).
    int32_t GetModuleCount() const { return static_cast<int32_t>(m_Modules.size()); }
    CParticleModule* GetModule(int32_t i) const { return m_Modules[static_cast<size_t>(i)]; }
    // The texture a renderer draws a particle with.
    CTexture* FrameTexture(const TParticle* record, int32_t index) const;

    // The manager keeps the system's place in its live list.
    std::list<CParticleSystem*>::iterator m_ManagerLink;

    COrientation m_EmitterFrame;
    TVector3 m_EmitterVelocity;
    TVector3 m_EmitterWorldPosition;
    CMeshInstance* m_MeshInstance = nullptr;
    float m_RateScalar = 1.0f;
    float m_EmitScalar = 1.0f;
    uint32_t m_EmitterColor = 0xFFFFFFFFu;
    CBoundedObject* m_TagObject = nullptr;
    float m_Age = 0.0f;

private:
    void UpdateEmitterWorldPosition();
    void BuildTextureFrames(CResourceLibrary* library);

    const CParticleSystemDef* m_Definition = nullptr;
    int32_t m_ResourceId = -1;
    std::vector<CTexture*> m_TextureFrames;
    // The records, m_StrideWords words each; the pool is sized for the cap when the system is bound, so records
    // never move while modules walk them.
    std::vector<uint32_t> m_Records;
    size_t m_StrideWords = 0;
    int32_t m_RecordSize = 0;
    int32_t m_RecordCount = 0;
    std::vector<TContactNode> m_TagNodes;
    int32_t m_FreeHead = -1;
    int32_t m_LiveHead = -1;
    int32_t m_LiveCount = 0;
    int32_t m_Cap = -1;
    std::vector<CParticleModule*> m_Modules;
    std::vector<bool> m_OwnedModules;
    // Each module's parameter block, inside the definition.
    std::vector<const uint8_t*> m_Blocks;
    std::vector<int32_t> m_Initialisers;
    std::vector<int32_t> m_Updaters;
    std::vector<int32_t> m_Renderers;
    std::vector<int32_t> m_Generators;
};
