// The payloads of the session messages: what the session manager, players, teams, inventories and controllable
// objects send each other after the 9-byte game message header. Each payload is a plain record with one serialize
// function (core/ByteArchive.h) that both writes and reads it, so the two directions share one field list.
//
// Reading never trusts the bytes: a message shorter than its layout, a count that its size cannot hold or a count
// over its limit is refused (false) and nothing of the record is used. Texts are cut at their first zero and at
// their array size. The number a message type carries is read by its target's HandleMessage, so the same number
// means different things to different targets.
#pragma once

#include "core/ByteArchive.h"
#include "core/MessageHeader.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CGameWorld;

// Offset of the payload: the packed header is size, target and type.
constexpr uint32_t MESSAGE_PAYLOAD_OFFSET = 9;
// The longest message a connection carries; senders stay within it.
constexpr uint32_t MAX_SESSION_MESSAGE_SIZE = 2048;
// Texts are char[32] arrays.
constexpr size_t SESSION_NAME_SIZE = 32;

// Types of messages to the session manager (object 1).
constexpr uint8_t SESSION_MSG_JOIN_REFUSED = 1;
constexpr uint8_t SESSION_MSG_TEXT = 12;
constexpr uint8_t SESSION_MSG_JOIN_REQUEST = 14;
constexpr uint8_t SESSION_MSG_LOCAL_PLAYER = 15;
constexpr uint8_t SESSION_MSG_RADAR = 18;
constexpr uint8_t SESSION_MSG_RUNNING = 19;
constexpr uint8_t SESSION_MSG_WAITING = 20;
constexpr uint8_t SESSION_MSG_SNAPSHOT = 21;
// Types of messages to a player.
constexpr uint8_t PLAYER_MSG_AVATAR_REFUSED = 1;
constexpr uint8_t PLAYER_MSG_VIEW_POSITION = 5;
constexpr uint8_t PLAYER_MSG_AVATAR_REQUEST = 14;
constexpr uint8_t PLAYER_MSG_NEW_AVATAR = 15;
constexpr uint8_t PLAYER_MSG_SWITCH_AVATAR = 16;
constexpr uint8_t PLAYER_MSG_DESTROY_AVATAR = 17;
constexpr uint8_t PLAYER_MSG_READY = 18;
// Types of messages to a team.
constexpr uint8_t TEAM_MSG_DEFEATED = 9;
constexpr uint8_t TEAM_MSG_VICTORIOUS = 10;
// Types of messages to a controllable object.
constexpr uint8_t CONTROL_MSG_CONTROLLER_UPDATE = 4;
constexpr uint8_t CONTROL_MSG_CONTROL_STATE = 5;
constexpr uint8_t CONTROL_MSG_ITEM_USE = 6;
constexpr uint8_t CONTROL_MSG_INVENTORY = 7;

// Object types of state messages (+13).
constexpr uint8_t STATE_OBJECT_PLAYER = 2;
constexpr uint8_t STATE_OBJECT_TEAM = 3;
constexpr uint8_t STATE_OBJECT_VEHICLE = 4;

// Join refusal reasons.
constexpr int16_t JOIN_REFUSED_FULL = 0;
constexpr int16_t JOIN_REFUSED_PASSWORD = 1;
constexpr int16_t JOIN_REFUSED_NOT_ACCEPTING = 2;
constexpr int16_t AVATAR_REFUSED_NO_START = 3;

// Text channels.
constexpr uint8_t TEXT_CHANNEL_PLAYER = 0;
constexpr uint8_t TEXT_CHANNEL_TEAM = 1;
constexpr uint8_t TEXT_CHANNEL_ALL = 2;

