// The simulation's fixed tick, in every unit the code asks for it in.
#pragma once

#include <cstdint>

// The frame loop runs one tick per this many milliseconds of the clock.
constexpr int32_t TICK_MS = 33;
// The dt every tick hands the world.
constexpr float TICK_SECONDS = 0.033f;
// The exact reciprocal (30.303...): game seconds become tick counts with it.
constexpr float TICKS_PER_SECOND = 1.0f / TICK_SECONDS;
// The definition tables' per-day rates (wear, running cost, recurring charges) are turned into per-tick rates by
// counting a round 30 ticks a game second; the tables are tuned to that, so it is not TICKS_PER_SECOND.
constexpr float DEFINITION_TICKS_PER_SECOND = 30.0f;
// Animation frame times turn milliseconds into ticks with 1 / TICK_MS rounded to 0.0303; the guests' frame
// timing is tuned to the rounded value.
constexpr float ANIMATION_TICKS_PER_MS = 0.0303f;
