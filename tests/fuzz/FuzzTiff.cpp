// Fuzzes the uncompressed TIFF reader of the DIB image.
#include "platform/DebugOutput.h"
#include "render/DibImage.h"
#include "render/HiColorImage.h"
#include "render/Image.h"
#include "render/RleImage.h"
#include "tests/fuzz/ImageFuzzExercise.h"

#include <cstdint>
#include <cstring>
#include <vector>

// Builds four tiny TIFF files as seeds, one for each pairing of byte order and sample count, and
// feeds inputs to the image loader. The entry point overwrites the first two bytes with a
// byte-order mark, loads the copy from memory and hands the result to the shared image exercise,
// which returns at once when nothing was loaded.
extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    for (int motorola = 0; motorola < 2; ++motorola) {
        for (int samples = 3; samples <= 4; ++samples) {
            std::vector<uint8_t> f;
            auto u16 = [&](uint16_t v) {
                if (motorola)
                    f.insert(f.end(), {uint8_t(v >> 8), uint8_t(v)});
                else
                    f.insert(f.end(), {uint8_t(v), uint8_t(v >> 8)});
            };
            auto u32 = [&](uint32_t v) {
                if (motorola)
                    f.insert(f.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
                else
                    f.insert(f.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
            };
            f.push_back(motorola ? 'M' : 'I');
            f.push_back(motorola ? 'M' : 'I');
            u16(42);
            u32(8);
            u16(6);
            const uint16_t tags[6] = {256, 257, 259, 273, 277, 278};
            // The strip offset is the file header (8), the entry count (2), six 12-byte entries
            // (72) and the next-directory offset (4), so the pixels start at byte 86. Adding a tag
            // moves it by 12.
            const uint32_t values[6] = {3, 2, 1, 8 + 2 + 72 + 4, static_cast<uint32_t>(samples), 2};
            for (int i = 0; i < 6; ++i) {
                u16(tags[i]);
                u16(i == 3 ? 4 : 3);
                u32(1);
                if (i == 3) {
                    u32(values[i]);
                } else {
                    // A 16-bit value sits in the first half of the four-byte field in both byte
                    // orders, so the padding follows it.
                    u16(static_cast<uint16_t>(values[i]));
                    u16(0);
                }
            }
            u32(0);
            for (int i = 0; i < 3 * 2 * samples; ++i)
                f.push_back(static_cast<uint8_t>(i * 11));
            seeds.push_back(f);
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        PlatformSetDebugEcho(false);
        return true;
    }();
    (void)quiet;
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.size() >= 2) {
        bytes[0] = bytes[1] = (bytes[0] & 1) ? 'M' : 'I';
    }
    ExerciseFuzzedImage(CreateImageFromMemory(bytes.data(), bytes.size()));
    return 0;
}
