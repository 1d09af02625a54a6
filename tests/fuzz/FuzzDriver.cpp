// The main() of every harness.
//  --write-seeds=DIR   writes the harness's well-formed starting inputs to DIR/seed-NNN and exits.
// Normal build: a small stand-in for libFuzzer that feeds the harness seeded random inputs and mutations of inputs it
// has already seen, so every reader gets a short run under the sanitizers in the ordinary test build.
//  fuzz_x --iterations=N [FILE...]   N generated inputs, starting from the harness's seeds and the files
//  fuzz_x FILE...                    replays each file once (regression fixtures)
// libFuzzer build (VALMORA_LIBFUZZER): libFuzzer's own driver with all its flags; the seeds are first written into
// the first corpus folder named, so a fresh corpus starts from well-formed inputs.
#include "core/Random.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// A harness may offer well-formed starting inputs (weak: optional).
extern "C" __attribute__((weak)) void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds);
#ifdef VALMORA_LIBFUZZER
extern "C" int LLVMFuzzerRunDriver(int* argc, char*** argv, int (*callback)(const uint8_t* data, size_t size));
#endif

namespace {

#ifndef VALMORA_LIBFUZZER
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
            bytes.insert(bytes.begin() + static_cast<long>(pos), static_cast<size_t>(GameRand() % 16),
                         static_cast<uint8_t>(GameRand()));
            break;
        case 4: // duplicate a block
            if (!bytes.empty()) {
                const size_t len = 1 + static_cast<size_t>(GameRand()) % (bytes.size() - pos);
                std::vector<uint8_t> block(bytes.begin() + static_cast<long>(pos),
                                           bytes.begin() + static_cast<long>(pos + len));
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
#endif

bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

// Writes the harness's seeds as DIR/seed-NNN (the same names every time, so a corpus does not grow copies).
bool WriteSeeds(const std::filesystem::path& dir)
{
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        fprintf(stderr, "cannot create %s\n", dir.c_str());
        return false;
    }
    std::vector<std::vector<uint8_t>> seeds;
    if (FuzzSeedInputs)
        FuzzSeedInputs(seeds);
    for (size_t i = 0; i < seeds.size(); ++i) {
        char name[32];
        snprintf(name, sizeof(name), "seed-%03zu", i);
        if (!WriteFile(dir / name, seeds[i])) {
            fprintf(stderr, "cannot write %s\n", (dir / name).c_str());
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (strncmp(argv[i], "--write-seeds=", 14) == 0)
            return WriteSeeds(argv[i] + 14) ? 0 : 1;
#ifdef VALMORA_LIBFUZZER
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        if (argv[i][0] != '-' && std::filesystem::is_directory(argv[i], ec)) {
            if (!WriteSeeds(argv[i]))
                return 1;
            break;
        }
    }
    return LLVMFuzzerRunDriver(&argc, &argv, LLVMFuzzerTestOneInput);
#else
    long iterations = -1;
    std::vector<std::vector<uint8_t>> pool;
    for (int i = 1; i < argc; ++i) {
        if (strncmp(argv[i], "--iterations=", 13) == 0) {
            iterations = strtol(argv[i] + 13, nullptr, 10);
            continue;
        }
        FILE* f = fopen(argv[i], "rb");
        if (!f) {
            fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        fclose(f);
        pool.push_back(ReadFile(argv[i]));
    }
    if (iterations < 0) {
        if (pool.empty()) {
            fprintf(stderr, "usage: %s --iterations=N [FILE...] | FILE... | --write-seeds=DIR\n", argv[0]);
            return 2;
        }
        // Replay: each file once, as libFuzzer does with file arguments.
        for (size_t i = 0; i < pool.size(); ++i)
            LLVMFuzzerTestOneInput(pool[i].data(), pool[i].size());
        printf("fuzz replay: %zu inputs, no failure\n", pool.size());
        return 0;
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
#endif
}