// Limits that keep every message within MAX_SESSION_MESSAGE_SIZE.
constexpr uint64_t MAX_RADAR_BLIPS = (MAX_SESSION_MESSAGE_SIZE - 13) / 6;    // 339
constexpr uint64_t MAX_TEAM_STATE_IDS = (MAX_SESSION_MESSAGE_SIZE - 82) / 4; // 491
constexpr uint64_t MAX_INVENTORY_ENTRIES = 255;                              // a byte count
constexpr uint64_t MAX_VEHICLE_WHEELS = (MAX_SESSION_MESSAGE_SIZE / 2 - 104) / 12;
constexpr size_t MAX_TEXT_LINE = MAX_SESSION_MESSAGE_SIZE - 15;
// Ranges of the floats of vehicle state and control messages: a peer's value outside them (or not finite) makes
// the whole message refused. Rotation entries and steering are angles or unit-axis parts, positions, damage and
// aim points lie in the world, and speeds, spins and angular momenta are those a body can reach.
constexpr float MAX_MOTION_ROTATION = 8.0f;
constexpr float MAX_MOTION_POSITION = 1.0e6f;
constexpr float MAX_MOTION_VELOCITY = 1.0e4f;
constexpr float MAX_MOTION_ANGULAR_MOMENTUM = 1.0e8f;
constexpr float MAX_MOTION_WHEEL = 100.0f;

// ---- Messages to the session manager -------------------------------------------------------------------------

struct TJoinRefused
{
    int16_t reason = 0;
};

struct TTextLine
{
    int32_t addressee = 0; // a player (channel 0) or team (channel 1) object id
    uint8_t channel = TEXT_CHANNEL_ALL;
    std::string text; // sent with its terminating zero
};

struct TJoinRequest
{
    int32_t teamIndex = 0; // 0: no preference
    int32_t bandwidth = 0;
    std::string name;     // at most 31 characters
    std::string password; // empty: none
};

// Messages 15 (your local player), and the player's 15 (new avatar), 16 (switch) and 17 (destroy avatar).
struct TObjectIdMessage
{
    int32_t id = 0;
};

struct TRadarBlip
{
    int16_t x = 0;
    int16_t y = 0;
    uint8_t kind = 0;
    uint8_t teamIndex = 0;
    bool operator==(const TRadarBlip&) const = default;
};

struct TRadarMessage
{
    std::vector<TRadarBlip> blips;
};

// Message 21: the session value, the three team states, and whatever else its sender put after them (kept and
// relayed as it came).
struct TSessionSnapshot
{
    int32_t sessionValue = 0;
    int32_t teamStates[3] = {};
    std::vector<uint8_t> rest;
};

// ---- Messages to players and teams ---------------------------------------------------------------------------

struct TPlayerState
{
    int32_t stamp = 0;
    int32_t ownerId = -1; // the player's team
    float bandwidth = 0.0f;
    std::string name;
};

