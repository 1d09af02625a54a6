/*
 * Reads the numbered lift entries of an ini file into a table of definitions that lifts look up by
 * key. Each entry is read key by key with defaults, its daily rates are turned into rates per
 * tick, and its meshes are entered in the sprite registry or taken over from an earlier entry.
 * That sharing searches the table itself, so entries must be read in rising order and added one at
 * a time. The table owns the definitions and hands out plain pointers to them.
 */
#include "facilities/LiftDefinition.h"

#include "core/DebugPrintf.h"
#include "core/ResourceLibrary.h"
#include "core/TickLength.h"
#include "platform/IniFile.h"
#include "terrain/SpriteMeshRegistry.h"
#include "world/DefinitionFile.h"
#include "world/LayerQueries.h"
#include "world/ResortStats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// The order must match the mesh slot constants, because the same index picks the ini key here and
// the mesh in a definition. Slot 9, for example, is read with the suffix "_Middle".
const char* const LIFT_MESH_KEYS[LIFT_MESH_COUNT] = {
    "Begin",      "BeginLS", "BeginHS",  "BeginN",   "BeginNLS", "BeginNHS",  "BeginRoof", "BeginRoofMS",
    "BeginRoofS", "Middle",  "MiddleLS", "MiddleHS", "MiddleN",  "MiddleNLS", "MiddleNHS", "End",
    "EndLS",      "EndHS",   "EndN",     "EndNLS",   "EndNHS",   "EndRoof",   "EndRoofMS", "EndRoofS"};

namespace {

constexpr const char* SECTION = "LIFT";

// Held by pointer so that a definition keeps its address while the table grows.
std::vector<std::unique_ptr<TLiftDefinition>> Definitions;

// Strips spaces and tabs only. Text made of nothing else comes back empty, as the first loop runs
// up to the end and the second then has nothing to do.
std::string Trim(const std::string& text)
{
    size_t a = 0, b = text.size();
    while (a < b && (text[a] == ' ' || text[a] == '\t'))
        ++a;
    while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t'))
        --b;
    return text.substr(a, b - a);
}

std::vector<std::string> Tokens(const std::string& text)
{
    std::vector<std::string> tokens = SplitAtCommas(text);
    for (std::string& token : tokens)
        token = Trim(token);
    return tokens;
}

// Keeps only the part before the first comma, trimmed: "4, 6" reads as "4". The default text goes
// through the same steps. Taking the front relies on the split giving at least one piece, even for
// empty text.
std::string Read(const std::string& file, int32_t n, const char* suffix, const char* defaultText)
{
    return Tokens(IniReadString(SECTION, NumberedName("Lift", n, suffix), defaultText, file)).front();
}

double ReadReal(const std::string& file, int32_t n, const char* suffix, const char* defaultText,
                float limit = TABLE_VALUE_LIMIT)
{
    return TableReal(Read(file, n, suffix, defaultText), -limit, limit);
}

// An integer key: the fractional part is ignored; an empty value gives emptyValue.
int32_t ReadInteger(const std::string& file, int32_t n, const char* suffix, int32_t emptyValue,
                    float limit = TABLE_VALUE_LIMIT)
{
    // The default is empty text, so a missing key and an empty value both end in emptyValue.
    const std::string text = Read(file, n, suffix, "");
    if (text.empty())
        return emptyValue;
    const double value = ParseLeadingReal(text);
    // The range is tested while the value is still a real, since converting one that does not fit
    // 32 bits is undefined. A value that is not a number fails both comparisons and also gives
    // emptyValue.
    return value > -2147483648.0 && value < 2147483648.0
               ? IniCheckedInt(value, -static_cast<int32_t>(limit), static_cast<int32_t>(limit), emptyValue)
               : emptyValue;
}

// The lift meshes turn with the lift: 16 pre-rendered directions, lit by the baker's light maps.
constexpr int32_t LIFT_SPRITE_MODE = 4;

// Without a registry the result is null, so definitions can still be read for their names and
// figures alone. An unnamed mesh gives null too.
CSpriteCachedMesh* Register(CSpriteMeshRegistry* registry, const std::string& name)
{
    if (!registry || name.empty())
        return nullptr;
    // A name registered before (the chair lifts share their stations) is the same mesh.
    if (CSpriteCachedMesh* known = registry->FindMesh(name.c_str()))
        return known;
    return registry->AddMesh(name.c_str(), nullptr, false, LIFT_SPRITE_MODE, 1.0f, true, false, false, 0);
}

} // namespace

