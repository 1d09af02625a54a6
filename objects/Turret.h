// An automatic gun emplacement: a destructible structure with a turning head that looks for the vehicles of other
// teams' players, swings towards the chosen one at a limited rate and fires from the muzzle points of its mesh,
// drawing on an ammunition store. Once destroyed another team can capture it, which also repairs it.
//
// A vehicle, as a turret sees it, is a rigid body whose owner is a player: its frame and velocity are the body's.
#pragma once

#include "net/ResourceContainer.h"
#include "objects/StructureBody.h"

#include <cstdint>

class CGameObject;
class CRigidCollisionBody;
class CXFormNode;
struct TTurretState;

constexpr int32_t TURRET_TYPES = 4;
constexpr int32_t TURRET_TYPE_BULLETS = 0;
constexpr int32_t TURRET_TYPE_MORTAR = 2;
constexpr uint32_t TURRET_SEARCH_MASK = 0x8000;
constexpr int32_t TURRET_RADAR_KIND = 3;
// The node of the mesh that names the muzzle's position.
constexpr int32_t TURRET_NODE_MUZZLE_OFFSET = 54;

struct TTurretParameters
{
    float searchInterval;
    float turnRate;
    float fireInterval;
    float searchRadius;
    float projectileSpeed;
    float aimTolerance;
    float costPerShot;
    float ammunitionCapacity;
    float pitchLimit;
    float yawLimit; // 0: none
};

// The fixed row of a turret type (0..3; anything else is taken as the mortar).
const TTurretParameters& TurretParameters(int32_t type);

// The body a turret or a seeker may aim at: a rigid body owned by a player of another team than teamId; null
// otherwise.
CRigidCollisionBody* AsEnemyVehicle(CGameObject* object, int32_t teamId);

class CTurret : public CStructureBody, public CResourceContainer
{
public:
    CTurret();
    ~CTurret() override;

    // False when the world holds no turret mesh (the turret then stays uninitialised).
    bool Init(const COrientation& frame, int32_t ownerId, int32_t turretType);
    bool IsInitialised() const { return m_MeshInstance != nullptr; }
    void SearchTarget();
    void Aim(float dt);
    // Fires one projectile at the target; false when the store, the muzzle or the aim did not allow it.
    bool Fire();
    float TurnTowards(float vx, float vy, float step, float& angle, float limit);

    // Game-object part.
    void OnAdded(bool announce) override;
    bool HandleMessage(int32_t sender, TMessageHeader* message) override;
    TMessageHeader* GetStateMessage(bool full) override;
    float GetUpdateDistance(CPlayer*) override { return 1.0f; }
    void Update(float dt) override;
    const char* GetName() override { return "<Turret>"; }

    // Collision part: the capture rule before the structure's own handling.
    bool HandleContact(CCollisionInfo* info, IntersectionHit* contact) override;

    // The target's body while it is still an enemy vehicle of the world, else null.
    CRigidCollisionBody* GetTarget() const;
    TTurretState GetState() const;
    // False (nothing applied) when the turret cannot be set up from it.
    bool ApplyState(const TTurretState& state);

    // The parameters of the turret's type, copied when it is set up.
    TTurretParameters m_Parameters;
    float m_SearchTimer = 0.0f;
    float m_FireTimer = 0.0f;
    bool m_NotAimed = false;
    int32_t m_TurretType = 3;
    TVector3 m_MuzzleOffset;
    int32_t m_NodeCount = 0;
    int32_t m_MuzzleIndex = 0;
    int32_t m_TargetId = -1;
    // Nodes of the display instance that turn (not owned).
    CXFormNode* m_HeadNode = nullptr;
    CXFormNode* m_BarrelNode = nullptr;
    float m_PitchAngle = 0.0f;
    float m_YawAngle = 0.0f;
    // Shots fired so far (the tests and the benchmark count them).
    int32_t m_ShotsFired = 0;

private:
    void JoinTeamResources();
    void LeaveTeamResources();
    // The barrel mesh's frame in the world and its mesh.
    const CMesh* BarrelMesh() const;
};
