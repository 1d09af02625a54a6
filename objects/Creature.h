// A walking avatar: an upright rigid body that never rotates, driven by a player's controls or by an AI
// controller. It walks, runs, crawls and dodges in four movement modes, turns, jumps, slides down steep ground,
// carries an inventory whose items it uses and that collects pickups, picks its animation from a state machine and
// replicates its motion compactly between the controlling machine and the host.
#pragma once

#include "hub/ControllableObject.h"
#include "net/DamageInfo.h"
#include "objects/AIControlInterface.h"
#include "objects/DamageCollisionInfo.h"
#include "objects/Inventory.h"
#include "physics/RigidCollisionBody.h"
#include "scene/AttachObjectCarrier.h"

#include <cfloat>
#include <cstdint>

class CAnimSequence;
struct TCreatureMotion;

constexpr int32_t CREATURE_ANIMATION_STATES = 50;
constexpr int32_t CREATURE_MAX_STATE = CREATURE_ANIMATION_STATES - 1;
constexpr int32_t CREATURE_MOVEMENT_MODES = 4;
// Mesh nodes the creature reads: the centre of mass offset, the animation sequences, the eye and the death view.
constexpr int32_t CREATURE_NODE_CENTRE_OFFSET = 55;
constexpr int32_t CREATURE_NODE_SEQUENCES = 63;
constexpr int32_t CREATURE_NODE_EYE = 102;
constexpr int32_t CREATURE_NODE_DEATH_VIEW = 103;
// Positions a creature may have: a record outside this box on any axis is refused.
constexpr float CREATURE_WORLD_LIMIT = 10000.0f;
constexpr float CREATURE_INVENTORY_CAPACITY = 100.0f;
constexpr int32_t CREATURE_RADAR_KIND = 4;

// Animation states with a role of their own (the mesh's sequence ids; the others are the moving states).
constexpr int32_t CREATURE_STATE_IDLE = 1;
constexpr int32_t CREATURE_STATE_CRAWL_ENTER = 13;
constexpr int32_t CREATURE_STATE_CRAWL = 14;
constexpr int32_t CREATURE_STATE_DODGE_LEFT = 15;
constexpr int32_t CREATURE_STATE_DODGE_RIGHT = 16;
constexpr int32_t CREATURE_STATE_CRAWL_LEAVE = 17;
constexpr int32_t CREATURE_STATE_RISING = 18;
constexpr int32_t CREATURE_STATE_FALLING = 19;
constexpr int32_t CREATURE_STATE_LANDING = 20;
constexpr int32_t CREATURE_STATE_ACTION_A = 32;
constexpr int32_t CREATURE_STATE_ACTION_B = 33;
constexpr int32_t CREATURE_STATE_TURN_LEFT = 41;
constexpr int32_t CREATURE_STATE_TURN_RIGHT = 42;

// The fixed movement parameters.
struct TCreatureMovement
{
    float walkableNormalZ = 0.6f;
    float slidePushDown = 50.0f;
    float turnSpeed = 8.0f;
    float pitchSpeed = 4.0f;
    float pitchMaximum = 1.0f;
    float pitchMinimum = -1.0f;
    float jumpSpeed = 6.5f;
    bool airControl = true;
    float airAcceleration = 15.0f;
    float actionCutOff = 0.1f;
    float groundAcceleration = 50.0f;
    // Forward, backward and sideways speeds by movement mode.
    float speeds[CREATURE_MOVEMENT_MODES][3] = {{8, 6, 7}, {13, 8, 8}, {4, 3, 3}, {0, 0, 6}};
};

