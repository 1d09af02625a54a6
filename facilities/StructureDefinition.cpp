/*
 * Turns the scenery tables into building definitions and keeps them in two module-wide lists: one
 * list per type that owns them, and one flat list of plain pointers in load order. A load empties
 * both lists, walks the table of prefixes, reads each numbered section and hands the result to
 * AddStructureDefinition, which fills both lists together. Meshes are bound in a later pass over
 * the flat list, so that pass needs the definitions loaded first. Lookups hand out pointers into
 * these lists, and those pointers die at the next clear or load.
 */
#include "facilities/StructureDefinition.h"

#include "core/DebugPrintf.h"
#include "core/TickLength.h"
#include "platform/IniFile.h"
#include "terrain/SpriteMeshRegistry.h"
#include "world/DefinitionFile.h"
#include "world/LayerQueries.h"
#include "world/ResortStats.h"

#include <algorithm>
#include <cstdio>

// Indexed by EStructureMesh, so the order here must follow that enum: three day looks, then three
// night looks.
const char* const STRUCTURE_MESH_KEYS[STRUCTURE_MESH_COUNT] = {"mesh",      "snowmesh",      "lightsnowmesh",
                                                               "nightmesh", "nightsnowmesh", "nightlightsnowmesh"};

// Row order is load order, which also decides which definition a search by name finds first. Each
// prefix serves twice: as the count key in the Structures section and as the stem of the section
// names.
const TStructureTableEntry STRUCTURE_TABLE[STRUCTURE_TABLE_ENTRIES] = {
    {"resort", STRUCTURE_RESORT, "\\data\\scenery\\structures.ini"},
    {"lodging", STRUCTURE_LODGING, "\\data\\scenery\\Lodges.ini"},
    {"restaurant", STRUCTURE_RESTAURANT, "\\data\\scenery\\structures.ini"},
    {"bathroom", STRUCTURE_BATHROOM, "\\data\\scenery\\structures.ini"},
    {"maintenance", STRUCTURE_MAINTENANCE, "\\data\\scenery\\structures_maintenance.ini"},
    {"medical", STRUCTURE_MEDICAL, "\\data\\scenery\\structures.ini"},
    {"warmup_hut", STRUCTURE_WARMUP_HUT, "\\data\\scenery\\structures.ini"},
    {"rental", STRUCTURE_RENTAL, "\\data\\scenery\\structures.ini"},
    {"ski_locker", STRUCTURE_SKI_LOCKER, "\\data\\scenery\\structures.ini"},
    {"ski_school", STRUCTURE_SKI_SCHOOL, "\\data\\scenery\\structures.ini"},
    {"ski_patrol", STRUCTURE_SKI_PATROL, "\\data\\scenery\\structures.ini"},
    {"chopper_patrol", STRUCTURE_CHOPPER_PATROL, "\\data\\scenery\\structures.ini"},
    {"retail", STRUCTURE_RETAIL, "\\data\\scenery\\structures.ini"},
    {"entertainment", STRUCTURE_ENTERTAINMENT, "\\data\\scenery\\structures.ini"},
    {"entrance", STRUCTURE_ENTRANCE, "\\data\\scenery\\structures.ini"},
    {"power_plant", STRUCTURE_POWER_PLANT, "\\data\\scenery\\structures_utility.ini"},
    {"weather_station", STRUCTURE_WEATHER_STATION, "\\data\\scenery\\structures_utility.ini"},
    {"sanitation", STRUCTURE_SANITATION, "\\data\\scenery\\structures_utility.ini"},
    {"snowmobile_tour", STRUCTURE_SNOWMOBILE_TOUR, "\\data\\scenery\\structures_service.ini"},
    {"heli_tour", STRUCTURE_HELI_TOUR, "\\data\\scenery\\structures_service.ini"},
    {"realtor", STRUCTURE_REALTOR, "\\data\\scenery\\structures_service.ini"},
    {"marketing", STRUCTURE_MARKETING, "\\data\\scenery\\structures_service.ini"},
    {"security", STRUCTURE_SECURITY, "\\data\\scenery\\structures_service.ini"},
    {"radio_station", STRUCTURE_RADIO_STATION, "\\data\\scenery\\structures_utility.ini"},
    {"bank", STRUCTURE_BANK, "\\data\\scenery\\structures_service.ini"},
    {"daycare", STRUCTURE_DAYCARE, "\\data\\scenery\\structures_service.ini"},
    {"wildlife_control", STRUCTURE_WILDLIFE_CONTROL, "\\data\\scenery\\structures_service.ini"},
    {"groomer", STRUCTURE_GROOMER, "\\data\\scenery\\structures_maintenance.ini"},
    {"snowmaker", STRUCTURE_SNOWMAKER, "\\data\\scenery\\structures_maintenance.ini"},
    {"avalanche_control", STRUCTURE_AVALANCHE_CONTROL, "\\data\\scenery\\structures_maintenance.ini"},
    {"snowmobile_patrol", STRUCTURE_SNOWMOBILE_PATROL, "\\data\\scenery\\structures.ini"},
    {"staff_housing", STRUCTURE_STAFF_HOUSING, "\\data\\scenery\\lodges.ini"},
};

