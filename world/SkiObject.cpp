/*
 * Loads the table of scenery object types from an ini file and runs the objects made from it, from
 * being held at the pointer to being placed, drawn, saved and removed. BindType ties an object to
 * a type, PlaceAt moves it while held, UpdatePlacement finds its cell and whether it may stand
 * there, and Commit relies on both results to place it. After that, Tick opens each frame by
 * clearing the drawn mark that Draw, DrawOverlay and EndFrame share. Objects keep plain pointers
 * to types and their meshes, so the table has to outlive their use of it. Read restores a placed
 * object directly, without the held stage.
 */
#include "world/SkiObject.h"

#include "core/ByteReader.h"
#include "core/DebugPrintf.h"
#include "core/Orientation.h"
#include "core/SoundCueTable.h"
#include "core/SoundMan.h"
#include "core/WorldGrid.h"
#include "platform/IniFile.h"
#include "scene/Light.h"
#include "scene/Mesh.h"
#include "scene/MeshNode.h"
#include "terrain/QuadBucket.h"
#include "terrain/SpriteCachedMesh.h"
#include "terrain/SpriteMeshRegistry.h"
#include "world/DefinitionFile.h"
#include "world/InfoDialogOpeners.h"
#include "world/ResortModel.h"
#include "world/ResortStats.h"
#include "world/UISkiActionLayer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace {

constexpr int32_t CONSTRUCTION = 1;
// A quarter frame per Tick, so each animation frame lasts four ticks.
constexpr float ANIMATION_STEP = 0.25f;
constexpr uint32_t HELD_OUTLINE = 0xff00ff00u;
// Both sets include CF_OCCUPIED, the flag UpdatePlacement looks for, which keeps a second object
// off the cell.
constexpr uint32_t SMALL_OBJECT_MARKS = CF_OBJECT | CF_OCCUPIED | CF_BUILT | CF_SMALL_OBJECT;
constexpr uint32_t LARGE_OBJECT_MARKS = CF_OBJECT | CF_OCCUPIED | CF_BUILT | CF_LARGE_OBJECT;

// Keys of the six looks: day by snow level, then night by snow level.
constexpr const char* LOOK_KEYS[SCENERY_OBJECT_LOOKS] = {"mesh",      "lightsnowmesh",      "snowmesh",
                                                         "nightmesh", "nightlightsnowmesh", "nightsnowmesh"};

// Owns the types. Each is allocated separately, so pointers held by objects stay valid while the
// vector grows, but not after it is cleared.
std::vector<std::unique_ptr<CSceneryObjectType>> Types;

// Stays silent if there is no cue table or the cue has no sound, which a negative id means.
void PlayCue(int32_t cue)
{
    if (CSoundCueTable* table = GetSoundCueTable()) {
        const int32_t id = table->GetCue(cue);
        if (id >= 0)
            PlaySoundById(id);
    }
}

// The redraw is an optional hook; where none is set, nothing happens.
void RedrawMinimap(CResortModel& layer)
{
    if (CResortModel::LevelScreens().redrawMinimap)
        CResortModel::LevelScreens().redrawMinimap(layer);
}

// Compares without regard to case, so [Object1] in the file matches object1.
bool HasSection(const std::vector<std::string>& sections, const std::string& name)
{
    auto lower = [](std::string text) {
        // std::tolower is undefined for negative values, which a plain char can hold for letters
        // outside ASCII.
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    const std::string wanted = lower(name);
    for (const std::string& section : sections)
        if (lower(section) == wanted)
            return true;
    return false;
}

} // namespace

std::vector<std::unique_ptr<CSceneryObjectType>>& SceneryObjectTypes() { return Types; }

// Searches by number, as a type's place in the list can differ from it: if the second of three
// sections is left out, numbers 0 and 2 sit at places 0 and 1. Returns null for an unknown number.
CSceneryObjectType* FindSceneryObjectType(int32_t typeNumber)
{
    for (auto& type : Types)
        if (type->m_TypeNumber == typeNumber)
            return type.get();
    return nullptr;
}

