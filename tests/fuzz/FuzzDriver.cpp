// A small stand-in for libFuzzer: feeds a harness seeded random inputs and mutations of inputs it has already seen,
// so every reader gets a short run under the sanitizers in the ordinary test build. Files named on the command line
// are used as the starting inputs.
#include "core/Random.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// A harness may offer well-formed starting inputs (weak: optional).
extern "C" __attribute__((weak)) void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds);

namespace {

std::vector<uint8_t> ReadFile(const char* path)
{
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path, "rb");
    if (!f)
        return bytes;
    uint8_t buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
    fclose(f);
    return bytes;
}

void Mutate(std::vector<uint8_t>& bytes)
{
    const int edits = 1 + GameRand() % 8;
    for (int i = 0; i < edits; ++i) {
        const int kind = GameRand() % 6;
        const size_t pos = bytes.empty() ? 0 : static_cast<size_t>(GameRand()) % bytes.size();
        switch (kind) {
        case 0: // flip a byte
            if (!bytes.empty())
                bytes[pos] = static_cast<uint8_t>(GameRand());
            break;
        case 1: // interesting 32-bit value
            if (bytes.size() >= 4) {
                static const uint32_t values[] = {0, 1, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0xFFFF, 256, 65536};
                const uint32_t v = values[GameRand() % 8];
                const size_t at = pos > bytes.size() - 4 ? bytes.size() - 4 : pos;
                memcpy(&bytes[at], &v, 4);
            }
            break;
        case 2: // truncate
            bytes.resize(pos);
            break;
        case 3: // insert random bytes
            bytes.insert(bytes.begin() + static_cast<long>(pos), static_cast<size_t>(GameRand() % 16), static_cast<uint8_t>(GameRand()));
            break;
        case 4: // duplicate a block
            if (!bytes.empty()) {
                const size_t len = 1 + static_cast<size_t>(GameRand()) % (bytes.size() - pos);
                std::vector<uint8_t> block(bytes.begin() + static_cast<long>(pos), bytes.begin() + static_cast<long>(pos + len));
                bytes.insert(bytes.begin() + static_cast<long>(pos), block.begin(), block.end());
            }
            break;
        default: // small delta
            if (!bytes.empty())
                bytes[pos] = static_cast<uint8_t>(bytes[pos] + (GameRand() % 5) - 2);
            break;
        }
        if (bytes.size() > (1u << 20))
            bytes.resize(1u << 20);
    }
}

} // namespace

int main(int argc, char** argv)
{
    long iterations = 2000;
    std::vector<std::vector<uint8_t>> pool;
    for (int i = 1; i < argc; ++i) {
        if (strncmp(argv[i], "--iterations=", 13) == 0)
            iterations = strtol(argv[i] + 13, nullptr, 10);
        else
            pool.push_back(ReadFile(argv[i]));
    }
    if (FuzzSeedInputs)
        FuzzSeedInputs(pool);
    GameSeedRand(12345);
    pool.emplace_back();
    for (long it = 0; it < iterations; ++it) {
        std::vector<uint8_t> input;
        if (GameRand() % 4 == 0) {
            input.resize(static_cast<size_t>(GameRand() % 512));
            for (uint8_t& b : input)
                b = static_cast<uint8_t>(GameRand());
        } else {
            input = pool[static_cast<size_t>(GameRand()) % pool.size()];
            Mutate(input);
        }
        // The harness may draw random numbers too; keep the driver's own sequence independent of it.
        const uint32_t state = GameGetRandState();
        LLVMFuzzerTestOneInput(input.data(), input.size());
        GameSeedRand(state);
    }
    printf("fuzz smoke: %ld inputs, no failure\n", iterations);
    return 0;
}
