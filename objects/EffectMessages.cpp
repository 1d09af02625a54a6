// The effect messages: one field list each, for writing and reading.
#include "objects/EffectMessages.h"

#include "core/DebugPrintf.h"
#include "hub/GameWorld.h"
#include "net/MessagePayload.h"

#include <algorithm>
#include <cmath>

namespace {

// These fields take 4 + 1 + 4 + 2 = 11 bytes, which with the 9 bytes of size, target and type
// before them puts the first field of each effect at byte 20.
template <typename TArchive>
void Header(TArchive& ar, TArchived<TArchive, TEffectHeader>& h)
{
    ar.I32(h.stamp);
    ar.U8(h.objectType);
    ar.I32(h.ownerId);
    // Two bytes the layout leaves unused (written as zeros).
    ar.Pad(2);
}

// The limits match those of ClampPoint; narrowing them here alone would make receivers refuse
// points a sender had already clamped.
template <typename TArchive>
void Point(TArchive& ar, TArchived<TArchive, TVector3>& v)
{
    ar.F32(v.x, -EFFECT_MAX_COORDINATE, EFFECT_MAX_COORDINATE);
    ar.F32(v.y, -EFFECT_MAX_COORDINATE, EFFECT_MAX_COORDINATE);
    ar.F32(v.z, -EFFECT_MAX_COORDINATE, EFFECT_MAX_COORDINATE);
}

// A direction: each component within -2..2 (unit vectors with some slack); its length is checked by the caller.
template <typename TArchive>
void Direction(TArchive& ar, TArchived<TArchive, TVector3>& v)
{
    ar.F32(v.x, -2.0f, 2.0f);
    ar.F32(v.y, -2.0f, 2.0f);
    ar.F32(v.z, -2.0f, 2.0f);
}

// The overloads pick the constant by payload type and ignore the value, so the templates below can
// ask for it without a switch. SizeOf gives the packed size on the wire with the message header
// included, which differs from the sizeof of the struct.
uint8_t ObjectTypeOf(const TFireMessage&) { return OBJECT_TYPE_FIRE; }
uint8_t ObjectTypeOf(const TFlameSpurtMessage&) { return OBJECT_TYPE_FLAME_SPURT; }
uint8_t ObjectTypeOf(const TExplosionMessage&) { return OBJECT_TYPE_EXPLOSION; }
uint32_t SizeOf(const TFireMessage&) { return FIRE_MESSAGE_SIZE; }
uint32_t SizeOf(const TFlameSpurtMessage&) { return FLAME_SPURT_MESSAGE_SIZE; }
uint32_t SizeOf(const TExplosionMessage&) { return EXPLOSION_MESSAGE_SIZE; }

bool HasLength(const TVector3& v) { return v.Length() > 0.01f; }

// A sender keeps its values inside what a receiver accepts (NaN becomes the low end), so that no message of ours
// is refused for a value the sender could have stood.
float Clamp(float v, float lo, float hi) { return v >= lo ? (v <= hi ? v : hi) : lo; }

void ClampPoint(TVector3& v)
{
    v.x = Clamp(v.x, -EFFECT_MAX_COORDINATE, EFFECT_MAX_COORDINATE);
    v.y = Clamp(v.y, -EFFECT_MAX_COORDINATE, EFFECT_MAX_COORDINATE);
    v.z = Clamp(v.z, -EFFECT_MAX_COORDINATE, EFFECT_MAX_COORDINATE);
}

// Limits each component on its own without normalising, so an overlong vector may change
// direction: (4, 1, 0) becomes (2, 1, 0).
void ClampDirection(TVector3& v)
{
    v.x = Clamp(v.x, -2.0f, 2.0f);
    v.y = Clamp(v.y, -2.0f, 2.0f);
    v.z = Clamp(v.z, -2.0f, 2.0f);
}

void ClampForSending(TFireMessage& m)
{
    ClampPoint(m.centre);
    m.heat = Clamp(m.heat, 0.0f, EFFECT_MAX_AMOUNT);
    m.radius = Clamp(m.radius, 0.0f, EFFECT_MAX_RADIUS);
    // Negative burn times are within the accepted range, so the low end, which NaN also takes, is
    // -600 and not 0.
    m.burnTime = Clamp(m.burnTime, -EFFECT_MAX_TIME, EFFECT_MAX_TIME);
    m.falloff = Clamp(m.falloff, 0.0f, 1.0f);
    m.lightIntensity = Clamp(m.lightIntensity, 0.0f, EFFECT_MAX_AMOUNT);
}

void ClampForSending(TFlameSpurtMessage& m)
{
    for (TVector3& axis : m.axes)
        ClampDirection(axis);
    ClampPoint(m.position);
    // Speed has to be clamped before range, whose two limits are computed from it.
    m.speed = Clamp(m.speed, EFFECT_MIN_DURATION, EFFECT_MAX_SPEED);
    // The flight's duration range / speed must come out inside the receiver's limits after rounding too.
    m.range = Clamp(m.range, std::max(m.speed, 1.0f) * EFFECT_MIN_DURATION * 1.01f, m.speed * EFFECT_MAX_TIME * 0.99f);
    // The lower limit uses at least 1 for the speed because the range itself must also reach
    // EFFECT_MIN_DURATION. At speed 0.001 the range is held to 0.00101..0.594, at speed 1000 to
    // 1.01..594000; the 1 percent margins absorb the rounding of the division.
    m.growth = Clamp(m.growth, 0.0f, EFFECT_MAX_RADIUS);
    m.damage = Clamp(m.damage, 0.0f, EFFECT_MAX_AMOUNT);
    m.force = Clamp(m.force, 0.0f, EFFECT_MAX_AMOUNT);
    m.heat = Clamp(m.heat, 0.0f, EFFECT_MAX_AMOUNT);
}

void ClampForSending(TExplosionMessage& m)
{
    ClampPoint(m.centre);
    ClampDirection(m.normal);
    m.timeLeft = Clamp(m.timeLeft, EFFECT_MIN_DURATION, EFFECT_MAX_TIME);
    m.damageRadius = Clamp(m.damageRadius, 0.0f, EFFECT_MAX_RADIUS);
    m.forceRadius = Clamp(m.forceRadius, 0.0f, EFFECT_MAX_RADIUS);
    m.damageLeft = Clamp(m.damageLeft, 0.0f, EFFECT_MAX_AMOUNT);
    m.force = Clamp(m.force, 0.0f, EFFECT_MAX_AMOUNT);
    m.heat = Clamp(m.heat, 0.0f, EFFECT_MAX_AMOUNT);
}

} // namespace

