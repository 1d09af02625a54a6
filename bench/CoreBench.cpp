// Engine core hot paths.
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/Random.h"

#include <benchmark/benchmark.h>

// Times one draw from the seeded random generator, and one pass of reading 4,096 32-bit values
// back from a byte buffer.
static void BM_GameRand(benchmark::State& state)
{
    GameSeedRand(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(GameRand());
}
BENCHMARK(BM_GameRand);

static void BM_ByteReaderU32(benchmark::State& state)
{
    CByteWriter w;
    for (int i = 0; i < 4096; ++i)
        w.WriteU32(static_cast<uint32_t>(i));
    for (auto _ : state) {
        // A new reader starts at the first byte again; the previous one has used up the buffer.
        CByteReader r(w.Bytes());
        uint32_t sum = 0;
        while (r.Remaining() >= 4)
            sum += r.ReadU32();
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 4096 * 4);
}
BENCHMARK(BM_ByteReaderU32);
