// The staff record reader: the first byte picks the kind, the rest is the record. Any bytes give either a refusal
// (which fails the reader) or a member whose record saves, loads and saves again to the same bytes.
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "people/MaintenanceGuy.h"
#include "people/SkiInstructor.h"
#include "people/SkiNav.h"
#include "people/StaffHiring.h"
#include "people/StaffMember.h"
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

// The kinds with records of their own, and a kind with the base record only.
constexpr int32_t TYPES[] = {
    STAFF_TYPE_MAINTENANCE, STAFF_TYPE_SASQUATCH,         STAFF_TYPE_AVALANCHE_CONTROL, STAFF_TYPE_SANITATION,
    STAFF_TYPE_RAM,         STAFF_TYPE_SECURITY,          STAFF_TYPE_WILDLIFE_CONTROL,  STAFF_TYPE_SNOWMOBILE_TOUR,
    STAFF_TYPE_SKI_PATROL,  STAFF_TYPE_SNOWMOBILE_PATROL, STAFF_TYPE_HELICOPTER_PATROL, STAFF_TYPE_SKI_INSTRUCTOR};

std::vector<uint8_t> Record(CStaffMember& member)
{
    CByteWriter w;
    member.Write(w, Resort().layer.get());
    return w.Bytes();
}

} // namespace

extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    for (uint8_t k = 0; k < std::size(TYPES); ++k) {
        std::unique_ptr<CStaffMember> m(CreateStaffMember(TYPES[k]));
        m->m_Position.Set(1012.0f, 1013.0f, 5.0f);
        m->m_Path.m_Points = {TVector3(1010.0f, 1011.0f, 2.0f)};
        m->m_StateMachine.SetState(STAFF_STATE_WORKING, 1);
        // A class with a timer running, its students and flags (the students name nobody in this resort).
        if (auto* instructor = dynamic_cast<CSkiInstructor*>(m.get())) {
            instructor->m_Students = {7, 8, 9};
            instructor->m_ClassTimer = 1800;
            instructor->m_ClassStarted = true;
        }
        std::vector<uint8_t> seed = {k};
        const std::vector<uint8_t> record = Record(*m);
        seed.insert(seed.end(), record.begin(), record.end());
        seeds.push_back(seed);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    CResortModel* layer = Resort().layer.get();
    const int32_t type = TYPES[data[0] % std::size(TYPES)];
    std::unique_ptr<CStaffMember> member(CreateStaffMember(type));
    CByteReader file(data + 1, size - 1);
    if (!member->Read(file, layer)) {
        if (file.IsOk())
            abort(); // a refusal always fails the reader, so nothing after the record is read
        ClearStaffClaims();
        return 0;
    }
    const std::vector<uint8_t> saved = Record(*member);
    std::unique_ptr<CStaffMember> again(CreateStaffMember(type));
    CByteReader reread(saved);
    if (!again->Read(reread, layer) || reread.Remaining() != 0)
        abort();
    if (Record(*again) != saved)
        abort();
    member->m_Layer = nullptr;
    again->m_Layer = nullptr;
    ClearStaffClaims();
    return 0;
}
