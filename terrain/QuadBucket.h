// One terrain cell: corner vertex, triangle normals, centre, flag word, snow wear, tree, path, lights and the
// elements standing on it. Cells are the leaves of the terrain quad tree.
#pragma once

#include "core/Vector3.h"
#include "render/RasterizerInterface.h"
#include "terrain/QuadBucketNode.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct TCellDrawContext;
class CByteReader;
class CByteWriter;
class CCorvaneElement;
class CLight;
class CSpriteCachedMesh;
class CTerrainTextures;
class CTexture;
class CTerrainVertex;
class ITerrainHost;

// The darkest shade palette a cell gives its sprites (palette 16 is a sixteenth of the light): at night guests,
// trees and buildings stay as bright as the moonlit ground around them.
constexpr int32_t DARKEST_SHADE_LEVEL = 10;

constexpr uint32_t CF_OBJECT = 0x1;
constexpr uint32_t CF_TREES = 0x2;
constexpr uint32_t CF_MOGULS = 0x4;
constexpr uint32_t CF_VISITED = 0x8;
constexpr uint32_t CF_LOW_GROUND = 0x10;
constexpr uint32_t CF_RESTRICTED = 0x20;
constexpr uint32_t CF_OCCUPIED = 0x40;
constexpr uint32_t CF_COURSE = 0x80;
constexpr uint32_t CF_WORN = 0x100;
constexpr uint32_t CF_GROOMABLE = 0x200;
constexpr uint32_t CF_SNOWMAKEABLE = 0x400;
constexpr uint32_t CF_BUILT = 0x800;
constexpr uint32_t CF_PATH = 0x1000;
constexpr uint32_t CF_SMALL_OBJECT = 0x2000;
constexpr uint32_t CF_LARGE_OBJECT = 0x4000;
constexpr uint32_t CF_LIFT_LINE = 0x8000;
constexpr uint32_t CF_LIFT_STATION = 0x10000;
constexpr uint32_t CF_SKI_RUN = 0x20000;
constexpr uint32_t CF_POWERED = 0x40000;
constexpr uint32_t CF_YELLOW_SNOW = 0x80000;
constexpr uint32_t CF_LITTER = 0x100000;

constexpr uint32_t CF_NEW_CELL = CF_GROOMABLE | CF_SNOWMAKEABLE;
// The room a cell's element list has from the start (guests passing, a lift's chair or pole). A crowd past it
// takes a larger list from the cells' shared spares and gives it back when it thins out again.
constexpr size_t CELL_ELEMENTS_ROOM = 8;
constexpr uint32_t CF_DIRTY_SNOW = CF_YELLOW_SNOW | CF_LITTER;
// The marks every placed element sets again after a removal.
constexpr uint32_t CF_PLACEMENT_MARKS = CF_OBJECT | CF_RESTRICTED | CF_OCCUPIED | CF_BUILT | CF_SMALL_OBJECT |
                                        CF_LARGE_OBJECT | CF_LIFT_LINE | CF_LIFT_STATION;
static_assert(CF_PLACEMENT_MARKS == 0x1E861);
constexpr uint32_t CF_NO_MOGULS = CF_PATH | CF_OCCUPIED | CF_MOGULS | CF_TREES | CF_OBJECT; // 0x1047

// The two triangles of a cell as drawn (corners 0, 2, 1 and 1, 2, 3) and the edge skirt's two triangles.
constexpr uint16_t CELL_INDICES[6] = {0, 2, 1, 1, 2, 3};
constexpr uint16_t SKIRT_INDICES[6] = {0, 1, 2, 2, 3, 0};
// The top of the texture of the edge skirt, and how many cells its texture spans along the edge.
constexpr float SKIRT_TEXTURE_TOP = 1256.0f;
constexpr int32_t SKIRT_TEXTURE_CELLS = 32;
// A skirt point this near the camera (or behind it) cancels the face.
constexpr float SKIRT_NEAREST_DEPTH = 10.0f;
// The highlight colours by m_HighlightColour: red, green, yellow, half transparent.
constexpr uint32_t HIGHLIGHT_COLOURS[3] = {0x80FF0000u, 0x8000FF00u, 0x80FFFF00u};

