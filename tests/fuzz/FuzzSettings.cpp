// The settings file reader: any bytes give either a clean refusal or settings that save and load back the same.
#include "core/InputMan.h"
#include "core/Settings.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

// Checks that settings survive a round trip. Input that Deserialize accepts must serialize to the
// same length, and that output must load again and serialize to identical bytes; a mismatch
// aborts. The accepted settings then bind a fresh input manager, which is asked for values.
extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    CSettings defaults;
    std::vector<uint8_t> bytes;
    defaults.Serialize(bytes);
    seeds.push_back(bytes);
    bytes.resize(80 + 50 * 20, 0);
    bytes[76] = 50;
    seeds.push_back(bytes);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CSettings settings;
    if (!settings.Deserialize(data, size))
        return 0;
    std::vector<uint8_t> saved;
    settings.Serialize(saved);
    if (saved.size() != size)
        abort();
    CSettings again;
    if (!again.Deserialize(saved.data(), saved.size()))
        abort();
    std::vector<uint8_t> resaved;
    again.Serialize(resaved);
    if (resaved != saved)
        abort();
    CInputMan input;
    settings.ApplyBindings(input);
    // Both loops start at -1, and the action loop runs on to GetActionCount() itself, so lookups
    // just outside the action table are tried too.
    for (int32_t device = -1; device <= 5; ++device)
        for (int32_t action = -1; action <= settings.GetActionCount(); ++action)
            input.GetDeviceValue(device, settings.GetBinding(device, action));
    return 0;
}
