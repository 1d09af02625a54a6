// Fog settings of the world.
#pragma once

#include <cstdint>

class CFogParams
{
public:
    bool m_Enabled = false;
    float m_Start = 0.0f;
    float m_End = 50000.0f;
    float m_Density = 1.0f;
    uint32_t m_Color = 0xFFFFFFFF;
};