// Rebuilds the table from the file. Without a registry the mesh names are still read but no mesh
// is loaded, and types are then kept without a mesh check.
void LoadSceneryObjectTypesFrom(const std::string& file, CSpriteMeshRegistry* registry)
{
    // The old types are destroyed here, so an object bound to one of them must be bound again
    // before its type is used.
    FreeSceneryObjectTypes();
    // A missing count reads as 0 and leaves the table empty.
    int32_t count = IniReadInt("objects", "count", 0, file.c_str());
    if (count > MAX_SCENERY_OBJECT_TYPES) {
        DebugPrintf("objects.ini: count %d is over %d\n", count, MAX_SCENERY_OBJECT_TYPES);
        count = MAX_SCENERY_OBJECT_TYPES;
    }
    const std::vector<std::string> sections = IniReadSectionNames(file);
    for (int32_t i = 0; i < count; ++i) {
        // Sections are numbered from 1, types from 0: type 0 comes from the section numbered 1.
        const std::string section = NumberedName("object", i + 1);
        const CDefinitionFile ini(file, section);
        auto type = std::make_unique<CSceneryObjectType>();
        for (int32_t look = 0; look < SCENERY_OBJECT_LOOKS; ++look) {
            const std::string mesh = ini.Text(LOOK_KEYS[look], "", 511);
            type->m_MeshNames[look] = mesh;
            // Looks 3 to 5 are the night ones, which is what look >= 3 passes on. An empty name
            // leaves the look null, and ChooseMesh falls back to another.
            if (registry && !mesh.empty())
                type->m_Meshes[look] =
                    registry->AddMesh(mesh.c_str(), nullptr, false, 2, 1.0f, true, true, look >= 3, 0);
        }
        constexpr int32_t N = static_cast<int32_t>(TABLE_VALUE_LIMIT);
        type->m_SingleMesh = TableInt(ini.Text("type_single_mesh", "0", 511), -1, 1) != 0;
        type->m_Cost = TableReal(ini.Text("cost", "", 511), -TABLE_MONEY_LIMIT, TABLE_MONEY_LIMIT);
        // Taken from the position in the file, not from the length of the list. Saved records
        // store this number, so leaving out a section must not shift the types after it.
        type->m_TypeNumber = i;
        type->m_RatingsPoints =
            TableReal(ini.Text("ratings_points", "1.0", 511), -TABLE_VALUE_LIMIT, TABLE_VALUE_LIMIT);
        // Any value other than zero makes the type large, and MarkCells then also occupies the
        // cells around it.
        type->m_Large = ParseLeadingReal(ini.Text("quad_center", "0.0", 511)) != 0.0;
        type->m_Name = ini.Text("name", "", SCENERY_OBJECT_NAME_CHARS);
        type->m_PreviewZoom = TableInt(ini.Text("preview_zoom", "0", 511), -N, N);
        const std::string size = ini.Text("size", "", 511);
        if (!size.empty()) {
            // "2,3" sets both sides; "2" sets only the first and leaves the second at its initial
            // value.
            const std::vector<std::string> sides = SplitAtCommas(size);
            type->m_Size[0] = TableInt(sides[0], 0, TABLE_SIZE_LIMIT);
            if (sides.size() > 1)
                type->m_Size[1] = TableInt(sides[1], 0, TABLE_SIZE_LIMIT);
        }
        // A count past the sections, or a type the level cannot draw: the tray would offer nothing to see.
        if (!HasSection(sections, section)) {
            DebugPrintf("objects.ini: no section [%s]; the type is left out\n", section.c_str());
            continue;
        }
        if (registry && !type->m_Meshes[0]) {
            DebugPrintf("objects.ini: [%s] has no usable mesh '%s'; the type is left out\n", section.c_str(),
                        type->m_MeshNames[0].c_str());
            continue;
        }
        Types.push_back(std::move(type));
    }
}

void LoadSceneryObjectTypes(CResortModel* layer)
{
    LoadSceneryObjectTypesFrom(SCENERY_OBJECT_FILE, layer ? layer->GetSpriteMeshRegistry() : nullptr);
}

