// Vehicles: construction, messages, damage and the wreck, sounds, lights and the AI steering.
#include "objects/Vehicle.h"

#include "core/DebugPrintf.h"
#include "core/InputMan.h"
#include "core/Random.h"
#include "core/ResourceLibrary.h"
#include "core/Settings.h"
#include "core/SoundMan.h"
#include "hub/GameWorld.h"
#include "hub/SessionLink.h"
#include "net/SessionManager.h"
#include "objects/Explosion.h"
#include "objects/Inventory.h"
#include "objects/ItemType.h"
#include "physics/BodyPairPointConstraintAccumulator.h"
#include "physics/ConstantForceAccumulator.h"
#include "physics/SpringForceAccumulator.h"
#include "physics/VehicleModel.h"
#include "scene/ContactEffects.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/MeshNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// A reversing turn starts when the target lies further round than this (0.9 pi).
constexpr float REVERSE_HEADING = 2.8274f;

bool IsClientMachine() { return GetNetworkMode() == 4; }

// Estimates a vector's length without a square root: the largest component plus a quarter of the
// other two. (3, 4, 0) gives 4.75 where the true length is 5, while a vector along one axis comes
// out exact. Limits compared with it are therefore approximate.
float Approx(const TVector3& v)
{
    const float a = std::fabs(v.x), b = std::fabs(v.y), c = std::fabs(v.z);
    const float m = std::max({a, b, c});
    return m + 0.25f * (a + b + c - m);
}

CSessionManager* Session()
{
    CGameWorld* world = GetGameWorld();
    return world ? world->GetSessionManager() : nullptr;
}

// An id that is already valid wins. The fallback is looked up before it is added, so vehicles
// share one library entry for it. Without a library the negative id comes back unchanged.
int32_t SoundIdOrDefault(int32_t id, const char* fallback, CResourceLibrary* library)
{
    if (id >= 0 || library == nullptr || fallback == nullptr)
        return id;
    const int32_t found = library->Find(fallback);
    return found >= 0 ? found : library->Add(fallback);
}

// A copy of part of a message as a message of its own (its size field set to the part's length).
template <typename TPayload>
bool ReadSlice(const TMessageHeader* message, uint32_t offset, uint32_t length, TPayload& out)
{
    // The slice needs its own buffer because its first four bytes are overwritten with the new
    // size, and the received message must stay as it is for later slices. Callers have to check
    // beforehand that offset and length lie inside the message; length must be at least 4.
    std::vector<uint8_t> bytes(length);
    std::memcpy(bytes.data(), reinterpret_cast<const uint8_t*>(message) + offset, length);
    const int32_t size = static_cast<int32_t>(length);
    std::memcpy(bytes.data(), &size, 4);
    return ReadPayload(reinterpret_cast<const TMessageHeader*>(bytes.data()), length, out);
}

bool ContainsNoCase(const std::string& text, const char* word)
{
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find(word) != std::string::npos;
}

} // namespace

// The nine rotation values are the X, Y and Z axes one after another, so rotation[3] to
// rotation[5] hold the Y axis. SnapshotOf reads them back in the same order, and the two must
// change together.
TVehicleMotion MotionOf(const CRigidBodyState& state)
{
    TVehicleMotion m;
    const COrientation& f = state.m_Frame;
    const TVector3 axes[3] = {f.m_XAxis, f.m_YAxis, f.m_ZAxis};
    for (int i = 0; i < 3; ++i) {
        m.rotation[i * 3] = axes[i].x;
        m.rotation[i * 3 + 1] = axes[i].y;
        m.rotation[i * 3 + 2] = axes[i].z;
    }
    m.position[0] = f.m_Position.x;
    m.position[1] = f.m_Position.y;
    m.position[2] = f.m_Position.z;
    m.velocity[0] = state.m_Velocity.x;
    m.velocity[1] = state.m_Velocity.y;
    m.velocity[2] = state.m_Velocity.z;
    m.angularMomentum[0] = state.m_AngularMomentum.x;
    m.angularMomentum[1] = state.m_AngularMomentum.y;
    m.angularMomentum[2] = state.m_AngularMomentum.z;
    return m;
}

TRigidBodySnapshot SnapshotOf(const TVehicleMotion& m)
{
    TRigidBodySnapshot s;
    const float* r = m.rotation;
    s.frame.Set({r[0], r[1], r[2]}, {r[3], r[4], r[5]}, {r[6], r[7], r[8]},
                {m.position[0], m.position[1], m.position[2]});
    s.velocity = {m.velocity[0], m.velocity[1], m.velocity[2]};
    s.angularMomentum = {m.angularMomentum[0], m.angularMomentum[1], m.angularMomentum[2]};
    return s;
}

CVehicle::CVehicle()
{
    SetFlags(true, false, true, true, true, true, false);
    ClearControls();
    // The timer starts far beyond the 0.5 seconds that PollControls tests, so the first press of
    // the throttle ramps up and does not jump to full.
    m_ThrottleTimer = 100.0f;
    m_IncrementalThrottle = true;
}

CVehicle::~CVehicle()
{
    m_Wheels.reset();
    delete m_Inventory;
    m_Inventory = nullptr;
    // The engine voice and the radar record hold addresses inside m_State, so both must be ended
    // here, before the members are destroyed.
    StopEngine();
    if (CSessionManager* session = m_Id != 0 ? Session() : nullptr)
        session->RemoveRadarRecord(m_Id);
    RemoveControl();
    // The towed vehicle leaves the octree as it goes.
    m_Towed.reset();
}

void CVehicle::ClearControls()
{
    // m_SteeringAngle is not touched, so the wheels keep the angle they had. An item index of -1
    // means no item, and UpdateFiring does nothing with it.
    m_Throttle = m_SideAxis = m_VerticalAxis = m_SteerInput = m_Lever = 0.0f;
    m_RollAxis = m_TurnAxis = m_PitchAxis = 0.0f;
    m_Brake = m_Handbrake = m_Fire = m_Boosting = m_Action40Held = m_FlashLights = false;
    m_ItemIndex = -1;
}

bool CVehicle::InitFromMesh(const COrientation& frame, int32_t modelResourceId, bool useTowedModel)
{
    CGameWorld* world = GetGameWorld();
    CResourceLibrary* library = world ? world->GetResourceLibrary() : nullptr;
    void* object = library ? library->Get(modelResourceId) : nullptr;
    // The library hands out an untyped pointer, so the resource type must be tested before the
    // cast below. A model without a towed part gives a null model further down, which
    // InitFromModel refuses.
    if (object == nullptr || library->GetType(modelResourceId) != RESOURCE_VEHICLE) {
        DebugPrintf("CVehicle: resource %d is no vehicle model\n", modelResourceId);
        return false;
    }
    const auto* model = static_cast<const CVehicleModel*>(object);
    if (useTowedModel)
        model = model->m_Towed.get();
    return InitFromModel(frame, modelResourceId, model);
}

