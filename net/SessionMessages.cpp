// The session message payloads: one field list each, for writing and reading.
#include "net/SessionMessages.h"

#include "hub/GameWorld.h"
#include "net/MessagePayload.h"

#include <algorithm>
#include <cstring>

namespace {

// Bytes a layout leaves unused: the scratch buffer's filler when written, skipped when read.
template <typename TArchive>
void Unused(TArchive& ar, size_t size)
{
    if constexpr (TArchive::LOADING) {
        ar.Pad(size);
    } else {
        const uint8_t filler = 0xCD;
        for (size_t i = 0; i < size; ++i)
            ar.U8(filler);
    }
}

// A char[32] text: written cut to 31 characters and zero-padded (the last byte is always 0), read cut at its first
// zero and at 31 characters whatever the sender put there.
template <typename TArchive>
void Name(TArchive& ar, TArchived<TArchive, std::string>& text)
{
    ar.FixedString(text, SESSION_NAME_SIZE);
    if constexpr (TArchive::LOADING) {
        if (text.size() > SESSION_NAME_SIZE - 1)
            text.resize(SESSION_NAME_SIZE - 1);
    }
}

template <typename TArchive>
void Floats(TArchive& ar, TArchived<TArchive, float>* values, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        ar.F32(values[i]);
}

// The same within a range: a peer's motion far outside what a world holds is refused, not only NaN.
template <typename TArchive>
void Floats(TArchive& ar, TArchived<TArchive, float>* values, size_t count, float limit)
{
    for (size_t i = 0; i < count; ++i)
        ar.F32(values[i], -limit, limit);
}

template <typename TArchive>
void Motion(TArchive& ar, TArchived<TArchive, TVehicleMotion>& m)
{
    Floats(ar, m.rotation, 9, MAX_MOTION_ROTATION);
    Floats(ar, m.position, 3, MAX_MOTION_POSITION);
    Floats(ar, m.velocity, 3, MAX_MOTION_VELOCITY);
    Floats(ar, m.angularMomentum, 3, MAX_MOTION_ANGULAR_MOMENTUM);
}

// The wheel records fill the rest of a record; how many there are follows from the message size, which the
// caller gives (on loading) as the bytes the records may take.
template <typename TArchive>
bool Wheels(TArchive& ar, TArchived<TArchive, std::vector<TWheelRecord>>& wheels, size_t loadBytes)
{
    if constexpr (TArchive::LOADING) {
        if (loadBytes % 12 != 0 || loadBytes / 12 > MAX_VEHICLE_WHEELS || !ar.Need(loadBytes)) {
            ar.Fail();
            return false;
        }
        wheels.resize(loadBytes / 12);
    }
    for (auto& w : wheels) {
        ar.F32(w.extension, -MAX_MOTION_WHEEL, MAX_MOTION_WHEEL);
        ar.F32(w.extensionRate, -MAX_MOTION_VELOCITY, MAX_MOTION_VELOCITY);
        ar.F32(w.spin, -MAX_MOTION_VELOCITY, MAX_MOTION_VELOCITY);
    }
    return ar.Ok();
}

// The fields of one vehicle's state after the header and stamp area.
template <typename TArchive>
void VehicleBody(TArchive& ar, TArchived<TArchive, TVehicleState>& v)
{
    ar.I32(v.modelId);
    ar.F32(v.damage, -MAX_MOTION_POSITION, MAX_MOTION_POSITION);
    ar.F32(v.steering, -MAX_MOTION_ROTATION, MAX_MOTION_ROTATION);
    Motion(ar, v.motion);
}

template <typename TArchive>
void ControlBody(TArchive& ar, TArchived<TArchive, TControlState>& v)
{
    ar.F32(v.steering, -MAX_MOTION_ROTATION, MAX_MOTION_ROTATION);
    if constexpr (TArchive::LOADING) {
        Floats(ar, v.aim, 3, MAX_MOTION_POSITION);
        v.hasAim = true;
    } else {
        if (v.hasAim)
            Floats(ar, v.aim, 3, MAX_MOTION_POSITION);
        else
            Unused(ar, 12);
    }
    Motion(ar, v.motion);
}

// The repeated header of a trailer's record: size and target as the outer message's, then type, stamp.
template <typename TArchive>
bool TrailerHeader(TArchive& ar, int32_t& size, int32_t& target, uint8_t type, TArchived<TArchive, int32_t>& stamp)
{
    ar.I32(size);
    ar.I32(target);
    uint8_t t = type;
    ar.U8(t);
    ar.I32(stamp);
    return ar.Ok();
}

} // namespace

template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TJoinRefused>& m)
{
    ar.I16(m.reason);
    return ar.Ok();
}

