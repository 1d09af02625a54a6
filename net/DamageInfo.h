// The damage part of a combat object: what a team's base is judged by, and what a player's destroy-avatar request
// reaches.
#pragma once

class CDamageInfo
{
public:
    virtual ~CDamageInfo() = default;
    virtual void OnDestroyed() {}
    bool IsDestroyed() const { return m_Damage >= m_MaxDamage; }

    float m_Damage = 0.0f;
    float m_MaxDamage = 1.0f;
};
