// The particle system manager and its module registry.
#include "scene/ParticleSystemManager.h"

#include "core/StringUtil.h"
#include "scene/DirectedSpriteRenderer.h"
#include "scene/FixedDirectionRenderer.h"
#include "scene/InitialMass.h"
#include "scene/InitialVariance.h"
#include "scene/InitialVelocity.h"
#include "scene/Mesh.h"
#include "scene/MotionBlurRenderer.h"
#include "scene/Particle2DRotation.h"
#include "scene/Particle3DRotation.h"
#include "scene/ParticleAlphaFunction.h"
#include "scene/ParticleBlendFunction.h"
#include "scene/ParticleCollision.h"
#include "scene/ParticleGenerator.h"
#include "scene/ParticleGrowth.h"
#include "scene/ParticleLinearDrag.h"
#include "scene/ParticleSize.h"
#include "scene/ParticleSpawner.h"
#include "scene/ParticleSquashAndStretch.h"
#include "scene/ParticleSystem.h"
#include "scene/ParticleSystemDef.h"
#include "scene/PlanarAcceleration.h"
#include "scene/PointAcceleration.h"
#include "scene/PoleAcceleration.h"
#include "scene/PositionUpdater.h"
#include "scene/StandardSpriteRenderer.h"

#include <cstring>

// Keeps one process-wide registry of module prototypes, live particle systems and definitions
// found in mesh nodes. The prototypes are built once, on the first call, and are looked up by
// index or keyword. Each live system stores its own place in the list, so it leaves without a
// search, but Unregister must follow a Register. Embedded definitions are decoded on first lookup
// and cached by the address of the node's data; a second map by mesh lets ForgetMesh drop them
// together.
CParticleSystemManager& GetParticleSystemManager()
{
    static CParticleSystemManager s_Manager;
    return s_Manager;
}

CParticleSystemManager::CParticleSystemManager()
{
    // Registry order: the order in which the compiler searches a text for blocks.
    m_Prototypes.emplace_back(new CParticleGenerator());
    m_Prototypes.emplace_back(new CInitialVariance());
    m_Prototypes.emplace_back(new CInitialMass());
    m_Prototypes.emplace_back(new CInitialVelocity());
    m_Prototypes.emplace_back(new CParticleSquashAndStretch());
    m_Prototypes.emplace_back(new C2DParticleRotation());
    m_Prototypes.emplace_back(new C3DParticleRotation());
    m_Prototypes.emplace_back(new CPlanarAcceleration());
    m_Prototypes.emplace_back(new CPointAcceleration());
    m_Prototypes.emplace_back(new CPoleAcceleration());
    m_Prototypes.emplace_back(new CParticleLinearDrag());
    m_Prototypes.emplace_back(new CPositionUpdater());
    m_Prototypes.emplace_back(new CParticleCollision());
    m_Prototypes.emplace_back(new CParticleSpawner());
    m_Prototypes.emplace_back(new CParticleAlphaFunction());
    m_Prototypes.emplace_back(new CParticleBlendFunction());
    m_Prototypes.emplace_back(new CParticleGrowth());
    m_Prototypes.emplace_back(new CParticleSize());
    m_Prototypes.emplace_back(new CStandardSpriteRenderer());
    m_Prototypes.emplace_back(new CFixedDirectionRenderer());
    m_Prototypes.emplace_back(new CDirectedSpriteRenderer());
    m_Prototypes.emplace_back(new CMotionBlurRenderer());
}

// Defined here because deleting the unique_ptr members needs the complete types, which the header
// only declares.
CParticleSystemManager::~CParticleSystemManager() = default;

CParticleModule* CParticleSystemManager::FindModulePrototype(const char* keyword) const
{
    if (!keyword)
        return nullptr;
    // Both names are compared by their first 31 characters, the most a definition entry can hold,
    // so a longer module name still matches its shortened entry.
    const std::string_view key(keyword, strnlen(keyword, 31));
    for (const auto& prototype : m_Prototypes) {
        const char* name = prototype->GetName();
        if (EqualsNoCase(std::string_view(name, strnlen(name, 31)), key))
            return prototype.get();
    }
    return nullptr;
}

void CParticleSystemManager::Register(CParticleSystem* system)
{
    // List iterators stay valid while other systems come and go, so the stored link can be used
    // much later.
    system->m_ManagerLink = m_Live.insert(m_Live.end(), system);
}

void CParticleSystemManager::Unregister(CParticleSystem* system)
{
    m_Live.erase(system->m_ManagerLink);
    // The link now refers to no element, and end() must not be erased: another Unregister needs a
    // new Register first.
    system->m_ManagerLink = m_Live.end();
}

CParticleSystem* CParticleSystemManager::FindLiveSystem(const char* name) const
{
    if (!name)
        return nullptr;
    // The list is in registration order, so among systems of the same name the one registered
    // earliest wins.
    for (CParticleSystem* system : m_Live) {
        const CParticleSystemDef* def = system->GetDefinition();
        if (def && def->HasFlag(PSYS_GLOBAL_INSTANCE) && EqualsNoCase(def->GetName(), name))
            return system;
    }
    return nullptr;
}

void CParticleSystemManager::RenderTagged(CMeshRenderer* context)
{
    // Rendering never binds or releases systems, so the list is stable during the walk.
    for (CParticleSystem* system : m_Live)
        if (system->GetDefinition()->HasFlag(PSYS_TAG_RENDER))
            system->Render(context);
}

const CParticleSystemDef* CParticleSystemManager::FindEmbedded(const CMesh* mesh, const char* name)
{
    if (!mesh || !name)
        return nullptr;
    for (const CMeshNode& node : mesh->m_Nodes) {
        if (node.m_Type != MESH_NODE_PARTICLE_SYSTEM || node.GetDataLength() < PSYS_NAME_SIZE)
            continue;
        const uint8_t* data = node.GetData();
        auto found = m_Embedded.find(data);
        if (found == m_Embedded.end()) {
            // A failed check is cached as null, so a malformed node is examined and reported once,
            // not on every lookup.
            found = m_Embedded.emplace(data, CParticleSystemDef::FromBytes(data, node.GetDataLength())).first;
            m_EmbeddedByMesh[mesh].push_back(data);
        }
        // The cache keeps ownership; the returned pointer is good until ForgetMesh is called for
        // this mesh.
        if (found->second && EqualsNoCase(found->second->GetName(), name))
            return found->second.get();
    }
    return nullptr;
}

void CParticleSystemManager::ForgetMesh(const CMesh* mesh)
{
    auto found = m_EmbeddedByMesh.find(mesh);
    if (found == m_EmbeddedByMesh.end())
        return;
    // The keys are addresses. An entry left behind could be taken for the definition of a new node
    // whose data lands at the same address.
    for (const uint8_t* data : found->second)
        m_Embedded.erase(data);
    // Erased last, because the loop above reads the address list stored in this element.
    m_EmbeddedByMesh.erase(found);
}
