// The scenery object record reader: any bytes give a clean refusal or an object that writes and reads back to the
// same bytes, standing on a cell of the grid.
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "platform/DebugOutput.h"
#include "tests/fuzz/FuzzLayer.h"
#include "world/ResortModel.h"
#include "world/SkiObject.h"
#include "world/SkiWorld.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Keeps one flat 24 by 24 terrain and three object types for the whole process, made on the first
// call to Resort(). Each input is read into an object bound to that layer, checked for a valid
// cell, then written, reread and written again. The two written forms must match byte for byte.
struct TFuzzResort
{
    TFuzzResort() : world(nullptr, nullptr)
    {
        PlatformSetDebugEcho(false);
        std::vector<double> heights(24 * 24, 20.0);
        layer.Start(&world, 24, heights);
        for (int32_t n = 0; n < 3; ++n) {
            auto type = std::make_unique<CSceneryObjectType>();
            type->m_TypeNumber = n;
            type->m_Name = "Object";
            // Types 0 and 1 are small and type 2 is large, so records can name either sort.
            type->m_Large = n == 2;
            SceneryObjectTypes().push_back(std::move(type));
        }
    }
    CSkiWorld world;
    CFuzzLayer layer;
};

TFuzzResort& Resort()
{
    static TFuzzResort fuzz;
    return fuzz;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CResortModel* layer = Resort().layer.get();
    CSkiObject object(layer);
    CByteReader reader(data, size);
    if (!object.Read(reader, layer))
        return 0;
    // The cell is checked before writing, so a bad one aborts here and not inside a later step.
    if (!object.m_Cell || object.m_Cell->m_CellIndex < 0 ||
        object.m_Cell->m_CellIndex >= layer->GetColumns() * layer->GetRows())
        std::abort();
    CByteWriter first;
    object.Write(first, layer);
    CSkiObject again(layer);
    CByteReader back(first.Bytes().data(), first.Bytes().size());
    if (!again.Read(back, layer) || back.Remaining() != 0)
        std::abort();
    CByteWriter second;
    again.Write(second, layer);
    if (second.Bytes() != first.Bytes())
        std::abort();
    // The reread object marks its cells, which exercises the loaded placement beyond its bytes.
    again.MarkCells();
    return 0;
}

// A placed bench's record.
extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    CResortModel* layer = Resort().layer.get();
    CSkiObject object(layer);
    object.BindType(layer, 1, 55.0f, 65.0f);
    // The cell is set directly for the write and cleared again before the object is destroyed.
    object.m_Cell = layer->GetCellAt(5, 6);
    CByteWriter out;
    object.Write(out, layer);
    object.m_Cell = nullptr;
    seeds.push_back(out.Bytes());
}
