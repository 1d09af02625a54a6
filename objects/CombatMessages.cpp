// The combat objects' message payloads: one field list each, for writing and reading.
#include "objects/CombatMessages.h"

#include "hub/GameWorld.h"
#include "net/MessagePayload.h"

#include <algorithm>
#include <cmath>

namespace {

// Bytes a layout leaves unused: the scratch buffer's filler when written, skipped when read.
template <typename TArchive>
void Unused(TArchive& ar, size_t size)
{
    // The direction is settled at compile time, so one field list can serve both writing and
    // reading and the two cannot drift apart. A fixed filler makes equal payloads equal byte for
    // byte.
    if constexpr (TArchive::LOADING) {
        ar.Pad(size);
    } else {
        const uint8_t filler = 0xCD;
        for (size_t i = 0; i < size; ++i)
            ar.U8(filler);
    }
}

template <typename TArchive>
void Floats(TArchive& ar, TArchived<TArchive, float>* values, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        ar.F32(values[i]);
}

// A value sent as value x scale in 16 bits: rounded and held to the int16 range when written (a value that is not
// finite goes as 0), divided back when read.
template <typename TArchive>
void Scaled16(TArchive& ar, TArchived<TArchive, float>& value, float scale)
{
    if constexpr (TArchive::LOADING) {
        int16_t raw = 0;
        ar.I16(raw);
        // What comes back is rounded to the step of the scale: 1.234 at scale 100 is sent as 123
        // and read as 1.23.
        value = static_cast<float>(raw) / scale;
    } else {
        const float scaled = value * scale;
        // At scale 100 the limits are -327.68 and 327.67, so 400 arrives as 327.67 instead of
        // wrapping round to a negative number. The finite test must come first, since NaN passes
        // through a clamp and has no valid conversion to an integer.
        const float held = std::isfinite(scaled) ? std::clamp(std::round(scaled), -32768.0f, 32767.0f) : 0.0f;
        const int16_t raw = static_cast<int16_t>(held);
        ar.I16(raw);
    }
}

// The order of these calls is the layout itself, 34 bytes in all, shared by the creature state and
// the control state. Moving or resizing a field changes both messages.
template <typename TArchive>
void Motion(TArchive& ar, TArchived<TArchive, TCreatureMotion>& m)
{
    // The receiver checks the position against the world itself (it reports a bad one), so it is read as sent.
    for (int i = 0; i < 3; ++i)
        ar.F32Unchecked(m.position[i]);
    for (int i = 0; i < 3; ++i)
        Scaled16(ar, m.velocity[i], 100.0f);
    // Each scale trades range for precision: 1000 gives steps of 0.001 up to about 32.7, while the
    // 20 used for fallStart gives steps of 0.05 up to about 1638.
    Scaled16(ar, m.heading, 1000.0f);
    ar.U8(m.mode);
    ar.U8(m.state);
    Scaled16(ar, m.time, 100.0f);
    Scaled16(ar, m.forward, 1000.0f);
    Scaled16(ar, m.side, 1000.0f);
    Scaled16(ar, m.fallStart, 20.0f);
    Scaled16(ar, m.fallHeight, 100.0f);
    Scaled16(ar, m.airTime, 100.0f);
}

template <typename TArchive>
void Ranged(TArchive& ar, TArchived<TArchive, float>* values, size_t count, float limit)
{
    for (size_t i = 0; i < count; ++i)
        ar.F32(values[i], -limit, limit);
}

} // namespace

// The object type byte decides the layout; a type that is none of the four projectiles refuses the record.
template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TProjectileState>& m)
{
    // Eleven bytes of common head come first, then position and velocity, 35 bytes together. A
    // mortar shell puts 36 bytes of axes between them, a missile adds 16 at the end and a mine 8.
    ar.I32(m.stamp);
    ar.U8(m.objectType);
    ar.I32(m.ownerId);
    Unused(ar, 2);
    // The type is taken after the U8 call, because when reading it is not known until then. The
    // later branches depend on it.
    const uint8_t type = m.objectType;
    if (type < STATE_OBJECT_MORTAR_SHELL || type > STATE_OBJECT_MINE)
        return false;
    // The components of a unit axis lie between -1 and 1; the extra 0.01 leaves room for rounding.
    if (type == STATE_OBJECT_MORTAR_SHELL)
        Ranged(ar, m.axes, 9, 1.01f);
    Ranged(ar, m.position, 3, COMBAT_MAX_COORDINATE);
    Ranged(ar, m.velocity, 3, COMBAT_MAX_SPEED);
    if (type == STATE_OBJECT_MISSILE) {
        ar.F32(m.seekerRange, 0.0f, COMBAT_MAX_COORDINATE);
        ar.F32(m.turnRate, -1000.0f, 1000.0f);
        ar.F32(m.seekerAngle);
        ar.I32(m.targetId);
    } else if (type == STATE_OBJECT_MINE) {
        ar.I32(m.landed);
        ar.F32(m.armingTimer, -COMBAT_MAX_COORDINATE, COMBAT_MAX_COORDINATE);
    }
    return ar.Ok();
}

// The layout is fixed at 75 bytes, with the two unused stretches counted in, so they must stay
// even though they carry nothing.
template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TTurretState>& m)
{
    ar.I32(m.stamp);
    ar.U8(m.objectType);
    ar.I32(m.ownerId);
    Unused(ar, 2);
    Ranged(ar, m.axes, 9, 1.01f);
    Ranged(ar, m.position, 3, COMBAT_MAX_COORDINATE);
    Unused(ar, 4);
    ar.I32(m.targetId);
    ar.I32(m.turretType);
    ar.F32(m.damage, -COMBAT_MAX_COORDINATE, COMBAT_MAX_COORDINATE);
    return ar.Ok();
}

