// A free rigid body that is also a game object: it falls, tumbles and collides, takes damage from impacts, heat
// and blasts, sets itself alight, plays impact and scrape sounds from its mesh's sound table, drives its attach
// objects through trigger values, fades in when made and out when destroyed, and destroys itself when it falls
// out of the world. Vehicles are built on it.
#pragma once

#include "hub/ControllableObject.h"
#include "net/DamageInfo.h"
#include "physics/RigidCollisionBody.h"
#include "scene/AttachObjectCarrier.h"

#include <cstdint>

class CMesh;
class CMeshNode;
class CResourceLibrary;

// Sound table entries (node kind 57): a 64-byte name, then a 65-byte file name under data/sounds/.
constexpr size_t SOUND_TABLE_ENTRY_BYTES = 129;
constexpr size_t SOUND_TABLE_NAME_BYTES = 64;
// A body's sounds are heard this far.
constexpr int32_t BODY_SOUND_RADIUS = 50;
// Impacts and scrapes make at most one sound per this many seconds.
constexpr float BODY_SOUND_INTERVAL = 0.3f;
// Fully faded in.
constexpr float BODY_FADE_FULL = 2.0f;

// The resource id of "data/sounds/FILE" for the first entry of the table named name (case counts); -1 when there
// is no table, no such entry or the file is not registered.
int32_t LoadMeshSound(const CMeshNode* soundTable, const char* name, const CResourceLibrary* library);

class CBody : public CControllableObject, public CRigidCollisionBody, public CDamageInfo, public CAttachObjectCarrier
{
public:
    int32_t m_MeshResourceId = -1;
    uint8_t m_ContactFlag = 1;
    float m_Fade = 0.0f;
    int32_t m_FireId = -1;
    int32_t m_SmashSound = -1;
    int32_t m_ClunkSound = -1;
    int32_t m_ChinkSound = -1;
    int32_t m_SlideSound = -1;
    float m_SinceCollisionSound = 0.0f;
    float m_LastHitTime = 0.0f;
    float m_LastHitStrength = 0.0f;

    CBody();
    ~CBody() override;

    // From the rigid-body model of the mesh resource (type 4, or the body of a type-5 vehicle model); false when
    // the id names no such model or the model cannot make bodies.
    bool InitFromMesh(int32_t meshResourceId, const COrientation& frame, const TVector3& velocity,
                      const TVector3& angularVelocity, float initialDamageFraction);
    // The same from a model in hand; meshResourceId is what state messages name it by.
    bool InitFromModel(int32_t meshResourceId, const CRigidBodyModel* model, const COrientation& frame,
                       const TVector3& velocity, const TVector3& angularVelocity, float initialDamageFraction);
    // Sets the body alight unless it burns already or this machine is a client.
    void StartFire(const TVector3& point, float radius, float heat, float burnTime);

    // Game-object part.
    float GetUpdateDistance(CPlayer* player) override;
    void Update(float dt) override;
    const char* GetName() override { return "<Body>"; }
    virtual void TakeHeat(IntersectionHit* contact, float heat);
    virtual void AddDamage(IntersectionHit* contact, float amount);
    virtual void OnCollision(IntersectionHit* contact, const CCollisionInfo& report);
    virtual void ApplyForce(const TVector3& force, const TVector3& point);
    virtual void Integrate(float dt);

    // Rigid-body part.
    void Render(CMeshRenderer* context) override;
    bool HandleContact(CCollisionInfo* info, IntersectionHit* contact) override;

    // Damage part.
    void OnDestroyed() override;

    // Carrier part.
    float GetTriggerValue(int32_t eventType) override;

    // The position the body's frame is moved back by: the mesh's centre-of-mass node, else zero.
    static TVector3 CentreOfMassOffset(const CMesh* mesh);

protected:
    // Plays one of the body's sounds at a point, when the world has a sound manager.
    static void PlaySoundAt(int32_t soundId, const TVector3& point, int32_t radius);
    // True while the fire this body started is still in the world.
    bool IsBurning() const;
    void SetAlpha(float alpha);
};