bool CVehicle::InitFromModel(const COrientation& frame, int32_t modelResourceId, const CVehicleModel* model)
{
    if (model == nullptr)
        return false;
    // The count is zeroed together with the wheels, so that a failed body set-up leaves no loop
    // running over wheels that are gone.
    m_Wheels.reset();
    m_WheelCount = 0;
    m_ModelResourceId = modelResourceId;
    m_VehicleModel = model;
    if (!CBody::InitFromModel(modelResourceId, &model->m_Body, frame, TVector3(), TVector3(), 0.0f))
        return false;
    const TVehicleBodyRecord& b = model->m_BodyRecord;
    m_MaxDamage = b.maximumDamage;
    m_HeatThreshold = b.heatThreshold;
    m_FireHeat = b.fireHeat;
    m_FireBurnTime = b.fireBurnTime;
    m_HeatDamageFactor = b.heatDamageFactor;
    m_ImpactThreshold = b.impactThreshold;
    m_ImpactDamageFactor = b.impactDamageFactor;
    m_InverseMaxDamage = b.inverseMaximum;

    // The vehicle owns its inventory, and a second set-up replaces it. The mounts are given the
    // address of the body's live frame, so the inventory must not outlive m_State; the destructor
    // deletes it first.
    delete m_Inventory;
    m_Inventory = new CInventory();
    m_Inventory->SetOwner(this, this, float(model->m_ItemRecord.inventoryCapacity));
    m_Inventory->SetMounts(model->m_Body.m_Mesh.get(), &m_State.m_Frame);

    m_WheelCount = static_cast<int32_t>(model->m_Wheels.size());
    m_Wheels = std::make_unique<CWheel[]>(size_t(m_WheelCount));
    for (int32_t i = 0; i < m_WheelCount; ++i) {
        // A wheel's node marks the top of its suspension, where the model puts the body's sphere for it (the
        // bump stop); the wheel springs down from its mount, so that at rest the body stands on its wheels and
        // meets the ground through those spheres only when a suspension bottoms out.
        CWheelModel wheel = *model->m_Wheels[size_t(i)];
        if (wheel.m_SuspensionDir.z > 0.0f)
            wheel.m_SuspensionDir = -wheel.m_SuspensionDir;
        m_Wheels[size_t(i)].Init(this, 0.0f, 0.0f, wheel);
    }

    const CMesh* mesh = model->m_Body.m_Mesh.get();
    // The lists are cleared because this method can run again on the same vehicle. Propeller names
    // are matched with regard to case in three spellings, so a sub-mesh named in any other mix of
    // cases is not turned by PoseNodes.
    m_Propellers.clear();
    m_ForceNodes.clear();
    if (mesh) {
        if (m_MeshInstance)
            for (const auto& [child, node] : m_MeshInstance->m_SubInstances)
                if (child && child->m_Mesh && child->m_Mesh->m_Name.find("propeller") != std::string::npos)
                    m_Propellers.push_back(child);
        if (m_MeshInstance)
            for (const auto& [child, node] : m_MeshInstance->m_SubInstances)
                if (child && child->m_Mesh &&
                    (child->m_Mesh->m_Name.find("Propeller") != std::string::npos ||
                     child->m_Mesh->m_Name.find("PROPELLER") != std::string::npos))
                    m_Propellers.push_back(child);
        for (const CMeshNode& node : mesh->m_Nodes) {
            if (node.m_Type != MESH_NODE_FORCE)
                continue;
            TForceNode force;
            // A node whose record cannot be read is left out, so ApplyForceNodes meets only
            // complete records. The frame stays in body coordinates and is carried into the world
            // at each step.
            if (ReadForceNodeRecord(node.GetData(), node.GetDataLength(), force.record)) {
                force.frame = node.m_Transform;
                m_ForceNodes.push_back(force);
            }
        }
    }
    // The game object and the bounded object each have an m_Flags, so the qualifier is needed to
    // reach the collision flags.
    CBoundedObject::m_Flags |= COLLIDE_FILTERED;

    const TVehicleDriveRecord& d = model->m_Drive;
    m_BoostCapacity = d.boostCapacity;
    m_BoostRecharge = d.boostRecharge;
    m_Boost = d.boostAtStart;
    m_Fuel = d.fuelAtStart;
    m_FuelCapacity = d.fuelCapacity;
    m_FuelUse = d.fuelUse;
    if (m_MeshInstance)
        for (int32_t i = 0; i < m_WheelCount; ++i) {
            const CWheelModel& w = *model->m_Wheels[size_t(i)];
            // The sub-mesh of a wheel that should not be shown is hidden. Its index is tested
            // against both ends of the list, because a negative index means that the wheel has no
            // sub-mesh.
            if (!w.m_Parameters.showWheel && w.m_WheelIndex >= 0 &&
                size_t(w.m_WheelIndex) < m_MeshInstance->m_SubInstances.size())
                if (CMeshInstance* child = m_MeshInstance->m_SubInstances[size_t(w.m_WheelIndex)].first)
                    child->m_Hidden = true;
        }
    ClearControls();

    m_Towed.reset();
    if (model->m_Towed && mesh && model->m_TowedSubMesh >= 0 &&
        size_t(model->m_TowedSubMesh) < mesh->m_AttachNodes.size()) {
        const CVehicleModel* towedModel = model->m_Towed.get();
        const CMesh* towedMesh = towedModel->m_Body.m_Mesh.get();
        const int32_t hitch = towedMesh ? towedMesh->FindNodeIndex(MESH_NODE_HITCH) : -1;
        if (hitch < 0)
            DebugPrintf("CVehicle: towed vehicle without a hitch node, hitched at its centre\n");
        m_TowedHitchPoint = hitch >= 0 ? towedMesh->m_Nodes[size_t(hitch)].m_Transform.m_Position : TVector3();
        m_HitchPoint = mesh->m_Nodes[mesh->m_AttachNodes[size_t(model->m_TowedSubMesh)]].m_Transform.m_Position;
        // The towed body starts with the same axes as the towing one and is placed so that the two
        // hitch points meet. With level axes at the origin, a hitch at (-3, 0, 0), a towed hitch
        // at (2, 0, 0) and no centre-of-mass offset, it lands at (-5, 0, 0), which puts its hitch
        // at (-3, 0, 0). A gap here would make the springs in Simulate pull from the first step
        // on.
        COrientation towedFrame = m_State.m_Frame;
        towedFrame.m_Position = m_State.m_Frame.LocalToWorld(m_HitchPoint) -
                                m_State.m_Frame.LocalToWorldDir(m_TowedHitchPoint) +
                                m_State.m_Frame.LocalToWorldDir(CentreOfMassOffset(towedMesh));
        // The same method builds the towed vehicle, so a towed model that has a towed part of its
        // own is followed in turn. If this fails, the set-up still succeeds, only without a towed
        // vehicle.
        auto towed = std::make_unique<CVehicle>();
        towed->m_OwnerId = m_OwnerId;
        if (towed->InitFromModel(towedFrame, modelResourceId, towedModel))
            m_Towed = std::move(towed);
    }
    return true;
}

void CVehicle::OnAdded(bool /*announce*/)
{
    CGameWorld* world = GetGameWorld();
    CResourceLibrary* library = world ? world->GetResourceLibrary() : nullptr;
    const CMesh* mesh = m_Model ? m_Model->m_Mesh.get() : nullptr;
    const int32_t table = mesh ? mesh->FindNodeIndex(MESH_NODE_SOUND_TABLE) : -1;
    const CMeshNode* node = table >= 0 ? &mesh->m_Nodes[size_t(table)] : nullptr;
    m_EngineSound = LoadMeshSound(node, "engine", library);
    m_GlassSound = LoadMeshSound(node, "glass_break", library);
    m_SlideSoundId = LoadMeshSound(node, "rubber_slide", library);
    m_JoltSound = LoadMeshSound(node, "shock_jolt", library);
    CSoundMan* sounds = world ? world->GetSoundMan() : nullptr;
    // Fallbacks fill in for the engine, glass and jolt sounds that the mesh does not name. The
    // slide sound has none.
    if (sounds) {
        m_EngineSound = SoundIdOrDefault(m_EngineSound, "data/sounds/biplane.wav", library);
        m_GlassSound = SoundIdOrDefault(m_GlassSound, "data/sounds/planecrash.wav", library);
        m_JoltSound = SoundIdOrDefault(m_JoltSound, "data/sounds/hit_wall.wav", library);
        // The record carries addresses inside m_State, through which the looping sound can follow
        // the vehicle; StopEngine must therefore run before the state goes. A vehicle that already
        // has a controller starts no engine voice here.
        if (GetController() == nullptr && m_EngineSound >= 0) {
            TPlayingRecord record;
            record.loop = 1;
            record.radius = VEHICLE_ENGINE_RADIUS;
            record.position = m_State.m_Frame.m_Position;
            record.follow = &m_State.m_Frame.m_Position;
            record.velocity = &m_State.m_Velocity;
            m_EngineVoice = sounds->PlayAt(m_EngineSound, record);
        }
    } else {
        m_EngineSound = -1;
    }
    if (CSessionManager* session = Session()) {
        TRadarRecord radar;
        radar.teamId = GetOwnerTeamId();
        radar.position = &m_State.m_Frame.m_Position;
        radar.velocity = &m_State.m_Velocity;
        radar.kind = 4;
        radar.mode = RADAR_MODE_ALWAYS;
        session->AddRadarRecord(m_Id, radar);
    }
    // The towed vehicle enters the octree only and is not added to the world as an object of its
    // own. Its fade, attach objects and motion are therefore run from this vehicle's Update and
    // Simulate.
    if (m_Towed && world)
        world->GetOctree().InsertObject(m_Towed.get());
}

void CVehicle::StopEngine()
{
    CGameWorld* world = GetGameWorld();
    // Setting the voice to -1 makes a second call do nothing, which matters because an empty tank,
    // destruction and the destructor can each call this in turn.
    if (CSoundMan* sounds = world && m_EngineVoice >= 0 ? world->GetSoundMan() : nullptr)
        sounds->Stop(m_EngineVoice);
    m_EngineVoice = -1;
}

// ---- Messages ------------------------------------------------------------------------------------------------

bool CVehicle::HandleMessage(int32_t sender, TMessageHeader* message)
{
    const uint32_t size = static_cast<uint32_t>(message->size);
    // This machine drives its own player's avatar: the copies of its motion that come back (in local mode the
    // player's control state is delivered to itself) would pull it back to where it was.
    const bool ownMotion = message->type == MSG_CREATE_ANNOUNCE || message->type == MSG_CREATE_QUIET ||
                           message->type == CONTROL_MSG_CONTROL_STATE;
    // The model test lets the first create message through, without which the vehicle could not be
    // set up. Damage updates are not held back, so a player's own vehicle still takes its damage
    // from them.
    if (ownMotion && m_VehicleModel && IsLocalPlayerAvatar())
        return true;
    switch (message->type) {
    case MSG_CREATE_ANNOUNCE:
    case MSG_CREATE_QUIET: return ApplyState(message, size);
    case CONTROL_MSG_CONTROLLER_UPDATE: return ApplyDamageUpdate(message, size);
    case CONTROL_MSG_CONTROL_STATE: return ApplyControlState(message, size);
    case CONTROL_MSG_ITEM_USE:
    case CONTROL_MSG_INVENTORY: return m_Inventory && m_Inventory->HandleMessage(message);
    default: return false;
    }
}

TVehicleState CVehicle::BuildState() const
{
    TVehicleState s;
    const CGameWorld* world = GetGameWorld();
    s.stamp = world ? world->m_WorldStamp : 0;
    s.ownerId = m_OwnerId;
    s.modelId = m_ModelResourceId;
    s.damage = m_Damage;
    s.steering = m_SteeringAngle;
    s.motion = MotionOf(m_State);
    s.wheels.resize(size_t(m_WheelCount));
    for (int32_t i = 0; i < m_WheelCount; ++i) {
        const CWheel& w = m_Wheels[size_t(i)];
        s.wheels[size_t(i)] = {w.m_Extension, w.m_ExtensionRate, w.m_Spin};
    }
    return s;
}

