// The slope physics the guests ski by and the staff walk by: one row per 5 degrees of slope.
#pragma once

#include <cstdint>

struct TSlopeRow
{
    float degrees;
    float cosine;
    float sine;
    float friction;
    float topSpeed;
    float topSpeedSquared;
    float acceleration;
};

constexpr int32_t SLOPE_ROWS = 19;
extern const TSlopeRow SlopeTable[SLOPE_ROWS];

// The first row whose sine is at least |s|; the last row when the slope is steeper than every row.
int32_t GetSlopeBinIndex(float s);

// Speeds in units per tick (miles per hour / 67.5).
constexpr float MPH = 1.0f / 67.5f;
constexpr float SPEED_SHUFFLE = 10.0f * MPH;
constexpr float SPEED_JUMP = 50.0f * MPH;
// Staff and animals walk this fast on paths and building ground, and elsewhere.
constexpr float SPEED_WALK_PATH = 14.0f * MPH;
constexpr float SPEED_WALK = 10.0f * MPH;

// One slope step: accelerating, the speed gains the row's acceleration and loses to friction, at most the row's
// top speed; otherwise friction alone.
float SlopeStep(float speed, float s, bool accelerate);