// Rider counts outside the list take the nearest end: with three names, 5 riders give the last one
// and -1 the first. The static empty string gives the returned reference something lasting to
// refer to when there are no names.
const std::string& TLiftDefinition::ChairMesh(int32_t riders) const
{
    static const std::string empty;
    if (m_ChairMeshes.empty())
        return empty;
    if (riders < 0)
        riders = 0;
    if (riders >= static_cast<int32_t>(m_ChairMeshes.size()))
        riders = static_cast<int32_t>(m_ChairMeshes.size()) - 1;
    return m_ChairMeshes[static_cast<size_t>(riders)];
}

CSpriteCachedMesh* TLiftDefinition::ChairMeshObject(int32_t riders) const
{
    // This must come before the clamp, whose upper bound would be -1 for an empty list, below its
    // lower bound, which std::clamp does not allow. A chair entry itself may still be null.
    if (m_ChairMeshObjects.empty())
        return nullptr;
    riders = std::clamp(riders, 0, static_cast<int32_t>(m_ChairMeshObjects.size()) - 1);
    return m_ChairMeshObjects[static_cast<size_t>(riders)];
}

std::vector<std::unique_ptr<TLiftDefinition>>& LiftDefinitions() { return Definitions; }

// While the table is being loaded, this finds only the entries already added, which the mesh
// sharing depends on. The table keeps ownership of the result.
TLiftDefinition* FindLiftDefinition(int32_t key)
{
    for (auto& definition : Definitions)
        if (definition->m_Key == key)
            return definition.get();
    return nullptr;
}

// Destroys the definitions, so a pointer obtained from FindLiftDefinition must not be used after
// this.
void ClearLiftDefinitions() { Definitions.clear(); }