TControlState CVehicle::BuildControlState() const
{
    // The control state is cut from the full state: it keeps the stamp, steering, motion and
    // wheels and leaves out owner, model and damage.
    const TVehicleState full = BuildState();
    TControlState s;
    s.stamp = full.stamp;
    s.steering = full.steering;
    if (m_Inventory) {
        s.hasAim = true;
        s.aim[0] = m_Inventory->m_Aim.x;
        s.aim[1] = m_Inventory->m_Aim.y;
        s.aim[2] = m_Inventory->m_Aim.z;
    }
    s.motion = full.motion;
    s.wheels = full.wheels;
    return s;
}

TMessageHeader* CVehicle::GetStateMessage(bool /*full*/)
{
    CGameWorld* world = GetGameWorld();
    if (!world || !m_VehicleModel)
        return nullptr;
    TVehicleStateMessage message;
    message.vehicle = BuildState();
    // The receiver works out the expected size from whether it has a towed vehicle itself, so both
    // sides must have been set up from the same model.
    message.towing = m_Towed != nullptr;
    if (m_Towed)
        message.towed = m_Towed->BuildState();
    return BuildMessage(*world, m_Id, MSG_CREATE_QUIET, message);
}

TMessageHeader* CVehicle::GetControlStateMessage()
{
    CGameWorld* world = GetGameWorld();
    if (!world || !m_VehicleModel)
        return nullptr;
    TControlStateMessage message;
    message.vehicle = BuildControlState();
    message.towing = m_Towed != nullptr;
    if (m_Towed)
        message.towed = m_Towed->BuildControlState();
    return BuildMessage(*world, m_Id, CONTROL_MSG_CONTROL_STATE, message);
}

TMessageHeader* CVehicle::GetControllerUpdateMessage()
{
    CGameWorld* world = GetGameWorld();
    if (!world)
        return nullptr;
    TControllerUpdate update;
    update.stamp = world->m_WorldStamp;
    update.damage = m_Damage;
    return BuildMessage(*world, m_Id, CONTROL_MSG_CONTROLLER_UPDATE, update);
}

void CVehicle::SetDamageFromPeer(float damage)
{
    // The condition is noted before the damage changes, so OnDestroyed runs once, on the step from
    // alive to destroyed, however many messages repeat the final value. The clamp keeps a peer's
    // value within 0 and m_MaxDamage.
    const bool wasAlive = !IsDestroyedNow();
    m_Damage = std::clamp(damage, 0.0f, m_MaxDamage);
    if (wasAlive && IsDestroyedNow())
        OnDestroyed();
}

void CVehicle::ApplyTarget(const TVehicleMotion& motion) { m_State.SetNetworkTarget(SnapshotOf(motion)); }

void CVehicle::ApplyWheelRecords(const std::vector<TWheelRecord>& wheels)
{
    // Surplus records are ignored, and wheels without a record keep their state.
    for (size_t i = 0; i < wheels.size() && i < size_t(m_WheelCount); ++i)
        m_Wheels[i].SetState(wheels[i].extension, wheels[i].extensionRate, wheels[i].spin);
}

bool CVehicle::ApplyState(const TMessageHeader* message, uint32_t size)
{
    // The wheel count, and with it the size of the message, is known only once the model is. A
    // vehicle without a model therefore reads the leading part alone, sets itself up from the
    // model id and frame in it, and then reads the whole message with the right counts.
    if (m_VehicleModel == nullptr) {
        // The leading part alone (no wheels) gives the model and the frame.
        TVehicleStateMessage first;
        if (size < VehicleStateSize(0, 0, false) || !ReadSlice(message, 0, VehicleStateSize(0, 0, false), first)) {
            DebugPrintf("CVehicle: state message of %u bytes refused\n", size);
            return false;
        }
        DebugPrintf("CVehicle: Initializing in State Message...\n");
        if (!InitFromMesh(SnapshotOf(first.vehicle.motion).frame, first.vehicle.modelId, false))
            return false;
    }
    // The size must match exactly: this vehicle's part with its wheels, followed by the towed
    // vehicle's part with its own. Both slices are read before any value is applied, so a refused
    // message cannot leave one half updated and the other not.
    const size_t towedWheels = m_Towed ? size_t(m_Towed->m_WheelCount) : 0;
    const uint32_t expected = VehicleStateSize(size_t(m_WheelCount), towedWheels, m_Towed != nullptr);
    const uint32_t own = VehicleStateSize(size_t(m_WheelCount), 0, false);
    TVehicleStateMessage vehicle, towed;
    if (size != expected || !ReadSlice(message, 0, own, vehicle) ||
        (m_Towed && !ReadSlice(message, own, size - own, towed))) {
        DebugPrintf("CVehicle: state message of %u bytes refused (%u expected)\n", size, expected);
        return false;
    }
    SetDamageFromPeer(vehicle.vehicle.damage);
    m_SteeringAngle = vehicle.vehicle.steering;
    ApplyTarget(vehicle.vehicle.motion);
    ApplyWheelRecords(vehicle.vehicle.wheels);
    m_OwnerId = vehicle.vehicle.ownerId;
    if (m_Towed) {
        m_Towed->SetDamageFromPeer(towed.vehicle.damage);
        m_Towed->m_SteeringAngle = towed.vehicle.steering;
        m_Towed->ApplyTarget(towed.vehicle.motion);
        m_Towed->ApplyWheelRecords(towed.vehicle.wheels);
    }
    return true;
}

bool CVehicle::ApplyControlState(const TMessageHeader* message, uint32_t size)
{
    // Control states are taken only by a vehicle flagged as a player's avatar. The size rule is
    // the one ApplyState uses.
    if ((CGameObject::m_Flags & OBJECT_PLAYER_AVATAR) == 0) {
        DebugPrintf("CVehicle: Client / Server dispute over control...");
        return false;
    }
    const size_t towedWheels = m_Towed ? size_t(m_Towed->m_WheelCount) : 0;
    const uint32_t expected = VehicleStateSize(size_t(m_WheelCount), towedWheels, m_Towed != nullptr);
    const uint32_t own = VehicleStateSize(size_t(m_WheelCount), 0, false);
    TControlStateMessage vehicle, towed;
    if (size != expected || !ReadSlice(message, 0, own, vehicle) ||
        (m_Towed && !ReadSlice(message, own, size - own, towed))) {
        DebugPrintf("CVehicle: control state message of %u bytes refused (%u expected)\n", size, expected);
        return false;
    }
    if (m_Inventory) {
        m_Inventory->m_Aim = {vehicle.vehicle.aim[0], vehicle.vehicle.aim[1], vehicle.vehicle.aim[2]};
        m_Inventory->m_AimValid = true;
    }
    m_SteeringAngle = vehicle.vehicle.steering;
    ApplyTarget(vehicle.vehicle.motion);
    ApplyWheelRecords(vehicle.vehicle.wheels);
    if (m_Towed) {
        m_Towed->m_SteeringAngle = towed.vehicle.steering;
        m_Towed->ApplyTarget(towed.vehicle.motion);
        m_Towed->ApplyWheelRecords(towed.vehicle.wheels);
    }
    return true;
}

bool CVehicle::ApplyDamageUpdate(const TMessageHeader* message, uint32_t size)
{
    TControllerUpdate update;
    if (!ReadPayload(message, size, update))
        return false;
    SetDamageFromPeer(update.damage);
    return true;
}

// ---- Input, damage, destruction ------------------------------------------------------------------------------

void CVehicle::HandleInput(const TInputEvent& event)
{
    if (IsDestroyedNow())
        return;
    const CGameWorld* world = GetGameWorld();
    const float dt = world && world->m_Dt > 0.0f ? world->m_Dt : 0.033f;
    // A negative action ends what the positive one began: 34 turns boosting on and -34 turns it
    // off. Actions 45 to 48 fire items 0 to 3 directly, so 47 picks item 2, while 42 fires the
    // selected item if there is one. Boosting starts only when more is left than one tick uses.
    switch (event.action) {
    case 31:
        if (AnyWheelOnGround() && m_VehicleModel)
            m_State.m_Velocity.z += m_VehicleModel->m_Drive.jumpSpeed;
        break;
    case 34: m_Boosting = m_Boost > dt; break;
    case -34: m_Boosting = false; break;
    case 40: m_Action40Held = true; break;
    case -40: m_Action40Held = false; break;
    case 41: m_FlashLights = true; break;
    case -41: m_FlashLights = false; break;
    case 42:
        if (m_Inventory) {
            m_ItemIndex = m_Inventory->GetSelectedIndex();
            m_Fire = m_ItemIndex >= 0;
        }
        break;
    case 43:
        if (m_Inventory)
            m_Inventory->NextItem();
        break;
    case 44:
        if (m_Inventory)
            m_Inventory->PreviousItem();
        break;
    case 45:
    case 46:
    case 47:
    case 48:
        m_Fire = true;
        m_ItemIndex = event.action - 45;
        break;
    case -42:
    case -45:
    case -46:
    case -47:
    case -48: m_Fire = false; break;
    // Letting go of the throttle opens the 0.5 second window in which PollControls answers a new
    // press with full throttle at once.
    case -19: m_ThrottleTimer = 0.0f; break;
    default: break;
    }
    // The towed vehicle gets the same event, so that its lights, for example, flash along with
    // this one's.
    if (m_Towed)
        m_Towed->HandleInput(event);
}