void FreeSceneryObjectTypes() { Types.clear(); }

// Starts out facing along negative y, with the two rotation bits taken from the layer's current
// index, or 0 without a layer.
CSkiObject::CSkiObject(CResortModel* layer) : m_Layer(layer)
{
    m_ClassId = CLASS_ID_PLAIN;
    SetDirection(0.0f, -1.0f, 0.0f);
    const int32_t index = layer ? layer->Play().GetFluffIndex() : 0;
    // Splits an index of 0 to 3 into two bits: 2 sets only the second, 3 sets both.
    m_RotationBit0 = (index & 1) != 0;
    m_RotationBit1 = index >= 2;
}

// Withdraws the object from everything that points to it: the layer's held element, its cell and
// the cells its lights reach.
CSkiObject::~CSkiObject()
{
    if (m_Layer && m_Layer->GetHeldElement() == this)
        m_Layer->SetHeldElement(nullptr);
    // The map editor frees its terrain before its elements: then the cell is gone already.
    if (m_Cell && (!m_Layer || m_Layer->HasTerrain()))
        m_Cell->RemoveElement(this);
    m_Cell = nullptr;
    // Noted before ReleaseLights empties the list; the terrain is relit only if the object had
    // lights.
    const bool lit = !m_Lights.empty();
    ReleaseLights();
    if (lit && m_Layer && m_Layer->HasTerrain())
        m_Layer->RelightTerrain();
}

// The object owns its lights. Each is taken out of the cells before it is deleted, or the cells
// would keep a pointer to freed memory.
void CSkiObject::ReleaseLights()
{
    for (CLight* light : m_Lights) {
        if (m_Layer && m_Layer->HasTerrain())
            m_Layer->RemoveLightFromCells(light);
        delete light;
    }
    m_Lights.clear();
}

// The lights come from look 3, the night mesh without snow, whatever the snow level. If that look
// is missing, the object ends up with none.
void CSkiObject::AddMeshLights()
{
    ReleaseLights();
    if (const CMesh* mesh = m_Meshes[3] ? m_Meshes[3]->GetSourceMeshObject() : nullptr)
        AddMeshLightsFrom(*mesh);
}

// Turns the light nodes of a mesh into lights placed in the world. Earlier lights are released
// first, so calling it again does not double them. It registers the lights with the cells but
// leaves relighting the terrain to the caller.
void CSkiObject::AddMeshLightsFrom(const CMesh& mesh)
{
    ReleaseLights();
    COrientation frame;
    frame.m_Position = m_Position;
    // The frame looks from the object along its direction, so lamps turn with the object.
    frame.PointAt(m_Position + m_Direction, true);
    for (const CMeshNode& node : mesh.m_Nodes) {
        // Light nodes past the limit are ignored.
        if (node.m_Type != MESH_NODE_LIGHT || m_Lights.size() >= MAX_SCENERY_OBJECT_LIGHTS)
            continue;
        CLightDef def;
        CByteReader reader(node.GetData(), node.GetDataLength());
        // A record that cannot be read, or whose kind is out of range, costs only that one light;
        // the loop goes on.
        if (!def.Read(reader) || def.m_Kind < LIGHT_AMBIENT || def.m_Kind > LIGHT_SPOT)
            continue;
        COrientation placed;
        // Node transforms are relative to the mesh, so they are combined with the object's frame
        // to get the position and axes in the world.
        frame.Compose(placed, node.m_Transform);
        def.m_Position = placed.m_Position;
        def.m_Axes[0] = placed.m_XAxis;
        def.m_Axes[1] = placed.m_YAxis;
        def.m_Axes[2] = placed.m_ZAxis;
        // A lamp reaches at least one unit.
        def.m_Range = std::max(def.m_Range, 1.0f);
        def.m_InnerRange = std::max(def.m_InnerRange, 1.0f);
        def.m_Cone = std::max(def.m_Cone, 1.0f);
        CLight* light = CreateLight(def);
        if (!light)
            continue;
        m_Lights.push_back(light);
        if (m_Layer && m_Layer->HasTerrain())
            m_Layer->AddLightToCells(light);
    }
}

