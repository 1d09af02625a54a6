// The types of ski jumps, half-pipes and race courses, read from "\data\scenery\jumps.ini" when a level starts,
// and the piece element those facilities are built from.
#pragma once

#include "world/CorvaneElement.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CResortModel;
class CSpriteCachedMesh;
class CSpriteMeshRegistry;

// The piece kinds of a facility; the numbers are the kind codes of a saved piece.
enum EJumpPiece : int32_t {
    JUMP_PIECE_END = 0,
    JUMP_PIECE_GATE = 1,
    JUMP_PIECE_RAMP = 2,
    JUMP_PIECE_START = 3,
    JUMP_PIECE_TILE = 4,
};

// The fifteen mesh keys in file order: the plain pieces, then the S and the SM variants.
enum EJumpMesh : int32_t {
    JUMP_MESH_START,
    JUMP_MESH_GATE,
    JUMP_MESH_TILE,
    JUMP_MESH_RAMP,
    JUMP_MESH_END,
    JUMP_MESH_S_START,
    JUMP_MESH_S_GATE,
    JUMP_MESH_S_TILE,
    JUMP_MESH_S_RAMP,
    JUMP_MESH_S_END,
    JUMP_MESH_SM_START,
    JUMP_MESH_SM_GATE,
    JUMP_MESH_SM_TILE,
    JUMP_MESH_SM_RAMP,
    JUMP_MESH_SM_END,
    JUMP_MESH_COUNT
};
extern const char* const JUMP_MESH_KEYS[JUMP_MESH_COUNT];
// The variant tile and ramp entries are read but never made into meshes.
bool IsLoadedJumpMesh(int32_t slot);

constexpr int32_t JUMP_PIECE_RECORD_VERSION = 1;
constexpr int32_t MAX_JUMP_DEFINITIONS = 256;
constexpr size_t JUMP_DESCRIPTION_CHARS = 1023;
constexpr size_t JUMP_PREDECESSORS_CHARS = 511;

struct TJumpDefinition
{
    std::array<CSpriteCachedMesh*, JUMP_MESH_COUNT> m_Meshes{};
    std::array<std::string, JUMP_MESH_COUNT> m_MeshNames;
    double m_BasicConstructionCost = 0.0;
    double m_CostPerPiece = 0.0;
    float m_WearPerTick = 0.0f;
    float m_MaintenanceCost = 0.0f;
    float m_OperatingCostPerTick = 0.0f;
    std::string m_Name;
    int32_t m_Index = 0;
    int32_t m_Width = 0;
    int32_t m_Count = 0;
    float m_RatingsPoints = 1.0f;
    std::string m_Description;
    std::vector<std::string> m_Predecessors;

    CSpriteCachedMesh* PieceMesh(int32_t kind) const;
};

std::vector<std::unique_ptr<TJumpDefinition>>& JumpDefinitions();
TJumpDefinition* FindJumpDefinition(int32_t index);
void LoadJumpDefinitions(CResortModel* layer);
void LoadJumpDefinitionsFrom(const std::string& file, float secondsPerDay, CSpriteMeshRegistry* registry);
std::unique_ptr<TJumpDefinition> ReadJumpDefinition(const std::string& file, int32_t index, float secondsPerDay,
                                                    CSpriteMeshRegistry* registry);
void ClearJumpDefinitions();

// One piece of a jump facility. It stands in the cells it covers, so a click on any of them reaches the facility,
// which it hands every player action on to. It is never in the layer's registries: its owner keeps it.
class CSkiJumpElement : public CCorvaneElement
{
public:
    CSkiJumpElement() { m_ClassId = CLASS_ID_JUMP_PIECE; }

    bool Write(CByteWriter& file, CResortModel* layer) override;
    // m_Owner and m_Definition must be set first; the piece's cell is chosen but the piece is not added to it.
    bool Read(CByteReader& file, CResortModel* layer) override;
    bool Draw(CMeshRenderer* renderContext) override;
    bool DrawOverlay(CMeshRenderer* renderContext, SurfaceInfo* target, int32_t shadeLevel) override;
    CSpriteCachedMesh* GetMesh() override { return m_Mesh; }
    void UpdatePlacement(CResortModel* layer) override;
    bool Commit(CResortModel* layer) override;
    void OpenInfoDialog() override;
    void HideInfoDialog() override;
    void ShowInfoDialog() override;
    void CloseInfoDialog() override;
    virtual CCorvaneElement* GetOwner() { return m_Owner; }

    // The kind code of the piece: which of the owner's piece meshes it draws.
    int32_t KindCode() const;
    void SetKind(int32_t kind);

    template <typename TArchive>
    static bool Serialize(TArchive& ar, TArchived<TArchive, CSkiJumpElement>& piece,
                          TArchived<TArchive, CResortModel>* layer);

    int32_t m_Frame = 0;
    CCorvaneElement* m_Owner = nullptr;
    const TJumpDefinition* m_Definition = nullptr;
    CSpriteCachedMesh* m_Mesh = nullptr;
    // Kept apart from the mesh: a type whose meshes are missing (all null) still saves its pieces' kinds.
    int32_t m_Kind = JUMP_PIECE_TILE;
};