float CVehicle::GetTriggerValue(int32_t eventType)
{
    auto value = [](bool on) { return on ? 1.0f : 0.0f; };
    // Events 40 to 45 answer 1 or 0 from the controls. A throttle of exactly 0 gives 0 for both 41
    // and 42.
    switch (eventType) {
    case 40: return value(m_Boosting);
    case 41: return value(m_Throttle > 0.0f);
    case 42: return value(m_Throttle < 0.0f);
    case 43: return value(m_Brake || m_Handbrake);
    case 44: return value(m_Action40Held);
    case 45: return value(m_FlashLights);
    default: return CBody::GetTriggerValue(eventType);
    }
}

bool CVehicle::CanCollideWith(CCollisionObject* /*other*/)
{
    // The projectiles and mines this vehicle fires are the only things it lets pass, and there are none yet.
    return true;
}

void CVehicle::AddDamage(IntersectionHit* contact, float amount)
{
    if (!IsDestroyedNow() && std::floor((m_Damage - amount) * 0.1f) < std::floor(m_Damage * 0.1f))
        PlaySoundAt(m_GlassSound, contact ? contact->point : m_State.m_Frame.m_Position, BODY_SOUND_RADIUS);
    CBody::AddDamage(contact, amount);
}

void CVehicle::OnDestroyed()
{
    // The damage is raised to its maximum because this can be called on a vehicle with damage to
    // spare, as when it drops out of the environment. Otherwise it would go on counting as alive.
    m_Damage = m_MaxDamage;
    ClearControls();
    CGameWorld* world = GetGameWorld();
    // The explosion is made on machines that are not clients. A return of 0 from AddObject means
    // that the world did not take it, so it is still owned here and has to be deleted.
    if (world && !IsClientMachine()) {
        auto* explosion = new CExplosion();
        explosion->Explode(m_State.m_Frame.m_Position - TVector3(0.0f, 0.0f, 2.0f), TVector3(0.0f, 0.0f, 1.0f), 0, 1.0f,
                           2.0f, 2.0f, 50.0f, 2000.0f, 400.0f, m_OwnerId);
        if (world->AddObject(explosion, -1) == 0)
            delete explosion;
    }
    StopEngine();
    m_WreckTimer = VEHICLE_WRECK_SECONDS;
    DebugPrintf("CVehicle: Destroying Vehicle! (vehicle ID = %d will remain for %d seconds).\n", m_Id,
                int32_t(VEHICLE_WRECK_SECONDS));
}

// ---- Update --------------------------------------------------------------------------------------------------

void CVehicle::SetFrameAlpha(float alpha)
{
    SetAlpha(alpha);
    for (int32_t i = 0; i < m_WheelCount; ++i)
        if (m_Wheels[size_t(i)].m_MeshInstance)
            m_Wheels[size_t(i)].m_MeshInstance->SetAlpha(alpha, true);
}

void CVehicle::UpdateFade(float dt)
{
    // One timer serves two purposes. In a wreck it counts down and gives the alpha: with 2 seconds
    // left it is 0.5, and at zero the object is marked deleted, once. In a living vehicle it
    // counts up to BODY_FADE_FULL and fades the vehicle in, with 1 second giving 0.5.
    if (IsDestroyedNow()) {
        m_WreckTimer -= dt;
        if (m_WreckTimer > 0.0f) {
            SetFrameAlpha(m_WreckTimer * 0.25f);
        } else if (!IsPendingDelete()) {
            DebugPrintf("CVehicle: Removing Object Completely (ID = %d)!\n", m_Id);
            MarkDeleted();
        }
        return;
    }
    if (m_WreckTimer < BODY_FADE_FULL)
        m_WreckTimer = std::min(BODY_FADE_FULL, m_WreckTimer + dt);
    SetFrameAlpha(m_WreckTimer * 0.5f);
}

void CVehicle::Update(float dt)
{
    m_SinceCollisionSound += dt;
    UpdateFade(dt);
    if (m_Towed)
        m_Towed->UpdateFade(dt);
    if (m_Inventory)
        m_Inventory->Update(dt);
    if (IsDestroyedNow()) {
        // UpdateFade has already counted the timer down in this tick, so control is taken away
        // only after the wreck's time has run out.
        if (m_WreckTimer < 0.0f)
            RemoveControl();
    } else {
        UpdateController(dt);
        // A vehicle an AI controller drives is not also read from the local controls, which would undo its
        // steering every tick.
        if (GetController() == nullptr && IsLocalPlayerAvatar()) {
            CGameWorld* world = GetGameWorld();
            CInputMan& input = InputOf(world);
            // The values are indexed by action number, so entries below 19 stay 0. Whether the
            // joystick has action 27 bound decides if PollControls reads the lever or uses its
            // fixed value.
            TVehicleActionValues values{};
            for (int32_t action = 19; action <= 36; ++action)
                values[size_t(action)] = input.PollAction(action);
            const CSettings* settings = GetSettings();
            PollControls(dt, values, settings && settings->GetBinding(INPUT_DEVICE_JOYSTICK1, 27) != 0);
        }
        UpdateDrive(dt);
    }
    // The simulation runs after the controls, so input acts within the same tick. Wrecks are
    // simulated as well and keep falling and rolling; Integrate only leaves out their engine.
    Simulate(dt);
    UpdateAttachObjects(dt);
    if (m_Towed)
        m_Towed->UpdateAttachObjects(dt);
    WheelEffects(dt);
    COctree* environment = GetWorldEnvironment();
    // Only the floor of the environment counts, and the vehicle must be below it with its whole
    // box. The test for a destroyed vehicle keeps a falling wreck from being destroyed again on
    // each tick.
    if (!IsDestroyedNow() && environment && environment->HasRoot() && m_Box.max.z < environment->GetRootBox().min.z) {
        DebugPrintf("Vehicle: Vehicle ID=%d has exited environment bounds and will be destroyed!\n", m_Id);
        OnDestroyed();
    }
}

void CVehicle::WheelEffects(float dt)
{
    CGameWorld* world = GetGameWorld();
    CContactEffects* effects = world ? world->GetContactEffects() : nullptr;
    // Written as a negated comparison, the speed test also turns away a velocity that is not a
    // number.
    if (effects == nullptr || m_WheelCount == 0 || !(m_State.m_Velocity.Length() > 1.0f))
        return;
    CSoundMan* sounds = world->GetSoundMan();
    const float n = float(m_WheelCount);
    bool slide = false, jolt = false;
    for (int32_t i = 0; i < m_WheelCount; ++i) {
        CWheel& wheel = m_Wheels[size_t(i)];
        if (wheel.m_ContactObject == nullptr)
            continue;
        TContactEffectInfo where;
        where.m_Point = wheel.m_Contact.point;
        where.m_Normal = wheel.m_Contact.normal;
        where.m_OwnMaterial = wheel.m_Model.m_Parameters.tyreMaterial.index;
        where.m_OtherMaterial = wheel.m_GroundMaterial ? wheel.m_GroundMaterial->index : -1;
        where.m_Other = wheel.m_ContactObject;
        if (wheel.m_Gripping) {
            effects->OnRolling(where, wheel.m_GroundVelocity, wheel.GetLoadMass(), dt);
        } else {
            const TVector3 slip = wheel.GetTreadVelocity();
            if (Approx(slip) > 1.5f) {
                // A sliding wheel makes its effect only when its tread moves away from the body or
                // square to it, so wheels whose tread moves towards the body leave none.
                const TVector3 toBody = m_State.m_Frame.m_Position - wheel.GetCentre();
                if (slip.Dot(toBody) <= 0.0f)
                    effects->OnSliding(where, slip, wheel.GetLoadMass(), dt);
                // Read as a draw from 0 to 1, the random number gives each of n sliding wheels a
                // chance of dt / n. With 4 wheels and a tick of 0.033 that is about 0.008 for each
                // and 0.033 for all, or roughly one sound a second whatever the wheel count. The
                // jolt below uses 4 * dt and comes about four times as often.
                if (sounds && float(GameRand()) / 32767.0f * n < dt)
                    slide = true;
            }
        }
        if (wheel.m_Extension > 0.85f * wheel.m_Model.m_SuspensionLength && sounds &&
            float(GameRand()) / 32767.0f * n < 4.0f * dt)
            jolt = true;
    }
    // The flags gather the result over all wheels, so at most one slide and one jolt sound start
    // in a tick.
    if (slide) {
        ++m_SlideSoundsChosen;
        PlaySoundAt(m_SlideSoundId, m_State.m_Frame.m_Position, BODY_SOUND_RADIUS);
    }
    if (jolt) {
        ++m_JoltSoundsChosen;
        PlaySoundAt(m_JoltSound, m_State.m_Frame.m_Position, BODY_SOUND_RADIUS);
    }
}

void CVehicle::Render(CMeshRenderer* context)
{
    // The nodes must be posed before the body is drawn, or the wheels and propellers would show
    // the pose of the frame before.
    PoseNodes();
    CBody::Render(context);
    for (int32_t i = 0; i < m_WheelCount; ++i)
        m_Wheels[size_t(i)].Render(context);
    if (m_Inventory)
        m_Inventory->Draw(context);
}