// Copies the type's mesh pointers without owning them. With no type, all looks become null, so no
// mesh of a former type remains.
void CSkiObject::TakeTypeMeshes()
{
    for (int32_t look = 0; look < SCENERY_OBJECT_LOOKS; ++look)
        m_Meshes[look] = m_Type ? m_Type->m_Meshes[look] : nullptr;
}

// Sets type, name, meshes and position, but does not link the object to a cell; UpdatePlacement
// does that. For an unknown type it returns false with no meshes, yet keeps the number, which
// Write then saves.
bool CSkiObject::BindType(CResortModel* layer, int32_t typeNumber, float x, float y)
{
    m_Layer = layer;
    m_Removed = false;
    m_TypeNumber = typeNumber;
    m_Type = FindSceneryObjectType(typeNumber);
    if (!m_Type) {
        DebugPrintf("CSkiObject: object type %d is not loaded\n", typeNumber);
        TakeTypeMeshes();
        return false;
    }
    SetName(m_Type->m_Name);
    TakeTypeMeshes();
    m_Position.x = x + GRID_ORIGIN;
    m_Position.y = y + GRID_ORIGIN;
    // Height follows the ground at the new spot, or is 0 while there is no terrain.
    m_Position.z = layer && layer->HasTerrain() ? layer->GetHeightAt(m_Position.x, m_Position.y, nullptr, false) : 0.0f;
    return true;
}

// Moves the object only while it is held; a placed one stays where it is. The half cell takes a
// point given as a cell's corner to its middle.
void CSkiObject::PlaceAt(CResortModel* layer, float x, float y)
{
    if (m_State != SCENERY_OBJECT_HELD)
        return;
    m_Layer = layer;
    m_Position.x = x + HALF_CELL;
    m_Position.y = y + HALF_CELL;
    m_Position.z = layer && layer->HasTerrain() ? layer->GetHeightAt(m_Position.x, m_Position.y, nullptr, false) : 0.0f;
}

// Looks up the cell under the object, decides whether it may be placed there, and moves the object
// between the cells' element lists. It has to run after a move and before Commit, which trusts
// m_Placeable and m_Cell. Without terrain nothing is placeable.
void CSkiObject::UpdatePlacement(CResortModel* layer)
{
    m_Layer = layer;
    if (!layer || !layer->HasTerrain()) {
        m_Placeable = false;
        return;
    }
    CQuadBucket* cell = layer->GetCellAtPoint(std::trunc(m_Position.x), std::trunc(m_Position.y));
    // The occupied test works on the selection, so the cell is selected just for it and the
    // selection is cleared again afterwards. Whatever was selected before is lost.
    layer->ClearSelection();
    if (cell)
        layer->SelectCell(cell->m_CellIndex);
    // Off the map there is no cell and the spot is refused. A placed object keeps its last answer.
    if (m_State == SCENERY_OBJECT_HELD)
        m_Placeable = cell && layer->HighlightFlaggedCells(CF_OCCUPIED, 1, 0) == 0;
    layer->ClearSelection();
    // Touches the lists only when the cell changes, and removes before adding, so this method
    // never lists the object in two cells.
    if (cell != m_Cell) {
        if (m_Cell)
            m_Cell->RemoveElement(this);
        if (cell)
            cell->AddElement(this);
        m_Cell = cell;
    }
}

