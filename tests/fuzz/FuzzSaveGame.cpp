// The saved-game reader: any bytes give either a clean refusal that leaves the resort as it was, or a resort
// that saves and loads back to the same bytes, runs a few ticks and shows its read-outs (so a value that loads
// but breaks the tick or the bar is found too).
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "people/Skier.h"
#include "people/StaffMember.h"
#include "platform/DebugOutput.h"
#include "play/CorvaneLayer.h"
#include "ui/screens/NavigationBar.h"
#include "world/CorvaneElement.h"
#include "world/SaveGame.h"
#include "world/SkiWorld.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Header 12, shade step, day phase and phase time 12, world parameters 32, entrance price and three scenario fields 16.
constexpr size_t SAVED_GAME_ID_COUNTER_OFFSET = 72;

struct TFuzzResort
{
    TFuzzResort() : world(nullptr, nullptr)
    {
        PlatformSetDebugEcho(false);
        Reset();
    }
    // A fresh layer: starting a resort over one that has elements is not what the game does.
    void Reset()
    {
        holder = std::make_unique<CCorvaneLayer>(&world);
        CCorvaneLayer& layer = *holder;
        std::vector<double> heights(36);
        for (size_t i = 0; i < heights.size(); ++i)
            heights[i] = static_cast<double>(i % 7) * 4.0;
        layer.StartNewResort(6, heights);
        SetElementIdCounter(1);
        layer.CreateEntrance(0);
        auto* guest = new CSkier();
        guest->m_Position.Set(1021.0f, 1031.0f, 1010.0f);
        layer.AddSkier(guest);
        layer.UpdateElementCell(guest);
        auto* staff = CreateStaffMember(STAFF_TYPE_SASQUATCH);
        staff->m_TargetId = guest->GetElementId();
        layer.AddStaff(staff);
    }
    std::vector<uint8_t> Bytes()
    {
        CByteWriter w;
        CSaveGame::Write(*holder, w);
        return w.Bytes();
    }
    CSkiWorld world;
    std::unique_ptr<CCorvaneLayer> holder;
};

TFuzzResort& Resort()
{
    static TFuzzResort fuzz;
    return fuzz;
}

} // namespace

extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds) { seeds.push_back(Resort().Bytes()); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TFuzzResort& fuzz = Resort();
    const std::vector<uint8_t> before = fuzz.Bytes();
    CByteReader file(data, size);
    if (!CSaveGame::Read(*fuzz.holder, file)) {
        if (fuzz.Bytes() != before)
            abort();
        return 0;
    }
    const std::vector<uint8_t> saved = fuzz.Bytes();
    // The save must read back the same over the game just loaded and into a fresh resort.
    for (bool fresh : {false, true}) {
        if (fresh)
            fuzz.Reset();
        CByteReader again(saved);
        if (!CSaveGame::Read(*fuzz.holder, again))
            abort();
        std::vector<uint8_t> resaved = fuzz.Bytes();
        // When something in the file holds the entrance's id, the entrance made by each load takes a fresh id, so
        // the stored id counter grows by one per load and save; everything else must come back the same.
        const CCorvaneElement* entrance = fuzz.holder->GetEntrance();
        if (entrance && entrance->GetElementId() != ENTRANCE_ELEMENT_ID && resaved.size() == saved.size() &&
            saved.size() >= SAVED_GAME_ID_COUNTER_OFFSET + 4)
            memcpy(resaved.data() + SAVED_GAME_ID_COUNTER_OFFSET, saved.data() + SAVED_GAME_ID_COUNTER_OFFSET, 4);
        if (resaved != saved)
            abort();
    }
    CCorvaneLayer& layer = *fuzz.holder;
    NavDateText(*layer.GetStats());
    NavCashText(*layer.GetStats());
    for (int32_t i = 0; i < 3; ++i)
        layer.Update(0.033f);
    NavDateText(*layer.GetStats());
    NavCashText(*layer.GetStats());
    fuzz.Reset();
    return 0;
}
