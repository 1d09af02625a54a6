// The 15-bit linear-congruential generator.
#include "core/Random.h"

namespace {
// Steps one shared 32-bit state, wrapping modulo 2^32; bits 16 to 30 form the result.
uint32_t g_RandState = 1;
}

int GameRand()
{
    g_RandState = g_RandState * 214013u + 2531011u;
    return static_cast<int>((g_RandState >> 16) & 0x7FFFu);
}

void GameSeedRand(uint32_t seed) { g_RandState = seed; }
uint32_t GameGetRandState() { return g_RandState; }
