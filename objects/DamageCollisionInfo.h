// The collision infos that carry harm or a claim: what explosions, fires, projectiles, bodies, pickups and capture
// zones hand to whatever touches them, after the two plain kinds (static surface, rigid body) and the impact
// report of the physics.
#pragma once

#include "physics/CollisionInfo.h"

#include <cstdint>
#include <vector>

class CInventory;
struct IntersectionHit;

constexpr int32_t COLLISION_INFO_DAMAGE = 4;
constexpr int32_t COLLISION_INFO_HEAT = 5;
constexpr int32_t COLLISION_INFO_FORCE = 6;
constexpr int32_t COLLISION_INFO_AREA_DAMAGE = 7;
constexpr int32_t COLLISION_INFO_AREA_HEAT = 8;
constexpr int32_t COLLISION_INFO_AREA_FORCE = 9;
constexpr int32_t COLLISION_INFO_PICKUP_COLLECTOR = 10;
constexpr int32_t COLLISION_INFO_CAPTURE = 11;

struct CDamageCollisionInfo : CCollisionInfo
{
    // Kinds 4 (damage), 5 (heat), 6 (force magnitude unused), 7 to 9 (the amount at the centre).
    float amount = 0.0f;
    // Kind 6: the force, and whether it acts at the contact point (else at the receiver's centre).
    TVector3 force;
    uint8_t atContact = 0;
    // Kinds 7 to 9: the centre (owned by the sender, which moves it), radius and falloff (0: the same at the
    // radius as at the centre, 1: nothing left at the radius).
    const TVector3* centre = nullptr;
    float radius = 0.0f;
    float falloff = 0.0f;
    // Kind 10: the collector's inventory.
    CInventory* collector = nullptr;
    // Kind 11: the capturing team.
    int32_t teamId = -1;

    static CDamageCollisionInfo Damage(float amount);
    static CDamageCollisionInfo Heat(float heat);
    static CDamageCollisionInfo Force(const TVector3& force, bool atContact);
    static CDamageCollisionInfo Area(int32_t kind, const TVector3* centre, float amount, float radius, float falloff);
};

// Kinds 4 to 9 that a receiver takes once per tick per record.
inline bool IsOncePerTickKind(int32_t kind)
{
    return kind >= COLLISION_INFO_DAMAGE && kind <= COLLISION_INFO_AREA_FORCE;
}

inline bool IsAreaKind(int32_t kind) { return kind >= COLLISION_INFO_AREA_DAMAGE && kind <= COLLISION_INFO_AREA_FORCE; }

// The value an area record delivers at a point: d is the largest absolute axis difference from the centre plus a
// quarter of the other two, h = d / radius; nothing (false) past the radius, else m + h x (m x (1 - falloff) - m):
// the full amount at the centre and m x (1 - falloff) at the radius. A record without a centre, with a radius that is
// not positive or with values that are not finite delivers nothing.
bool ScaleAreaValue(const CDamageCollisionInfo& info, const TVector3& point, float& scaled);

// The records a receiver has taken during the current tick, so that one explosion touching it through several
// contacts counts once. Emptied at the start of the receiver's update.
class CHandledInfoList
{
public:
    // True when the record is new this tick (and notes it), false when it was taken already.
    bool TakeOnce(const CCollisionInfo* info);
    void Clear() { m_Infos.clear(); }
    size_t Size() const { return m_Infos.size(); }

private:
    std::vector<const CCollisionInfo*> m_Infos;
};