// Turns a held object into a placed one. It returns true at once if the object is no longer held,
// so a repeated call does not charge twice; on false the object stays held and nothing has been
// spent.
bool CSkiObject::Commit(CResortModel* layer)
{
    m_Layer = layer;
    if (m_State != SCENERY_OBJECT_HELD)
        return true;
    if (!m_Placeable || !layer || !m_Cell)
        return false;
    // Comes before the payment, so a refused object costs nothing.
    if (!layer->AddElement(this))
        return false;
    CResortStats* stats = layer->GetStats();
    // Free editing skips the cost but not the score and rating updates further down.
    if (stats && !layer->IsFreeEditing() && m_Type)
        stats->Spend(static_cast<float>(m_Type->m_Cost), CONSTRUCTION, true);
    m_State = SCENERY_OBJECT_PLACED;
    PlayCue(CUE_PLACING_STRUCTURE);
    MarkCells();
    RedrawMinimap(*layer);
    m_Cell->RemoveTrees();
    AddMeshLights();
    // Relighting covers the terrain, so it is skipped for objects without lamps.
    if (!m_Lights.empty())
        layer->RelightTerrain();
    // UpdatePlacement cleared the selection; the cell just built on is selected now.
    layer->SetSelection({m_Cell->m_CellIndex});
    if (stats) {
        // The lift and run score is updated before the rating input is gathered and rated.
        stats->UpdateLiftRunScore(*layer);
        TRatingInput input;
        layer->GatherRatingInput(input);
        stats->UpdateRating(input);
    }
    return true;
}

// Flags the ground the object takes up: just its own cell for a small one, the surrounding eight
// as well for a large one. Those eight get only CF_OCCUPIED, since the object itself stands in the
// middle.
void CSkiObject::MarkCells()
{
    if (!m_Cell || m_Removed)
        return;
    if (!m_Type || !m_Type->m_Large) {
        m_Cell->SetFlags(SMALL_OBJECT_MARKS);
        return;
    }
    m_Cell->SetFlags(LARGE_OBJECT_MARKS);
    if (!m_Layer)
        return;
    for (int32_t dr = -1; dr <= 1; ++dr)
        for (int32_t dc = -1; dc <= 1; ++dc) {
            if (dc == 0 && dr == 0)
                continue;
            // Cells past the edge stand for the border cell.
            const int32_t c = std::clamp(m_Cell->m_Column + dc, 0, m_Layer->GetColumns() - 1);
            const int32_t r = std::clamp(m_Cell->m_Row + dr, 0, m_Layer->GetRows() - 1);
            if (CQuadBucket* around = m_Layer->GetCellAt(c, r))
                around->SetFlags(CF_OCCUPIED);
        }
}

// Advances one step and returns false once the object is removed.
bool CSkiObject::Tick(CResortModel* layer)
{
    m_Layer = layer;
    if (m_Removed)
        return false;
    m_Drawn = false;
    m_AnimationFrame += ANIMATION_STEP;
    const int32_t frames = m_Meshes[0] ? m_Meshes[0]->GetFramesPerDirection() : 1;
    // Wraps after the last frame: with 8 frames, 7.75 still shows frame 7, and 8.0 goes back to 0.
    // Without a mesh the count is 1 and the frame stays at 0.
    if (static_cast<int32_t>(m_AnimationFrame) > frames - 1)
        m_AnimationFrame = 0.0f;
    // Follows the ground, which the terrain tools may have changed since the last tick.
    if (layer && layer->HasTerrain())
        m_Position.z = layer->GetHeightAt(m_Position.x, m_Position.y, nullptr, false);
    return true;
}

// Tries the night look for the snow level, then the day look for that level, then look 0. At night
// with level 2 the order is 5, 2, 0. The result can still be null if look 0 is missing, so callers
// check it.
CSpriteCachedMesh* CSkiObject::ChooseMesh(int32_t snowLevel, bool night) const
{
    const int32_t level = std::clamp(snowLevel, 0, 2);
    if (night && m_Meshes[3 + level])
        return m_Meshes[3 + level];
    if (m_Meshes[level])
        return m_Meshes[level];
    return m_Meshes[0];
}

// Renders the mesh at most once between two ticks. The mark is set even if there is nothing to
// render, so EndFrame still takes the object as visited.
bool CSkiObject::Draw(CMeshRenderer* renderContext)
{
    if (m_Drawn)
        return true;
    m_Drawn = true;
    const int32_t level = m_Cell ? m_Cell->GetSnowCoverLevel() : 0;
    m_SnowVariant[0] = m_SnowVariant[1] = static_cast<uint8_t>(level);
    CSpriteCachedMesh* mesh = ChooseMesh(level, m_Layer && m_Layer->IsDark());
    if (mesh && renderContext)
        mesh->RenderMesh(renderContext, m_Position, m_AnimationFrame, m_Direction);
    return true;
}

