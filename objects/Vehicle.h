// A drivable rigid body on wheels, built from a vehicle model: it may tow a second vehicle, carries an inventory,
// takes damage and burns out as a fading wreck, plays engine and crash sounds, switches its flash and brake lights,
// replicates its motion, and is driven by the local player's controls or through the AI control interface. Its
// drive turns the control axes into steering, engine torque on the driven wheels, boost, fuel use and the pushes
// of the mesh's force nodes.
#pragma once

#include "net/SessionMessages.h"
#include "objects/AIControlInterface.h"
#include "objects/Body.h"
#include "physics/ForceNode.h"
#include "physics/Wheel.h"

#include <array>
#include <memory>
#include <vector>

class CInventory;
class CVehicleModel;
class CMeshInstance;

// The input actions a vehicle reads (values 0..1 each), by action number.
constexpr int32_t VEHICLE_ACTION_COUNT = 49;
using TVehicleActionValues = std::array<float, VEHICLE_ACTION_COUNT>;

// The wreck stays this long after the vehicle is destroyed.
constexpr float VEHICLE_WRECK_SECONDS = 4.0f;
// Engine sound: heard this far; its frequency at idle, and per unit of driven wheel speed on the ground and in
// the air.
constexpr int32_t VEHICLE_ENGINE_RADIUS = 500;
constexpr int32_t VEHICLE_ENGINE_IDLE_FREQUENCY = 10000;
// The driven wheel speed the engine curve and the sound are read at is at most this.
constexpr float VEHICLE_MAX_WHEEL_SPEED = 45.0f;
// The flash light blinks with this period.
constexpr float VEHICLE_FLASH_PERIOD = 0.5f;

class CVehicle : public CBody, public CAIControlInterface
{
public:
    int32_t m_ModelResourceId = -1;
    CInventory* m_Inventory = nullptr;
    const CVehicleModel* m_VehicleModel = nullptr;
    int32_t m_WheelCount = 0;
    std::unique_ptr<CWheel[]> m_Wheels;
    std::vector<TForceNode> m_ForceNodes;
    // Sub-mesh instances whose mesh is named after a propeller.
    std::vector<CMeshInstance*> m_Propellers;
    float m_BoostCapacity = 0.0f;
    float m_BoostRecharge = 0.0f;
    float m_Boost = 0.0f;
    float m_Fuel = 0.0f;
    float m_FuelCapacity = 0.0f;
    float m_FuelUse = 0.0f;
    float m_ThrottleTimer = 100.0f;
    float m_Throttle = 0.0f;
    float m_SideAxis = 0.0f;
    float m_VerticalAxis = 0.0f;
    float m_SteerInput = 0.0f;
    float m_Lever = 0.0f;
    float m_RollAxis = 0.0f;
    float m_TurnAxis = 0.0f;
    float m_PitchAxis = 0.0f;
    bool m_Brake = false;
    bool m_Handbrake = false;
    bool m_Auxiliary = false;
    bool m_Fire = false;
    int32_t m_ItemIndex = -1;
    bool m_Boosting = false;
    bool m_Action40Held = false;
    bool m_FlashLights = false;
    bool m_IncrementalThrottle = true;
    float m_SteeringAngle = 0.0f;
    int32_t m_EngineSound = -1;
    int32_t m_GlassSound = -1;
    int32_t m_SlideSoundId = -1;
    int32_t m_JoltSound = -1;
    // The engine's playing voice (a sound slot), -1 while it is silent.
    int32_t m_EngineVoice = -1;
    std::unique_ptr<CVehicle> m_Towed;
    TVector3 m_HitchPoint;
    TVector3 m_TowedHitchPoint;
    float m_PreviousHeading = 0.0f;
    // Time left of the wreck, or of the fade-in (rising to 2).
    float m_WreckTimer = 0.0f;
    float m_FlashClock = 0.0f;

    CVehicle();
    ~CVehicle() override;

    // Builds the vehicle from the vehicle model resource at frame; false when the id names no vehicle model.
    bool InitFromMesh(const COrientation& frame, int32_t modelResourceId, bool useTowedModel);
    // The same from a model in hand (the towed vehicle, tests and tools).
    bool InitFromModel(const COrientation& frame, int32_t modelResourceId, const CVehicleModel* model);
    bool InitAvatar(int32_t resourceId, const COrientation& start) override
    {
        return InitFromMesh(start, resourceId, false);
    }
    void ClearControls();

