// A rock thrown by an explosion: a spinning sprite that falls under gravity and trails smoke, local to every
// machine (never replicated).
#pragma once

#include "hub/GameObject.h"
#include "physics/SphereCollisionObject.h"

#include <cstdint>

constexpr float SHRAPNEL_GRAVITY = 9.8f;
constexpr float SHRAPNEL_MAX_SPIN = 8.0f;

class CShrapnel : public CSphereCollisionObject, public CGameObject
{
public:
    CShrapnel();

    // kind is carried for whoever throws it; nothing reads it.
    void Launch(const TVector3& point, const TVector3& velocity, float radius, int32_t kind, float lifetime);
    void Update(float dt) override;
    const char* GetName() override { return "<Shrapnel>"; }
    void Render(CMeshRenderer* context) override;

    int32_t m_TextureId = -1;
    float m_LifeLeft = -1.0f;
    float m_InverseLife = 0.0f;
    float m_SpinRate = 0.0f;
    float m_Angle = 0.0f;
};