void CVehicle::UpdateLights(float dt)
{
    if (m_MeshInstance == nullptr || m_MeshInstance->m_Mesh == nullptr)
        return;
    // The clock goes back to zero while the lights are off, so flashing begins with the dark half.
    // If the period were 1 second, the light would come on just after 0.5 and go off again at 1.
    if (m_FlashLights) {
        m_FlashClock += dt;
        if (m_FlashClock >= VEHICLE_FLASH_PERIOD)
            m_FlashClock = 0.0f;
    } else {
        m_FlashClock = 0.0f;
    }
    const bool flashOn = m_FlashLights && m_FlashClock > VEHICLE_FLASH_PERIOD * 0.5f;
    const bool brakeOn = m_Brake || m_Handbrake;
    CMesh* mesh = m_MeshInstance->m_Mesh;
    for (int32_t index : m_MeshInstance->m_TextureAnimationNodes) {
        const CMeshNode& node = mesh->m_Nodes[size_t(index)];
        const std::string name = node.GetDataString();
        bool on;
        // A name that holds both words is taken as a brake light, because that test comes first.
        if (ContainsNoCase(name, "brake"))
            on = brakeOn;
        else if (ContainsNoCase(name, "flash"))
            on = flashOn;
        else
            continue;
        // The light's track holds two textures: off, then on.
        uint32_t frames = 0, slot = 0;
        // In the node's data the number of textures lies at byte 64, the slot at 68 and the
        // texture indices from 76 on, four bytes each, so the index for "on" is at 80. The copies
        // avoid reading numbers straight from bytes that need not be aligned. A track that lacks
        // the wanted entry is skipped.
        std::memcpy(&frames, node.m_Data.data() + 64, 4);
        std::memcpy(&slot, node.m_Data.data() + 68, 4);
        const uint32_t frame = on ? 1u : 0u;
        if (frame >= frames)
            continue;
        uint32_t texture = 0;
        std::memcpy(&texture, node.m_Data.data() + 76 + size_t(frame) * 4, 4);
        // The indices refer to the root mesh's textures when the mesh has a root. An index past
        // the end sets a null texture.
        CMesh* root = mesh->m_Root ? mesh->m_Root : mesh;
        m_MeshInstance->SetSlotTexture(slot, texture < root->m_Textures.size() ? root->m_Textures[texture] : nullptr);
    }
}

// ---- AI steering ---------------------------------------------------------------------------------------------

void CVehicle::Stop()
{
    if (!m_VehicleModel)
        return;
    // A vehicle with driven wheels brakes. One without has nothing to brake with, so it pushes
    // with 0.3 against each component of its own motion; a positive side axis acts towards
    // negative y, which is why that sign is the other way round.
    if (m_VehicleModel->m_Drive.driveType != DRIVE_NONE) {
        m_Brake = m_Handbrake = true;
        return;
    }
    const TVector3 v = m_State.m_Frame.WorldToLocalDir(m_State.m_Velocity);
    m_Throttle = v.x > 0.0f ? -0.3f : 0.3f;
    m_SideAxis = v.y > 0.0f ? 0.3f : -0.3f;
    m_VerticalAxis = v.z > 0.0f ? -0.3f : 0.3f;
}

void CVehicle::SteerTowards(const TVector3& target, uint32_t /*flags*/, float throttle, float arrivalRadius)
{
    if (!m_VehicleModel || m_VehicleModel->m_Drive.driveType < 0)
        return;
    const TVector3 d = target - m_State.m_Frame.m_Position;
    const float L = Approx(d);
    const TVehicleDriveRecord& drive = m_VehicleModel->m_Drive;
    if (drive.driveType == DRIVE_NONE) {
        // Without driven wheels there are two phases: from 16 units on the vehicle only turns to
        // face the target, and nearer than that it moves straight towards it along all three axes
        // without turning.
        if (L >= 16.0f) {
            TurnTowards(target);
            return;
        }
        const TVector3 local = m_State.m_Frame.WorldToLocalDir(d);
        m_Throttle = local.x > 0.0f ? throttle : -throttle;
        m_SideAxis = local.y > 0.0f ? -throttle : throttle;
        m_VerticalAxis = local.z > 0.0f ? throttle : -throttle;
        return;
    }
    // On arrival both brakes go on. A later call with a target outside the radius lets them go
    // again further down.
    if (L <= arrivalRadius) {
        m_SteeringAngle = 0.0f;
        m_Throttle = 0.0f;
        m_Brake = m_Handbrake = true;
        return;
    }
    const CGameWorld* world = GetGameWorld();
    const float dt = world && world->m_Dt > 0.0f ? world->m_Dt : 0.033f;
    const TVector3 local = m_State.m_Frame.WorldToLocalDir(d);
    // The heading is the angle to the target seen from the vehicle, 0 being straight ahead. Its
    // change since the last call, divided by the tick, gives the rate that damps the steering.
    const float a = std::atan2(local.y, local.x);
    const float rate = (a - m_PreviousHeading) / dt;
    m_PreviousHeading = a;
    const TVector3& v = m_State.m_Velocity;
    const float ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
    const float largest = std::max({ax, ay, az});
    // C is 0.025 times the estimate that Approx would give for the velocity, so the steering
    // reacts more strongly at speed. At 20 along one axis C is 0.5, and the gains below become 1.4
    // on the angle and 0.15 on its rate: a heading of 0.2 with no rate asks for -0.28.
    const float C = 0.025f * largest + 0.00625f * (ax + ay + az - largest);
    m_Brake = m_Handbrake = false;
    m_Throttle = throttle;
    float steering = -((0.8f * C + 1.0f) * a + 0.3f * C * rate);
    const float maximum = drive.maxSteerAngle;
    // The target asks for more than full lock. At more than 2 forward the handbrake helps the
    // vehicle round. When slower, with the target nearly behind, it backs up on the opposite lock:
    // a heading of 3 asks for -maximum and gets +maximum with the throttle reversed.
    if (steering > maximum || steering < -maximum) {
        steering = std::clamp(steering, -maximum, maximum);
        if (ForwardSpeed() > 2.0f) {
            m_Handbrake = true;
        } else if (std::fabs(a) > REVERSE_HEADING) {
            steering = steering > 0.0f ? maximum : -maximum;
            steering = -steering;
            m_Throttle = -m_Throttle;
        }
    }
    m_SteeringAngle = steering;
}

void CVehicle::TurnTowards(const TVector3& point)
{
    if (!m_VehicleModel || m_VehicleModel->m_Drive.driveType != DRIVE_NONE)
        return;
    const TVector3 local = m_State.m_Frame.WorldToLocal(point);
    // The axis grows with the angle and is full from 1 radian on: a point at 0.5 gives -0.5, one
    // at 2 gives -1.
    m_TurnAxis = std::clamp(-std::atan2(local.y, local.x), -1.0f, 1.0f);
}

bool CVehicle::UseItemAt(int32_t itemType, const TVector3& aim)
{
    if (!m_Inventory)
        return false;
    // The aim has to be set before Use, which is not handed it as an argument. A result of 0 from
    // Use counts as success.
    m_Inventory->m_Aim = aim;
    m_Inventory->m_AimValid = true;
    return m_Inventory->Use(itemType) == 0;
}

float CVehicle::DrivenWheelSpeed() const
{
    if (!m_VehicleModel)
        return 0.0f;
    // Radius times spin is the speed of the tread. Wheels 0 and 1 are the front pair and the last
    // two the rear pair, so with 6 wheels an all-wheel drive averages 0, 1, 4 and 5. With only 2
    // wheels each is counted twice and the factor 0.25 still gives their mean.
    auto speed = [this](int32_t i) { return m_Wheels[size_t(i)].m_Radius * m_Wheels[size_t(i)].m_Spin; };
    const int32_t n = m_WheelCount;
    switch (m_VehicleModel->m_Drive.driveType) {
    case DRIVE_FRONT: return n >= 2 ? 0.5f * (speed(0) + speed(1)) : 0.0f;
    case DRIVE_REAR: return n >= 2 ? 0.5f * (speed(n - 2) + speed(n - 1)) : 0.0f;
    case DRIVE_ALL: return n >= 2 ? 0.25f * (speed(0) + speed(1) + speed(n - 2) + speed(n - 1)) : 0.0f;
    default: return 0.0f;
    }
}

bool CVehicle::AnyWheelOnGround() const
{
    for (int32_t i = 0; i < m_WheelCount; ++i)
        if (m_Wheels[size_t(i)].m_ContactObject != nullptr)
            return true;
    return false;
}

// ---- Drive ---------------------------------------------------------------------------------------------------