namespace {

// These lists own the definitions. Growing a list moves only the unique_ptrs, so the addresses
// held in AllDefinitions stay valid.
std::vector<std::unique_ptr<TStructureDefinition>> TypeLists[STRUCTURE_TYPE_LISTS];
std::vector<TStructureDefinition*> AllDefinitions;

// Types 0-30 have their own list; the entrance takes the last one.
int32_t ListIndex(int32_t type)
{
    if (type >= 0 && type <= STRUCTURE_STAFF_HOUSING)
        return type;
    // The entrance's type number is no index into the lists, so it is mapped to the last slot, 31.
    if (type == STRUCTURE_ENTRANCE)
        return STRUCTURE_TYPE_LISTS - 1;
    return -1;
}

} // namespace

// The rules run in this order on purpose, each seeing the results of the ones before. A price of
// 20 with no limits given gets a maximum of 31 and a minimum of 10, so the inverse range is 1/21.
void ApplyPriceRange(TStructureDefinition& d)
{
    // The exact comparison works because 10000 has an exact float value. A table that writes 10000
    // itself is treated like one that leaves the key out.
    if (d.m_ItemCostMax == 10000.0f)
        d.m_ItemCostMax = d.m_ItemCost * 1.5f + 1.0f;
    if (d.m_ItemCostMin == 0.0f)
        d.m_ItemCostMin = d.m_ItemCost * 0.5f;
    // A minimum above the price drops to 0, not to half the price: price 20 with minimum 30 gives
    // 0, as the half-price rule has already been passed.
    if (d.m_ItemCostMin > d.m_ItemCost)
        d.m_ItemCostMin = 0.0f;
    if (d.m_ItemCostMax < d.m_ItemCost)
        d.m_ItemCostMax = d.m_ItemCost + 1.0f;
    const float range = d.m_ItemCostMax - d.m_ItemCostMin;
    d.m_InversePriceRange = 1.0f / (range > 1.0f ? range : 1.0f);
}

