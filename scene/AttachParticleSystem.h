// The "particlesystem" attach object: a particle system at its node, made on the first activation and then run at the
// activation as its rate.
#pragma once

#include "scene/AttachObject.h"

class CParticleSystem;

class CAttachParticleSystem : public CAttachObject
{
public:
    static constexpr size_t RADIUS = 24, SOURCE = 28, SIZE = 92;

    CAttachParticleSystem() = default;
    ~CAttachParticleSystem() override;
    CAttachParticleSystem(const CAttachParticleSystem&) = delete;
    CAttachParticleSystem& operator=(const CAttachParticleSystem&) = delete;

    void Update(float dt) override;
    void Render(CMeshRenderer* context) override;
    void GetBounds(TBox& out) override;
    size_t CompileParams(std::vector<uint8_t>* out, const char* text, const CMesh* mesh,
                         const COrientation& frame) override;
    size_t GetBlockSize(const uint8_t* /*data*/, size_t available) const override
    {
        return available >= SIZE ? SIZE : 0;
    }
    CParticleSystem* GetSystem() const { return m_System; }

    CParticleSystem* m_System = nullptr;
    float m_PreviousActivation = 0.0f;
    bool m_Failed = false;
};