template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TTextLine>& m)
{
    ar.I32(m.addressee);
    ar.U8(m.channel);
    if constexpr (TArchive::LOADING) {
        // The text must end inside the message; it is shown cut to the longest line a message can carry.
        CByteReader& r = ar.Reader();
        const uint8_t* text = r.Current();
        const size_t left = r.Remaining();
        const void* end = left ? std::memchr(text, 0, left) : nullptr;
        if (!end) {
            ar.Fail();
            return false;
        }
        const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(end) - text);
        m.text.assign(reinterpret_cast<const char*>(text), std::min(length, MAX_TEXT_LINE));
        r.Skip(length + 1);
    } else {
        ar.Bytes(m.text.c_str(), m.text.size() + 1);
    }
    return ar.Ok();
}

template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TJoinRequest>& m)
{
    ar.I32(m.teamIndex);
    ar.I32(m.bandwidth);
    Name(ar, m.name);
    Name(ar, m.password);
    return ar.Ok();
}

template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TObjectIdMessage>& m)
{
    ar.I32(m.id);
    return ar.Ok();
}

template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TRadarMessage>& m)
{
    int32_t n = static_cast<int32_t>(m.blips.size());
    if (!ar.Count(n, MAX_RADAR_BLIPS, 6))
        return false;
    ar.Resize(m.blips, static_cast<size_t>(n));
    for (auto& b : m.blips) {
        ar.I16(b.x);
        ar.I16(b.y);
        ar.U8(b.kind);
        ar.U8(b.teamIndex);
    }
    return ar.Ok();
}

template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TSessionSnapshot>& m)
{
    ar.I32(m.sessionValue);
    for (auto& state : m.teamStates)
        ar.I32(state);
    if constexpr (TArchive::LOADING) {
        CByteReader& r = ar.Reader();
        m.rest.assign(r.Current(), r.Current() + r.Remaining());
        r.Skip(r.Remaining());
    } else {
        ar.Bytes(m.rest.data(), m.rest.size());
    }
    return ar.Ok();
}

template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TPlayerState>& m)
{
    ar.I32(m.stamp);
    uint8_t objectType = STATE_OBJECT_PLAYER;
    ar.U8(objectType);
    ar.I32(m.ownerId);
    ar.F32(m.bandwidth);
    Name(ar, m.name);
    return ar.Ok();
}

template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TViewPosition>& m)
{
    ar.I32(m.stamp);
    ar.F32(m.x);
    ar.F32(m.y);
    ar.F32(m.z);
    return ar.Ok();
}

template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TAvatarRequest>& m)
{
    ar.I32(m.kind);
    ar.I32(m.resourceId);
    return ar.Ok();
}

template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TTeamState>& m)
{
    ar.I32(m.stamp);
    uint8_t objectType = STATE_OBJECT_TEAM;
    ar.U8(objectType);
    ar.I32(m.ownerId);
    Name(ar, m.name);
    for (auto& id : m.keyIds)
        ar.I32(id);
    ar.I32(m.state);
    int32_t a = static_cast<int32_t>(m.players.size());
    int32_t b = static_cast<int32_t>(m.avatars.size());
    int32_t c = static_cast<int32_t>(m.resourceMembers.size());
    ar.I32(a);
    ar.I32(b);
    ar.I32(c);
    ar.I32(m.teamIndex);
    if constexpr (TArchive::LOADING) {
        // The three counts must each be whole and together fit the ids that follow.
        if (!ar.Ok() || a < 0 || b < 0 || c < 0 ||
            !ar.Reader().CanRead(uint64_t(a) + uint64_t(b) + uint64_t(c), 4, MAX_TEAM_STATE_IDS)) {
            ar.Fail();
            return false;
        }
    }
    ar.Resize(m.players, static_cast<size_t>(a));
    ar.Resize(m.avatars, static_cast<size_t>(b));
    ar.Resize(m.resourceMembers, static_cast<size_t>(c));
    for (auto* list : {&m.players, &m.avatars, &m.resourceMembers})
        for (auto& id : *list)
            ar.I32(id);
    return ar.Ok();
}

template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TVehicleStateMessage>& m)
{
    // +9 stamp, +13 object type, +14 owner, +18 two unused bytes, +20 the body, +104 the wheels.
    ar.I32(m.vehicle.stamp);
    uint8_t objectType = STATE_OBJECT_VEHICLE;
    ar.U8(objectType);
    ar.I32(m.vehicle.ownerId);
    Unused(ar, 2);
    VehicleBody(ar, m.vehicle);
    if constexpr (TArchive::LOADING) {
        // The rest is wheels, or wheels and a trailer's record: a trailer's record repeats the outer size and
        // target, which tells the two apart only with the wheel count of the receiver's own model; without it the
        // whole rest is taken as the vehicle's wheels.
        const size_t rest = ar.Reader().Remaining();
        return Wheels(ar, m.vehicle.wheels, rest);
    } else {
        if (!Wheels(ar, m.vehicle.wheels, 0))
            return false;
        if (m.towing) {
            int32_t size = static_cast<int32_t>(VehicleStateSize(m.vehicle.wheels.size(), m.towed.wheels.size(), true));
            int32_t target = 0;
            TrailerHeader(ar, size, target, 3, m.towed.stamp);
            ar.U8(objectType);
            ar.I32(m.vehicle.ownerId);
            Unused(ar, 2);
            VehicleBody(ar, m.towed);
            Wheels(ar, m.towed.wheels, 0);
        }
        return true;
    }
}

