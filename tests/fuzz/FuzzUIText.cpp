// The UI text table reader: any bytes load what is valid and never read past them.
#include "ui/kit/UIText.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LoadUITextFromMemory(data, size);
    GetUIText("");
    GetUIText("SINGLE_LIFT_SELL");
    ClearUIText();
    return 0;
}

extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    const char16_t text[] = u"FIELD_ID=\"A\"\nTEXT=\"one<BR>two\"\r\nTEXT=\"x\"\n";
    std::vector<uint8_t> bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    seeds.push_back(bytes);
}
