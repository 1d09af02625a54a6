// Flames burning on the mesh of another object (a structure or a body, looked up by id as a collision object with
// a display instance): area heat around the fire's centre until the burn time is over and the last flame has
// died. The flames are puffs emitted from points scattered over the target's faces near the centre.
#pragma once

#include "hub/GameObject.h"
#include "objects/DamageCollisionInfo.h"
#include "physics/SphereCollisionObject.h"

#include <cstdint>
#include <vector>

class CMeshInstance;

// One burning point on a face of the target mesh.
struct TFlamePoint
{
    CMeshInstance* m_Instance = nullptr;
    int32_t m_Triangle = 0;
    float m_U = 0.0f;
    float m_V = 0.0f;
    float m_StartScale = 0.0f;
    float m_LifeLeft = 0.0f;
    float m_InverseLife = 0.0f;
};

// A fire never keeps more flame points than this (radius-4 fires hold a few dozen).
constexpr size_t MAX_FLAME_POINTS = 512;

class CFire : public CSphereCollisionObject, public CGameObject
{
public:
    CFire();

    void Ignite(int32_t targetId, const TVector3& centre, float heat, float radius, float burnTime, float falloff,
                float lightIntensity, int32_t ownerId);

    bool HandleMessage(int32_t sender, TMessageHeader* message) override;
    TMessageHeader* GetStateMessage(bool full) override;
    void Update(float dt) override;
    void Render(CMeshRenderer* context) override;

    // The display instance of the live target, or null.
    CMeshInstance* GetTargetMesh() const;
    // 0.01 x 4.1887903 x radius^2: a radius-4 fire tries a flame point on two updates of three.
    float GetSpawnProbability() const { return 0.01f * 4.1887903f * m_Radius * m_Radius; }
    // One try at a new flame point (it may fall outside the radius); true when one was added.
    bool TrySpawnFlamePoint(CMeshInstance* mesh);
    void UpdateFlamePoints(float dt, CMeshInstance* mesh);
    // The world position of a flame point through its mesh's frame.
    static TVector3 FlamePointPosition(const TFlamePoint& point);

    CDamageCollisionInfo m_HeatInfo;
    float m_BurnTimeLeft = 0.0f;
    TVector3 m_WorldCentre;
    TVector3 m_LocalCentre;
    int32_t m_TargetId = -1;
    std::vector<TFlamePoint> m_FlamePoints;
    float m_LightIntensity = 0.0f;
    float m_EmissionRate = 30.0f;
    float m_CentreStartScale = 2.0f;
    float m_EdgeStartScale = 0.8f;
    float m_EndScale = 0.8f;
    float m_CentreLife = 1.6f;
    float m_EdgeLife = 0.8f;
    float m_Jitter = 0.1f;
    float m_RiseSpeed = 0.25f;
    float m_LifeFactor = 0.4f;
    float m_SizeFactor = 0.1f;
    int32_t m_PuffsPerFireball = 2;
    // The "fire" frame sequence (looked up once, for whoever draws the flames with it).
    int32_t m_FireFramesId = -1;
    int32_t m_FireFrameCount = 0;
};