class CCreature : public CRigidCollisionBody,
                  public CControllableObject,
                  public CAIControlInterface,
                  public CDamageInfo,
                  public CAttachObjectCarrier
{
public:
    CCreature();
    ~CCreature() override;

    // False (the creature stays uninitialised) unless the mesh resource is a body model that can make bodies.
    bool Init(int32_t meshId, const COrientation& frame);
    bool IsInitialised() const { return m_Model != nullptr; }
    // Teleports the body; the fall starts afresh.
    void SetFrame(const COrientation& frame, COctree* octree);

    // Body part.
    void Render(CMeshRenderer* context) override;
    virtual void UpdateAnimationState();
    virtual bool IsLockedState(int32_t state, float time) const;
    virtual bool UsesActionHeight(int32_t state, float) const { return state != 30; }
    virtual TVector3& GetActionVelocity(TVector3& out, int32_t state, float time);
    virtual void GetViewFrame(COrientation& out);
    virtual void ResetMotion() {}

    // Game-object part.
    void OnAdded(bool announce) override;
    bool HandleMessage(int32_t sender, TMessageHeader* message) override;
    TMessageHeader* GetStateMessage(bool full) override;
    float GetUpdateDistance(CPlayer* player) override;
    void Update(float dt) override;
    void HandleInput(const TInputEvent& event) override;
    const char* GetName() override { return "<Creature>"; }

    // Controllable part.
    TMessageHeader* GetControlStateMessage() override;
    TMessageHeader* GetControllerUpdateMessage() override;

    // AI part.
    CInventory* GetInventory() override { return &m_Inventory; }
    const COrientation* GetFrame() override { return &m_State.m_Frame; }
    int32_t GetTeamId() override { return GetOwnerTeamId(); }
    CGameObject* GetGameObject() override { return this; }
    float GetHealth() override { return 1.0f - m_Damage * m_InverseMaxDamage; }
    float GetRadius() override;
    TVector3& GetVelocity(TVector3& out) override { return out = m_State.m_Velocity; }
    void Stop() override;
    void SetMoveModeA() override { m_Mode = 3; }
    void SetMoveModeB() override { m_Mode = 0; }
    void SetMoveModeC() override { m_Mode = 1; }
    void SetMoveModeD() override { m_Mode = 2; }
    void StartActionA() override;
    bool IsInActionA() override { return m_AnimState == CREATURE_STATE_ACTION_A; }
    bool IsInActionB() override { return m_AnimState == CREATURE_STATE_ACTION_B; }
    void StartActionB() override;
    void SteerTowards(const TVector3& point, uint32_t flags, float speed, float arrivalRadius) override;
    void MoveBy(const TVector3& direction, uint32_t flags, float speed) override;
    void TurnTowards(const TVector3& point) override;
    bool UseItemAt(int32_t itemType, const TVector3& point) override;
    void HandleControlInput(const TInputEvent& event) override { HandleInput(event); }

    // Damage part.
    void OnDestroyed() override;
    // Carrier part.
    float GetTriggerValue(int32_t eventType) override;

    // The pieces of a tick, in their order.
    void ReadControls(float dt);
    void Step(float dt);
    void ApplyMovement(float dt);
    bool CanJump() const;
    void SetAnimationFrame(int32_t state, float time);

    // The motion record as it goes on the wire, and taking one (false when its position is refused or the body
    // cannot stand there; the other fields are still taken then).
    TCreatureMotion GetMotion() const;
    bool ApplyMotion(const TCreatureMotion& motion);
    // Takes a damage value a peer sent; reaching the maximum destroys the creature once.
    void ApplyDamage(float damage);

    int32_t m_MeshId = -1;
    TCreatureMovement m_Movement;
    const CAnimSequence* m_Animations[CREATURE_ANIMATION_STATES] = {};
    CDamageCollisionInfo m_CollectorInfo;
    CInventory m_Inventory;
    float m_Heading = 0.0f;
    float m_HeadingCentre = 0.0f;
    float m_HeadingRange = FLT_MAX;
    float m_Pitch = 0.0f;
    int32_t m_Mode = 0;
    int32_t m_AnimState = CREATURE_STATE_IDLE;
    float m_AnimTime = 0.0f;
    // Body-local: forward along X, sideways along Y.
    float m_MoveForward = 0.0f;
    float m_MoveSide = 0.0f;
    bool m_Steep = false;
    bool m_JumpRequest = false;
    float m_LastJumpTime = -1.0f;
    float m_LandingTime = -1.0f;
    float m_AirTime = 0.0f;
    bool m_CanJumpFlag = true;
    TVector3 m_LastPosition;
    float m_FallStart = 0.0f;
    float m_FallHeight = 0.0f;
    float m_StillTime = 0.0f;
    float m_DeathTime = FLT_MAX;
    float m_ForwardInput = 0.0f;
    float m_SideInput = 0.0f;
    float m_TurnInput = 0.0f;
    float m_PitchInput = 0.0f;
    bool m_UseHeld = false;

private:
    bool IsFinished(int32_t state) const;
    // The world-space velocity of a body-local one, laid into the contact plane when there is a contact.
    TVector3 OntoGround(const TVector3& local) const;
    float WorldTime() const;
    void ResetFall();
};
