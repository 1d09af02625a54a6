/*
 * Builds the records that carry damage, heat and force to whatever is touched, and evaluates them
 * for a receiver. The factories fill in the fields their kind needs and leave the rest at the
 * defaults. A receiver passes a record through TakeOnce to drop repeats, and ScaleAreaValue turns
 * an area record into the amount felt at one point.
 */
#include "objects/DamageCollisionInfo.h"

#include <algorithm>
#include <cmath>

CDamageCollisionInfo CDamageCollisionInfo::Damage(float amount)
{
    CDamageCollisionInfo info;
    info.kind = COLLISION_INFO_DAMAGE;
    info.amount = amount;
    return info;
}

CDamageCollisionInfo CDamageCollisionInfo::Heat(float heat)
{
    CDamageCollisionInfo info;
    info.kind = COLLISION_INFO_HEAT;
    info.amount = heat;
    return info;
}

CDamageCollisionInfo CDamageCollisionInfo::Force(const TVector3& force, bool atContact)
{
    CDamageCollisionInfo info;
    info.kind = COLLISION_INFO_FORCE;
    info.force = force;
    info.atContact = atContact ? 1 : 0;
    return info;
}

CDamageCollisionInfo CDamageCollisionInfo::Area(int32_t kind, const TVector3* centre, float amount, float radius,
                                                float falloff)
{
    CDamageCollisionInfo info;
    info.kind = kind;
    info.centre = centre;
    info.amount = amount;
    info.radius = radius;
    info.falloff = falloff;
    return info;
}

bool ScaleAreaValue(const CDamageCollisionInfo& info, const TVector3& point, float& scaled)
{
    scaled = 0.0f;
    if (info.centre == nullptr || !(info.radius > 0.0f) || !std::isfinite(info.radius) || !std::isfinite(info.amount) ||
        !std::isfinite(info.falloff))
        return false;
    float dx = std::fabs(point.x - info.centre->x);
    float dy = std::fabs(point.y - info.centre->y);
    float dz = std::fabs(point.z - info.centre->z);
    float largest = std::max({dx, dy, dz});
    // With offsets 4, 2, 2 and radius 10, d is 4 + 0.25 x 4 = 5 and h is 0.5; amount 100 with
    // falloff 0.8 then gives 100 + 0.5 x (20 - 100) = 60.
    float d = largest + 0.25f * (dx + dy + dz - largest);
    float h = d / info.radius;
    // Written as a negation so that a NaN distance is refused too.
    if (!(h <= 1.0f))
        return false;
    float m = info.amount;
    scaled = m + h * (m * (1.0f - info.falloff) - m);
    return true;
}

bool CHandledInfoList::TakeOnce(const CCollisionInfo* info)
{
    // Compares addresses, not contents: two separate records with equal values both count.
    if (std::find(m_Infos.begin(), m_Infos.end(), info) != m_Infos.end())
        return false;
    m_Infos.push_back(info);
    return true;
}
