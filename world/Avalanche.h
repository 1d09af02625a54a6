// A released avalanche: the slide down the terrain, the marks it leaves and what it buries.
#pragma once

#include "core/Vector3.h"

#include <cstdint>

class CQuadBucket;
class CResortModel;

constexpr float AVALANCHE_EDGE_OFFSET = 10.0f;
constexpr float AVALANCHE_PULL = 0.035f;
constexpr float AVALANCHE_DAMPING = 0.985f;
constexpr int32_t AVALANCHE_MAX_TICKS = 300;
constexpr int32_t AVALANCHE_MIN_TICKS = 75;
constexpr float AVALANCHE_STOP_SPEED_SQUARED = 0.1f;
constexpr int32_t AVALANCHE_START_CUE = 11;
constexpr int32_t AVALANCHE_LOOP_CUE = 12;
constexpr int32_t AVALANCHE_NEWS = 18;
constexpr int32_t DUST_PUFF_KIND = 3;
constexpr int32_t AVALANCHE_SILENT = -10000;

// Three draws in the order z, y, x, each uniform in [-scale/2, scale/2].
TVector3 RandomVector(float scale);

class CAvalanche
{
public:
    // What receives the slide's dust puffs (the world's contact effects register one; none draws nothing).
    // Arguments: kind, position, velocity, first and second puff parameter, count, fade.
    using TDustPuff = void (*)(int32_t kind, const TVector3& position, const TVector3& velocity, float size,
                               float spread, int32_t count, float fade);
    static TDustPuff& DustPuffs();

    // Starts the slide at the centre of the cell (the layer gives heights and normals, and the news).
    void Start(CResortModel& layer, CQuadBucket& cell);
    // One tick of the slide; ends it when it stops, runs too long or leaves the terrain square.
    void Update(CResortModel& layer, float dt);
    void UpdateEdgesAndDust(CResortModel& layer);
    void Bury(CResortModel& layer);
    // Ends the slide now (the level ends): both sounds stop.
    void Stop();

    TVector3 m_Position;
    TVector3 m_PreviousPosition;
    TVector3 m_LeftEdge;
    TVector3 m_RightEdge;
    TVector3 m_Velocity;
    bool m_Active = false;
    int32_t m_TickCount = 0;
    int32_t m_ContinuousSound = -1;
    int32_t m_StartSound = -1;
};