// The order of the calls is the wire layout, for writing and reading alike, so a field added or
// moved here changes both. After the 20 common bytes come 4 for the target, 12 for the centre and
// five floats, 56 in all; FIRE_MESSAGE_SIZE must follow any change.
template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TFireMessage>& m)
{
    Header(ar, m.header);
    ar.I32(m.targetId);
    Point(ar, m.centre);
    ar.F32(m.heat, 0.0f, EFFECT_MAX_AMOUNT);
    ar.F32(m.radius, 0.0f, EFFECT_MAX_RADIUS);
    ar.F32(m.burnTime, -EFFECT_MAX_TIME, EFFECT_MAX_TIME);
    ar.F32(m.falloff, 0.0f, 1.0f);
    ar.F32(m.lightIntensity, 0.0f, EFFECT_MAX_AMOUNT);
    return ar.Ok();
}

// Layout: 20 common bytes, 36 for the three axes, 12 for the position and six floats make the 92
// of FLAME_SPURT_MESSAGE_SIZE.
template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TFlameSpurtMessage>& m)
{
    Header(ar, m.header);
    for (auto& axis : m.axes)
        Direction(ar, axis);
    Point(ar, m.position);
    ar.F32(m.speed, EFFECT_MIN_DURATION, EFFECT_MAX_SPEED);
    ar.F32(m.range, EFFECT_MIN_DURATION, EFFECT_MAX_SPEED * EFFECT_MAX_TIME);
    ar.F32(m.growth, 0.0f, EFFECT_MAX_RADIUS);
    ar.F32(m.damage, 0.0f, EFFECT_MAX_AMOUNT);
    ar.F32(m.force, 0.0f, EFFECT_MAX_AMOUNT);
    ar.F32(m.heat, 0.0f, EFFECT_MAX_AMOUNT);
    // Speed and range can each be in range while their quotient is not: range 0.5 at speed 1000
    // lasts 0.0005 and is refused, as is range 1 at speed 0.001, which lasts 1000. The negated
    // comparisons also catch NaN. Of the axes, only the first must have a length.
    if constexpr (TArchive::LOADING) {
        // The flight lasts range / speed: a duration too short to divide by is refused.
        if (!HasLength(m.axes[0]) || !(m.range / m.speed >= EFFECT_MIN_DURATION) ||
            !(m.range / m.speed <= EFFECT_MAX_TIME))
            ar.Fail();
    }
    return ar.Ok();
}

