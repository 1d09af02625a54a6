// A holder of the team's shared resource: players, turrets and shields draw from their team's pool.
#pragma once

class CResourceContainer
{
public:
    virtual ~CResourceContainer() = default;

    float m_Capacity = 100.0f;
    float m_Amount = 25.0f;
};
