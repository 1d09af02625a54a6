// The structure record reader: any bytes give a clean refusal or a structure that writes and reads back to the
// same bytes.
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "facilities/Structure.h"
#include "people/Skier.h"
#include "platform/DebugOutput.h"
#include "tests/fuzz/FuzzLayer.h"
#include "world/ResortModel.h"
#include "world/SkiWorld.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct TFuzzResort
{
    TFuzzResort() : world(nullptr, nullptr)
    {
        PlatformSetDebugEcho(false);
        std::vector<double> heights(64 * 64, 20.0);
        layer.Start(&world, 64, heights);
        layer->AddSkier(new CSkier());
        // Definitions of two types, the second large enough to reach past the grid from many positions; no table
        // file, so every other key has its default.
        ClearStructureDefinitions();
        auto small = ReadStructureDefinition("", "none", STRUCTURE_RESTAURANT, 0, 50.0f);
        small->m_SizeX = 2;
        small->m_SizeY = 3;
        auto large = ReadStructureDefinition("", "none", STRUCTURE_POWER_PLANT, 0, 50.0f);
        large->m_SizeX = 9;
        large->m_SizeY = 9;
        // A machine shop: reading one brings the terrain machines back.
        auto shop = ReadStructureDefinition("", "none", STRUCTURE_GROOMER, 0, 50.0f);
        shop->m_SizeX = 1;
        shop->m_SizeY = 1;
        AddStructureDefinition(std::move(small));
        AddStructureDefinition(std::move(large));
        AddStructureDefinition(std::move(shop));
    }
    CSkiWorld world;
    CFuzzLayer layer;
};

TFuzzResort& Resort()
{
    static TFuzzResort fuzz;
    return fuzz;
}

void Forget(CStructure& s, CResortModel& layer)
{
    layer.RemoveElementFromCells(&s);
    s.m_Cell = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TFuzzResort& resort = Resort();
    CResortModel& layer = *resort.layer;
    CStructure s;
    CByteReader reader(data, size);
    if (!s.Read(reader, &layer)) {
        Forget(s, layer);
        return 0;
    }
    CByteWriter first;
    if (!s.Write(first, &layer))
        std::abort();
    CStructure again;
    CByteReader back(first.Bytes().data(), first.Bytes().size());
    if (!again.Read(back, &layer) || back.Remaining() != 0)
        std::abort();
    CByteWriter second;
    if (!again.Write(second, &layer) || second.Bytes() != first.Bytes())
        std::abort();
    Forget(s, layer);
    Forget(again, layer);
    return 0;
}
