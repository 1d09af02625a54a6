// The guest record reader: any bytes give either a refusal or a guest whose record saves, loads and saves again
// to the same bytes.
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "people/Skier.h"
#include "platform/DebugOutput.h"
#include "tests/fuzz/FuzzLayer.h"
#include "world/ResortModel.h"
#include "world/SkiWorld.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

struct TFuzzResort
{
    TFuzzResort() : world(nullptr, nullptr)
    {
        PlatformSetDebugEcho(false);
        std::vector<double> heights(36);
        for (size_t i = 0; i < heights.size(); ++i)
            heights[i] = static_cast<double>(i % 5) * 3.0;
        layer.Start(&world, 6, heights);
    }
    CSkiWorld world;
    CFuzzLayer layer;
};

TFuzzResort& Resort()
{
    static TFuzzResort fuzz;
    return fuzz;
}

std::vector<uint8_t> Record(CSkier& guest)
{
    CByteWriter w;
    guest.Write(w, Resort().layer.get());
    return w.Bytes();
}

} // namespace

extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    CSkier guest;
    guest.m_Position.Set(1012.0f, 1013.0f, 5.0f);
    guest.m_Path.m_Points = {TVector3(1010.0f, 1011.0f, 2.0f)};
    guest.m_Stats.AddThought(THOUGHT_HUNGER);
    seeds.push_back(Record(guest));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CResortModel* layer = Resort().layer.get();
    CSkier guest;
    CByteReader file(data, size);
    if (!guest.Read(file, layer)) {
        if (file.IsOk())
            abort(); // a refusal always fails the reader, so nothing after the record is read
        return 0;
    }
    guest.m_Layer = nullptr;
    const std::vector<uint8_t> saved = Record(guest);
    CSkier again;
    CByteReader reread(saved);
    if (!again.Read(reread, layer) || reread.Remaining() != 0)
        abort();
    again.m_Layer = nullptr;
    if (Record(again) != saved)
        abort();
    return 0;
}