constexpr int32_t CELL_RECORD_VERSION = 1;
constexpr size_t CELL_RECORD_BYTES = 37;
constexpr int32_t MAX_TREE_KIND = 30;
constexpr int32_t MAX_PATH_TYPE = 3;
constexpr int32_t BASE_VARIANTS = 3;
constexpr float CELL_SKIRT_BOTTOM = 925.0f;
constexpr float MAX_SNOW_WEAR = 100.0f;
constexpr float WORN_WEAR = 20.0f;

// Cells with yellow snow or litter, for the sanitation staff; lives for the whole run.
std::vector<CQuadBucket*>& GetSpecialCells();

// Told of every change to what a cell's file record holds (path, wear, variant, tree, flags), while installed: a
// save spread over ticks writes a record early and writes it again if it changed before the save's last share.
// Main thread only; a watch is installed only while such a save is being made.
class ICellRecordWatch
{
public:
    virtual ~ICellRecordWatch() = default;
    virtual void CellRecordChanged(const CQuadBucket& cell) = 0;
};
void InstallCellRecordWatch(ICellRecordWatch* watch);
void RemoveCellRecordWatch(ICellRecordWatch* watch);

// The lit colour of a cell corner. The rest of a corner's screen vertex (position, texture coordinates) is the
// drawing's: see GetScreenCorner.
struct TCornerColour
{
    uint32_t diffuse = 0;  // 0xAARRGGBB
    uint32_t specular = 0; // 0xAARRGGBB
};

// Cache-line aligned, so that the members the full-grid passes use stay in the first three lines of every cell.
class alignas(64) CQuadBucket : public CQuadBucketNode
{
public:
    CQuadBucket();
    ~CQuadBucket() override;
    // The two triangles and, on the grid's border, the skirt faces down to the bottom of the world's edge.
    bool IntersectRay(GenericIntersection& query) override;

    // The cell reaches its grid through the host (vertex array, dimensions, lights, look).
    void Init(ITerrainHost* host, int32_t column, int32_t row, bool plantFromMap);
    // Without propagate the ancestors are left for the caller, which changes a batch of cells first and then
    // propagates them under a fresh generation (an ancestor merged before its last child changed would be stale).
    void UpdateGeometry(bool propagate = true);
    // The same from the host's vertex array, handed in by a caller that updates many cells.
    void UpdateGeometry(const CTerrainVertex* vertices, bool propagate);
    // UpdateGeometry(vertices, false) of a whole row of count cells laid out as the layer builds them (cell k of the
    // row is column k; rows[a][0] and rows[a][1] run along the top and bottom corners' axis a, cell k having the
    // corners k and k + 1 of both). borderRow says the row is the grid's first or last; the first and last cell of
    // every row are border cells anyway. The triangle normals are also left by axis: normals[0..2][k] the upper,
    // normals[3..5][k] the lower.
    static void UpdateGridRow(CQuadBucket* cells, int32_t count, const CTerrainVertex* vertices,
                              const float* const rows[3][2], bool borderRow, float* const normals[6]);
    // The height of the tallest tree or box-raising element on each cell k = 0..3 whose bit k is set in raised, into
    // raise[k] (out of line: the grid row's loop calls it on few cells and keeps its registers).
    [[gnu::noinline]] static void RaisedBoxes(const CQuadBucket* cells, int32_t raised, float raise[4]);
    void ComputeTriangleNormals();
    void UpdateBox(bool propagate = true);
    void ComputeCentre();
    int32_t GetCornerVertexIndex(int32_t corner) const
    {
        switch (corner) {
        case 0: return m_VertexIndex;
        case 1: return m_VertexIndex + 1;
        case 2: return m_VertexIndex + m_GridColumns + 1;
        case 3: return m_VertexIndex + m_GridColumns + 2;
        default: return -1;
        }
    }
    const CTerrainVertex& GetCornerVertex(int32_t corner) const;
    // The screen vertex of a corner as the drawing starts from it: the corner's texture coordinates and lit colour,
    // the screen position left at zero for the drawing to fill from the corner vertex's projection.
    TScreenVertex GetScreenCorner(int32_t corner) const;

