// Scenery objects ("fluff": benches, signs, snowmen): the types of objects.ini and the placed object, which stands
// on one cell (a large one also blocks the eight around it), changes its look with the snow and at night, and is
// saved with the game.
#pragma once

#include "world/CorvaneElement.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CLight;
class CMesh;
class CSpriteCachedMesh;
class CSpriteMeshRegistry;

constexpr const char* SCENERY_OBJECT_FILE = "\\data\\scenery\\objects.ini";
constexpr int32_t SCENERY_OBJECT_RECORD_VERSION = 1;
constexpr size_t SCENERY_OBJECT_NAME_CHARS = 49;
// More types than this is a broken table; the loader stops there.
constexpr int32_t MAX_SCENERY_OBJECT_TYPES = 256;
// A night look holds a few lamps; more markers than this are left out.
constexpr size_t MAX_SCENERY_OBJECT_LIGHTS = 8;
constexpr int32_t SCENERY_OBJECT_HELD = 1;
constexpr int32_t SCENERY_OBJECT_PLACED = 2;
// version, rotation bit 1, direction, rotation bit 0, name, position, cell index/column/row, element id, type.
constexpr size_t SCENERY_OBJECT_RECORD_BYTES = 4 + 1 + 12 + 1 + 100 + 12 + 12 + 4 + 4;

// The six looks of a type: day meshes by snow level 0..2, then the night meshes by snow level.
constexpr int32_t SCENERY_OBJECT_LOOKS = 6;

struct CSceneryObjectType
{
    CSpriteCachedMesh* m_Meshes[SCENERY_OBJECT_LOOKS] = {};
    std::string m_MeshNames[SCENERY_OBJECT_LOOKS];
    bool m_SingleMesh = false;
    double m_Cost = 0.0;
    int32_t m_TypeNumber = 0;
    float m_RatingsPoints = 1.0f;
    bool m_Large = false;
    std::string m_Name;
    int32_t m_PreviewZoom = 0;
    int32_t m_Size[2] = {};
};

std::vector<std::unique_ptr<CSceneryObjectType>>& SceneryObjectTypes();
CSceneryObjectType* FindSceneryObjectType(int32_t typeNumber);
// Level start: the types of "\data\scenery\objects.ini", their meshes registered with the layer's registry.
void LoadSceneryObjectTypes(CResortModel* layer);
void LoadSceneryObjectTypesFrom(const std::string& file, CSpriteMeshRegistry* registry);
void FreeSceneryObjectTypes();

class CSkiObject : public CCorvaneElement
{
public:
    explicit CSkiObject(CResortModel* layer);
    ~CSkiObject() override;

    // Takes the type's name and meshes and stands at grid point (x, y) on the ground; false (unbound) when no
    // loaded type has the number.
    bool BindType(CResortModel* layer, int32_t typeNumber, float x, float y);

    bool Write(CByteWriter& file, CResortModel* layer) override;
    bool Read(CByteReader& file, CResortModel* layer) override;
    void PlaceAt(CResortModel* layer, float x, float y) override;
    bool Draw(CMeshRenderer* renderContext) override;
    bool DrawOverlay(CMeshRenderer* renderContext, SurfaceInfo* target, int32_t shadeLevel) override;
    bool Tick(CResortModel* layer) override;
    bool EndFrame(bool zoomChanged) override;
    CSpriteCachedMesh* GetMesh() override { return m_Meshes[0]; }
    void Remove() override;
    void UpdatePlacement(CResortModel* layer) override;
    bool Commit(CResortModel* layer) override;
    void MarkCells() override;
    // The object's dialog, through the opener of its class id (one already open shows again).
    void OpenInfoDialog() override;
    void HideInfoDialog() override;
    void ShowInfoDialog() override;
    void CloseInfoDialog() override;

    // The mesh for the snow level, at night its night look when the type has one, else the day look, else the
    // level-0 day mesh.
    CSpriteCachedMesh* ChooseMesh(int32_t snowLevel, bool night) const;
    // The lamps of the type's level-0 night mesh as point lights standing where the object stands and faces,
    // entered in the cells they reach (none without a night mesh).
    void AddMeshLights();
    void AddMeshLightsFrom(const CMesh& nightMesh);

    template <typename TArchive>
    static bool Serialize(TArchive& ar, TArchived<TArchive, CSkiObject>& object, int32_t& typeNumber,
                          int32_t& cellIndex, int32_t& column, int32_t& row);

    CSceneryObjectType* m_Type = nullptr;
    CSpriteCachedMesh* m_Meshes[SCENERY_OBJECT_LOOKS] = {};
    bool m_Placeable = false;
    int32_t m_InfoDialogId = 0;
    float m_AnimationFrame = 0.0f;
    uint8_t m_RotationBit0 = 0, m_RotationBit1 = 0;
    int32_t m_Spare2 = 0;
    uint8_t m_SnowVariant[2] = {};
    int32_t m_State = SCENERY_OBJECT_HELD;
    // The type number a record named (kept when the type is not loaded, so a save writes it back).
    int32_t m_TypeNumber = -1;
    CResortModel* m_Layer = nullptr;
    std::vector<CLight*> m_Lights;

private:
    void TakeTypeMeshes();
    void ReleaseLights();
};
