/*
 * Reads the jump types from the ini file into one table, and gives the pieces built from them a
 * kind, a mesh, a saved record and drawing. LoadJumpDefinitions finds the day length and mesh
 * registry, LoadJumpDefinitionsFrom empties and refills the table, and ReadJumpDefinition parses
 * one type without touching it. A piece takes its mesh from its definition in SetKind, so
 * m_Definition has to be set before that call or before a record is read. Pieces hold plain
 * pointers into the table, so none may keep its old definition across a reload. Placement, commit
 * and dialog calls on a piece go on to its owner.
 */
#include "facilities/JumpDefinition.h"

#include "core/DebugPrintf.h"
#include "core/TickLength.h"
#include "platform/IniFile.h"
#include "terrain/QuadBucket.h"
#include "terrain/SpriteCachedMesh.h"
#include "terrain/SpriteMeshRegistry.h"
#include "world/DefinitionFile.h"
#include "world/ResortModel.h"
#include "world/ResortStats.h"

#include <cstdio>

// The order has to match EJumpMesh, because one slot number picks the key here and the entries in
// m_Meshes and m_MeshNames. Slot 13, for instance, reads the key ending in _SM_Ramp.
const char* const JUMP_MESH_KEYS[JUMP_MESH_COUNT] = {"Start",    "Gate",    "Tile",    "Ramp",    "End",
                                                     "S_Start",  "S_Gate",  "S_Tile",  "S_Ramp",  "S_End",
                                                     "SM_Start", "SM_Gate", "SM_Tile", "SM_Ramp", "SM_End"};

namespace {

constexpr const char* SECTION = "JUMP";
constexpr const char* JUMP_FILE = "\\data\\scenery\\jumps.ini";

// Each definition has its own allocation, so pointers from FindJumpDefinition stay good while the
// table grows, until their entry is removed.
std::vector<std::unique_ptr<TJumpDefinition>> Definitions;

// A value keeps at most a 1024-byte buffer's worth.
constexpr size_t JUMP_VALUE_CHARS = 1023;

// An integer field: the fractional part is dropped, a value out of range counts as missing.
bool Integer(const std::string& text, double& out)
{
    if (text.empty())
        return false;
    const double v = ParseLeadingReal(text);
    // The range test is negated so that a NaN, which fails both comparisons, is rejected too. On
    // false, out is left alone and the caller's earlier value stands.
    if (!(v > -2147483648.0 && v < 2147483648.0))
        return false;
    out = static_cast<double>(
        IniCheckedInt(v, -static_cast<int32_t>(TABLE_MONEY_LIMIT), static_cast<int32_t>(TABLE_MONEY_LIMIT), 0));
    return true;
}

} // namespace

bool IsLoadedJumpMesh(int32_t slot)
{
    return slot != JUMP_MESH_S_TILE && slot != JUMP_MESH_S_RAMP && slot != JUMP_MESH_SM_TILE &&
           slot != JUMP_MESH_SM_RAMP && slot >= 0 && slot < JUMP_MESH_COUNT;
}

// The result can be null: a slot is filled only when a registry was given and the type names a
// mesh for it.
CSpriteCachedMesh* TJumpDefinition::PieceMesh(int32_t kind) const
{
    switch (kind) {
    case JUMP_PIECE_END: return m_Meshes[JUMP_MESH_END];
    case JUMP_PIECE_GATE: return m_Meshes[JUMP_MESH_GATE];
    case JUMP_PIECE_RAMP: return m_Meshes[JUMP_MESH_RAMP];
    case JUMP_PIECE_START: return m_Meshes[JUMP_MESH_START];
    default: return m_Meshes[JUMP_MESH_TILE];
    }
}

std::vector<std::unique_ptr<TJumpDefinition>>& JumpDefinitions() { return Definitions; }

TJumpDefinition* FindJumpDefinition(int32_t index)
{
    for (auto& d : Definitions)
        if (d->m_Index == index)
            return d.get();
    return nullptr;
}