// The sprite counterpart of Draw. Both use the same mark, so whichever comes first after a tick
// does the work and the other returns.
bool CSkiObject::DrawOverlay(CMeshRenderer* renderContext, SurfaceInfo* target, int32_t shadeLevel)
{
    if (m_Drawn)
        return true;
    m_Drawn = true;
    const int32_t level = m_Cell ? m_Cell->GetSnowCoverLevel() : 0;
    m_SnowVariant[0] = m_SnowVariant[1] = static_cast<uint8_t>(level);
    CSpriteCachedMesh* mesh = ChooseMesh(level, m_Layer && m_Layer->IsDark());
    if (!mesh || !renderContext || !target)
        return true;
    const int32_t frame = static_cast<int32_t>(m_AnimationFrame);
    // A held object is drawn at the pointer; any other at its projected position, outlined if the
    // layer holds it as its current element.
    if (m_State == SCENERY_OBJECT_HELD && m_Layer)
        mesh->RenderSpriteAt(renderContext, m_Layer->Play().GetPointerX(), m_Layer->Play().GetPointerY(), *target,
                             frame, m_Direction, false);
    else
        mesh->RenderSprite(renderContext, m_ScreenPosition, *target, frame, m_Direction, shadeLevel,
                           m_Layer && m_Layer->GetHeldElement() == this, HELD_OUTLINE);
    return true;
}

// Returns true if the object was not drawn since the last Tick. In that case the current snow
// variant falls back to the stored one.
bool CSkiObject::EndFrame(bool zoomChanged)
{
    (void)zoomChanged;
    if (!m_Drawn)
        m_SnowVariant[0] = m_SnowVariant[1];
    return !m_Drawn;
}

// Takes the object out of the layer without deleting it; Tick returns false from then on. The mark
// is set first, because MarkCells does nothing for a removed object.
void CSkiObject::Remove()
{
    m_Removed = true;
    if (!m_Layer)
        return;
    if (m_Layer->GetHeldElement() == this)
        m_Layer->SetHeldElement(nullptr);
    m_Layer->RemoveElementFromCells(this);
    m_Layer->RebuildCellMarks();
    RedrawMinimap(*m_Layer);
    PlayCue(CUE_DESTROY_STRUCTURE);
}

// One field list serves both loading and saving, so the two cannot drift apart. The order and
// width of the fields are the file format; changing them breaks existing records.
template <typename TArchive>
bool CSkiObject::Serialize(TArchive& ar, TArchived<TArchive, CSkiObject>& object, int32_t& typeNumber,
                           int32_t& cellIndex, int32_t& column, int32_t& row)
{
    int32_t version = 0;
    // Lowest and highest accepted version are the same, so records of any other version are
    // refused.
    if (!ar.Version(version, SCENERY_OBJECT_RECORD_VERSION, SCENERY_OBJECT_RECORD_VERSION, "CSkiObject::Read",
                    "scenery object record"))
        return false;
    // Checks that the rest of the record is there before any field is touched; the 4 bytes taken
    // off are the version just handled.
    if (!ar.Need(SCENERY_OBJECT_RECORD_BYTES - 4))
        return false;
    ar.U8(object.m_RotationBit1);
    ar.Vec3(object.m_Direction);
    ar.U8(object.m_RotationBit0);
    ar.FixedString(object.m_Name, ELEMENT_NAME_FIELD_BYTES);
    ar.Vec3(object.m_Position);
    ar.I32(cellIndex);
    ar.I32(column);
    ar.I32(row);
    ar.I32(object.m_ElementId);
    ar.I32(typeNumber);
    return ar.Ok();
}

// The template's body is in this source file, so the two archive kinds it is used with are
// instantiated here.
template bool CSkiObject::Serialize(CLoadArchive&, CSkiObject&, int32_t&, int32_t&, int32_t&, int32_t&);
template bool CSkiObject::Serialize(CSaveArchive&, const CSkiObject&, int32_t&, int32_t&, int32_t&, int32_t&);

