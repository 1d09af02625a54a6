// The run marker and jump piece record readers (the first byte picks one): any bytes give a clean refusal or an
// element that writes and reads back to the same bytes.
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "facilities/JumpDefinition.h"
#include "facilities/RunMarker.h"
#include "platform/DebugOutput.h"
#include "tests/fuzz/FuzzLayer.h"
#include "world/ResortModel.h"
#include "world/SkiWorld.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <type_traits>
#include <vector>

namespace {

// Holds the world, flat terrain layer and definitions that all inputs share, built on the first
// call to Resort() and kept for the process. The entry point sends odd first bytes to the jump
// reader and even ones to the marker reader, both through the same round trip.
struct TFuzzResort
{
    TFuzzResort() : world(nullptr, nullptr)
    {
        PlatformSetDebugEcho(false);
        std::vector<double> heights(40 * 40, 20.0);
        layer.Start(&world, 40, heights);
        for (int32_t index = 0; index < 2; ++index) {
            auto d = std::make_unique<TRunMarkerDefinition>();
            d->m_Index = index;
            d->m_Name = "Run";
            RunMarkerDefinitions().push_back(std::move(d));
        }
    }
    // The world is declared before the layer started on it, so it is destroyed after it.
    CSkiWorld world;
    CFuzzLayer layer;
    TJumpDefinition jump;
};

TFuzzResort& Resort()
{
    static TFuzzResort fuzz;
    return fuzz;
}

// The two written forms are compared with each other, not with the input, so an input with bytes
// left over after its record still passes. The second read, however, must use up everything the
// first write produced.
template <typename TElement>
void RoundTrip(const uint8_t* data, size_t size, const TJumpDefinition* jump)
{
    CResortModel* layer = Resort().layer.get();
    TElement element;
    // A jump piece gets its definition before reading, and the second element needs the same one
    // for a fair comparison.
    if constexpr (std::is_same_v<TElement, CSkiJumpElement>)
        element.m_Definition = jump;
    CByteReader reader(data, size);
    if (!element.Read(reader, layer))
        return;
    CByteWriter first;
    element.Write(first, layer);
    TElement again;
    if constexpr (std::is_same_v<TElement, CSkiJumpElement>)
        again.m_Definition = jump;
    CByteReader back(first.Bytes().data(), first.Bytes().size());
    if (!again.Read(back, layer) || back.Remaining() != 0)
        std::abort();
    CByteWriter second;
    again.Write(second, layer);
    if (second.Bytes() != first.Bytes())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    if (data[0] & 1)
        RoundTrip<CSkiJumpElement>(data + 1, size - 1, &Resort().jump);
    else
        RoundTrip<CRunMarker>(data + 1, size - 1, nullptr);
    return 0;
}