// Reads one section into a new definition that the caller owns. Type and key come from the caller,
// not from the table, and a key absent from the section takes the default given beside it.
std::unique_ptr<TStructureDefinition> ReadStructureDefinition(const std::string& file, const std::string& section,
                                                              int32_t type, int32_t key, float secondsPerDay)
{
    auto d = std::make_unique<TStructureDefinition>();
    const CDefinitionFile ini(file, section);
    d->m_Type = type;
    d->m_Key = key;
    for (int32_t slot = 0; slot < STRUCTURE_MESH_COUNT; ++slot)
        d->m_Meshes[static_cast<size_t>(slot)] = ini.Text(STRUCTURE_MESH_KEYS[slot], "", 1024);

    const std::string size = ini.Text("size", "", 1024);
    const size_t comma = size.find(',');
    constexpr float M = TABLE_MONEY_LIMIT, V = TABLE_VALUE_LIMIT;
    constexpr int32_t N = static_cast<int32_t>(TABLE_VALUE_LIMIT);
    // "3,2" gives size 3 by 2. Without a comma the whole text is parsed for x and y becomes 0.
    d->m_SizeX = std::clamp(ParseLeadingDigits(size.substr(0, comma)), 0, TABLE_SIZE_LIMIT);
    d->m_SizeY =
        comma == std::string::npos ? 0 : std::clamp(ParseLeadingDigits(size.substr(comma + 1)), 0, TABLE_SIZE_LIMIT);
    d->m_PreviewZoom = ini.TextInteger("preview_zoom", "0", -N, N);
    d->m_GoInside = ini.Integer("go_inside", -1, 1) != 0;
    d->m_UsesElectricity = ini.Integer("uses_electricity", -1, 1) != 0;
    d->m_UtilityCoverage = ini.Integer("utility_coverage", 0, TABLE_SIZE_LIMIT);
    d->m_StructureCost = ini.Real("structure_cost", "1000", -M, M);
    d->m_RatingsPoints = ini.Real("ratings_points", "1.0", -V, V);
    d->m_GuestOccupancy = ini.TextInteger("guest_occupancy", "0", 0, N);
    d->m_StaffCount = ini.TextInteger("staff_count", "0", 0, N);
    // A day of no length would divide by zero; it counts as one second.
    const float ticksPerDay = (secondsPerDay > 0.0f ? secondsPerDay : 1.0f) * DEFINITION_TICKS_PER_SECOND;
    // The table states wear, operations cost and the recurring charge per day; dividing makes them
    // per tick. At 1000 ticks a day, a daily cost of 50 becomes 0.05 a tick.
    d->m_WearPerTick = ini.Real("wear_and_tear", ".0", -V, V) / ticksPerDay;
    d->m_MaintenanceCost = ini.Real("maintenance_cost", "0.0", -M, M);
    d->m_OperationsCostPerTick = ini.Real("operations_cost", "0.0", -M, M) / ticksPerDay;
    d->m_ItemCost = ini.Real("item_cost", "0.0", -M, M);
    d->m_ItemCostMin = ini.Real("item_cost_min", "0.0", -M, M);
    // This default is the mark by which ApplyPriceRange recognises a missing maximum, so the two
    // must change together.
    d->m_ItemCostMax = ini.Real("item_cost_max", "10000.0", -M, M);
    d->m_Upgradeable = ini.TextInteger("upgradeable", "0", -1, 1) != 0;
    d->m_IsAnUpgrade = ini.TextInteger("is_an_upgrade", "0", -1, 1) != 0;
    d->m_UpgradeName = ini.Text("upgrade_name", "", STRUCTURE_NAME_CHARS);
    d->m_Name = ini.Text("name", "NAME UNKNOWN", STRUCTURE_NAME_CHARS);
    d->m_Description = ini.Text("description", "DESCRIPTION UNKNOWN", STRUCTURE_DESCRIPTION_CHARS);
    d->m_MenuSound = ini.Text("menu_sound", "", STRUCTURE_SOUND_CHARS);

    // The predecessors field holds 511 characters and a NUL; each comma ends one name, the first empty name ends
    // the list.
    const std::string predecessors = ini.Text("predecessors", "", STRUCTURE_PREDECESSORS_BYTES - 1);
    size_t start = 0;
    while (start < predecessors.size()) {
        // Without a further comma find returns npos, the largest size_t, so min picks the end of
        // the text and the last name is still taken.
        const size_t end = std::min(predecessors.find(',', start), predecessors.size());
        // "A,B,,C" yields A and B and stops at the empty name; C is not read.
        if (end == start)
            break;
        // Spaces are kept: "A, B" gives the second name a leading space.
        d->m_Predecessors.push_back(predecessors.substr(start, end - start));
        start = end + 1;
    }

    static const struct
    {
        const char* key;
        uint32_t bit;
    } provides[] = {{"provides_warmth", PROVIDES_WARMTH},     {"provides_food", PROVIDES_FOOD},
                    {"provides_bathroom", PROVIDES_BATHROOM}, {"provides_entertainment", PROVIDES_ENTERTAINMENT},
                    {"provides_rest", PROVIDES_REST},         {"provides_cash", PROVIDES_CASH},
                    {"provides_health", PROVIDES_HEALTH}};
    for (const auto& p : provides)
        if (ini.Integer(p.key, -1, 1) != 0)
            d->m_Provides |= p.bit;
    d->m_RecurringChargePerTick = ini.Real("reacuring_cost_per_day", "0.0", -M, M) / ticksPerDay;
    // The order must match EStructureRate, since the position is the index into m_TickRates. These
    // values are stored as read, without the division by ticks per day.
    static const char* const rates[RATE_COUNT] = {"tick_warmth",   "tick_entertainment", "tick_rest",  "tick_food",
                                                  "tick_bathroom", "tick_cash",          "tick_health"};
    for (int32_t r = 0; r < RATE_COUNT; ++r)
        d->m_TickRates[static_cast<size_t>(r)] = ini.Real(rates[r], "0.0", -V, V);
    // Has to follow the reading of the price and both its limits, which it adjusts in place.
    ApplyPriceRange(*d);
    d->m_Count = 0;
    return d;
}

