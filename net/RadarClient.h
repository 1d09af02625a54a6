// What one machine knows of the radar: the blips last received, their age, and the range the player zooms.
#pragma once

#include "net/SessionMessages.h"

#include <vector>

constexpr float RADAR_MIN_RANGE = 10.0f;
constexpr float RADAR_MAX_RANGE = 1000.0f;

class CRadarClient
{
public:
    void SetBlips(const TRadarBlip* blips, size_t count);
    void Advance(float dt) { m_Clock += dt; }
    // Multiplies the range, kept within 10 .. 1000.
    void Zoom(float factor);
    const std::vector<TRadarBlip>& GetBlips() const { return m_Received; }

    float m_Range = 50.0f;
    bool m_Display = false;
    bool m_Enabled = true;
    float m_Clock = 0.0f; // seconds since the last blips arrived

private:
    std::vector<TRadarBlip> m_Received;
};