    // Game-object part.
    void OnAdded(bool announce) override;
    bool HandleMessage(int32_t sender, TMessageHeader* message) override;
    TMessageHeader* GetStateMessage(bool full) override;
    void Update(float dt) override;
    void HandleInput(const TInputEvent& event) override;
    const char* GetName() override { return "<Vehicle>"; }
    void AddDamage(IntersectionHit* contact, float amount) override;
    void Integrate(float dt) override;

    // Rigid-body part.
    void Render(CMeshRenderer* context) override;
    bool CanCollideWith(CCollisionObject* other) override;
    // Damage part.
    void OnDestroyed() override;
    // Carrier part.
    float GetTriggerValue(int32_t eventType) override;
    // Controllable part.
    TMessageHeader* GetControlStateMessage() override;
    TMessageHeader* GetControllerUpdateMessage() override;

    // AI part.
    CInventory* GetInventory() override { return m_Inventory; }
    const COrientation* GetFrame() override { return &m_State.m_Frame; }
    int32_t GetTeamId() override { return GetOwnerTeamId(); }
    CGameObject* GetGameObject() override { return this; }
    float GetHealth() override { return 1.0f - m_Damage / m_MaxDamage; }
    float GetRadius() override;
    TVector3& GetVelocity(TVector3& out) override
    {
        out = m_State.m_Velocity;
        return out;
    }
    void Stop() override;
    void SteerTowards(const TVector3& target, uint32_t flags, float throttle, float arrivalRadius) override;
    void TurnTowards(const TVector3& point) override;
    bool UseItemAt(int32_t itemType, const TVector3& aim) override;
    void HandleControlInput(const TInputEvent& event) override { HandleInput(event); }

    // Messages.
    TVehicleState BuildState() const;
    TControlState BuildControlState() const;
    // Refused (false, nothing changed) when the message does not hold exactly this vehicle's records.
    bool ApplyState(const TMessageHeader* message, uint32_t size);
    bool ApplyControlState(const TMessageHeader* message, uint32_t size);
    bool ApplyDamageUpdate(const TMessageHeader* message, uint32_t size);

    // Drive.
    // The control axes from the current input action values (the local player's avatar); leverBound tells
    // whether action 27 has a binding on the first joystick.
    void PollControls(float dt, const TVehicleActionValues& values, bool leverBound);
    void UpdateDrive(float dt);
    void UpdateFiring();
    void UpdateEngine(float dt);
    void ApplyForceNodes(float dt);
    // The factor of a force node's control kind in the vehicle's state now (0: the node does nothing).
    float ForceNodeFactor(const TForceNode& node, const TVector3& worldAxis) const;
    void Simulate(float dt);
    void UpdateFade(float dt);
    void UpdateLights(float dt);
    void PoseNodes();
    // The speed of the driven wheels (radius x spin, averaged), before the cap.
    float DrivenWheelSpeed() const;
    bool AnyWheelOnGround() const;
    float ForwardSpeed() const { return m_State.m_Frame.GetXAxis().Dot(m_State.m_Velocity); }
    // The torque the engine puts on each wheel for torque T (the split of the drive type).
    void SplitWheelTorque(float torque, float* perWheel) const;

    // Test and tool hooks: how often the wheel sounds were chosen, and the last engine frequency target.
    int32_t m_SlideSoundsChosen = 0;
    int32_t m_JoltSoundsChosen = 0;
    int32_t m_EngineFrequencyTarget = VEHICLE_ENGINE_IDLE_FREQUENCY;

private:
    void WheelEffects(float dt);
    void ApplyWheelRecords(const std::vector<TWheelRecord>& wheels);
    void ApplyTarget(const TVehicleMotion& motion);
    void SetDamageFromPeer(float damage);
    void StopEngine();
    void SetFrameAlpha(float alpha);
    bool IsDestroyedNow() const { return m_Damage >= m_MaxDamage; }
};

// The motion record of a body state, and back (rows of the rotation are the frame's axes).
TVehicleMotion MotionOf(const CRigidBodyState& state);
TRigidBodySnapshot SnapshotOf(const TVehicleMotion& motion);