void ClearStructureDefinitions()
{
    // The plain pointers go first, so the flat list at no point refers to destroyed definitions.
    AllDefinitions.clear();
    for (auto& list : TypeLists)
        list.clear();
}

void LoadStructureDefinitionsFrom(const std::string& root, float secondsPerDay)
{
    ClearStructureDefinitions();
    for (const TStructureTableEntry& entry : STRUCTURE_TABLE) {
        const std::string file = root + entry.file;
        // A missing count reads as 0 and leaves the type without definitions; a negative one also
        // skips the loop below.
        int32_t count = IniReadInt("Structures", entry.prefix, 0, file.c_str());
        if (count > MAX_STRUCTURE_DEFINITIONS_PER_TYPE) {
            DebugPrintf("%s: %s count %d is over %d\n", entry.file, entry.prefix, count,
                        MAX_STRUCTURE_DEFINITIONS_PER_TYPE);
            count = MAX_STRUCTURE_DEFINITIONS_PER_TYPE;
        }
        for (int32_t i = 0; i < count; ++i) {
            char section[64];
            // Sections count from 1 but keys from 0: lodging1 becomes the lodging definition with
            // key 0.
            std::snprintf(section, sizeof(section), "%s%d", entry.prefix, i + 1);
            AddStructureDefinition(ReadStructureDefinition(file, section, entry.type, i, secondsPerDay));
        }
    }
}

// Takes ownership either way: a null pointer is ignored, and a definition of unknown type is
// destroyed on return.
void AddStructureDefinition(std::unique_ptr<TStructureDefinition> definition)
{
    const int32_t index = definition ? ListIndex(definition->m_Type) : -1;
    if (index < 0)
        return;
    // The plain pointer must be taken before the move below, which leaves the parameter null.
    AllDefinitions.push_back(definition.get());
    TypeLists[index].push_back(std::move(definition));
}

void LoadStructureDefinitions(CResortModel* layer)
{
    // Without resort statistics the default day length stands in, so the per-day figures can still
    // be converted.
    const float secondsPerDay = LayerStats(layer) ? LayerStats(layer)->m_SecondsPerDay : DEFAULT_SECONDS_PER_DAY;
    LoadStructureDefinitionsFrom("", secondsPerDay);
    // Comes after the load because freshly read definitions have no sprite meshes bound yet.
    RegisterStructureMeshes(LayerSpriteMeshes(layer));
}

void RegisterStructureMeshes(CSpriteMeshRegistry* registry)
{
    if (!registry)
        return;
    for (TStructureDefinition* d : AllDefinitions)
        for (int32_t slot = 0; slot < STRUCTURE_MESH_COUNT; ++slot) {
            const std::string& name = d->m_Meshes[static_cast<size_t>(slot)];
            if (name.empty())
                continue;
            // Looking the name up first lets definitions share one mesh. A mesh found this way
            // keeps the settings of its first registration, including the night flag, whatever
            // slot asks for it now.
            CSpriteCachedMesh* mesh = registry->FindMesh(name.c_str());
            if (!mesh)
                mesh = registry->AddMesh(name.c_str(), nullptr, false, 2, 1.0f, true, true,
                                         slot >= STRUCTURE_MESH_NIGHT, 0);
            d->m_SpriteMeshes[static_cast<size_t>(slot)] = mesh;
        }
}

const std::vector<TStructureDefinition*>& AllStructureDefinitions() { return AllDefinitions; }

const std::vector<std::unique_ptr<TStructureDefinition>>& StructureDefinitionsOfType(int32_t type)
{
    // The result is a reference, so the empty answer for an unknown type needs an object that
    // outlives the call.
    static const std::vector<std::unique_ptr<TStructureDefinition>> none;
    const int32_t index = ListIndex(type);
    return index < 0 ? none : TypeLists[index];
}

// Scans one type's list for the key; null when the type is unknown or has no such key.
TStructureDefinition* FindStructureDefinitionByType(int32_t type, int32_t key)
{
    for (const auto& definition : StructureDefinitionsOfType(type))
        if (definition->m_Key == key)
            return definition.get();
    return nullptr;
}

TStructureDefinition* FindStructureDefinition(const std::string& name)
{
    for (TStructureDefinition* definition : AllDefinitions)
        if (definition->m_Name == name)
            return definition;
    return nullptr;
}