void CVehicle::PollControls(float dt, const TVehicleActionValues& values, bool leverBound)
{
    auto value = [&values](int32_t action) { return values[size_t(action)]; };
    const float direct = value(19) - value(20);
    const float incremental = value(23) - value(24);
    // The kind of throttle used last stays in force. After the incremental actions the throttle
    // keeps its value when they are let go; after the direct ones it drops to 0.
    if (direct != 0.0f)
        m_IncrementalThrottle = false;
    else if (incremental != 0.0f)
        m_IncrementalThrottle = true;
    if (m_IncrementalThrottle) {
        // At 0.7 a second the way from 0 to full takes about 1.43 seconds.
        m_Throttle = std::clamp(m_Throttle + incremental * dt * 0.7f, -1.0f, 1.0f);
    } else {
        m_ThrottleTimer += dt;
        const float ramp = m_VehicleModel ? m_VehicleModel->m_Drive.throttleRamp : 1.0f;
        // A direct value of exactly 1 ramps up only if the throttle was let go at least 0.5
        // seconds ago. Pressing again sooner gives full throttle at once, and partial values from
        // an analog control are taken as they are.
        if (direct == 1.0f && m_ThrottleTimer >= 0.5f)
            m_Throttle = std::min(1.0f, m_Throttle + dt * ramp);
        else
            m_Throttle = direct;
    }
    m_SideAxis = value(22) - value(21);
    m_VerticalAxis = value(35) - value(36);
    m_SteerInput = value(22) - value(21);
    // With no lever bound the value is -1, which UpdateDrive turns into 0, the end of the lever's
    // range that gives the full steering angle.
    m_Lever = leverBound ? value(27) - value(28) : -1.0f;
    m_RollAxis = value(25) - value(26);
    m_TurnAxis = value(30) - value(29);
    m_PitchAxis = value(27) - value(28);
    m_Brake = value(33) > 0.0f;
    m_Handbrake = value(32) > 0.0f;
    if (ForwardSpeed() > 5.0f && m_Throttle < 0.0f) {
        m_Handbrake = true;
        m_Throttle = -m_Throttle;
    }
}

void CVehicle::UpdateDrive(float dt)
{
    if (!m_VehicleModel)
        return;
    const TVehicleDriveRecord& drive = m_VehicleModel->m_Drive;
    // The store refills even while boosting, so a recharge of 0.2 a second makes a boost cost 0.8
    // a second. It is held to the capacity after both steps, and an empty store ends the boost.
    m_Boost += dt * m_BoostRecharge;
    if (m_Boosting)
        m_Boost -= dt;
    m_Boost = std::min(m_Boost, m_BoostCapacity);
    if (m_Boost < 0.0f) {
        m_Boost = 0.0f;
        m_Boosting = false;
    }

    const float s = Approx(m_State.m_Velocity);
    const float steerRate = m_VehicleModel->SteerRate(s);
    const float returnRate = m_VehicleModel->ReturnRate(s);
    const float maximum = drive.maxSteerAngle;
    // Only a vehicle driven from the local controls is steered here. For others m_SteeringAngle
    // comes from SteerTowards or from messages, and the return to centre below would undo it.
    if (IsLocalPlayerAvatar() && GetController() == nullptr) {
        // Exactly -1 or 1 is treated as a key held down and moves the angle at a limited rate.
        // Values in between come from an analog control and set the angle directly, and 0 lets it
        // run back to the centre without passing it.
        if (m_SteerInput == -1.0f) {
            m_SteeringAngle = std::max(-maximum, m_SteeringAngle - dt * steerRate);
        } else if (m_SteerInput == 1.0f) {
            m_SteeringAngle = std::min(maximum, m_SteeringAngle + dt * steerRate);
        } else if (m_SteerInput != 0.0f) {
            // The exponent bends the response around the centre while keeping the sign: an input
            // of -0.5 with an exponent of 2 becomes -0.25.
            const float D = std::copysign(std::pow(std::fabs(m_SteerInput), drive.analogExponent), m_SteerInput);
            const float b = std::clamp(ForwardSpeed(), 0.0f, 1.0f);
            const float e = drive.analogBlendAtRest + (drive.analogBlendAtSpeed - drive.analogBlendAtRest) * b;
            const float k = (m_Lever + 1.0f) * 0.5f;
            // The lever, mapped to k from 0 to 1, blends between two ranges. With a positive
            // exponent e, k = 0 gives D * maximum and k = 1 gives D * analogMinFactor. The
            // exponent itself moves from its value at rest to its value at speed, which it reaches
            // at a forward speed of 1.
            m_SteeringAngle = D * maximum + std::pow(k, e) * (D * drive.analogMinFactor - D * maximum);
        } else if (m_SteeringAngle > 0.0f) {
            m_SteeringAngle = std::max(0.0f, m_SteeringAngle - dt * returnRate);
        } else if (m_SteeringAngle < 0.0f) {
            m_SteeringAngle = std::min(0.0f, m_SteeringAngle + dt * returnRate);
        }
    }

    UpdateFiring();

    const int32_t n = m_WheelCount;
    if (n >= 2) {
        for (int32_t i = 0; i < n; ++i) {
            const bool front = i < 2;
            const bool back = i >= n - 2;
            // The brake locks the first two wheels and the handbrake the last two. With 2 wheels
            // either one locks both, and with 3 the middle wheel answers to both.
            m_Wheels[size_t(i)].SetLocked((front && m_Brake) || (back && m_Handbrake));
        }
        // Rolling the body needs more than three wheels and either the pushable flag or all wheels
        // off the ground. The torque is scaled by the mass, and without mass properties it is 0.
        if (n > 3 && m_RollAxis != 0.0f && ((CBoundedObject::m_Flags & COLLIDE_PUSHABLE) || !AnyWheelOnGround())) {
            const float mass = m_State.m_MassProperties ? m_State.m_MassProperties->mass : 0.0f;
            m_State.AddTorque(m_State.m_Frame.GetXAxis() * (mass * m_RollAxis * 16.0f));
        }
        m_Wheels[0].m_SteeringAngle = m_SteeringAngle;
        m_Wheels[1].m_SteeringAngle = m_SteeringAngle;
        // The rear pair steers against the front: a ratio of 0.5 turns an angle of 0.4 into -0.2.
        // At least four wheels are needed, since with fewer the pairs would overlap and this would
        // overwrite the front angle.
        if (n > 3 && drive.rearSteerRatio > 0.0f) {
            m_Wheels[size_t(n - 2)].m_SteeringAngle = -drive.rearSteerRatio * m_SteeringAngle;
            m_Wheels[size_t(n - 1)].m_SteeringAngle = -drive.rearSteerRatio * m_SteeringAngle;
        }
    }
    UpdateLights(dt);
}

void CVehicle::UpdateFiring()
{
    if (!m_Fire || m_ItemIndex == -1 || m_Inventory == nullptr)
        return;
    // The item is used once, and then m_Fire stays on only for an automatic item with some left.
    // Any other item needs a new press for its next use.
    m_Inventory->Use(m_ItemIndex);
    const CItemType* type = GetItemType(m_ItemIndex);
    m_Fire = m_Inventory->GetCount(m_ItemIndex) > 0 && type != nullptr && type->m_Automatic;
}

void CVehicle::SplitWheelTorque(float torque, float* perWheel) const
{
    // The caller's array must hold m_WheelCount entries. They are cleared first, so wheels that
    // are not driven get 0.
    const int32_t n = m_WheelCount;
    for (int32_t i = 0; i < n; ++i)
        perWheel[i] = 0.0f;
    if (!m_VehicleModel || n < 2)
        return;
    switch (m_VehicleModel->m_Drive.driveType) {
    case DRIVE_FRONT: perWheel[0] = perWheel[1] = torque * 0.5f; break;
    case DRIVE_REAR: perWheel[n - 2] = perWheel[n - 1] = torque * 0.5f; break;
    case DRIVE_ALL: {
        // The share moves from the rear to the front with speed. At rest f is 0.1, so the front
        // wheels get 0.1 each and the rear ones 0.4 each; from about 30 forward it is the other
        // way round. The four shares add up to the whole torque at any speed.
        const float g = std::clamp(ForwardSpeed() * 0.0333f, 0.0f, 1.0f);
        const float f = (0.6f * g + 0.2f) * 0.5f;
        // With two wheels the pair is both front and back: each share lands on it.
        perWheel[n - 2] = perWheel[n - 1] = torque * (0.5f - f);
        perWheel[0] += torque * f;
        perWheel[1] += torque * f;
        break;
    }
    default: break;
    }
}

