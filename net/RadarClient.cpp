// The radar client.
#include "net/RadarClient.h"

#include <algorithm>

void CRadarClient::SetBlips(const TRadarBlip* blips, size_t count)
{
    // The clock is the blips' age, so a new set, even an empty one, restarts it.
    m_Clock = 0.0f;
    m_Received.assign(blips, blips + count);
}

void CRadarClient::Zoom(float factor) { m_Range = std::clamp(m_Range * factor, RADAR_MIN_RANGE, RADAR_MAX_RANGE); }
