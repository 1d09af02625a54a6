// The attach particle system.
#include "scene/AttachParticleSystem.h"

#include "core/TextScanner.h"
#include "scene/AttachBlock.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/ParticleModule.h"
#include "scene/ParticleSystem.h"

// Compiles keyword text into a 92-byte block and later builds a particle system from that block.
// Update makes the system on the first positive activation, then on later calls hands it the
// activation as its rate and advances it. Render draws the system only once it exists, and the
// destructor deletes it.
CAttachParticleSystem::~CAttachParticleSystem() { delete m_System; }

size_t CAttachParticleSystem::CompileParams(std::vector<uint8_t>* out, const char* text, const CMesh* mesh,
                                            const COrientation& /*frame*/)
{
    if (!out)
        return SIZE;
    TAttachCommon common;
    ReadCommonParams(common, text);
    // Offsets count from the old end of the buffer, so blocks can be appended one after another.
    const size_t base = out->size();
    PutAttachField(*out, base, 0, common);
    PutAttachField(*out, base, RADIUS,
                   HasKey(text, "radius") ? ReadKeyFloat(text, "radius")
                   : mesh                 ? mesh->m_CentreRadius
                                          : 0.0f);
    char source[64];
    ReadKeyWord(text, "source", source, sizeof(source));
    // Keeps at most 63 characters and a terminator; the 64 bytes from offset 28 end exactly at
    // SIZE, 92.
    source[63] = '\0';
    for (size_t i = 0; i < sizeof(source); ++i)
        PutAttachField(*out, base, SOURCE + i, static_cast<uint8_t>(source[i]));
    return SIZE;
}

void CAttachParticleSystem::Update(float dt)
{
    const float a = GetActivation();
    if (!m_System) {
        // m_Failed stops a name that could not be created from being tried again on every update.
        if (a > 0.0f && !m_Failed) {
            char name[64];
            std::memcpy(name, m_Block + SOURCE, sizeof(name));
            name[63] = '\0';
            COrientation frame;
            if (m_Instance && m_Instance->m_Mesh && m_Node < m_Instance->m_Mesh->m_Nodes.size())
                frame = m_Instance->m_Mesh->m_Nodes[m_Node].m_Transform;
            m_System = new CParticleSystem();
            // A name the data lacks is reported once by CreateByName; the object stays without a system.
            if (!m_System->CreateByName(name, m_Instance, frame, a)) {
                delete m_System;
                m_System = nullptr;
                m_Failed = true;
            }
        }
    } else {
        // A rise from exactly 0 restarts the system's age, while a change from 0.2 to 0.8 only
        // alters the rate. The update below also runs at activation 0.
        if (a > 0.0f && m_PreviousActivation == 0.0f)
            m_System->m_Age = 0.0f;
        m_System->m_RateScalar = a;
        m_System->Update(dt);
    }
    // Stored on the creating call too, so the next update sees a positive value and does not reset
    // the age.
    m_PreviousActivation = a;
}

void CAttachParticleSystem::Render(CMeshRenderer* context)
{
    if (m_System)
        m_System->Render(context);
}

void CAttachParticleSystem::GetBounds(TBox& out)
{
    TVector3 position;
    if (m_Instance)
        m_Instance->GetNodePosition(m_Node, position);
    out.FromCenterRadius(position, AttachField<float>(m_Block, RADIUS));
}
