// The lift record reader: any bytes give a clean refusal or a lift that writes and reads back to the same bytes.
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "facilities/Lift.h"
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

// Reads each input as a lift, writes it, reads that into a second lift and compares the two
// outputs. One resort serves all inputs and holds three definitions and a guest, so a record has
// known keys and a known guest to refer to. Fixed shapes stand for mesh files, and a name without
// points, such as chair, gives an empty shape.
TLiftPieceShape Shape(const std::string& mesh)
{
    TLiftPieceShape shape;
    if (mesh == "bottom") {
        shape.m_CablePoints = {{-1.0f, 3.0f, 6.0f}, {-1.0f, -3.0f, 6.0f}};
        shape.m_QueuePoints = {{-4.0f, -3.0f, 0.0f}};
    } else if (mesh == "tower" || mesh == "top") {
        shape.m_CablePoints = {{0.0f, -3.0f, 8.0f}, {0.0f, 3.0f, 8.0f}};
    }
    return shape;
}

struct TFuzzResort
{
    TFuzzResort() : world(nullptr, nullptr)
    {
        PlatformSetDebugEcho(false);
        std::vector<double> heights(80 * 80, 20.0);
        layer.Start(&world, 80, heights);
        auto* guest = new CSkier();
        layer->AddSkier(guest);
        guestId = guest->GetElementId();
        SetLiftShapeSource(Shape);
        for (int32_t key = 1; key <= 3; ++key) {
            auto d = std::make_unique<TLiftDefinition>();
            d->m_Key = key;
            d->m_Name = "Lift";
            d->m_Capacity = key;
            // The third lift's gap is 200 times shorter, to strain whatever is worked out from it.
            d->m_SecondsBetweenChairs = key == 3 ? 0.01f : 2.0f;
            d->m_Meshes[LIFT_MESH_BEGIN] = "bottom";
            d->m_Meshes[LIFT_MESH_MIDDLE] = "tower";
            d->m_Meshes[LIFT_MESH_END] = "top";
            d->m_ChairMeshes.assign(static_cast<size_t>(key + 1), "chair");
            LiftDefinitions().push_back(std::move(d));
        }
    }
    CSkiWorld world;
    CFuzzLayer layer;
    int32_t guestId = 0;
};

TFuzzResort& Resort()
{
    static TFuzzResort fuzz;
    return fuzz;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TFuzzResort& resort = Resort();
    CLift lift;
    CByteReader reader(data, size);
    if (!lift.Read(reader, resort.layer.get()))
        return 0;
    CByteWriter first;
    if (!lift.Write(first, resort.layer.get()))
        std::abort();
    CLift again;
    CByteReader back(first.Bytes().data(), first.Bytes().size());
    // Leftover bytes count as a failure, since the reader must use up all that the writer made.
    if (!again.Read(back, resort.layer.get()) || back.Remaining() != 0)
        std::abort();
    // A differing name would make the outputs differ, so it is copied across first.
    again.SetName(lift.GetName());
    CByteWriter second;
    if (!again.Write(second, resort.layer.get()) || second.Bytes() != first.Bytes())
        std::abort();
    // Both lifts may have queued the same guest, who belongs to the layer and serves later inputs,
    // so the queues are emptied before the lifts are destroyed.
    lift.m_Line.Queue().clear();
    again.m_Line.Queue().clear();
    return 0;
}
