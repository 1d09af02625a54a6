// Fuzzes the TGA readers (raw and run-length) of the DIB image.
#include "platform/DebugOutput.h"
#include "render/DibImage.h"
#include "render/HiColorImage.h"
#include "render/Image.h"
#include "render/RleImage.h"
#include "tests/fuzz/ImageFuzzExercise.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    std::vector<uint8_t> raw = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 32, 0};
    for (int i = 0; i < 3 * 2 * 4; ++i)
        raw.push_back(static_cast<uint8_t>(i * 37));
    seeds.push_back(raw);
    std::vector<uint8_t> rle = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 3, 0, 24, 0};
    rle.insert(rle.end(), {0x85, 1, 2, 3, 0x05, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18});
    seeds.push_back(rle);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        PlatformSetDebugEcho(false);
        return true;
    }();
    (void)quiet;
    // Every input goes to a TGA reader: identification length and colour map type 0, type 2 or 10.
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.size() >= 3) {
        bytes[0] = 0;
        bytes[1] = 0;
        bytes[2] = (bytes[2] & 1) ? 10 : 2;
    }
    ExerciseFuzzedImage(CreateImageFromMemory(bytes.data(), bytes.size()));
    return 0;
}
