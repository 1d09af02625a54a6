// The damage account of a destructible combat object: how much it has taken, how much it can take, and the
// thresholds at which heat sets it alight and impacts hurt it. A team's base is judged by it and a player's
// destroy-avatar request reaches it; structures, bodies, vehicles, creatures and shields carry one each, with their
// own parameters.
#pragma once

class CDamageInfo
{
public:
    CDamageInfo() = default;
    CDamageInfo(float maximum, float heatThreshold, float fireHeat, float fireBurnTime, float heatDamageFactor,
                float impactThreshold, float impactDamageFactor, float inverseMaximum);
    virtual ~CDamageInfo() = default;

    // Called once when the damage reaches the maximum; the base pins it there.
    virtual void OnDestroyed() { m_Damage = m_MaxDamage; }

    // Damage as a fraction of the maximum (damage x inverse maximum), 0 undamaged, 1 destroyed.
    float GetDamageFraction() const { return m_Damage * m_InverseMaxDamage; }
    bool IsDestroyed() const { return m_Damage >= m_MaxDamage; }

    // Adds a hit that is finite and positive; answers whether the object was destroyed by it. Negative, NaN or
    // infinite amounts change nothing, so a broken record cannot heal or poison the account.
    bool ApplyDamage(float amount);

    float m_Damage = 0.0f;
    float m_MaxDamage = 100.0f;
    float m_HeatThreshold = 256.0f;
    float m_FireHeat = 300.0f;
    float m_FireBurnTime = 4.0f;
    float m_HeatDamageFactor = 0.2f;
    float m_ImpactThreshold = 30000.0f;
    float m_ImpactDamageFactor = 0.0001f;
    float m_InverseMaxDamage = 0.01f;
};