bool CSkiObject::Write(CByteWriter& file, CResortModel* layer)
{
    (void)layer;
    // Falls back to the remembered number when no type is bound. An object without a cell is saved
    // with index -1 and column and row 0.
    int32_t typeNumber = m_Type ? m_Type->m_TypeNumber : m_TypeNumber;
    int32_t cellIndex = m_Cell ? m_Cell->m_CellIndex : -1;
    int32_t column = m_Cell ? m_Cell->m_Column : 0;
    int32_t row = m_Cell ? m_Cell->m_Row : 0;
    CSaveArchive ar(file);
    // The cast to const selects the saving instantiation, which takes the object as read-only.
    return Serialize(ar, *static_cast<const CSkiObject*>(this), typeNumber, cellIndex, column, row);
}

// Restores a placed object from its record. When it returns false, some fields may already hold
// values from the file, so the object should not be used further.
bool CSkiObject::Read(CByteReader& file, CResortModel* layer)
{
    m_Layer = layer;
    int32_t typeNumber = -1, cellIndex = -1, column = 0, row = 0;
    CLoadArchive ar(file);
    // The record is consumed whole before anything is decided.
    if (!Serialize(ar, *this, typeNumber, cellIndex, column, row))
        return false;
    // Checked before the position is used for lights and drawing, where a NaN would spread.
    if (!std::isfinite(m_Position.x) || !std::isfinite(m_Position.y) || !std::isfinite(m_Position.z) ||
        !std::isfinite(m_Direction.x) || !std::isfinite(m_Direction.y) || !std::isfinite(m_Direction.z)) {
        DebugPrintf("CSkiObject::Read: a position or direction that is not a number\n");
        return false;
    }
    m_TypeNumber = typeNumber;
    m_Type = FindSceneryObjectType(typeNumber);
    if (!m_Type) {
        // A table other than the one the game was saved with: the object could not be drawn.
        DebugPrintf("CSkiObject::Read: object type %d is not loaded\n", typeNumber);
        return false;
    }
    TakeTypeMeshes();
    // A record that still carries this default name takes the name of its type.
    if (m_Name == "Nameless Object")
        m_Name = m_Type->m_Name;
    // Leaves the old cell first, so reading into an object already in use does not list it twice.
    if (m_Cell)
        m_Cell->RemoveElement(this);
    m_Cell = nullptr;
    if (layer && layer->HasTerrain()) {
        // The cell is found by column and row; the saved cell index is read but not used here.
        m_Cell = layer->GetCellChecked(column, row);
        if (!m_Cell) {
            DebugPrintf("CSkiObject::Read: cell (%d, %d) is outside the grid\n", column, row);
            return false;
        }
        m_Cell->AddElement(this);
    }
    // Needs the meshes and position set above. Unlike Commit, this neither flags the cells nor
    // relights the terrain.
    AddMeshLights();
    m_State = SCENERY_OBJECT_PLACED;
    m_Removed = false;
    return true;
}

// Remembers the dialog by id and hands the old id in, so the opener knows of a dialog opened
// earlier.
void CSkiObject::OpenInfoDialog() { m_InfoDialogId = OpenInfoDialogFor(this, m_InfoDialogId); }

void CSkiObject::HideInfoDialog()
{
    // The dialog is looked up by id each time instead of through a kept pointer, which could
    // outlive it. Id 0 means none was opened, and an id that finds nothing is ignored.
    if (CUISkiActionLayer* dialog = m_InfoDialogId ? FindDialogById(m_InfoDialogId) : nullptr)
        dialog->Hide();
}

void CSkiObject::ShowInfoDialog()
{
    if (CUISkiActionLayer* dialog = m_InfoDialogId ? FindDialogById(m_InfoDialogId) : nullptr)
        dialog->Show();
}

void CSkiObject::CloseInfoDialog()
{
    // The id is not reset here, so later calls depend on the lookup to tell whether the dialog
    // still exists.
    if (CUISkiActionLayer* dialog = m_InfoDialogId ? FindDialogById(m_InfoDialogId) : nullptr)
        dialog->Close();
}