    int32_t AddLight(CLight* light);
    void RemoveLight(CLight* light);
    void ComputeLighting();
    // The corner colours and the shade level from the light reaching each corner vertex (what ComputeLighting
    // computes per corner; a whole-terrain relight computes each vertex's light once and hands it in here).
    void ApplyCornerLight(const TVector3 light[4]);
    // The same with the host's night brightness handed in (it is one value for the whole terrain).
    void ApplyCornerLight(const TVector3 light[4], float nightBrightness);
    // The diffuse colour of a corner that light reaches (each channel clamped into 0..1).
    static uint32_t PackCornerColour(const TVector3& light);
    bool NeedsOwnLighting() const;
    // The same when the caller already asked the host whether it is dark.
    bool NeedsOwnLighting(bool dark) const { return dark && !m_Lights.empty(); }
    int32_t GetSnowCoverLevel() const;

    void PlantTreeFromMap(int32_t column, int32_t row);
    bool PlantRandomTree();
    bool SetTreeKind(int32_t kind);
    bool RemoveTrees();
    bool AddMoguls();
    bool RemoveMoguls();
    void SetPathType(int32_t type);
    void SetWearLevel(int32_t level);
    bool ReduceWear(float amount, bool byAltitude);
    // Keeps CF_WORN and the wear cap; the look of the wear comes from the host.
    void UpdateWearTexture();
    bool NeedsGrooming() const { return (m_Flags & (CF_MOGULS | CF_GROOMABLE)) == (CF_MOGULS | CF_GROOMABLE); }
    bool NeedsSnowmaking() const { return (m_Flags & (CF_WORN | CF_SNOWMAKEABLE)) == (CF_WORN | CF_SNOWMAKEABLE); }

    void AddElement(CCorvaneElement* element);
    void RemoveElement(CCorvaneElement* element);
    bool ContainsElement(const CCorvaneElement* element) const;
    CCorvaneElement* GetMainElement() const;
    void AvalancheHit();

    float GetHeightAt(const CTerrainVertex* vertices, float x, float y, TVector3* normal, bool objectTest) const;
    bool GetNormalAtPoint(const CTerrainVertex* vertices, float x, float y, TVector3* normal, bool objectTest) const;
    // True when (x, y) lies in the upper triangle (corners 1, 3, 2); points on the diagonal are in the lower one.
    bool IsInUpperTriangle(const CTerrainVertex* vertices, float x, float y) const;
    // GetHeightAt without the element test or the normal, from the corners alone (the cell whose first corner is
    // vertexIndex on a grid of gridColumns cells a row): a caller that knows where the cell lies reads no record.
    static float GroundHeightAt(const CTerrainVertex* vertices, int32_t vertexIndex, int32_t gridColumns, float x,
                                float y);

    void SetFlags(uint32_t mask);
    void ClearFlags(uint32_t mask);
    // Writes the flag word and keeps the special-cell list (every writer of the word goes through here).
    void AssignFlags(uint32_t flags);
    bool HasFlags(uint32_t mask) const { return (m_Flags & mask) != 0; }
    bool IsInFirstQuarter() const;
    bool IsBorderCell() const;

