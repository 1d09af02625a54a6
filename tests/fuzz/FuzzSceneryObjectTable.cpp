// The scenery object table (objects.ini): any file gives at most the cap of types, numbered by their sections in
// ascending order, each with a name that fits its field and finite numbers.
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "world/SkiObject.h"

#include <cmath>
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
         ("valmora-fuzz-objects-" + std::to_string(reinterpret_cast<uintptr_t>(&marker)) + ".ini"))
            .string();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!WriteFileAtomic(FuzzFile(), data, size))
        return 0;
    IniFlushCache();
    LoadSceneryObjectTypesFrom(FuzzFile(), nullptr);
    const auto& types = SceneryObjectTypes();
    if (types.size() > static_cast<size_t>(MAX_SCENERY_OBJECT_TYPES))
        abort();
    int32_t previous = -1;
    for (const auto& type : types) {
        if (!type || type->m_TypeNumber <= previous || type->m_TypeNumber >= MAX_SCENERY_OBJECT_TYPES ||
            type->m_Name.size() > SCENERY_OBJECT_NAME_CHARS || !std::isfinite(type->m_RatingsPoints) ||
            FindSceneryObjectType(type->m_TypeNumber) != type.get())
            abort();
        previous = type->m_TypeNumber;
    }
    FreeSceneryObjectTypes();
    return 0;
}

extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    const std::string text = "[objects]\ncount=4\n[object1]\nname=Bench\nmesh=bench.mesh\ncost=150\nsize=1,2,3\n"
                             "[object3]\nname=Table\nquad_center=0.5\nratings_points=2.5\n[OBJECT4]\nname=Sign\n";
    seeds.emplace_back(text.begin(), text.end());
}