std::unique_ptr<TJumpDefinition> ReadJumpDefinition(const std::string& file, int32_t index, float secondsPerDay,
                                                    CSpriteMeshRegistry* registry)
{
    auto d = std::make_unique<TJumpDefinition>();
    const CDefinitionFile ini(file, SECTION);
    auto value = [&ini](const std::string& key, const char* defaultText) {
        return ini.Text(key, defaultText, JUMP_VALUE_CHARS);
    };
    d->m_Index = index;
    const float ticksPerDay = DEFINITION_TICKS_PER_SECOND * secondsPerDay;
    const std::vector<std::string> head = SplitAtCommas(value(NumberedName("Jump", index, ""), ""));
    d->m_Name = head[0];
    // A cost after the name is a fallback: "Big,5000" starts the cost at 5000, and a readable
    // _basic_construction_cost of 7000 replaces it further down.
    if (head.size() > 1)
        d->m_BasicConstructionCost = TableReal(head[1], -TABLE_MONEY_LIMIT, TABLE_MONEY_LIMIT);
    constexpr float M = TABLE_MONEY_LIMIT, V = TABLE_VALUE_LIMIT;
    d->m_WearPerTick = TableReal(value(NumberedName("Jump", index, "_wear_and_tear"), "0.0"), -V, V);
    d->m_MaintenanceCost = TableReal(value(NumberedName("Jump", index, "_maintenance_cost"), "0.0"), -M, M);
    d->m_OperatingCostPerTick = TableReal(value(NumberedName("Jump", index, "_operations_cost"), "0.0"), -M, M);
    // Wear and operating cost are given per game day and spread over its ticks: at 2000 ticks a
    // day, a wear of 10 becomes 0.005 per tick. The maintenance cost is not divided. A day length
    // of zero or less leaves the figures as read.
    if (ticksPerDay > 0.0f) {
        d->m_WearPerTick /= ticksPerDay;
        d->m_OperatingCostPerTick /= ticksPerDay;
    }
    d->m_RatingsPoints = TableReal(value(NumberedName("Jump", index, "_ratings_points"), "1.0"), -V, V);
    double v = 0.0;
    if (Integer(SplitAtCommas(value(NumberedName("Jump", index, "_basic_construction_cost"), ""))[0], v))
        d->m_BasicConstructionCost = v;
    if (Integer(SplitAtCommas(value(NumberedName("Jump", index, "_construction_cost_per_pole"), ""))[0], v))
        d->m_CostPerPiece = v;
    d->m_Width = ini.Integer(NumberedName("Jump", index, "_Width"), 0, TABLE_SIZE_LIMIT);
    for (int32_t slot = 0; slot < JUMP_MESH_COUNT; ++slot) {
        const std::string suffix = std::string("_") + JUMP_MESH_KEYS[slot];
        // The name is stored for all slots, even where no mesh is loaded, so a type read without a
        // registry still knows its mesh files.
        d->m_MeshNames[static_cast<size_t>(slot)] =
            SplitAtCommas(value(NumberedName("Jump", index, suffix.c_str()), ""))[0];
        const std::string& name = d->m_MeshNames[static_cast<size_t>(slot)];
        if (registry && IsLoadedJumpMesh(slot) && !name.empty())
            d->m_Meshes[static_cast<size_t>(slot)] =
                registry->AddMesh(name.c_str(), nullptr, false, 2, 1.0f, true, true, false, 0);
    }
    std::string predecessors = value(NumberedName("jump", index, "_predecessors"), "");
    // The cut comes before the split, so a list over the limit can end in a shortened name.
    if (predecessors.size() > JUMP_PREDECESSORS_CHARS)
        predecessors.resize(JUMP_PREDECESSORS_CHARS);
    // Empty entries are dropped, so "A,,B" gives two predecessors.
    if (!predecessors.empty())
        for (const std::string& name : SplitAtCommas(predecessors))
            if (!name.empty())
                d->m_Predecessors.push_back(name);
    d->m_Description = value(NumberedName("jump", index, "_description"), "DESCRIPTION UNKNOWN");
    if (d->m_Description.size() > JUMP_DESCRIPTION_CHARS)
        d->m_Description.resize(JUMP_DESCRIPTION_CHARS);
    return d;
}

void LoadJumpDefinitionsFrom(const std::string& file, float secondsPerDay, CSpriteMeshRegistry* registry)
{
    // The table is emptied first, so a second load replaces the types instead of adding
    // duplicates. Pointers to the old definitions end here.
    ClearJumpDefinitions();
    int32_t count = IniReadInt(SECTION, "COUNT", 0, file.c_str());
    if (count > MAX_JUMP_DEFINITIONS) {
        DebugPrintf("jumps.ini: COUNT %d is over %d\n", count, MAX_JUMP_DEFINITIONS);
        count = MAX_JUMP_DEFINITIONS;
    }
    // The index names the keys in the file and becomes m_Index. A zero or negative COUNT leaves
    // the table empty.
    for (int32_t index = 0; index < count; ++index) {
        auto definition = ReadJumpDefinition(file, index, secondsPerDay, registry);
        definition->m_Count = 0;
        Definitions.push_back(std::move(definition));
    }
}

void LoadJumpDefinitions(CResortModel* layer)
{
    // Without a layer or its stats the default day length is used, and without a layer there is no
    // registry, so the types load with null meshes.
    const float secondsPerDay =
        layer && layer->GetStats() ? layer->GetStats()->m_SecondsPerDay : DEFAULT_SECONDS_PER_DAY;
    LoadJumpDefinitionsFrom(JUMP_FILE, secondsPerDay, layer ? layer->GetSpriteMeshRegistry() : nullptr);
}

