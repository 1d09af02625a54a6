// The staff record alone (the first byte picks the staff type the saved game gives before it): any bytes give either
// a refusal that fails the reader, or a member whose record saves, loads and saves again to the same bytes and who
// works a few ticks in a small resort.
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "people/StaffMember.h"
#include "platform/DebugOutput.h"
#include "play/CorvaneLayer.h"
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
        Reset();
    }
    // A fresh layer after a member has worked in it.
    void Reset()
    {
        layer = std::make_unique<CCorvaneLayer>(&world);
        std::vector<double> heights(36);
        for (size_t i = 0; i < heights.size(); ++i)
            heights[i] = static_cast<double>(i % 5) * 3.0;
        layer->StartNewResort(6, heights);
    }
    CSkiWorld world;
    std::unique_ptr<CCorvaneLayer> layer;
};

TFuzzResort& Resort()
{
    static TFuzzResort fuzz;
    return fuzz;
}

std::vector<uint8_t> Record(CStaffMember& member)
{
    CByteWriter w;
    member.Write(w, Resort().layer.get());
    return w.Bytes();
}

int32_t TypeOf(uint8_t b) { return STAFF_TYPE_FIRST + b % (STAFF_TYPE_LAST - STAFF_TYPE_FIRST + 1); }

} // namespace

extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    for (int32_t type = STAFF_TYPE_FIRST; type <= STAFF_TYPE_LAST; ++type) {
        std::unique_ptr<CStaffMember> member(CreateStaffMember(type));
        if (!member)
            continue;
        member->m_Position.Set(1012.0f, 1013.0f, 5.0f);
        std::vector<uint8_t> seed{static_cast<uint8_t>(type - STAFF_TYPE_FIRST)};
        const std::vector<uint8_t> record = Record(*member);
        seed.insert(seed.end(), record.begin(), record.end());
        seeds.push_back(seed);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    CCorvaneLayer& layer = *Resort().layer;
    const int32_t type = TypeOf(data[0]);
    std::unique_ptr<CStaffMember> member(CreateStaffMember(type));
    if (!member)
        return 0;
    CByteReader file(data + 1, size - 1);
    if (!member->Read(file, &layer)) {
        if (file.IsOk())
            abort();
        return 0;
    }
    const std::vector<uint8_t> saved = Record(*member);
    std::unique_ptr<CStaffMember> again(CreateStaffMember(type));
    CByteReader reread(saved);
    if (!again->Read(reread, &layer) || reread.Remaining() != 0)
        abort();
    if (Record(*again) != saved)
        abort();
    // Into the resort for a few ticks; the resort then starts again.
    CStaffMember* working = again.release();
    if (!layer.AddStaff(working)) {
        delete working;
        return 0;
    }
    layer.UpdateElementCell(working);
    for (int32_t i = 0; i < 3; ++i)
        layer.Update(0.033f);
    Resort().Reset();
    return 0;
}