// Builds one definition and leaves adding it to the table to the caller. The table is searched
// only for a mesh master.
std::unique_ptr<TLiftDefinition> ReadLiftDefinition(const std::string& file, int32_t n, float secondsPerDay,
                                                    const CResourceLibrary* library, CSpriteMeshRegistry* registry)
{
    auto d = std::make_unique<TLiftDefinition>();
    d->m_Key = n;
    // Rates are given per simulated day; a day of no length would divide by zero, so it counts as one second.
    const float ticksPerDay = (secondsPerDay > 0.0f ? secondsPerDay : 1.0f) * DEFINITION_TICKS_PER_SECOND;

    const std::vector<std::string> head = Tokens(IniReadString(SECTION, NumberedName("Lift", n, ""), "", file));
    d->m_Name = head[0];
    // Wear and operating cost are spread over the ticks of a day, while the maintenance cost
    // between them is kept as read. With a 60-second day, an operations cost of 120 comes to 2 for
    // each second, divided among that second's ticks.
    d->m_WearPerTick = static_cast<float>(ReadReal(file, n, "_wear_and_tear", "0.0")) / ticksPerDay;
    d->m_MaintenanceCost = static_cast<float>(ReadReal(file, n, "_maintenance_cost", "0.0", TABLE_MONEY_LIMIT));
    d->m_OperatingCostPerTick =
        static_cast<float>(ReadReal(file, n, "_operations_cost", "0.0", TABLE_MONEY_LIMIT)) / ticksPerDay;
    d->m_RatingPoints = static_cast<float>(ReadReal(file, n, "_ratings_points", "1.0"));
    d->m_Capacity = TruncateToInt32(ReadReal(file, n, "_capacity", "1"), 1);
    d->m_PoleSpacing = TruncateToInt32(ReadReal(file, n, "_pole_spacing", "50"), 50);
    // The two are read as reals: the table's range keeps their truncation defined.
    d->m_Speed = static_cast<float>(ReadReal(file, n, "_speed", "10.0f"));
    d->m_SecondsBetweenChairs = static_cast<float>(ReadReal(file, n, "_secs_between_chairs", "2.0f"));
    // The cost's own key wins. Without it the third item of the lift's main entry is used, so
    // "Name, x, 5000" gives 5000; with fewer than three items the definition's initial cost stays.
    const std::string basic = Read(file, n, "_basic_construction_cost", "");
    if (!basic.empty())
        d->m_BasicConstructionCost = ReadInteger(file, n, "_basic_construction_cost", 0, TABLE_MONEY_LIMIT);
    else if (head.size() >= 3)
        d->m_BasicConstructionCost = TableReal(head[2], -TABLE_MONEY_LIMIT, TABLE_MONEY_LIMIT);
    d->m_ConstructionCostPerPole = ReadInteger(file, n, "_construction_cost_per_pole", 0, TABLE_MONEY_LIMIT);
    d->m_MaxPoles = ReadInteger(file, n, "_max_poles", DEFAULT_LIFT_MAX_POLES);
    d->m_ShowSkiers = ReadInteger(file, n, "_show_skiers", 0) != 0;
    d->m_HasMeshMaster = ReadInteger(file, n, "_has_mesh_master", 0) != 0;
    d->m_MeshMaster = ReadInteger(file, n, "_mesh_master", 0);
    d->m_RoofAsSeparatePiece = ReadInteger(file, n, "_roof_as_separate_piece", 0) != 0;
    d->m_StartRadius = static_cast<float>(ReadReal(file, n, "_startradius", "2.0f"));
    d->m_EndRadius = static_cast<float>(ReadReal(file, n, "_endradius", "2.0f"));
    d->m_PathRadius = static_cast<float>(ReadReal(file, n, "_pathradius", "2.0f"));

    // Sizes that would stop the lift (no chairs, backward cable) are kept as read; the lift guards its own
    // divisions. Only the chair-key loop needs a bound here.
    const TLiftDefinition* master = nullptr;
    if (d->m_HasMeshMaster) {
        // Only a definition read earlier can share its meshes; one naming itself or a later one has none to share.
        if (d->m_MeshMaster < n)
            master = FindLiftDefinition(d->m_MeshMaster);
        if (!master)
            DebugPrintf("Lift%d: mesh master %d is not an earlier lift\n", n, d->m_MeshMaster);
    }
    // Names and mesh pointers are copied, but the capacity stays this lift's own. If the master
    // has chairs for 0 to 2 riders and this lift carries 4, a full chair shows the mesh for 2,
    // through the clamp in the chair look-up. When a master is asked for but not found, neither
    // branch runs and the lift has no meshes.
    if (master) {
        d->m_Meshes = master->m_Meshes;
        d->m_ChairMeshes = master->m_ChairMeshes;
        d->m_MeshObjects = master->m_MeshObjects;
        d->m_ChairMeshObjects = master->m_ChairMeshObjects;
    } else if (!d->m_HasMeshMaster) {
        // A negative capacity such as -5 would make the chair count below -4, which turns into a
        // huge size in the resize.
        if (d->m_Capacity < 0)
            d->m_Capacity = 1;
        for (int32_t slot = 0; slot < LIFT_MESH_COUNT; ++slot) {
            // The last comparison takes in every slot from the end roof on, so the end roof slots
            // must stay last in the list. Skipped roofs keep an empty name and register as null.
            const bool roof = slot == LIFT_MESH_BEGIN_ROOF || slot == LIFT_MESH_BEGIN_ROOF_MS ||
                              slot == LIFT_MESH_BEGIN_ROOF_S || slot >= LIFT_MESH_END_ROOF;
            if (roof && !d->m_RoofAsSeparatePiece)
                continue;
            d->m_Meshes[static_cast<size_t>(slot)] =
                Read(file, n, (std::string("_") + LIFT_MESH_KEYS[slot]).c_str(), "");
        }
        // One more than the capacity, for the empty chair: capacity 4 reads chairs 0 to 4. The
        // limit bounds only this list; the capacity itself stays as read.
        const int32_t chairs = std::min(d->m_Capacity, MAX_LIFT_CAPACITY) + 1;
        d->m_ChairMeshes.resize(static_cast<size_t>(chairs));
        for (int32_t k = 0; k < chairs; ++k) {
            d->m_ChairMeshes[static_cast<size_t>(k)] = Read(file, n, NumberedName("_Chair", k).c_str(), "");
        }
        for (int32_t slot = 0; slot < LIFT_MESH_COUNT; ++slot)
            d->m_MeshObjects[static_cast<size_t>(slot)] = Register(registry, d->m_Meshes[static_cast<size_t>(slot)]);
        // A chair without a name still adds a null entry, so that the index remains the number of
        // riders.
        for (const std::string& chair : d->m_ChairMeshes)
            d->m_ChairMeshObjects.push_back(Register(registry, chair));
    }

    // The predecessors value keeps at most a 512-byte buffer's worth; every comma separates two building names.
    char buffer[LIFT_PREDECESSORS_BYTES];
    IniReadString(SECTION, ("lift" + std::to_string(n) + "_predecessors").c_str(), "", buffer, sizeof(buffer),
                  file.c_str());
    const std::string predecessors = buffer;
    // Empty names between commas are dropped: "A,,B" requires two buildings.
    if (!predecessors.empty())
        for (const std::string& name : Tokens(predecessors))
            if (!name.empty())
                d->m_RequiredBuildings.push_back(name);
    char description[LIFT_DESCRIPTION_BYTES];
    // Read whole rather than through Read, which would cut the description at its first comma.
    IniReadString(SECTION, ("lift" + std::to_string(n) + "_description").c_str(), "DESCRIPTION UNKNOWN", description,
                  sizeof(description), file.c_str());
    d->m_Description = description;
    d->m_MenuSoundName = Read(file, n, "_menu_sound", "");
    // The index is -1 when no sound is named or there is no library to search.
    d->m_MenuSound = d->m_MenuSoundName.empty() || !library ? -1 : library->Find(d->m_MenuSoundName.c_str());
    return d;
}

