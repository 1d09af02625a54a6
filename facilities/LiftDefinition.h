// The lift types the player can build, read from "\data\scenery\lifts.ini" when a level starts.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CResourceLibrary;
class CResortModel;
class CSpriteCachedMesh;
class CSpriteMeshRegistry;

// The station mesh slots: Begin is the bottom station, Middle the pole, End the top station; each in the day looks
// for snow-cover levels 0, 1, 2 and the night looks, then the separate roof pieces.
enum ELiftMesh : int32_t {
    LIFT_MESH_BEGIN,
    LIFT_MESH_BEGIN_LS,
    LIFT_MESH_BEGIN_HS,
    LIFT_MESH_BEGIN_N,
    LIFT_MESH_BEGIN_NLS,
    LIFT_MESH_BEGIN_NHS,
    LIFT_MESH_BEGIN_ROOF,
    LIFT_MESH_BEGIN_ROOF_MS,
    LIFT_MESH_BEGIN_ROOF_S,
    LIFT_MESH_MIDDLE,
    LIFT_MESH_MIDDLE_LS,
    LIFT_MESH_MIDDLE_HS,
    LIFT_MESH_MIDDLE_N,
    LIFT_MESH_MIDDLE_NLS,
    LIFT_MESH_MIDDLE_NHS,
    LIFT_MESH_END,
    LIFT_MESH_END_LS,
    LIFT_MESH_END_HS,
    LIFT_MESH_END_N,
    LIFT_MESH_END_NLS,
    LIFT_MESH_END_NHS,
    LIFT_MESH_END_ROOF,
    LIFT_MESH_END_ROOF_MS,
    LIFT_MESH_END_ROOF_S,
    LIFT_MESH_COUNT
};

// The key suffixes of the slots, in slot order ("Lift%d_Begin" ...).
extern const char* const LIFT_MESH_KEYS[LIFT_MESH_COUNT];

constexpr int32_t DEFAULT_LIFT_MAX_POLES = 200;
constexpr int32_t LIFT_PREDECESSORS_BYTES = 512;
constexpr int32_t LIFT_DESCRIPTION_BYTES = 1024;
// More riders per chair than this is not a chair; the chair-key loop stops here whatever the table says.
constexpr int32_t MAX_LIFT_CAPACITY = 64;
// Definitions are read at most this many, whatever COUNT says.
constexpr int32_t MAX_LIFT_DEFINITIONS = 256;

struct TLiftDefinition
{
    // Mesh file names as the table gives them (empty when missing); the sprite-cached meshes are looked up by
    // these names.
    std::array<std::string, LIFT_MESH_COUNT> m_Meshes;
    // capacity + 1 chair meshes, index = riders on the chair.
    std::vector<std::string> m_ChairMeshes;
    // The sprite-cached meshes registered for those names (none when there was no registry, no name, or the
    // resource library does not know it); the level's registry owns them.
    std::array<CSpriteCachedMesh*, LIFT_MESH_COUNT> m_MeshObjects{};
    std::vector<CSpriteCachedMesh*> m_ChairMeshObjects;
    double m_BasicConstructionCost = 0.0;
    double m_ConstructionCostPerPole = 0.0;
    float m_WearPerTick = 0.0f;
    float m_MaintenanceCost = 0.0f;
    float m_OperatingCostPerTick = 0.0f;
    std::string m_Name;
    int32_t m_Key = 0;
    int32_t m_PoleSpacing = 50;
    int32_t m_Capacity = 1;
    float m_Speed = 10.0f;
    float m_SecondsBetweenChairs = 2.0f;
    int32_t m_MaxPoles = DEFAULT_LIFT_MAX_POLES;
    bool m_ShowSkiers = false;
    int32_t m_BuiltCount = 0;
    float m_RatingPoints = 1.0f;
    std::vector<std::string> m_RequiredBuildings;
    std::string m_Description;
    std::string m_MenuSoundName;
    int32_t m_MenuSound = -1;
    float m_StartRadius = 2.0f;
    float m_EndRadius = 2.0f;
    float m_PathRadius = 2.0f;
    bool m_RoofAsSeparatePiece = false;
    bool m_HasMeshMaster = false;
    int32_t m_MeshMaster = 0;

    // Chair mesh for a rider count: counts above the array (a capacity above the mesh master's) use its last.
    const std::string& ChairMesh(int32_t riders) const;
    // The registered chair mesh for a rider count, by the same rule; none when there is none.
    CSpriteCachedMesh* ChairMeshObject(int32_t riders) const;
};

// The global definition list, in file order.
std::vector<std::unique_ptr<TLiftDefinition>>& LiftDefinitions();
// The definition with that key, or none.
TLiftDefinition* FindLiftDefinition(int32_t key);

// Reads the table (the current directory + "\data\scenery\lifts.ini"); secondsPerDay converts the per-day rates.
// The menu sound is looked up in library (none: -1).
void LoadLiftDefinitions(CResortModel* layer, const CResourceLibrary* library);
// With a registry, every mesh a definition names is registered with it as a sprite-cached mesh of 16 directions.
void LoadLiftDefinitionsFrom(const std::string& file, float secondsPerDay, const CResourceLibrary* library,
                             CSpriteMeshRegistry* registry = nullptr);
std::unique_ptr<TLiftDefinition> ReadLiftDefinition(const std::string& file, int32_t n, float secondsPerDay,
                                                    const CResourceLibrary* library,
                                                    CSpriteMeshRegistry* registry = nullptr);
void ClearLiftDefinitions();

// The number at the start of a text ("10.0f" gives 10, "" gives 0), independent of the locale.
