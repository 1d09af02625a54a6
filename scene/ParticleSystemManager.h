// The one particle system manager: the module prototypes in registry order, the live systems, the detail factor,
// the definitions found in mesh nodes, and the view the systems read while they emit (the world's current camera,
// the render context of the last frame and the light set).
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <vector>

class CCamera;
class CLightSet;
class CMesh;
class CMeshRenderer;
class COctree;
class CParticleModule;
class CParticleSystem;
class CParticleSystemDef;

class CParticleSystemManager
{
public:
    CParticleSystemManager();
    ~CParticleSystemManager();
    CParticleSystemManager(const CParticleSystemManager&) = delete;
    CParticleSystemManager& operator=(const CParticleSystemManager&) = delete;

    int32_t GetModuleCount() const { return static_cast<int32_t>(m_Prototypes.size()); }
    CParticleModule* GetModule(int32_t i) const { return m_Prototypes[static_cast<size_t>(i)].get(); }
    CParticleModule* FindModulePrototype(const char* keyword) const;

    void Register(CParticleSystem* system);
    void Unregister(CParticleSystem* system);
    const std::list<CParticleSystem*>& GetLiveSystems() const { return m_Live; }
    float GetDetail() const { return m_Detail; }
    CParticleSystem* FindLiveSystem(const char* name) const;
    void RenderTagged(CMeshRenderer* context);
    void Tick(float /*dt*/) {}

    // The definition named name among the mesh's type-64 nodes (checked and decoded once per node), or null.
    const CParticleSystemDef* FindEmbedded(const CMesh* mesh, const char* name);
    // Forgets the decoded definitions of a mesh that is being deleted.
    void ForgetMesh(const CMesh* mesh);

    void SetView(CCamera* camera, const CMeshRenderer* context)
    {
        m_Camera = camera;
        m_RenderContext = context;
    }
    void SetLightSet(CLightSet* lights) { m_LightSet = lights; }
    // The world's octree, which the collision module queries.
    void SetOctree(COctree* octree) { m_Octree = octree; }
    COctree* GetOctree() const { return m_Octree; }
    CCamera* GetCamera() const { return m_Camera; }
    const CMeshRenderer* GetRenderContext() const { return m_RenderContext; }
    CLightSet* GetLightSet() const { return m_LightSet; }

private:
    std::vector<std::unique_ptr<CParticleModule>> m_Prototypes;
    std::list<CParticleSystem*> m_Live;
    float m_Detail = 0.0f;
    std::map<const uint8_t*, std::unique_ptr<CParticleSystemDef>> m_Embedded;
    std::map<const CMesh*, std::vector<const uint8_t*>> m_EmbeddedByMesh;
    CCamera* m_Camera = nullptr;
    const CMeshRenderer* m_RenderContext = nullptr;
    CLightSet* m_LightSet = nullptr;
    COctree* m_Octree = nullptr;
};

CParticleSystemManager& GetParticleSystemManager();