template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TControlStateMessage>& m)
{
    // +9 stamp, +13 three unused bytes, +16 steering, +20 aim, +32 the motion, +104 the wheels.
    ar.I32(m.vehicle.stamp);
    Unused(ar, 3);
    ControlBody(ar, m.vehicle);
    if constexpr (TArchive::LOADING) {
        return Wheels(ar, m.vehicle.wheels, ar.Reader().Remaining());
    } else {
        Wheels(ar, m.vehicle.wheels, 0);
        if (m.towing) {
            int32_t size = static_cast<int32_t>(VehicleStateSize(m.vehicle.wheels.size(), m.towed.wheels.size(), true));
            int32_t target = 0;
            TrailerHeader(ar, size, target, CONTROL_MSG_CONTROL_STATE, m.towed.stamp);
            Unused(ar, 3);
            ControlBody(ar, m.towed);
            Wheels(ar, m.towed.wheels, 0);
        }
        return true;
    }
}

template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TControllerUpdate>& m)
{
    ar.I32(m.stamp);
    Unused(ar, 3);
    ar.F32(m.damage, -MAX_MOTION_POSITION, MAX_MOTION_POSITION);
    return ar.Ok();
}

template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TItemUseRequest>& m)
{
    ar.U8(m.itemType);
    ar.I32(m.targetId);
    Floats(ar, m.aim, 3);
    ar.U8(m.action);
    return ar.Ok();
}

template <typename TArchive>
bool Serialize(TArchive& ar, TArchived<TArchive, TInventoryMessage>& m)
{
    ar.U8(m.lastUsed);
    ar.F32(m.sinceReload);
    ar.F32(m.sinceUse);
    uint8_t n = static_cast<uint8_t>(std::min<size_t>(m.entries.size(), MAX_INVENTORY_ENTRIES));
    ar.U8(n);
    if constexpr (TArchive::LOADING) {
        if (!ar.Ok() || !ar.Reader().CanRead(n, 5, MAX_INVENTORY_ENTRIES)) {
            ar.Fail();
            return false;
        }
        m.entries.resize(n);
    }
    for (size_t i = 0; i < n; ++i) {
        auto& e = m.entries[i];
        ar.U8(e.itemType);
        ar.I16(e.count);
        ar.U16(e.mount);
    }
    return ar.Ok();
}

// ---- Building and reading whole messages ---------------------------------------------------------------------

TMessageHeader* BuildEmptyMessage(CGameWorld& world, int32_t target, uint8_t type)
{
    TMessageHeader* message = world.AllocMessage(EMPTY_MESSAGE_SIZE);
    message->size = static_cast<int32_t>(EMPTY_MESSAGE_SIZE);
    message->target = target;
    message->type = type;
    return message;
}

#define VALMORA_SESSION_PAYLOAD(T)                                                                                     \
    template bool Serialize<CSaveArchive>(CSaveArchive&, const T&);                                                    \
    template bool Serialize<CLoadArchive>(CLoadArchive&, T&);                                                          \
    template std::vector<uint8_t> WritePayload<T>(const T&);                                                           \
    template bool ReadPayload<T>(const TMessageHeader*, uint32_t, T&);                                                 \
    template TMessageHeader* BuildMessage<T>(CGameWorld&, int32_t, uint8_t, const T&);

VALMORA_SESSION_PAYLOAD(TJoinRefused)
VALMORA_SESSION_PAYLOAD(TTextLine)
VALMORA_SESSION_PAYLOAD(TJoinRequest)
VALMORA_SESSION_PAYLOAD(TObjectIdMessage)
VALMORA_SESSION_PAYLOAD(TRadarMessage)
VALMORA_SESSION_PAYLOAD(TSessionSnapshot)
VALMORA_SESSION_PAYLOAD(TPlayerState)
VALMORA_SESSION_PAYLOAD(TViewPosition)
VALMORA_SESSION_PAYLOAD(TAvatarRequest)
VALMORA_SESSION_PAYLOAD(TTeamState)
VALMORA_SESSION_PAYLOAD(TVehicleStateMessage)
VALMORA_SESSION_PAYLOAD(TControlStateMessage)
VALMORA_SESSION_PAYLOAD(TControllerUpdate)
VALMORA_SESSION_PAYLOAD(TItemUseRequest)
VALMORA_SESSION_PAYLOAD(TInventoryMessage)
#undef VALMORA_SESSION_PAYLOAD