void CVehicle::UpdateEngine(float dt)
{
    if (!m_VehicleModel)
        return;
    const TVehicleDriveRecord& drive = m_VehicleModel->m_Drive;
    // A negative throttle puts fuel back, never more than the tank holds.
    m_Fuel = std::min(m_Fuel - m_FuelUse * m_Throttle * dt, std::max(m_FuelCapacity, 0.0f));
    // An empty tank ends the step here, before the force nodes and the wheel torque, so such a
    // vehicle only coasts.
    if (m_Fuel < 0.0f) {
        m_Fuel = 0.0f;
        m_Throttle = 0.0f;
        StopEngine();
        return;
    }
    ApplyForceNodes(dt);
    const float w = std::min(std::fabs(DrivenWheelSpeed()), VEHICLE_MAX_WHEEL_SPEED);
    // The torque curve is read with the absolute wheel speed, and the throttle supplies the sign,
    // so reversing uses the same curve.
    float torque = m_VehicleModel->EvaluateTorque(w) * drive.torqueFactor * m_Throttle;
    if (m_Boosting) {
        torque *= drive.boostTorqueFactor;
        m_State.AddForce(m_State.m_Frame.GetXAxis() * (drive.boostForce * drive.torqueFactor));
    }
    const bool onGround = AnyWheelOnGround();
    // With the handbrake on, the body is turned about its vertical axis by an amount in proportion
    // to the steering, which lets it swing round. The test for a zero maximum guards the division.
    if (m_Handbrake && m_SteeringAngle != 0.0f && onGround && drive.maxSteerAngle != 0.0f)
        m_State.AddTorque(m_State.m_Frame.GetZAxis() *
                          -(drive.handbrakeTorque * m_SteeringAngle / drive.maxSteerAngle));

    // Tread speed raises the pitch above idle. Off the ground a vehicle under throttle uses 600 in
    // place of 400, so its engine races, and without throttle it falls back to idle.
    m_EngineFrequencyTarget = onGround             ? int32_t(w * 400.0f) + VEHICLE_ENGINE_IDLE_FREQUENCY
                              : m_Throttle != 0.0f ? int32_t(w * 600.0f) + VEHICLE_ENGINE_IDLE_FREQUENCY
                                                   : VEHICLE_ENGINE_IDLE_FREQUENCY;
    CGameWorld* world = GetGameWorld();
    CSoundMan* sounds = world && m_EngineVoice >= 0 ? world->GetSoundMan() : nullptr;
    if (sounds && sounds->IsPlaying(m_EngineVoice))
        if (TPlayingRecord* voice = sounds->GetPlaying(m_EngineVoice)) {
            const int32_t current = voice->frequency > 0 ? voice->frequency : VEHICLE_ENGINE_IDLE_FREQUENCY;
            // The frequency covers a third of the gap at each step, so the pitch glides: a gap of
            // 3000 shrinks to 2000 and then to about 1333. Integer division stops it once the gap
            // is below 3.
            voice->frequency = current + (m_EngineFrequencyTarget - current) / 3;
            sounds->SetSourceFrequency(voice);
        }

    // At least one entry is kept, so that a vehicle without wheels still passes a usable array.
    std::vector<float> perWheel(size_t(std::max(m_WheelCount, 1)));
    SplitWheelTorque(torque, perWheel.data());
    for (int32_t i = 0; i < m_WheelCount; ++i)
        if (perWheel[size_t(i)] != 0.0f)
            m_Wheels[size_t(i)].ApplyTorque(perWheel[size_t(i)], dt);
}

// Turns a node's control kind into the number that scales its strength; a is the node's X axis in
// the world. Most control axes are split into two one-sided kinds, so that nodes pointing opposite
// ways can share one axis: a throttle of -0.4 gives 0 for kind 1 and 0.4 for kind 2. Unknown kinds
// give 0, which leaves the node without effect.
float CVehicle::ForceNodeFactor(const TForceNode& node, const TVector3& a) const
{
    const TVector3& v = m_State.m_Velocity;
    auto above = [](float x) { return x > 0.0f ? x : 0.0f; };
    auto below = [](float x) { return x < 0.0f ? -x : 0.0f; };
    auto whileZero = [](float x) { return x == 0.0f ? 1.0f : 0.0f; };
    const TForceNodeRecord& r = node.record;
    switch (r.controlKind) {
    case 0: return 1.0f;
    case 1: return above(m_Throttle);
    case 2: return below(m_Throttle);
    case 3: return above(m_VerticalAxis);
    case 4: return below(m_VerticalAxis);
    case 5: return below(m_SideAxis);
    case 6: return above(m_SideAxis);
    case 7: return below(m_TurnAxis);
    case 8: return above(m_TurnAxis);
    case 9: return above(m_PitchAxis);
    case 10: return below(m_PitchAxis);
    case 11: return above(m_RollAxis);
    case 12: return below(m_RollAxis);
    case 13: return 0.0f;
    case 14: return m_Boosting ? 1.0f : 0.0f;
    case 15: return whileZero(m_TurnAxis);
    case 16: return whileZero(m_PitchAxis);
    case 17: return whileZero(m_RollAxis);
    case 18: return m_Auxiliary ? 1.0f : 0.0f;
    // This comes to the damaged fraction and the next kind to the remaining one: 25 of 100 gives
    // 0.25 and 0.75. A maximum of 0 with no damage gives no number, which ApplyForceNodes skips.
    case 19: return 1.0f - (1.0f - m_Damage / m_MaxDamage);
    case 20: return 1.0f - m_Damage / m_MaxDamage;
    case 21: return IsBurning() ? 1.0f : 0.0f;
    case 22:
    case 23:
        // The factor is how far the body's Y or X axis points up or down, so a level body gives 0
        // and the sign tells the side. It is dropped while the roll control is at half or more, so
        // that a deliberate roll is not worked against.
        if (m_RollAxis > -0.5f && m_RollAxis < 0.5f)
            return r.controlKind == 22 ? m_State.m_Frame.GetYAxis().z : m_State.m_Frame.GetXAxis().z;
        return 0.0f;
    case 24: {
        if (r.wingFlag != FORCE_NODE_WING)
            return 0.0f;
        const TVector3 y = m_State.m_Frame.LocalToWorldDir(node.frame.GetYAxis());
        const TVector3 z = m_State.m_Frame.LocalToWorldDir(node.frame.GetZAxis());
        // The wing sees only the air flow across its span, which is the node's Y axis; motion
        // along the span is taken out.
        const TVector3 across = v - y * v.Dot(y);
        const float L = across.Length();
        if (!(L > 0.0f))
            return 0.0f;
        TVector3 m = Cross(across * (1.0f / L), y);
        if (!m.Normalize())
            return 0.0f;
        // c compares the wing's Z axis with the direction square to both flow and span. Flow along
        // X over a level wing gives c = 1. Outside the record's two bounds the wing gives nothing.
        const float c = z.Dot(m);
        if (!(c > r.lowerBound && c < r.upperBound))
            return 0.0f;
        // The result grows with the square of the flow speed, so 20 gives four times as much as
        // 10. The throttle term counts in full at zero throttle and is gone at full throttle.
        return (c + r.liftOffset + (1.0f - m_Throttle) * r.throttleLift) * L * L;
    }
    // This is the square of the speed across the axis, followed by the square along it and the
    // signed speed along it. A velocity of (3, 4, 0) with the axis along X gives 16, 9 and 3.
    case 25: return (v - a * v.Dot(a)).LengthSquared();
    case 26: return v.Dot(a) * v.Dot(a);
    case 27: return v.Dot(a);
    // Squaring makes small movements of a control gentler, so -0.5 gives 0.25. As above, each kind
    // answers to one side of its axis.
    case 28: return m_TurnAxis < 0.0f ? m_TurnAxis * m_TurnAxis : 0.0f;
    case 29: return m_TurnAxis > 0.0f ? m_TurnAxis * m_TurnAxis : 0.0f;
    case 30: return m_PitchAxis > 0.0f ? m_PitchAxis * m_PitchAxis : 0.0f;
    case 31: return m_PitchAxis < 0.0f ? m_PitchAxis * m_PitchAxis : 0.0f;
    case 32: return m_RollAxis > 0.0f ? m_RollAxis * m_RollAxis : 0.0f;
    case 33: return m_RollAxis < 0.0f ? m_RollAxis * m_RollAxis : 0.0f;
    default: return 0.0f;
    }
}

void CVehicle::ApplyForceNodes(float dt)
{
    if (!m_VehicleModel || !(dt > 0.0f))
        return;
    const float torqueFactor = m_VehicleModel->m_Drive.torqueFactor;
    const float mass = m_State.m_MassProperties ? m_State.m_MassProperties->mass : 0.0f;
    for (const TForceNode& node : m_ForceNodes) {
        const TVector3 a = m_State.m_Frame.LocalToWorldDir(node.frame.GetXAxis());
        const float f = ForceNodeFactor(node, a);
        // The finite test keeps a bad factor from reaching the summed force, where it would spoil
        // the motion of the whole body.
        if (f == 0.0f || !std::isfinite(f))
            continue;
        const TVector3 p = m_State.m_Frame.LocalToWorld(node.frame.m_Position);
        const float m = torqueFactor * node.record.strength * f;
        switch (node.record.applyMode) {
        case 0: m_State.AddForceAtPoint(a * m, p); break;
        case 1: m_State.AddForce(a * m); break;
        // Here the node works against gravity: a strength of 1 carries the full weight at the
        // node's point. The factor only switches the node on and does not scale the force.
        case 2: m_State.AddForceAtPoint(m_Model->m_Parameters.gravity * (-node.record.strength * mass), p); break;
        // The vertical part is dropped, so the node pushes level however the body leans.
        case 3: m_State.AddForceAtPoint(TVector3(a.x * m, a.y * m, 0.0f), p); break;
        case 4: {
            const float d = (m_State.m_Velocity * mass).Dot(a);
            if (d < 0.0f)
                m_State.AddForce(a * std::min(d / dt, m));
            break;
        }
        case 5: {
            const float d = m_State.m_AngularMomentum.Dot(a);
            const float k = std::min(d / dt, m);
            m_State.AddTorque(d <= 0.0f ? a * k : a * -k);
            break;
        }
        case 6: {
            const TVector3 P = m_State.m_Velocity * mass;
            // This drags against the body's momentum. The limit l / dt is the force that would use
            // up the momentum in one step, so a strong node brings the body to a stop without
            // throwing it backwards. The next mode does the same with the spin.
            const float l = Approx(P);
            if (l > 0.0f)
                m_State.AddForce(P * -(std::min(l / dt, m) / l));
            break;
        }
        case 7: {
            const TVector3& L = m_State.m_AngularMomentum;
            const float l = Approx(L);
            if (l > 0.0f)
                m_State.AddTorque(L * -(std::min(l / dt, m) / l));
            break;
        }
        case 8: m_State.AddTorque(a * m); break;
        default: break;
        }
    }
}

