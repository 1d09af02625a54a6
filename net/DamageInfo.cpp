/*
 * Adds hits to an object's damage total and calls the virtual OnDestroyed on the hit that reaches
 * the maximum.
 */
#include "net/DamageInfo.h"

#include <cmath>

CDamageInfo::CDamageInfo(float maximum, float heatThreshold, float fireHeat, float fireBurnTime, float heatDamageFactor,
                         float impactThreshold, float impactDamageFactor, float inverseMaximum)
    : m_MaxDamage(maximum), m_HeatThreshold(heatThreshold), m_FireHeat(fireHeat), m_FireBurnTime(fireBurnTime),
      m_HeatDamageFactor(heatDamageFactor), m_ImpactThreshold(impactThreshold),
      m_ImpactDamageFactor(impactDamageFactor), m_InverseMaxDamage(inverseMaximum)
{}

bool CDamageInfo::ApplyDamage(float amount)
{
    // Hits on a destroyed object answer false. With maximum 100 and damage 90, a hit of 15 gives
    // 105, which the base OnDestroyed sets to 100.
    if (!std::isfinite(amount) || amount <= 0.0f || IsDestroyed())
        return false;
    m_Damage += amount;
    if (m_Damage < m_MaxDamage)
        return false;
    OnDestroyed();
    return true;
}
