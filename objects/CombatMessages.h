// The payloads of the combat objects' messages (shields, pickups, creatures) after the 9-byte game message header,
// with one serialize function each in the session codec's manner (net/SessionMessages.h): the same field list
// writes and reads a record, and reading refuses a message shorter than its layout.
//
// Floats a peer sends are refused when they are not finite; the byte ranges of the creature's motion record are
// clamped by the creature itself when it applies the record.
#pragma once

#include "core/ByteArchive.h"
#include "core/MessageHeader.h"

#include <cstdint>
#include <vector>

class CGameWorld;

// Object types of the combat objects' state messages (+13).
constexpr uint8_t STATE_OBJECT_CREATURE = 5;
constexpr uint8_t STATE_OBJECT_PICKUP = 6;
constexpr uint8_t STATE_OBJECT_SHIELD = 17;
constexpr uint8_t STATE_OBJECT_MORTAR_SHELL = 10;
constexpr uint8_t STATE_OBJECT_BULLET = 11;
constexpr uint8_t STATE_OBJECT_MISSILE = 12;
constexpr uint8_t STATE_OBJECT_MINE = 13;
constexpr uint8_t STATE_OBJECT_TURRET = 18;

// Pickup messages: taken by someone, back in the world.
constexpr uint8_t PICKUP_MSG_TAKEN = 14;
constexpr uint8_t PICKUP_MSG_BACK = 15;

constexpr uint32_t SHIELD_STATE_SIZE = 52;
constexpr uint32_t PICKUP_STATE_SIZE = 75;
constexpr uint32_t PICKUP_BACK_SIZE = 17;
constexpr uint32_t CREATURE_MOTION_SIZE = 34;
constexpr uint32_t CREATURE_STATE_SIZE = 58;
constexpr uint32_t CREATURE_CONTROL_STATE_SIZE = 47;
constexpr uint32_t CREATURE_CONTROLLER_UPDATE_SIZE = 17;
constexpr uint32_t MORTAR_SHELL_STATE_SIZE = 80;
constexpr uint32_t BULLET_STATE_SIZE = 44;
constexpr uint32_t MISSILE_STATE_SIZE = 60;
constexpr uint32_t MINE_STATE_SIZE = 52;
constexpr uint32_t TURRET_STATE_SIZE = 84;
// Where a projectile or turret may be and how fast a projectile may fly: a peer's value outside is refused.
constexpr float COMBAT_MAX_COORDINATE = 1.0e6f;
constexpr float COMBAT_MAX_SPEED = 10000.0f;

struct TShieldState
{
    int32_t stamp = 0;
    uint8_t objectType = STATE_OBJECT_SHIELD;
    int32_t ownerId = -1;
    float centre[3] = {};
    float radius = -1.0f;
    float collapseThreshold = 0.0f;
    float efficiency = 0.0f;
    uint8_t blocking = 1;
    float remainder = 0.0f;
};

struct TPickupState
{
    int32_t stamp = 0;
    uint8_t objectType = STATE_OBJECT_PICKUP;
    int32_t unused = -1;
    float axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float position[3] = {};
    int32_t itemType = 0;
    int32_t quantity = 0;
    uint8_t active = 0;
};

struct TPickupBack
{
    int32_t itemType = 0;
    int32_t quantity = 0;
};

// The creature's compact motion: velocities, angles, times and inputs travel as scaled 16-bit integers (written
// rounded and clamped to their range), the position as floats, mode and animation state as bytes.
struct TCreatureMotion
{
    float position[3] = {};
    float velocity[3] = {};  // x 100
    float heading = 0.0f;    // x 1000
    uint8_t mode = 0;        //
    uint8_t state = 0;       //
    float time = 0.0f;       // x 100
    float forward = 0.0f;    // x 1000
    float side = 0.0f;       // x 1000
    float fallStart = 0.0f;  // x 20
    float fallHeight = 0.0f; // x 100
    float airTime = 0.0f;    // x 100
};

struct TCreatureState
{
    int32_t stamp = 0;
    uint8_t objectType = STATE_OBJECT_CREATURE;
    int32_t ownerId = -1;
    int32_t meshId = -1;
    TCreatureMotion motion;
    float damage = 0.0f; // x 100
};

struct TCreatureControlState
{
    int32_t stamp = 0;
    TCreatureMotion motion;
};

struct TCreatureControllerUpdate
{
    int32_t stamp = 0;
    float damage = 0.0f; // x 100
};

// The projectiles' and the turret's state: every one starts with stamp, object type and owner.
struct TProjectileState
{
    int32_t stamp = 0;
    uint8_t objectType = 0;
    int32_t ownerId = -1;
    float axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}; // mortar shells only
    float position[3] = {};
    float velocity[3] = {};
    // Missiles only.
    float seekerRange = 0.0f;
    float turnRate = 0.0f;
    float seekerAngle = 0.0f;
    int32_t targetId = -1;
    // Mines only.
    int32_t landed = 0;
    float armingTimer = 0.0f;
};

struct TTurretState
{
    int32_t stamp = 0;
    uint8_t objectType = STATE_OBJECT_TURRET;
    int32_t ownerId = -1;
    float axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float position[3] = {};
    int32_t targetId = -1;
    int32_t turretType = 2;
    float damage = 0.0f;
};

template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TProjectileState>& m);
template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TTurretState>& m);
template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TShieldState>& m);
template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TPickupState>& m);
template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TPickupBack>& m);
template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TCreatureState>& m);
template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TCreatureControlState>& m);
template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TCreatureControllerUpdate>& m);

// A whole message of one of these payloads: reading is refused (false, payload untouched) when the message is
// shorter than the layout or a float is not finite; building writes into the world's scratch buffer as the session
// codec does.
template <typename TPayload>
std::vector<uint8_t> WriteCombatPayload(const TPayload& payload);
template <typename TPayload>
bool ReadCombatPayload(const TMessageHeader* message, uint32_t messageSize, TPayload& payload);
template <typename TPayload>
TMessageHeader* BuildCombatMessage(CGameWorld& world, int32_t target, uint8_t type, const TPayload& payload);

// A projectile's create message (announced or quiet) read as the state of its kind: false unless the message holds
// at least minimumSize bytes and a state of objectType.
bool ReadProjectileCreate(const TMessageHeader* message, uint32_t minimumSize, uint8_t objectType,
                          TProjectileState& state);
// A projectile's state stamped with the world's time, as a quiet create message for the object id; null without a
// world.
TMessageHeader* BuildProjectileStateMessage(CGameWorld* world, int32_t id, TProjectileState state);