void CVehicle::Integrate(float dt)
{
    if (!(dt > 0.0f))
        return;
    COctree* environment = GetWorldEnvironment();
    // The body is out of its own wheels' way while they find the ground.
    const uint32_t collidable = CBoundedObject::m_Flags & COLLIDE_COLLIDABLE;
    CBoundedObject::m_Flags &= ~COLLIDE_COLLIDABLE;
    for (int32_t i = 0; i < m_WheelCount; ++i) {
        CWheel& wheel = m_Wheels[size_t(i)];
        // Where the wheel was posed last, before the body's move of this step: its ground velocity takes in the
        // body's motion as well as the suspension's.
        const TVector3 before = wheel.m_Frame.m_Position;
        if (environment)
            wheel.MoveAndCollide(environment, dt);
        wheel.m_GroundVelocity = (wheel.GetCentre() - before) * (1.0f / dt);
    }
    CBoundedObject::m_Flags |= collidable;
    const CGameWorld* world = GetGameWorld();
    ApplyGravityAndDrag(1.0f / (world && world->m_Dt > 0.0f ? world->m_Dt : dt));
    ApplyContactForces(dt);
    for (int32_t i = 0; i < m_WheelCount; ++i)
        m_Wheels[size_t(i)].UpdateSuspension(dt);
    for (int32_t i = 0; i < m_WheelCount; ++i) {
        CWheel& wheel = m_Wheels[size_t(i)];
        // The suspension pushes at the hub and not at the body's centre, so an unevenly loaded
        // vehicle pitches and rolls. All suspensions have been updated by then, so no wheel's
        // forces are added before another wheel's spring is worked out.
        m_State.AddForceAtPoint(wheel.m_SuspensionForce, wheel.GetHubPosition());
        wheel.ApplyTireForces(dt);
    }
    // A wreck still has its weight, contacts and wheels, but no engine and no force nodes.
    if (!IsDestroyedNow())
        UpdateEngine(dt);
}

namespace {

// A vehicle with its wheels on the ground, its throttle off and slower than its model's rest speed stops dead.
void StopAtRest(CVehicle& vehicle)
{
    const CRigidBodyModel* model = vehicle.m_Model;
    if (model == nullptr || vehicle.m_Throttle != 0.0f)
        return;
    if (!vehicle.AnyWheelOnGround() && (vehicle.CBoundedObject::m_Flags & COLLIDE_PUSHABLE) == 0)
        return;
    CRigidBodyState& state = vehicle.m_State;
    if (!(state.m_Velocity.Length() < model->m_Parameters.restSpeed))
        return;
    // The vertical speed is kept, so the suspension can still settle. Without this stop a parked
    // vehicle would creep on a slope.
    state.m_Velocity.x = state.m_Velocity.y = 0.0f;
    const TVector3& spin = model->m_Parameters.restSpin;
    const TVector3& w = state.m_AngularVelocity;
    // The spin about the vertical is cleared only when all three components are below their
    // limits, so a vehicle that is still rocking is left to settle.
    if (std::fabs(w.x) < spin.x && std::fabs(w.y) < spin.y && std::fabs(w.z) < spin.z) {
        state.m_AngularMomentum.z = 0.0f;
        state.m_AngularVelocity.z = 0.0f;
    }
}

// A step whose motion is not finite stops the body rather than spreading through the world.
void StopIfBroken(CVehicle& vehicle)
{
    CRigidBodyState& state = vehicle.m_State;
    const TVector3& v = state.m_Velocity;
    const TVector3& l = state.m_AngularMomentum;
    // Adding up the components needs just one test for each vector: a single infinity or
    // not-a-number carries through to the sum.
    if (std::isfinite(v.x + v.y + v.z) && std::isfinite(l.x + l.y + l.z))
        return;
    DebugPrintf("CVehicle: motion is not finite, vehicle stopped (ID = %d)\n", vehicle.m_Id);
    state.m_Velocity = state.m_AngularMomentum = state.m_AngularVelocity = TVector3();
}

} // namespace

void CVehicle::Simulate(float dt)
{
    if (!(dt > 0.0f))
        return;
    StopAtRest(*this);
    if (m_Towed)
        StopAtRest(*m_Towed);
    COctree* environment = GetWorldEnvironment();
    // If either body is awake both are moved, because the hitch ties them together and one cannot
    // stay behind.
    if (environment && (!IsResting() || (m_Towed && !m_Towed->IsResting()))) {
        MoveAndCollide(environment, dt);
        if (m_Towed)
            m_Towed->MoveAndCollide(environment, dt);
    }
    // This only gathers forces and torques on each body. Their effect on the motion is worked out
    // below, once both bodies have theirs.
    Integrate(dt);
    if (m_Towed)
        m_Towed->Integrate(dt);
    if (!m_Towed) {
        m_State.ApplyForces(dt);
        m_State.ClearForces();
        StopIfBroken(*this);
        return;
    }
    CRigidBodyState& a = m_State;
    CRigidBodyState& b = m_Towed->m_State;
    const float massA = a.m_MassProperties ? a.m_MassProperties->mass : 0.0f;
    const float massB = b.m_MassProperties ? b.m_MassProperties->mass : 0.0f;
    // The springs are scaled by the lighter body, so that a heavy towing vehicle does not give a
    // light trailer springs too stiff for it. With masses of 2000 and 500, the first spring has a
    // stiffness of 30 * 500 = 15000.
    const float m = std::min(massA, massB);
    CConstantForceAccumulator forceA, forceB;
    forceA.m_Body = &a;
    // The gathered forces are handed over as constants for the step, so that the solver can add
    // the hitch and spring forces to them.
    forceA.m_Force = a.m_Force;
    forceA.m_Torque = a.m_Torque;
    forceB.m_Body = &b;
    forceB.m_Force = b.m_Force;
    forceB.m_Torque = b.m_Torque;
    CBodyPairPointConstraintAccumulator hitch;
    hitch.m_BodyA = &a;
    hitch.m_BodyB = &b;
    hitch.m_PointA = m_HitchPoint;
    hitch.m_PointB = m_TowedHitchPoint;
    CSpringForceAccumulator springs[3];
    // The same offset is added on both sides, so the springs are slack while the two bodies stand
    // in line. The one 2 above the hitch pulls against pitch and roll, the one 1 to the side
    // against yaw and roll, and the third backs up the hitch point itself.
    const TVector3 offsets[3] = {{0.0f, 0.0f, 2.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    const float stiffness[3] = {30.0f, 30.0f, 40.0f};
    const float damping[3] = {5.0f, 5.0f, 8.0f};
    for (int i = 0; i < 3; ++i) {
        springs[i].m_BodyA = &a;
        springs[i].m_BodyB = &b;
        springs[i].m_PointA = m_HitchPoint + offsets[i];
        springs[i].m_PointB = m_TowedHitchPoint + offsets[i];
        springs[i].m_Stiffness = stiffness[i] * m;
        springs[i].m_Damping = damping[i] * m;
    }
    CRigidBodyState* bodies[2] = {&a, &b};
    CForceAccumulator* accumulators[6] = {&forceA, &forceB, &hitch, &springs[0], &springs[1], &springs[2]};
    // Both bodies are solved in one call because the hitch force on each depends on the motion of
    // the other.
    IntegrateBodiesRK4(bodies, accumulators, dt);
    // The forces were copied into the accumulators and have now acted; left in place they would be
    // counted again in the next step.
    a.ClearForces();
    b.ClearForces();
    StopIfBroken(*this);
    StopIfBroken(*m_Towed);
}

void CVehicle::PoseNodes()
{
    for (CMeshInstance* propeller : m_Propellers) {
        // The turn is added to the pose the node already has, so it builds up by 3 radians with
        // each call. No time enters into it, so the propeller's speed follows the rate at which
        // frames are drawn.
        COrientation local = propeller->m_Local;
        local.RotateAboutZ(3.0f);
        propeller->SetLocalTransform(local, true);
        propeller->SetSubSteps(10, true);
    }
    if (!m_MeshInstance || !m_VehicleModel)
        return;
    for (int32_t i = 0; i < m_WheelCount; ++i) {
        const CWheel& wheel = m_Wheels[size_t(i)];
        const CWheelModel& model = wheel.m_Model;
        if (!model.m_Parameters.showWheel || !model.m_Parameters.poseWheelNode || model.m_WheelIndex < 0 ||
            size_t(model.m_WheelIndex) >= m_MeshInstance->m_SubInstances.size())
            continue;
        CMeshInstance* node = m_MeshInstance->m_SubInstances[size_t(model.m_WheelIndex)].first;
        if (node == nullptr)
            continue;
        COrientation local;
        // With an axle node the wheel's node is put at the model's fixed hub; without one it is
        // put at the wheel's present centre and so rides up and down with the suspension.
        local.m_Position = model.m_AxleIndex >= 0 ? model.m_Hub : wheel.GetCentreLocal();
        // The order matters, since the two turns do not commute: spinning before steering would
        // give another pose as soon as the wheel is turned.
        local.RotateAboutZ(wheel.m_SteeringAngle);
        local.RotateAboutY(-wheel.m_SpinAngle);
        node->SetLocalTransform(local, true);
    }
}

float CVehicle::GetRadius() { return m_Model ? m_Model->m_SphereTree.m_Radius : 0.0f; }