// The old table is emptied first, so a file without a COUNT leaves no lifts at all. A negative
// count does the same, as the loop never starts.
void LoadLiftDefinitionsFrom(const std::string& file, float secondsPerDay, const CResourceLibrary* library,
                             CSpriteMeshRegistry* registry)
{
    ClearLiftDefinitions();
    int32_t count = IniReadInt(SECTION, "COUNT", 0, file.c_str());
    if (count > MAX_LIFT_DEFINITIONS) {
        DebugPrintf("lifts.ini: COUNT %d is over %d\n", count, MAX_LIFT_DEFINITIONS);
        count = MAX_LIFT_DEFINITIONS;
    }
    for (int32_t n = 0; n < count; ++n) {
        auto definition = ReadLiftDefinition(file, n, secondsPerDay, library, registry);
        definition->m_BuiltCount = 0;
        // Added before the next entry is read, so that a later lift can name this one as its mesh
        // master.
        Definitions.push_back(std::move(definition));
    }
}

void LoadLiftDefinitions(CResortModel* layer, const CResourceLibrary* library)
{
    // The day length is worked into the per-tick rates at this moment; a later change to it
    // reaches them only when the definitions are loaded again.
    const float secondsPerDay = LayerStats(layer) ? LayerStats(layer)->m_SecondsPerDay : DEFAULT_SECONDS_PER_DAY;
    LoadLiftDefinitionsFrom("\\data\\scenery\\lifts.ini", secondsPerDay, library, LayerSpriteMeshes(layer));
}