    // Drawing (terrain/QuadBucketDraw.cpp). The corners as screen vertices: overhead, from the vertices' cached
    // projection plus the scroll offset; in perspective, projected now, with the fog factor in the specular alpha
    // (false when a corner lies behind the near plane).
    void PlaceCornersOverhead(const TCellDrawContext& context, TScreenVertex corners[4]) const;
    bool ProjectCorners(const TCellDrawContext& context, TScreenVertex corners[4]) const;
    // The ground: base, path and mark textures and the depth-only pass, or the flat tint view.
    void DrawOverlays(const TCellDrawContext& context, bool powerView, bool tintView);
    // The tree mesh and the elements' meshes in the perspective view; the tree mesh alone.
    void Draw3D(const TCellDrawContext& context);
    void DrawTreeMesh(const TCellDrawContext& context);
    void DrawTreeSprite(const TCellDrawContext& context, const SurfaceInfo& target);
    void DrawElements(const TCellDrawContext& context, SurfaceInfo& target);
    void DrawSelectionHighlight(const TCellDrawContext& context, const SurfaceInfo& target);
    // The skirt face of a border cell on side 0 (row + 1), 1 (column + 1), 2 (own row) or 3 (own column) down to
    // baseHeight; false when it was cancelled.
    bool DrawEdgeFace(const TCellDrawContext& context, float baseHeight, bool fixedScale, int32_t side);
    // The tree's sprite-cached mesh, null without a tree or before the level loaded its tree meshes.
    CSpriteCachedMesh* GetTreeMesh() const;
    // The textures the ground draws with (null for none).
    CTexture* GetBaseTexture(const CTerrainTextures& textures) const;
    CTexture* GetGroundPathTexture() const;
    CTexture* GetMarkTexture(const CTerrainTextures& textures, bool powerView) const;
    // The tint view's corner colour from a lit colour.
    uint32_t TintColour(uint32_t colour, bool powerView) const;

    // The 37-byte record of level and saved-game files. Read fails on an unknown version (after consuming its
    // version word, so the caller knows where it stands), on a short record and on values outside their tables.
    bool Write(CByteWriter& file) const;
    bool Read(CByteReader& file);
    // Every change to a field of the record goes through here (the watches are told).
    void NoteRecordChange() const;

    // What a full-grid pass reads or writes of a cell fills the first three cache lines exactly (with the node's
    // part): a full height push touches those three, the relight the second and third, the flag and slope passes
    // the second. The rest (lights are read only at night) is cold.
    uint32_t m_Flags = CF_NEW_CELL;
    int32_t m_VertexIndex = -1;
    int32_t m_Column = -1;
    int32_t m_Row = -1;
    // The grid's dimensions, kept from Init so the per-cell geometry needs no call to the host.
    int32_t m_GridColumns = 0;
    int32_t m_GridRows = 0;
    int8_t m_TreeKind = 0;
    uint8_t m_SearchMark = 0;
    TVector3 m_UpperNormal;
    TVector3 m_LowerNormal;
    TVector3 m_Centre;
    int32_t m_ShadeLevel = 0;
    TCornerColour m_Corners[4] = {};
    std::vector<CCorvaneElement*> m_Elements;

    std::vector<CLight*> m_Lights;
    ITerrainHost* m_Host = nullptr;
    int32_t m_CellIndex = -1;
    float m_SnowWear = 0.0f;
    float m_AvalancheDanger = 0.0f;
    int32_t m_Reserved = 0;
    int32_t m_PathType = -1;
    int32_t m_BaseVariant = 0;
    int32_t m_HighlightColour = -1;
    TVector3 m_TreePosition{0.5f, 0.5f, 0.5f};
    TVector3 m_TreeDirection{0.0f, 1.0f, 0.0f};
    int32_t m_HighlightStamp = -1;
    int32_t m_DrawStamp = -1;
    CTexture* m_Overlay = nullptr;
    CTexture* m_PathTexture = nullptr;
    CTexture* m_SnowyPathTexture = nullptr;

private:
    // The box of the corners raised by the tallest tree or element, down to the skirt on the border.
    void SetBoxFromCorners(TBox box, bool propagate);
    // The rest of UpdateGeometry once the corners gave the normals, box and centre.
    void FinishGeometry(const CTerrainVertex* vertices, const TVector3& lower, const TVector3& upper, TBox box,
                        const TVector3& centre, bool propagate);
    // The height of the tallest tree or box-raising element on the cell (0 without either).
    float TallestOnCell() const;
    // The shade level from the mean light of the four corners.
    void SetShadeLevel(const TVector3& l0, const TVector3& l1, const TVector3& l2, const TVector3& l3,
                       float nightBrightness);
    void RefreshTreeCoverAround();
    void RefreshMogulsAround();
};
