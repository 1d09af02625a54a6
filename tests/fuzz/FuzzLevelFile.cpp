// The level file reader: any bytes give either a clean refusal that leaves the layer's map as it was, or a map
// that writes out and reads back to the same bytes.
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "platform/DebugOutput.h"
#include "play/CorvaneLayer.h"
#include "world/LevelFile.h"
#include "world/SkiWorld.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Reads each input into one long-lived layer and judges the result by the bytes the layer writes
// out. A refused file must leave those bytes unchanged; an accepted one must survive a second read
// and write. Reset then puts the 5 x 5 resort back, so the next input starts from the same map.
std::vector<double> Heights(int32_t size)
{
    std::vector<double> h(static_cast<size_t>(size) * size);
    for (size_t i = 0; i < h.size(); ++i)
        h[i] = static_cast<double>(i % 23) * 1.5;
    return h;
}

struct TFuzzLayer
{
    TFuzzLayer() : world(nullptr, nullptr), layer(&world)
    {
        PlatformSetDebugEcho(false);
        Reset();
    }
    void Reset() { layer.StartNewResort(5, Heights(5)); }
    std::vector<uint8_t> Bytes()
    {
        CByteWriter w;
        CLevelFile::Write(layer, w);
        return w.Bytes();
    }
    // Must stay ahead of the layer, whose constructor takes its address.
    CSkiWorld world;
    CCorvaneLayer layer;
};

TFuzzLayer& Layer()
{
    static TFuzzLayer fuzz;
    return fuzz;
}

} // namespace

extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    seeds.push_back(Layer().Bytes());
    std::vector<uint8_t> v1 = Layer().Bytes();
    // Turns a current file into a version 1 seed by cutting out the world parameters that follow
    // the header and setting the version byte at offset 4.
    v1.erase(v1.begin() + FILE_HEADER_BYTES, v1.begin() + FILE_HEADER_BYTES + WORLD_PARAMS_BYTES);
    v1[4] = 1;
    seeds.push_back(v1);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TFuzzLayer& fuzz = Layer();
    const std::vector<uint8_t> before = fuzz.Bytes();
    CByteReader file(data, size);
    if (!CLevelFile::Read(fuzz.layer, file, MAX_PLAY_LEVEL_VERSION, false)) {
        if (fuzz.Bytes() != before)
            abort();
        return 0;
    }
    const std::vector<uint8_t> saved = fuzz.Bytes();
    CByteReader again(saved);
    if (!CLevelFile::Read(fuzz.layer, again, MAX_PLAY_LEVEL_VERSION, false) || fuzz.Bytes() != saved)
        abort();
    fuzz.Reset();
    return 0;
}