template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TShieldState>& m)
{
    ar.I32(m.stamp);
    ar.U8(m.objectType);
    ar.I32(m.ownerId);
    Unused(ar, 2);
    Floats(ar, m.centre, 3);
    ar.F32(m.radius);
    ar.F32(m.collapseThreshold);
    ar.F32(m.efficiency);
    // This byte and the three unused ones after it take up four bytes, which puts remainder at
    // offset 39 of 43.
    ar.U8(m.blocking);
    Unused(ar, 3);
    ar.F32(m.remainder);
    return ar.Ok();
}

template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TPickupState>& m)
{
    ar.I32(m.stamp);
    ar.U8(m.objectType);
    ar.I32(m.unused);
    Floats(ar, m.axes, 9);
    Floats(ar, m.position, 3);
    ar.I32(m.itemType);
    ar.I32(m.quantity);
    ar.U8(m.active);
    return ar.Ok();
}

// Unlike the state records, this one has no stamp and no object type, just 8 bytes; the message
// type has to tell the reader what it is.
template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TPickupBack>& m)
{
    ar.I32(m.itemType);
    ar.I32(m.quantity);
    return ar.Ok();
}

template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TCreatureState>& m)
{
    ar.I32(m.stamp);
    ar.U8(m.objectType);
    ar.I32(m.ownerId);
    ar.I32(m.meshId);
    Motion(ar, m.motion);
    // Damage shares the 16-bit limits, so anything above 327.67 is received as 327.67.
    Scaled16(ar, m.damage, 100.0f);
    return ar.Ok();
}

template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TCreatureControlState>& m)
{
    ar.I32(m.stamp);
    Motion(ar, m.motion);
    return ar.Ok();
}

template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TCreatureControllerUpdate>& m)
{
    ar.I32(m.stamp);
    Scaled16(ar, m.damage, 100.0f);
    Unused(ar, 2);
    return ar.Ok();
}

// The combat codec's names for the session codec's payload writing, reading and message building.
template <typename TPayload>
std::vector<uint8_t> WriteCombatPayload(const TPayload& payload)
{
    return WritePayload(payload);
}

template <typename TPayload>
bool ReadCombatPayload(const TMessageHeader* message, uint32_t messageSize, TPayload& payload)
{
    return ReadPayload(message, messageSize, payload);
}

template <typename TPayload>
TMessageHeader* BuildCombatMessage(CGameWorld& world, int32_t target, uint8_t type, const TPayload& payload)
{
    return BuildMessage(world, target, type, payload);
}

bool ReadProjectileCreate(const TMessageHeader* message, uint32_t minimumSize, uint8_t objectType,
                          TProjectileState& state)
{
    if (!message || (message->type != MSG_CREATE_ANNOUNCE && message->type != MSG_CREATE_QUIET))
        return false;
    // Reading goes into a local copy, so the caller's state is untouched unless the whole message
    // is accepted.
    TProjectileState read;
    // The size is tested before anything is read. The object type is compared last because
    // Serialize accepts any of the four projectiles, and a bullet must not take a missile's
    // record.
    if (message->size < static_cast<int32_t>(minimumSize) ||
        !ReadCombatPayload(message, static_cast<uint32_t>(message->size), read) || read.objectType != objectType)
        return false;
    state = read;
    return true;
}

TMessageHeader* BuildProjectileStateMessage(CGameWorld* world, int32_t id, TProjectileState state)
{
    if (!world)
        return nullptr;
    // The state is passed by value, so the stamp goes into this copy and the caller's record stays
    // as it was.
    state.stamp = world->m_WorldStamp;
    // This is one of the two types ReadProjectileCreate accepts, so a state message and a creation
    // are read by the same path.
    return BuildCombatMessage(*world, id, MSG_CREATE_QUIET, state);
}

// The templates are defined in this source file, so other files can link only to the versions
// instantiated here. Writing takes a const payload and reading a mutable one, hence the two forms
// of Serialize.
#define VALMORA_COMBAT_PAYLOAD(T)                                                                                      \
    template bool Serialize<CSaveArchive>(CSaveArchive&, const T&);                                                    \
    template bool Serialize<CLoadArchive>(CLoadArchive&, T&);                                                          \
    template std::vector<uint8_t> WriteCombatPayload<T>(const T&);                                                     \
    template bool ReadCombatPayload<T>(const TMessageHeader*, uint32_t, T&);                                           \
    template TMessageHeader* BuildCombatMessage<T>(CGameWorld&, int32_t, uint8_t, const T&);

// A new payload type needs its own line here, or its users fail at link time.
VALMORA_COMBAT_PAYLOAD(TProjectileState)
VALMORA_COMBAT_PAYLOAD(TTurretState)
VALMORA_COMBAT_PAYLOAD(TShieldState)
VALMORA_COMBAT_PAYLOAD(TPickupState)
VALMORA_COMBAT_PAYLOAD(TPickupBack)
VALMORA_COMBAT_PAYLOAD(TCreatureState)
VALMORA_COMBAT_PAYLOAD(TCreatureControlState)
VALMORA_COMBAT_PAYLOAD(TCreatureControllerUpdate)