void ClearJumpDefinitions() { Definitions.clear(); }

int32_t CSkiJumpElement::KindCode() const { return m_Kind; }

void CSkiJumpElement::SetKind(int32_t kind)
{
    // Any code outside the four named pieces is a tile.
    m_Kind = kind >= JUMP_PIECE_END && kind <= JUMP_PIECE_START ? kind : JUMP_PIECE_TILE;
    // The mesh is looked up once, here. Changing m_Definition later does not refresh it, so
    // SetKind has to be called again.
    m_Mesh = m_Definition ? m_Definition->PieceMesh(m_Kind) : nullptr;
}

template <typename TArchive>
bool CSkiJumpElement::Serialize(TArchive& ar, TArchived<TArchive, CSkiJumpElement>& piece,
                                TArchived<TArchive, CResortModel>* layer)
{
    int32_t version = 0;
    if (!ar.Version(version, JUMP_PIECE_RECORD_VERSION, JUMP_PIECE_RECORD_VERSION, "CSkiJumpElement::Read",
                    "jump piece record"))
        return false;
    ar.I32(piece.m_Frame);
    ar.Vec3(piece.m_Position);
    ar.Vec3(piece.m_Direction);
    // The kind goes through a local because a saved piece is const and a loaded one must pass
    // through SetKind, which also picks the mesh.
    int32_t kind = piece.m_Kind;
    ar.I32(kind);
    // A piece in no cell is saved with index -1, which loads back as a null cell.
    int32_t cellIndex = piece.m_Cell ? piece.m_Cell->m_CellIndex : -1;
    ar.I32(cellIndex);
    if constexpr (TArchive::LOADING) {
        // Kind and cell are applied only after a good read, but frame, position and direction have
        // been overwritten by then.
        if (!ar.Ok())
            return false;
        piece.SetKind(kind);
        // A cell index outside the grid leaves the piece off the map rather than pointing anywhere.
        piece.m_Cell = layer && cellIndex >= 0 ? layer->GetCell(cellIndex) : nullptr;
    }
    return ar.Ok();
}

// The template body is in this source file, so both directions are instantiated here for the
// facility record, which calls them from another one.
template bool CSkiJumpElement::Serialize(CLoadArchive&, CSkiJumpElement&, CResortModel*);
template bool CSkiJumpElement::Serialize(CSaveArchive&, const CSkiJumpElement&, const CResortModel*);

bool CSkiJumpElement::Write(CByteWriter& file, CResortModel* layer)
{
    CSaveArchive ar(file);
    // The casts to const select the saving instantiation.
    Serialize(ar, *static_cast<const CSkiJumpElement*>(this), static_cast<const CResortModel*>(layer));
    // The owner reads no answer from its pieces.
    return false;
}

bool CSkiJumpElement::Read(CByteReader& file, CResortModel* layer)
{
    CLoadArchive ar(file);
    return Serialize(ar, *this, layer);
}

bool CSkiJumpElement::Draw(CMeshRenderer* renderContext)
{
    if (m_Mesh && renderContext) {
        const TVector3 at{m_Position.x, m_Position.y, m_Position.z + 0.05f};
        m_Mesh->RenderMesh(renderContext, at, static_cast<float>(m_Frame), m_Direction);
    }
    return true;
}

bool CSkiJumpElement::DrawOverlay(CMeshRenderer* renderContext, SurfaceInfo* target, int32_t shadeLevel)
{
    // A piece in the lists of several cells is drawn by the first of them only, until its owner ticks.
    if (m_Drawn)
        return false;
    // The flag is set before the mesh is checked, so a piece without a mesh also counts as drawn.
    m_Drawn = true;
    if (m_Mesh && renderContext && target)
        m_Mesh->RenderSprite(renderContext, m_ScreenPosition, *target, m_Frame, m_Direction, shadeLevel, false, 0);
    return true;
}

void CSkiJumpElement::UpdatePlacement(CResortModel* layer)
{
    if (m_Owner)
        m_Owner->UpdatePlacement(layer);
}

// A piece without an owner cannot be committed and answers false; the other forwarded calls do
// nothing then.
bool CSkiJumpElement::Commit(CResortModel* layer) { return m_Owner ? m_Owner->Commit(layer) : false; }

void CSkiJumpElement::OpenInfoDialog()
{
    if (m_Owner)
        m_Owner->OpenInfoDialog();
}

void CSkiJumpElement::HideInfoDialog()
{
    if (m_Owner)
        m_Owner->HideInfoDialog();
}

void CSkiJumpElement::ShowInfoDialog()
{
    if (m_Owner)
        m_Owner->ShowInfoDialog();
}

void CSkiJumpElement::CloseInfoDialog()
{
    if (m_Owner)
        m_Owner->CloseInfoDialog();
}
