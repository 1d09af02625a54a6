// The buildable structure types (lodges, restaurants, patrol bases, power plants, shops, ...) and the resort
// entrance, read from five scenery tables when a level starts. A placed structure copies its definition whole.
#pragma once

#include "world/StructureTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CResortModel;
class CSpriteCachedMesh;
class CSpriteMeshRegistry;

constexpr int32_t STRUCTURE_TYPE_LISTS = 32; // types 0-30 and the entrance
constexpr int32_t STRUCTURE_TABLE_ENTRIES = 32;

// The mesh slots: day looks for snow-cover levels 0, 1, 2, then their night looks.
enum EStructureMesh : int32_t {
    STRUCTURE_MESH_DAY,
    STRUCTURE_MESH_SNOW,
    STRUCTURE_MESH_LIGHT_SNOW,
    STRUCTURE_MESH_NIGHT,
    STRUCTURE_MESH_NIGHT_SNOW,
    STRUCTURE_MESH_NIGHT_LIGHT_SNOW,
    STRUCTURE_MESH_COUNT
};
extern const char* const STRUCTURE_MESH_KEYS[STRUCTURE_MESH_COUNT];

constexpr size_t STRUCTURE_NAME_CHARS = 50;
constexpr size_t STRUCTURE_DESCRIPTION_CHARS = 1024;
constexpr size_t STRUCTURE_SOUND_CHARS = 256;
constexpr size_t STRUCTURE_PREDECESSORS_BYTES = 512;
// The build menu checks at most this many predecessor names.
constexpr size_t STRUCTURE_MAX_PREDECESSORS = 10;
// A count key above this is a broken table, not a real list of buildings.
constexpr int32_t MAX_STRUCTURE_DEFINITIONS_PER_TYPE = 256;

// Indices of the per-tick guest rates.
enum EStructureRate : int32_t {
    RATE_WARMTH,
    RATE_ENTERTAINMENT,
    RATE_REST,
    RATE_FOOD,
    RATE_BATHROOM,
    RATE_CASH,
    RATE_HEALTH,
    RATE_COUNT
};

struct TStructureDefinition
{
    // Mesh resource names as the table gives them (empty: none); the sprite cache draws by these names.
    std::array<std::string, STRUCTURE_MESH_COUNT> m_Meshes;
    // Their sprite-cached meshes once a level's registry holds them (null: none, or no registry).
    std::array<CSpriteCachedMesh*, STRUCTURE_MESH_COUNT> m_SpriteMeshes{};
    int32_t m_Type = 0;
    int32_t m_Key = 0;
    int32_t m_SizeX = 0;
    int32_t m_SizeY = 0;
    bool m_GoInside = false;
    bool m_UsesElectricity = false;
    int32_t m_GuestOccupancy = 0;
    int32_t m_StaffCount = 0;
    bool m_Upgradeable = false;
    std::string m_UpgradeName;
    bool m_IsAnUpgrade = false;
    int32_t m_PreviewZoom = 0;
    int32_t m_UtilityCoverage = 0;
    float m_WearPerTick = 0.0f;
    float m_StructureCost = 1000.0f;
    float m_MaintenanceCost = 0.0f;
    float m_OperationsCostPerTick = 0.0f;
    float m_ItemCost = 0.0f;
    float m_ItemCostMin = 0.0f;
    float m_ItemCostMax = 0.0f;
    float m_InversePriceRange = 1.0f;
    std::string m_Name;
    std::string m_Description;
    std::string m_MenuSound;
    // The names that must be built first, in table order (empty: none).
    std::vector<std::string> m_Predecessors;
    uint32_t m_Provides = 0;
    float m_RecurringChargePerTick = 0.0f;
    std::array<float, RATE_COUNT> m_TickRates = {};
    int32_t m_Count = 0;
    float m_RatingsPoints = 1.0f;

    bool Provides(uint32_t bits) const { return (m_Provides & bits) != 0; }
};

struct TStructureTableEntry
{
    const char* prefix;
    int32_t type;
    const char* file;
};
// The 32 prefixes in load order, with their type and table file.
extern const TStructureTableEntry STRUCTURE_TABLE[STRUCTURE_TABLE_ENTRIES];

// Clears the lists, then reads every table; root is put in front of the table paths ("" = the current directory).
void LoadStructureDefinitions(CResortModel* layer);
void LoadStructureDefinitionsFrom(const std::string& root, float secondsPerDay);
// Registers the looks of every listed definition with the registry (a look shared by several is registered once);
// the night looks are lit at night.
void RegisterStructureMeshes(CSpriteMeshRegistry* registry);
// One section of a table file; the definition is not listed.
std::unique_ptr<TStructureDefinition> ReadStructureDefinition(const std::string& file, const std::string& section,
                                                              int32_t type, int32_t key, float secondsPerDay);
// The price range rules of the tables: a missing maximum (10000.0) and minimum follow from the price; the inverse
// range never divides by a range below 1.
void ApplyPriceRange(TStructureDefinition& definition);

// Lists a definition read elsewhere (the editor's, a test's) after those loaded; one of no known type is dropped.
void AddStructureDefinition(std::unique_ptr<TStructureDefinition> definition);
// Definitions in load order.
const std::vector<TStructureDefinition*>& AllStructureDefinitions();
// The list of one type (empty for an unknown type).
const std::vector<std::unique_ptr<TStructureDefinition>>& StructureDefinitionsOfType(int32_t type);
TStructureDefinition* FindStructureDefinitionByType(int32_t type, int32_t key);
// The first in load order with exactly that name (case-sensitive).
TStructureDefinition* FindStructureDefinition(const std::string& name);
void ClearStructureDefinitions();
