// The challenge list reader: any file gives nine records, and the list built from them names each listed record
// once, in rows 0, 1, 2, ...
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "ui/screens/ChallengeSelect.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string& FuzzFile()
{
    // The address of this static differs between runs, so parallel fuzzing jobs write files of their own.
    static const int marker = 0;
    static const std::string path =
        (std::filesystem::temp_directory_path() /
         ("valmora-fuzz-challenges-" + std::to_string(reinterpret_cast<uintptr_t>(&marker)) + ".ini"))
            .string();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!WriteFileAtomic(FuzzFile(), data, size))
        return 0;
    IniFlushCache();
    std::vector<ChallengeRecord> records = ReadChallenges(FuzzFile().c_str());
    if (records.size() != static_cast<size_t>(CHALLENGE_COUNT))
        abort();
    const std::vector<int32_t> order = ListChallenges(records);
    std::vector<bool> seen(records.size(), false);
    for (size_t row = 0; row < order.size(); ++row) {
        const ChallengeRecord& r = records.at(static_cast<size_t>(order[row]));
        if (seen[static_cast<size_t>(order[row])] || !r.available || r.row != static_cast<int32_t>(row) ||
            static_cast<uint32_t>(r.position) > CHALLENGE_LAST_POSITION)
            abort();
        seen[static_cast<size_t>(order[row])] = true;
    }
    return 0;
}

extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    const std::string text = "[Challenge_1]\nTitle=One\nLevel=data\\levels\\a.lev\nDescription=First\navailable=1\n"
                             "listbox_position=5\n[Challenge_2]\navailable=0\n[Challenge_3]\nlistbox_position=-1\n";
    seeds.emplace_back(text.begin(), text.end());
}
