// The resort stats record alone: any bytes give either a refusal that leaves the stats as they were, or stats whose
// every number is inside its range (the calendar, the weather, the capacity and the bar's read-outs stay defined)
// and whose record saves, loads and saves again to the same bytes.
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "platform/DebugOutput.h"
#include "ui/screens/NavigationBar.h"
#include "world/ResortStats.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

std::vector<uint8_t> Record(const CResortStats& stats)
{
    CByteWriter w;
    stats.Write(w);
    return w.Bytes();
}

CResortStats Fresh()
{
    PlatformSetDebugEcho(false);
    CResortStats stats("/nonexistent/resort.ini");
    stats.LoadLevelSettings();
    return stats;
}

} // namespace

extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    CResortStats stats = Fresh();
    stats.m_Cash = 5000.0;
    stats.m_GameSeconds = 400.0f;
    stats.UpdateCalendar(0.0f);
    stats.m_HappinessHistory.push_back(0.5f);
    stats.m_WeeklyBalances.push_back({});
    stats.AddNews(3);
    seeds.push_back(Record(stats));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CResortStats stats = Fresh();
    const std::vector<uint8_t> before = Record(stats);
    CByteReader file(data, size);
    if (!stats.Read(file)) {
        if (file.IsOk() || Record(stats) != before)
            abort();
        return 0;
    }
    const std::vector<uint8_t> saved = Record(stats);
    CResortStats again = Fresh();
    CByteReader reread(saved);
    if (!again.Read(reread) || reread.Remaining() != 0 || Record(again) != saved)
        abort();
    NavDateText(stats);
    NavCashText(stats);
    TRatingInput input;
    input.guests = 20;
    for (int32_t i = 0; i < 5; ++i) {
        stats.UpdateCalendar(0.033f);
        stats.RunRollovers(input, 20);
        stats.UpdateWeather(0.033f, nullptr, nullptr);
        stats.UpdateGuestCapacity(input);
        stats.GetNewsMessage(-1);
    }
    if (stats.m_Hour < 0 || stats.m_Day < 0 || stats.m_Week < 0 || stats.m_Season < 0)
        abort();
    NavDateText(stats);
    NavCashText(stats);
    stats.ForecastText();
    return 0;
}
