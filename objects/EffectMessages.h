// The creation and state messages of the short-lived combat effects (fire, flame spurt, explosion): one packed
// record each after the common object header (stamp, object type, owner, two unused bytes), with one serialize
// function that both writes and reads it.
//
// Reading never trusts a peer: every float must be finite and inside the range the effect can use (a duration
// that the receiver divides by must be positive, a radius that becomes a puff count must stay small), else the
// whole message is refused and the fresh object is dropped by the world.
#pragma once

#include "core/ByteArchive.h"
#include "core/MessageHeader.h"
#include "core/Vector3.h"

#include <cstdint>
#include <vector>

class CGameWorld;

constexpr uint8_t OBJECT_TYPE_EXPLOSION = 7;
constexpr uint8_t OBJECT_TYPE_FLAME_SPURT = 8;
constexpr uint8_t OBJECT_TYPE_FIRE = 9;

constexpr uint32_t FIRE_MESSAGE_SIZE = 56;
constexpr uint32_t FLAME_SPURT_MESSAGE_SIZE = 92;
constexpr uint32_t EXPLOSION_MESSAGE_SIZE = 72;

// Ranges a received effect must lie in: far beyond what any sender makes, small enough that nothing derived from
// them (puff counts, sweep lengths, divisions) can run away.
constexpr float EFFECT_MAX_RADIUS = 100.0f;
constexpr float EFFECT_MAX_TIME = 600.0f;
constexpr float EFFECT_MIN_DURATION = 0.001f;
constexpr float EFFECT_MAX_SPEED = 1000.0f;
constexpr float EFFECT_MAX_AMOUNT = 1.0e7f;
constexpr float EFFECT_MAX_COORDINATE = 1.0e6f;

// The header fields every effect message carries after size, target and type.
struct TEffectHeader
{
    int32_t stamp = 0;
    uint8_t objectType = 0;
    int32_t ownerId = -1;
};

struct TFireMessage
{
    TEffectHeader header;
    int32_t targetId = -1;
    TVector3 centre;
    float heat = 0.0f;
    float radius = 0.0f;
    float burnTime = 0.0f;
    float falloff = 0.0f;
    float lightIntensity = 0.0f;
};

struct TFlameSpurtMessage
{
    TEffectHeader header;
    TVector3 axes[3];
    TVector3 position;
    float speed = 0.0f;
    float range = 0.0f;
    float growth = 0.0f; // radius x 0.25, taken back as the radius by the receiver
    float damage = 0.0f;
    float force = 0.0f;
    float heat = 0.0f;
};

struct TExplosionMessage
{
    TEffectHeader header;
    TVector3 centre;
    TVector3 normal;
    int32_t shrapnelKind = 0;
    float timeLeft = 0.0f;
    float damageRadius = 0.0f;
    float forceRadius = 0.0f;
    float damageLeft = 0.0f; // damage per second x time left
    float force = 0.0f;
    float heat = 0.0f;
};

template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TFireMessage>& m);
template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TFlameSpurtMessage>& m);
template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TExplosionMessage>& m);

// Reads a whole message (header included) of messageSize bytes; false, with a debug line, when it is shorter than
// the layout, names another object type or holds a value out of range. Nothing partial is left on failure.
template <typename TPayload>
bool ReadEffectMessage(const TMessageHeader* message, uint32_t messageSize, TPayload& payload);
// Builds the message in the world's scratch buffer (valid until its next AllocMessage), with every value clamped
// into the range a receiver accepts.
template <typename TPayload>
TMessageHeader* BuildEffectMessage(CGameWorld& world, int32_t target, uint8_t type, const TPayload& payload);
// The payload bytes after the 9-byte header.
template <typename TPayload>
std::vector<uint8_t> WriteEffectPayload(const TPayload& payload);
