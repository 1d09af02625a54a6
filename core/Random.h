// The game's one random generator: 15-bit results (0..32767) from the classic linear-congruential step, so that
// every platform draws the same numbers from the same seed.
#pragma once

#include <cstdint>

constexpr int GAME_RAND_MAX = 32767;

// The next number, 0..GAME_RAND_MAX.
int GameRand();
// The next number as a fraction, 0..1 (both ends included).
inline float GameRandFraction() { return static_cast<float>(GameRand()) / static_cast<float>(GAME_RAND_MAX); }
void GameSeedRand(uint32_t seed);
uint32_t GameGetRandState();
