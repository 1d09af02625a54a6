// Fuzzes the BMP reader of the DIB image.
#include "platform/DebugOutput.h"
#include "render/DibImage.h"
#include "render/HiColorImage.h"
#include "render/Image.h"
#include "render/RleImage.h"
#include "tests/fuzz/ImageFuzzExercise.h"

#include <cstdint>
#include <cstring>
#include <vector>

// Starts the fuzzer from small BMP files built by the DIB image itself at depths 24, 15 and 8,
// then loads each input from memory and passes the result to the shared image exercise.
extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    // Five 24-bit pixels take 15 bytes, and BMP rows are padded to multiples of four, so this seed
    // covers row padding.
    CImageRef dib = CreateBlankImage(5, 3, 24);
    dib->SetPixel(1, 1, 0x123456);
    seeds.push_back(static_cast<CDibImage*>(dib.Get())->BuildBmpFile());
    CImageRef dib16 = CreateBlankImage(4, 2, 15);
    seeds.push_back(static_cast<CDibImage*>(dib16.Get())->BuildBmpFile());
    CImageRef dib8 = CreateBlankImage(3, 3, 8);
    seeds.push_back(static_cast<CDibImage*>(dib8.Get())->BuildBmpFile());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        PlatformSetDebugEcho(false);
        return true;
    }();
    (void)quiet;
    // Every input goes to this reader: the magic is put in place.
    std::vector<uint8_t> bytes(data, data + size);
    // Inputs of zero or one byte have no room for the magic and go on unchanged.
    if (bytes.size() >= 2) {
        bytes[0] = 'B';
        bytes[1] = 'M';
    }
    ExerciseFuzzedImage(CreateImageFromMemory(bytes.data(), bytes.size()));
    return 0;
}