// Layout: 20 common bytes, 24 for centre and normal, 4 for the shrapnel kind and six floats make
// the 72 of EXPLOSION_MESSAGE_SIZE.
template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TExplosionMessage>& m)
{
    Header(ar, m.header);
    Point(ar, m.centre);
    Direction(ar, m.normal);
    ar.I32(m.shrapnelKind);
    ar.F32(m.timeLeft, EFFECT_MIN_DURATION, EFFECT_MAX_TIME);
    ar.F32(m.damageRadius, 0.0f, EFFECT_MAX_RADIUS);
    ar.F32(m.forceRadius, 0.0f, EFFECT_MAX_RADIUS);
    ar.F32(m.damageLeft, 0.0f, EFFECT_MAX_AMOUNT);
    ar.F32(m.force, 0.0f, EFFECT_MAX_AMOUNT);
    ar.F32(m.heat, 0.0f, EFFECT_MAX_AMOUNT);
    // Component limits alone would let a zero normal through, so its length is tested once it has
    // been read.
    if constexpr (TArchive::LOADING) {
        if (!HasLength(m.normal))
            ar.Fail();
    }
    return ar.Ok();
}

// The effect codec's name for the session codec's payload writing.
template <typename TPayload>
std::vector<uint8_t> WriteEffectPayload(const TPayload& payload)
{
    return WritePayload(payload);
}

// The caller must pass as messageSize no more than the bytes that can really be read at message,
// since the length test relies on it.
template <typename TPayload>
bool ReadEffectMessage(const TMessageHeader* message, uint32_t messageSize, TPayload& payload)
{
    // Reading goes into a local that is copied out only after the last check, which leaves the
    // caller's payload untouched on failure.
    TPayload read;
    if (!message || messageSize < SizeOf(read)) {
        DebugPrintf("Effect: message of %u bytes is too short\n", messageSize);
        return false;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(message);
    // The reader covers exactly the layout's bytes after the header, so a longer message is
    // accepted and its tail ignored.
    CByteReader reader(bytes + MESSAGE_PAYLOAD_OFFSET, SizeOf(read) - MESSAGE_PAYLOAD_OFFSET);
    CLoadArchive ar(reader);
    if (!Serialize<CLoadArchive>(ar, read) || !ar.Ok()) {
        DebugPrintf("Effect: refusing a message with values out of range\n");
        return false;
    }
    // Different effects could hold bytes that pass each other's range checks; the type byte tells
    // them apart.
    if (read.header.objectType != ObjectTypeOf(read)) {
        DebugPrintf("Effect: message for object type %u, not %u\n", read.header.objectType, ObjectTypeOf(read));
        return false;
    }
    payload = read;
    return true;
}

// Works on a copy, so the caller's payload keeps its unclamped values. The object type is set from
// the payload's C++ type, whatever the caller stored there; stamp and owner are sent as given.
// WriteEffectPayload does neither this nor the clamping.
template <typename TPayload>
TMessageHeader* BuildEffectMessage(CGameWorld& world, int32_t target, uint8_t type, const TPayload& payload)
{
    TPayload sent = payload;
    sent.header.objectType = ObjectTypeOf(payload);
    ClampForSending(sent);
    return BuildMessage(world, target, type, sent);
}

// The templates are defined in this source file, so other files can link only against the
// instantiations made here. A further payload type needs its own Serialize, ObjectTypeOf, SizeOf
// and ClampForSending as well as a line below. Saving takes the payload as const, loading as a
// mutable reference.
#define VALMORA_EFFECT_PAYLOAD(T)                                                                                      \
    template bool Serialize<CSaveArchive>(CSaveArchive&, const T&);                                                    \
    template bool Serialize<CLoadArchive>(CLoadArchive&, T&);                                                          \
    template std::vector<uint8_t> WriteEffectPayload<T>(const T&);                                                     \
    template bool ReadEffectMessage<T>(const TMessageHeader*, uint32_t, T&);                                           \
    template TMessageHeader* BuildEffectMessage<T>(CGameWorld&, int32_t, uint8_t, const T&);

VALMORA_EFFECT_PAYLOAD(TFireMessage)
VALMORA_EFFECT_PAYLOAD(TFlameSpurtMessage)
VALMORA_EFFECT_PAYLOAD(TExplosionMessage)