struct TViewPosition
{
    int32_t stamp = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct TAvatarRequest
{
    int32_t kind = 0; // 4 vehicle, 5 creature
    int32_t resourceId = 0;
};

struct TTeamState
{
    int32_t stamp = 0;
    int32_t ownerId = -1;
    std::string name;
    int32_t keyIds[3] = {-1, -1, -1}; // the base first
    int32_t state = 2;
    int32_t teamIndex = 0;
    std::vector<int32_t> players;
    std::vector<int32_t> avatars;
    std::vector<int32_t> resourceMembers;
};

// ---- Messages to controllable objects ------------------------------------------------------------------------

struct TWheelRecord
{
    float extension = 0.0f;
    float extensionRate = 0.0f;
    float spin = 0.0f;
};

// The motion of one vehicle body as its state and control messages carry it.
struct TVehicleMotion
{
    float rotation[9] = {};
    float position[3] = {};
    float velocity[3] = {};
    float angularMomentum[3] = {};
};

// Vehicle state (types 2 and 3, object type 4) for a vehicle with wheels.size() wheels; a towing vehicle appends
// its trailer's record in the same form.
struct TVehicleState
{
    int32_t stamp = 0;
    int32_t ownerId = -1;
    int32_t modelId = 0;
    float damage = 0.0f;
    float steering = 0.0f;
    TVehicleMotion motion;
    std::vector<TWheelRecord> wheels;
};

struct TVehicleStateMessage
{
    TVehicleState vehicle;
    bool towing = false;
    TVehicleState towed;
};

// Control state (type 5) of a vehicle as its controlling client sees it.
struct TControlState
{
    int32_t stamp = 0;
    float steering = 0.0f;
    bool hasAim = false; // the aim point is written only for a vehicle with an inventory
    float aim[3] = {};
    TVehicleMotion motion;
    std::vector<TWheelRecord> wheels;
};

struct TControlStateMessage
{
    TControlState vehicle;
    bool towing = false;
    TControlState towed;
};

// Controller update (type 4, host to the controlling client) of a vehicle.
struct TControllerUpdate
{
    int32_t stamp = 0;
    float damage = 0.0f;
};

struct TItemUseRequest
{
    uint8_t itemType = 0;
    int32_t targetId = -1;
    float aim[3] = {};
    uint8_t action = 0; // 0 use, 1 select
};

struct TInventoryEntry
{
    uint8_t itemType = 0;
    int16_t count = 0;
    uint16_t mount = 0xFFFF; // none
};

struct TInventoryMessage
{
    uint8_t lastUsed = 0;
    float sinceReload = 0.0f;
    float sinceUse = 0.0f;
    std::vector<TInventoryEntry> entries;
};

// ---- Sizes of the messages -----------------------------------------------------------------------------------

constexpr uint32_t JOIN_REFUSED_SIZE = 11;
constexpr uint32_t JOIN_REQUEST_SIZE = 81;
constexpr uint32_t OBJECT_ID_MESSAGE_SIZE = 13;
constexpr uint32_t EMPTY_MESSAGE_SIZE = 9;
constexpr uint32_t SNAPSHOT_MIN_SIZE = 25;
constexpr uint32_t PLAYER_STATE_SIZE = 54;
constexpr uint32_t VIEW_POSITION_SIZE = 25;
constexpr uint32_t AVATAR_REQUEST_SIZE = 17;
constexpr uint32_t CONTROLLER_UPDATE_SIZE = 20;
constexpr uint32_t ITEM_USE_REQUEST_SIZE = 27;
inline uint32_t TextLineSize(size_t length) { return static_cast<uint32_t>(length + 15); }
inline uint32_t RadarMessageSize(size_t blips) { return static_cast<uint32_t>(13 + 6 * blips); }
inline uint32_t TeamStateSize(size_t ids) { return static_cast<uint32_t>(82 + 4 * ids); }
inline uint32_t InventoryMessageSize(size_t entries) { return static_cast<uint32_t>(19 + 5 * entries); }
inline uint32_t VehicleStateSize(size_t wheels, size_t towedWheels, bool towing)
{
    return static_cast<uint32_t>(towing ? 208 + 12 * (wheels + towedWheels) : 104 + 12 * wheels);
}

// ---- Serialize functions: one field list per payload ---------------------------------------------------------

template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TJoinRefused>& m);
template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TTextLine>& m);
template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TJoinRequest>& m);
template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TObjectIdMessage>& m);
template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TRadarMessage>& m);
template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TSessionSnapshot>& m);
template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TPlayerState>& m);
template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TViewPosition>& m);
template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TAvatarRequest>& m);
template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TTeamState>& m);
template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TVehicleStateMessage>& m);
template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TControlStateMessage>& m);
template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TControllerUpdate>& m);
template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TItemUseRequest>& m);
template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TInventoryMessage>& m);

// The bytes of a payload (after the header), written by its serialize function.
template <typename TPayload>
std::vector<uint8_t> WritePayload(const TPayload& payload);
// Reads a payload from a whole message (header included) of messageSize bytes; false when the message is shorter
// than the payload needs or holds a count that does not fit. Nothing partial is left in payload on failure.
template <typename TPayload>
bool ReadPayload(const TMessageHeader* message, uint32_t messageSize, TPayload& payload);

// Builds a message in the world's scratch buffer (filled with 0xCD first, so bytes the layout leaves unused keep
// the filler): header (size, target, type) then the payload. Valid until the world's next AllocMessage.
template <typename TPayload>
TMessageHeader* BuildMessage(CGameWorld& world, int32_t target, uint8_t type, const TPayload& payload);
// A message of the header alone (session running, waiting, team defeated, ...).
TMessageHeader* BuildEmptyMessage(CGameWorld& world, int32_t target, uint8_t type);
