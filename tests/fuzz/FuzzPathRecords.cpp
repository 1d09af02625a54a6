// The maneuver path and route records: any bytes give either a refusal (with the reader failed) or a record that
// saves, loads and saves again to the same bytes, whose points all lie on the terrain. The first byte picks the
// record kind.
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "people/SkierAquireObjectPath.h"
#include "people/SkierManeuverPath.h"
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
        layer.Start(&world, 6, std::vector<double>(36, 4.0));
    }
    CSkiWorld world;
    CFuzzLayer layer;
};

TFuzzResort& Resort()
{
    static TFuzzResort fuzz;
    return fuzz;
}

void FuzzManeuverPath(const uint8_t* data, size_t size)
{
    const CResortModel* layer = Resort().layer.get();
    CSkierManeuverPath path;
    CByteReader file(data, size);
    if (!path.Load(file, layer)) {
        if (file.IsOk())
            abort();
        return;
    }
    if (!IsPointOnTerrain(layer, path.m_TargetPoint))
        abort();
    for (const TVector3& p : path.m_Points)
        if (!IsPointOnTerrain(layer, p))
            abort();
    CByteWriter saved;
    path.Save(saved);
    CSkierManeuverPath again;
    CByteReader reread(saved.Bytes());
    if (!again.Load(reread, layer) || reread.Remaining() != 0 || again.m_Points.size() != path.m_Points.size())
        abort();
    CByteWriter twice;
    again.Save(twice);
    if (twice.Bytes() != saved.Bytes())
        abort();
}

void FuzzRoute(const uint8_t* data, size_t size)
{
    CSkierAquireObjectPath route;
    CByteReader file(data, size);
    if (!route.Read(file)) {
        if (file.IsOk())
            abort();
        return;
    }
    CByteWriter saved;
    route.Write(saved, nullptr);
    CSkierAquireObjectPath again;
    CByteReader reread(saved.Bytes());
    if (!again.Read(reread) || reread.Remaining() != 0 || again.m_Route != route.m_Route ||
        again.m_SecondList != route.m_SecondList)
        abort();
    // Against the layer every id is gone (it holds only the entrance, if anything): the route empties cleanly.
    again.DropMissing(Resort().layer.get());
    for (const int32_t id : again.m_Route)
        if (!Resort().layer->FindAny(id))
            abort();
}

} // namespace

extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    CSkierManeuverPath path;
    path.m_TargetPoint = TVector3(1020.0f, 1030.0f, 4.0f);
    path.m_Points = {TVector3(1010.0f, 1011.0f, 4.0f), TVector3(1040.0f, 1041.0f, 4.0f)};
    CByteWriter a;
    a.WriteU8(0);
    path.Save(a);
    seeds.push_back(a.Bytes());
    CSkierAquireObjectPath route;
    route.m_Route = {5, 6, 7, 7};
    CByteWriter b;
    b.WriteU8(1);
    route.Write(b, nullptr);
    seeds.push_back(b.Bytes());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] & 1)
        FuzzRoute(data + 1, size - 1);
    else
        FuzzManeuverPath(data + 1, size - 1);
    return 0;
}
