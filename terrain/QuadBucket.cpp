// Terrain cells: geometry, flags, trees, moguls, wear, elements, heights and the cell record.
#include "terrain/QuadBucket.h"

#include "core/ByteArchive.h"
#include "core/DebugPrintf.h"
#include "core/Float4.h"
#include "core/Float8.h"
#include "core/GenericIntersection.h"
#include "core/LaneClones.h"
#include "core/MathUtil.h"
#include "core/Random.h"
#include "core/ScratchVector.h"
#include "core/WorldGrid.h"
#include "scene/Light.h"
#include "terrain/TerrainHost.h"
#include "terrain/TerrainVertex.h"
#include "world/CorvaneElement.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// Keeps each terrain cell's derived state in step with the shared corner vertices: triangle
// normals, box, centre, tree height and packed light. Geometry arrives either for one cell through
// UpdateGeometry or for a whole row through UpdateGridRow, and both must give the same bits.
// Changes to trees, moguls, paths, wear and elements go through AssignFlags and NoteRecordChange,
// then refresh overlays through the host, which Init must have set first. This list is shared by
// the cells and holds the address of each one with CF_DIRTY_SNOW set, so a listed cell must not
// move in memory.
std::vector<CQuadBucket*> g_SpecialCells;

// TallestOnCell, AddElement and RemoveElement all ask this one test. If they disagreed, an element
// could raise a box on arrival without the box being recomputed when it leaves.
bool CountsInBox(int32_t classId)
{
    // Guests, terrain machines and staff move constantly and never change a cell's box.
    return classId != CLASS_ID_SKIER && classId != CLASS_ID_TERRAIN_EQUIPMENT && classId != CLASS_ID_STAFF;
}

// Positions past an edge give the nearest edge cell: in a grid of 10 columns, column 12 becomes 9
// and column -1 becomes 0. Callers that walk a neighbourhood at the border can therefore get the
// same cell several times. Null comes back only for an empty grid.
CQuadBucket* ClampedCell(ITerrainHost* host, int32_t column, int32_t row)
{
    const int32_t columns = host->GetColumns();
    const int32_t rows = host->GetRows();
    if (columns <= 0 || rows <= 0)
        return nullptr;
    column = std::clamp(column, 0, columns - 1);
    row = std::clamp(row, 0, rows - 1);
    return &host->GetCellArray()[row * columns + column];
}

// The spare element lists of crowded cells, shared by every cell.
struct TCellElementLists;
using TCellElementRoom = TRoomPool<CCorvaneElement*, TCellElementLists, CELL_ELEMENTS_ROOM>;

} // namespace

// Hands out the live list, so setting or clearing CF_DIRTY_SNOW on a cell while walking it changes
// the vector under the loop.
std::vector<CQuadBucket*>& GetSpecialCells() { return g_SpecialCells; }

namespace {
// Empty unless a save spread over ticks is being made, so the check on every change costs one load.
std::vector<ICellRecordWatch*> g_RecordWatches;
} // namespace

// Installing the same watch twice keeps one entry, so it is told once per change. The list stores
// the bare pointer and does not own it; the watch has to be removed before it is destroyed.
void InstallCellRecordWatch(ICellRecordWatch* watch)
{
    if (std::find(g_RecordWatches.begin(), g_RecordWatches.end(), watch) == g_RecordWatches.end())
        g_RecordWatches.push_back(watch);
}

void RemoveCellRecordWatch(ICellRecordWatch* watch) { std::erase(g_RecordWatches, watch); }

// Callers announce a change to a field of the cell record, in some places before the new value is
// stored (AssignFlags) and in others after it (PlaceTree). A watch can take the call as a sign
// that the cell is changing, not as the moment to read the finished record. A watch must not
// install or remove watches from inside the call, since the loop walks the list itself.
void CQuadBucket::NoteRecordChange() const
{
    for (ICellRecordWatch* watch : g_RecordWatches)
        watch->CellRecordChanged(*this);
}

CQuadBucket::CQuadBucket() = default;

// The special list holds bare addresses, so a dirty cell takes itself out before its memory goes
// away.
CQuadBucket::~CQuadBucket()
{
    if (m_Flags & CF_DIRTY_SNOW)
        std::erase(g_SpecialCells, this);
}

// The one place here that writes m_Flags. It compares the old and new CF_DIRTY_SNOW bit, so a cell
// enters the special list once on 0 to 1 and leaves on 1 to 0; setting the bit again adds no
// second entry. A direct write to m_Flags would leave the list out of step.
void CQuadBucket::AssignFlags(uint32_t flags)
{
    const bool wasDirty = (m_Flags & CF_DIRTY_SNOW) != 0;
    const bool isDirty = (flags & CF_DIRTY_SNOW) != 0;
    if (flags != m_Flags)
        NoteRecordChange();
    m_Flags = flags;
    if (!wasDirty && isDirty)
        g_SpecialCells.push_back(this);
    else if (wasDirty && !isDirty)
        std::erase(g_SpecialCells, this);
}

void CQuadBucket::SetFlags(uint32_t mask) { AssignFlags(m_Flags | mask); }
void CQuadBucket::ClearFlags(uint32_t mask) { AssignFlags(m_Flags & ~mask); }

// Resets the cell and ties it to the host's grid. The grid size is cached here, so a cell has to
// be initialised again if the host's grid changes its dimensions.
void CQuadBucket::Init(ITerrainHost* host, int32_t column, int32_t row, bool plantFromMap)
{
    m_Host = host;
    m_Column = column;
    m_Row = row;
    m_GridColumns = host->GetColumns();
    m_GridRows = host->GetRows();
    const int32_t columns = m_GridColumns;
    // Vertices have one more column than cells. With 10 columns, the cell at column 3, row 2 has
    // first vertex 2 x 11 + 3 = 25 and cell index 2 x 10 + 3 = 23.
    m_VertexIndex = row * (columns + 1) + column;
    m_CellIndex = row * columns + column;
    NoteRecordChange();
    m_Reserved = 0;
    m_SnowWear = 0.0f;
    m_PathType = -1;
    m_Overlay = nullptr;
    // Replaces every flag at once; a cell that still carried CF_DIRTY_SNOW leaves the special list
    // through this call.
    AssignFlags(CF_NEW_CELL);
    // Takes one draw from the game's random sequence for each cell, so the order in which cells
    // are initialised decides which variants and trees they get.
    m_BaseVariant = GameRand() % BASE_VARIANTS;
    for (TCornerColour& corner : m_Corners)
        corner = TCornerColour{};
    // Has to run before planting: PlaceTree spreads the tree around m_Centre, which this call
    // fills in.
    UpdateGeometry();
    if (plantFromMap)
        PlantTreeFromMap(column, row);
}

// The reference points into the host's vertex array, so it holds only as long as that array is not
// reallocated.
const CTerrainVertex& CQuadBucket::GetCornerVertex(int32_t corner) const
{
    return m_Host->GetVertexArray()[GetCornerVertexIndex(corner)];
}

namespace {

// The geometry of a cell from its four corners, in plain floats so that it stays in registers. Every value is
// computed with the same operations in the same order as through TVector3 and TBox (Cross, Normalize, FromPoints
// and AddPoint, a sum from zero), so the results are the same to the bit.
struct TCellGeometry
{
    TVector3 lower;
    TVector3 upper;
    TBox box;
    TVector3 centre;
};

// A degenerate triangle has a zero cross product; leaving it as zero avoids the division that
// would turn the normal into NaN.
inline void NormalizeInPlace(float& x, float& y, float& z)
{
    const float len = std::sqrt(x * x + y * y + z * z);
    if (len == 0.0f)
        return;
    x /= len;
    y /= len;
    z /= len;
}

// Corners 0 and 1 are the top edge, 2 and 3 the bottom edge, and the cell is split along the
// diagonal from 1 to 2. Both cross products start at corner 2 and are ordered so that the normals
// point up on level ground: with side s the z component of each is s x s before normalising.
inline TCellGeometry ComputeCellGeometry(const TVector3& v0, const TVector3& v1, const TVector3& v2, const TVector3& v3)
{
    const float x0 = v0.x, y0 = v0.y, z0 = v0.z;
    const float x1 = v1.x, y1 = v1.y, z1 = v1.z;
    const float x2 = v2.x, y2 = v2.y, z2 = v2.z;
    const float x3 = v3.x, y3 = v3.y, z3 = v3.z;
    TCellGeometry g;
    // Lower: Cross(v0 - v2, v1 - v2); upper: Cross(v1 - v2, v3 - v2).
    const float ax = x0 - x2, ay = y0 - y2, az = z0 - z2;
    const float bx = x1 - x2, by = y1 - y2, bz = z1 - z2;
    const float cx = x3 - x2, cy = y3 - y2, cz = z3 - z2;
    float lx = ay * bz - az * by, ly = az * bx - ax * bz, lz = ax * by - ay * bx;
    float ux = by * cz - bz * cy, uy = bz * cx - bx * cz, uz = bx * cy - by * cx;
    NormalizeInPlace(lx, ly, lz);
    NormalizeInPlace(ux, uy, uz);
    g.lower = {lx, ly, lz};
    g.upper = {ux, uy, uz};
    float minX = std::min(x0, x1), minY = std::min(y0, y1), minZ = std::min(z0, z1);
    float maxX = std::max(x0, x1), maxY = std::max(y0, y1), maxZ = std::max(z0, z1);
    minX = std::min(minX, x2), minY = std::min(minY, y2), minZ = std::min(minZ, z2);
    maxX = std::max(maxX, x2), maxY = std::max(maxY, y2), maxZ = std::max(maxZ, z2);
    minX = std::min(minX, x3), minY = std::min(minY, y3), minZ = std::min(minZ, z3);
    maxX = std::max(maxX, x3), maxY = std::max(maxY, y3), maxZ = std::max(maxZ, z3);
    g.box.min = {minX, minY, minZ};
    g.box.max = {maxX, maxY, maxZ};
    // Starting from 0.0f matters for the exact bits: four corners at -0.0 sum to +0.0 this way,
    // where a sum begun with the first corner would stay -0.0.
    g.centre = {(((0.0f + x0) + x1) + x2) + x3, (((0.0f + y0) + y1) + y2) + y3, (((0.0f + z0) + z1) + z2) + z3};
    g.centre = {g.centre.x * 0.25f, g.centre.y * 0.25f, g.centre.z * 0.25f};
    return g;
}

// ComputeCellGeometry of four cells side by side, one per lane: the same IEEE operations in the same order
// (std::min(a, b) is Min(b, a), std::max(a, b) is Max(b, a), also for equal and unordered values).
struct TCellGeometry4
{
    TFloat4 lower[3];
    TFloat4 upper[3];
    TFloat4 min[3];
    TFloat4 max[3];
    TFloat4 centre[3];
};

// The division runs in all lanes, also where the length is zero. Select then keeps the undivided
// value in those lanes, which matches the early return of NormalizeInPlace.
__attribute__((always_inline)) inline void Normalize4(TFloat4& x, TFloat4& y, TFloat4& z)
{
    const TFloat4 len = Sqrt(x * x + y * y + z * z);
    // A zero-length vector is left as it is.
    const TFloat4 zero = Equal(len, TFloat4::Zero());
    x = Select(zero, x, x / len);
    y = Select(zero, y, y / len);
    z = Select(zero, z, z / len);
}

// Cells k = 0..3 have the corners p0, p1, p2 and p3 in lane k.
__attribute__((always_inline)) inline TCellGeometry4 ComputeCellGeometry4(const TFloat4 p0[3], const TFloat4 p1[3],
                                                                          const TFloat4 p2[3], const TFloat4 p3[3])
{
    TCellGeometry4 g;
    const TFloat4 ax = p0[0] - p2[0], ay = p0[1] - p2[1], az = p0[2] - p2[2];
    const TFloat4 bx = p1[0] - p2[0], by = p1[1] - p2[1], bz = p1[2] - p2[2];
    const TFloat4 cx = p3[0] - p2[0], cy = p3[1] - p2[1], cz = p3[2] - p2[2];
    g.lower[0] = ay * bz - az * by;
    g.lower[1] = az * bx - ax * bz;
    g.lower[2] = ax * by - ay * bx;
    g.upper[0] = by * cz - bz * cy;
    g.upper[1] = bz * cx - bx * cz;
    g.upper[2] = bx * cy - by * cx;
    Normalize4(g.lower[0], g.lower[1], g.lower[2]);
    Normalize4(g.upper[0], g.upper[1], g.upper[2]);
    const TFloat4 quarter = TFloat4::Splat(0.25f);
    // Unrolled, so that the lanes stay in registers instead of arrays on the stack.
#pragma GCC unroll 3
    for (int a = 0; a < 3; ++a) {
        // The operands stand in reverse so that equal and unordered values resolve as in the
        // chained std::min of ComputeCellGeometry. Swapping them could change which zero or NaN
        // survives.
        g.min[a] = Min(p3[a], Min(p2[a], Min(p1[a], p0[a])));
        g.max[a] = Max(p3[a], Max(p2[a], Max(p1[a], p0[a])));
        const TFloat4 sum = (((TFloat4::Zero() + p0[a]) + p1[a]) + p2[a]) + p3[a];
        g.centre[a] = sum * quarter;
    }
    return g;
}

} // namespace

namespace {

constexpr int32_t PREFETCH_CELLS = 24;

// The cells' lines are asked for well ahead: the stride of the cell array defeats the hardware prefetch. (Past the
// row's end they are the next row's, past the array's end the prefetch is dropped unharmed.)
template <int32_t CELLS>
VALMORA_LANES_INLINE void PrefetchCells(const CQuadBucket* c)
{
#pragma GCC unroll 8
    // The distance counts in cells, not bytes. A step at cell 0 with CELLS = 4 asks for cells 24
    // to 27, which the loop reaches six groups of four later.
    for (int32_t k = PREFETCH_CELLS; k < PREFETCH_CELLS + CELLS; ++k) {
        // The address is formed as an integer because it may lie beyond the array, where ordinary
        // pointer arithmetic would be undefined.
        const auto* line = reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(c) + k * sizeof(CQuadBucket));
        __builtin_prefetch(line, 1);
        __builtin_prefetch(line + 64, 1);
        __builtin_prefetch(line + 128, 1);
    }
}

// Trees and elements are on few cells: only theirs raise the box (by what stands there). Asked before any lane is
// computed, so that the call on such cells finds no vector values to save around it. Bit k for cell k.
VALMORA_LANES_INLINE int32_t RaisedCells(const CQuadBucket* c, float raise[4])
{
    int32_t raised = 0;
#pragma GCC unroll 4
    for (int32_t k = 0; k < 4; ++k)
        raised |= (c[k].m_TreeKind != 0 || !c[k].m_Elements.empty()) << k;
    if (raised)
        CQuadBucket::RaisedBoxes(c, raised, raise);
    return raised;
}

// The rest of UpdateGeometry for the four cells c[0..3] (columns at to at + 3 of a row of count) once their
// geometry is known: the raised and skirt boxes, the cell fields and the trees' heights.
VALMORA_LANES_INLINE void FinishGridGroup(CQuadBucket* c, int32_t at, int32_t count, bool borderRow,
                                          const CTerrainVertex* vertices, TCellGeometry4& g, int32_t raised,
                                          const float raise[4])
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    // The normals and the centre, and the box's two corners, are runs of floats: written four lanes at a time.
    static_assert(offsetof(CQuadBucket, m_LowerNormal) == offsetof(CQuadBucket, m_UpperNormal) + 12);
    static_assert(offsetof(CQuadBucket, m_Centre) == offsetof(CQuadBucket, m_UpperNormal) + 24);
    static_assert(offsetof(TBox, max) == 12);
#pragma GCC diagnostic pop
    const TFloat4 skirt = TFloat4::Splat(CELL_SKIRT_BOTTOM);
    if (raised) {
        // Turns the bit mask back into full lanes. For raised = 10 the And gives 0, 2, 0, 8, which
        // equals the bits 1, 2, 4, 8 in lanes 1 and 3 only, so just those two boxes grow by their
        // raise.
        const TInt4 bits = TInt4::Set(1, 2, 4, 8);
        const TFloat4 mask = AsFloat(Equal(And(TInt4::Splat(raised), bits), bits));
        g.max[2] = Select(mask, g.max[2] + TFloat4::Load(raise), g.max[2]);
    }
    // The border cells' boxes reach down to the skirt.
    if (borderRow) {
        g.min[2] = skirt;
    } else if (at == 0 || at + 4 >= count) {
        // Finds the first and last column among the four lanes. With count = 10 and at = 6 the
        // lanes are columns 6, 7, 8 and 9, and only the last one gets the skirt bottom. This must
        // pick the same cells as IsBorderCell, which the one-cell path uses.
        const TInt4 lane = TInt4::Splat(at) + TInt4::Set(0, 1, 2, 3);
        const TFloat4 edge = AsFloat(Or(Equal(lane, TInt4::Zero()), Equal(lane, TInt4::Splat(count - 1))));
        g.min[2] = Select(edge, skirt, g.min[2]);
    }
    // The transpose turns one register per component into one per cell: min x, min y, min z and
    // max x. Since max follows min directly, a single four-float store fills these, and the y and
    // z of max follow as pairs. The raised and skirt heights have to be in g before this point.
    TFloat4 b0 = g.min[0], b1 = g.min[1], b2 = g.min[2], b3 = g.max[0];
    Transpose(b0, b1, b2, b3);
    const TFloat4 yz01 = InterleaveLow(g.max[1], g.max[2]);
    const TFloat4 yz23 = InterleaveHigh(g.max[1], g.max[2]);
    // The nine floats of the two normals and the centre are written as four, four and one. First
    // go the upper normal and the lower x, then the lower y and z with the centre's x and y, and
    // last the centre's z alone, so that no store runs past m_Centre.
    TFloat4 n0 = g.upper[0], n1 = g.upper[1], n2 = g.upper[2], n3 = g.lower[0];
    Transpose(n0, n1, n2, n3);
    TFloat4 m0 = g.lower[1], m1 = g.lower[2], m2 = g.centre[0], m3 = g.centre[1];
    Transpose(m0, m1, m2, m3);
    const TFloat4 box4[4] = {b0, b1, b2, b3};
    const TFloat4 first4[4] = {n0, n1, n2, n3};
    const TFloat4 second4[4] = {m0, m1, m2, m3};
    float centreZ[4];
    g.centre[2].Store(centreZ);
#pragma GCC unroll 4
    for (int32_t k = 0; k < 4; ++k) {
        CQuadBucket& q = c[k];
        box4[k].Store(&q.m_Box.min.x);
        first4[k].Store(&q.m_UpperNormal.x);
        second4[k].Store(&q.m_LowerNormal.y);
        q.m_Centre.z = centreZ[k];
    }
    yz01.StoreLow2(&c[0].m_Box.max.y);
    yz01.StoreHigh2(&c[1].m_Box.max.y);
    yz23.StoreLow2(&c[2].m_Box.max.y);
    yz23.StoreHigh2(&c[3].m_Box.max.y);
    // A tree implies a raised bit, so groups without one skip the loop. The height is read from
    // the vertex array and not from the component rows, so both must already hold the same new
    // positions. The tree's position is part of the cell record, hence the notice.
    if (raised)
        for (int32_t k = 0; k < 4; ++k)
            if (c[k].m_TreeKind != 0 && c[k].m_Host->TreeMeshExists(c[k].m_TreeKind)) {
                c[k].m_TreePosition.z =
                    c[k].GetHeightAt(vertices, c[k].m_TreePosition.x, c[k].m_TreePosition.y, nullptr, false);
                c[k].NoteRecordChange();
            }
}

#if VALMORA_LANES_AVX2
#pragma GCC push_options
#pragma GCC target("avx2")

// ComputeCellGeometry4 of eight cells side by side (the same operations per lane), as two halves of four.
VALMORA_LANES_INLINE void ComputeCellGeometry8(const TFloat8 p0[3], const TFloat8 p1[3], const TFloat8 p2[3],
                                               const TFloat8 p3[3], TCellGeometry4& low, TCellGeometry4& high)
{
    const TFloat8 ax = p0[0] - p2[0], ay = p0[1] - p2[1], az = p0[2] - p2[2];
    const TFloat8 bx = p1[0] - p2[0], by = p1[1] - p2[1], bz = p1[2] - p2[2];
    const TFloat8 cx = p3[0] - p2[0], cy = p3[1] - p2[1], cz = p3[2] - p2[2];
    TFloat8 lower[3] = {ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
    TFloat8 upper[3] = {by * cz - bz * cy, bz * cx - bx * cz, bx * cy - by * cx};
    // Repeats Normalize4 in eight lanes, including its treatment of zero length, since a cell must
    // get the same normal whichever path computes it.
    auto normalize = [](TFloat8 n[3]) VALMORA_LANE_BODY {
        const TFloat8 len = Sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        const TFloat8 zero = Equal(len, TFloat8::Zero());
        n[0] = Select(zero, n[0], n[0] / len);
        n[1] = Select(zero, n[1], n[1] / len);
        n[2] = Select(zero, n[2], n[2] / len);
    };
    normalize(lower);
    normalize(upper);
    const TFloat8 quarter = TFloat8::Splat(0.25f);
#pragma GCC unroll 3
    for (int a = 0; a < 3; ++a) {
        const TFloat8 min = Min(p3[a], Min(p2[a], Min(p1[a], p0[a])));
        const TFloat8 max = Max(p3[a], Max(p2[a], Max(p1[a], p0[a])));
        const TFloat8 centre = ((((TFloat8::Zero() + p0[a]) + p1[a]) + p2[a]) + p3[a]) * quarter;
        low.lower[a] = lower[a].Low();
        high.lower[a] = lower[a].High();
        low.upper[a] = upper[a].Low();
        high.upper[a] = upper[a].High();
        low.min[a] = min.Low();
        high.min[a] = min.High();
        low.max[a] = max.Low();
        high.max[a] = max.High();
        low.centre[a] = centre.Low();
        high.centre[a] = centre.High();
    }
}

// UpdateGridRow of a row of eight cells or more, eight at a time: the geometry in eight lanes, the rest in two
// groups of four. A remainder is one more step that ends at the row's end (a cell computed twice comes out the same).
void UpdateGridRowEight(CQuadBucket* cells, int32_t count, const CTerrainVertex* vertices,
                        const float* const rows[3][2], bool borderRow, float* const normals[6])
{
    const float *tx = rows[0][0], *ty = rows[1][0], *tz = rows[2][0];
    const float *bx = rows[0][1], *by = rows[1][1], *bz = rows[2][1];
    float *ux = normals[0], *uy = normals[1], *uz = normals[2];
    float *lx = normals[3], *ly = normals[4], *lz = normals[5];
    for (int32_t step = 0; step < count; step += 8) {
        // With count = 20 the steps start at 0, 8 and 12, so cells 12 to 15 are done twice. That
        // is harmless because the boxes are built afresh from the vertices; raising the stored box
        // instead would add the tree height twice.
        const int32_t at = std::min(step, count - 8);
        CQuadBucket* c = cells + at;
        PrefetchCells<8>(c);
        float raise[8] = {};
        const int32_t raisedLow = RaisedCells(c, raise);
        const int32_t raisedHigh = RaisedCells(c + 4, raise + 4);
        const TFloat8 p0[3] = {TFloat8::Load(tx + at), TFloat8::Load(ty + at), TFloat8::Load(tz + at)};
        const TFloat8 p1[3] = {TFloat8::Load(tx + at + 1), TFloat8::Load(ty + at + 1), TFloat8::Load(tz + at + 1)};
        const TFloat8 p2[3] = {TFloat8::Load(bx + at), TFloat8::Load(by + at), TFloat8::Load(bz + at)};
        const TFloat8 p3[3] = {TFloat8::Load(bx + at + 1), TFloat8::Load(by + at + 1), TFloat8::Load(bz + at + 1)};
        TCellGeometry4 low, high;
        ComputeCellGeometry8(p0, p1, p2, p3, low, high);
        // The output rows hold the upper normal's x, y, z first and then the lower one's. The
        // four-lane path and the one-cell path write the same order.
        float* const out[6] = {ux + at, uy + at, uz + at, lx + at, ly + at, lz + at};
#pragma GCC unroll 3
        for (int a = 0; a < 3; ++a) {
            low.upper[a].Store(out[a]);
            high.upper[a].Store(out[a] + 4);
            low.lower[a].Store(out[3 + a]);
            high.lower[a].Store(out[3 + a] + 4);
        }
        FinishGridGroup(c, at, count, borderRow, vertices, low, raisedLow, raise);
        FinishGridGroup(c + 4, at + 4, count, borderRow, vertices, high, raisedHigh, raise + 4);
    }
}

#pragma GCC pop_options
#endif

} // namespace

// Updates one row of cells from component rows: rows[axis][0] is the vertex row above the cells
// and rows[axis][1] the one below, each with count + 1 entries. The new normals are also written
// to the six output rows. Boxes are not passed on to PropagateBox here, on any of the paths, so
// that remains the caller's task. All paths must agree to the bit.
void CQuadBucket::UpdateGridRow(CQuadBucket* cells, int32_t count, const CTerrainVertex* vertices,
                                const float* const rows[3][2], bool borderRow, float* const normals[6])
{
#if VALMORA_LANES_AVX2
    // The wide path needs a full group of eight as well as the run-time switch; shorter rows take
    // the route below even when wide lanes are on.
    if (count >= 8 && WideLanesEnabled()) {
        UpdateGridRowEight(cells, count, vertices, rows, borderRow, normals);
        return;
    }
#endif
    RunLanes([=]() VALMORA_LANE_BODY {
        int32_t i = 0;
        // The runs in locals: the vector stores below may alias anything in memory, the locals stay in registers.
        const float *tx = rows[0][0], *ty = rows[1][0], *tz = rows[2][0];
        const float *bx = rows[0][1], *by = rows[1][1], *bz = rows[2][1];
        float *ux = normals[0], *uy = normals[1], *uz = normals[2];
        float *lx = normals[3], *ly = normals[4], *lz = normals[5];
        // Four cells at a time; a remainder as one more group that ends at the row's end (a cell computed twice comes
        // out the same).
        for (int32_t step = 0; count >= 4 && step < count; step += 4) {
            // With count = 10 the groups start at 0, 4 and 6; the last one overlaps the second by
            // two cells instead of running past the row.
            const int32_t at = std::min(step, count - 4);
            CQuadBucket* c = cells + at;
            PrefetchCells<4>(c);
            float raise[4] = {};
            const int32_t raised = RaisedCells(c, raise);
            const TFloat4 p0[3] = {TFloat4::Load(tx + at), TFloat4::Load(ty + at), TFloat4::Load(tz + at)};
            const TFloat4 p1[3] = {TFloat4::Load(tx + at + 1), TFloat4::Load(ty + at + 1), TFloat4::Load(tz + at + 1)};
            const TFloat4 p2[3] = {TFloat4::Load(bx + at), TFloat4::Load(by + at), TFloat4::Load(bz + at)};
            const TFloat4 p3[3] = {TFloat4::Load(bx + at + 1), TFloat4::Load(by + at + 1), TFloat4::Load(bz + at + 1)};
            TCellGeometry4 g = ComputeCellGeometry4(p0, p1, p2, p3);
            g.upper[0].Store(ux + at);
            g.upper[1].Store(uy + at);
            g.upper[2].Store(uz + at);
            g.lower[0].Store(lx + at);
            g.lower[1].Store(ly + at);
            g.lower[2].Store(lz + at);
            FinishGridGroup(c, at, count, borderRow, vertices, g, raised, raise);
        }
        // The groups above have covered the whole row, so the loop below is left for rows of one
        // to three cells.
        if (count >= 4)
            i = count;
        // Rows of fewer than four cells, one cell at a time.
        for (; i < count; ++i) {
            CQuadBucket& q = cells[i];
            auto corner = [&](int32_t row, int32_t at) {
                return TVector3(rows[0][row][at], rows[1][row][at], rows[2][row][at]);
            };
            const TCellGeometry g = ComputeCellGeometry(corner(0, i), corner(0, i + 1), corner(1, i), corner(1, i + 1));
            // FinishGeometry works out the border from the cell's own column and row, so borderRow
            // is not needed on this path. The caller's value must agree with m_Row for the paths
            // to match.
            q.FinishGeometry(vertices, g.lower, g.upper, g.box, g.centre, false);
            normals[0][i] = g.upper.x;
            normals[1][i] = g.upper.y;
            normals[2][i] = g.upper.z;
            normals[3][i] = g.lower.x;
            normals[4][i] = g.lower.y;
            normals[5][i] = g.lower.z;
        }
    });
}

// Lanes without a bit are left untouched and keep the zero the caller put there.
void CQuadBucket::RaisedBoxes(const CQuadBucket* cells, int32_t raised, float raise[4])
{
    for (int32_t k = 0; k < 4; ++k)
        if (raised & (1 << k))
            raise[k] = cells[k].TallestOnCell();
}

// Refreshes the normals only; the box, the centre and the tree's height keep their earlier values
// until UpdateGeometry runs.
void CQuadBucket::ComputeTriangleNormals()
{
    const CTerrainVertex* vertices = m_Host->GetVertexArray();
    const TCellGeometry g =
        ComputeCellGeometry(vertices[GetCornerVertexIndex(0)].m_Position, vertices[GetCornerVertexIndex(1)].m_Position,
                            vertices[GetCornerVertexIndex(2)].m_Position, vertices[GetCornerVertexIndex(3)].m_Position);
    m_LowerNormal = g.lower;
    m_UpperNormal = g.upper;
}

void CQuadBucket::ComputeCentre()
{
    const CTerrainVertex* vertices = m_Host->GetVertexArray();
    m_Centre =
        ComputeCellGeometry(vertices[GetCornerVertexIndex(0)].m_Position, vertices[GetCornerVertexIndex(1)].m_Position,
                            vertices[GetCornerVertexIndex(2)].m_Position, vertices[GetCornerVertexIndex(3)].m_Position)
            .centre;
}

void CQuadBucket::UpdateGeometry(bool propagate) { UpdateGeometry(m_Host->GetVertexArray(), propagate); }

// Taking the vertex array as an argument saves asking the host for it once per cell when many
// cells are updated.
void CQuadBucket::UpdateGeometry(const CTerrainVertex* vertices, bool propagate)
{
    const CTerrainVertex* top = vertices + m_VertexIndex;
    // One vertex row further on. With 10 columns and first vertex 25 the bottom corners are 36 and
    // 37.
    const CTerrainVertex* bottom = top + m_GridColumns + 1;
    const TCellGeometry g =
        ComputeCellGeometry(top[0].m_Position, top[1].m_Position, bottom[0].m_Position, bottom[1].m_Position);
    FinishGeometry(vertices, g.lower, g.upper, g.box, g.centre, propagate);
}

// The box is taken by value because it is raised and lowered here before it is stored.
// FinishGridGroup does the same work for four cells, so a change to either must be made in both.
void CQuadBucket::FinishGeometry(const CTerrainVertex* vertices, const TVector3& lower, const TVector3& upper, TBox box,
                                 const TVector3& centre, bool propagate)
{
    m_LowerNormal = lower;
    m_UpperNormal = upper;
    // Trees and elements are on few cells; the rest skips the host.
    box.max.z += m_TreeKind != 0 || !m_Elements.empty() ? TallestOnCell() : 0.0f;
    if (IsBorderCell())
        box.min.z = CELL_SKIRT_BOTTOM;
    m_Box.min = box.min;
    m_Box.max = box.max;
    // Passes the current generation. Code that changes what stands on a cell advances the
    // generation before calling UpdateBox, so that the new number is the one handed on.
    if (propagate)
        PropagateBox(GetBoxGeneration());
    m_Centre = centre;
    if (m_TreeKind != 0 && m_Host->TreeMeshExists(m_TreeKind)) {
        // The ground under the tree may have moved, so its z is looked up again. No normal and no
        // object test is asked for: the tree has to stand on the terrain itself.
        m_TreePosition.z = GetHeightAt(vertices, m_TreePosition.x, m_TreePosition.y, nullptr, false);
        NoteRecordChange();
    }
}

// Recomputes the box from the present corners and not from the stored box, so a removed tree or
// building lets it shrink again. Normals, centre and tree height are left as they are.
void CQuadBucket::UpdateBox(bool propagate)
{
    const CTerrainVertex* vertices = m_Host->GetVertexArray();
    SetBoxFromCorners(
        ComputeCellGeometry(vertices[GetCornerVertexIndex(0)].m_Position, vertices[GetCornerVertexIndex(1)].m_Position,
                            vertices[GetCornerVertexIndex(2)].m_Position, vertices[GetCornerVertexIndex(3)].m_Position)
            .box,
        propagate);
}

// Heights are compared, not added up: a tree of 6 and a building of 9 give 9. The callers add that
// to the highest corner, so the box reaches above whatever stands anywhere on the cell, at the
// price of being somewhat too tall on a slope.
float CQuadBucket::TallestOnCell() const
{
    float tallest = 0.0f;
    if (m_TreeKind != 0)
        tallest = std::max(tallest, m_Host->TreeMeshHeight(m_TreeKind));
    for (CCorvaneElement* element : m_Elements)
        if (CountsInBox(element->GetClassId()))
            tallest = std::max(tallest, m_Host->ElementMeshHeight(element));
    return tallest;
}

void CQuadBucket::SetBoxFromCorners(TBox box, bool propagate)
{
    box.max.z += TallestOnCell();
    if (IsBorderCell())
        box.min.z = CELL_SKIRT_BOTTOM;
    m_Box = box;
    if (propagate)
        PropagateBox(GetBoxGeneration());
}

bool CQuadBucket::IsBorderCell() const
{
    return m_Column == 0 || m_Row == 0 || m_Column == m_GridColumns - 1 || m_Row == m_GridRows - 1;
}

// A lamp already listed is not added again; its existing index is returned. RemoveLight closes the
// gap it leaves, so an index held from earlier may then point at another lamp.
int32_t CQuadBucket::AddLight(CLight* light)
{
    const auto at = std::find(m_Lights.begin(), m_Lights.end(), light);
    if (at != m_Lights.end())
        return static_cast<int32_t>(at - m_Lights.begin());
    m_Lights.push_back(light);
    return static_cast<int32_t>(m_Lights.size() - 1);
}

void CQuadBucket::RemoveLight(CLight* light)
{
    const auto at = std::find(m_Lights.begin(), m_Lights.end(), light);
    if (at != m_Lights.end())
        m_Lights.erase(at);
}

// Sums the light per corner: first the host's value for the corner's normal and position, then
// each lamp's contribution on top when it is dark. The sums may exceed 1 here; ApplyCornerLight
// limits them when packing the colours.
void CQuadBucket::ComputeLighting()
{
    CTerrainVertex* vertices = m_Host->GetVertexArray();
    const CQuadBucket* cells = m_Host->GetCellArray();
    TVector3 light[4];
    // The lamps that reach the cell light it only in the dark.
    const bool lamps = !m_Lights.empty() && m_Host->IsDark();
    for (int i = 0; i < 4; ++i) {
        CTerrainVertex& vertex = vertices[GetCornerVertexIndex(i)];
        const TVector3& n = vertex.GetNormal(cells);
        const TVector3& p = vertex.m_Position;
        // The host gives the sun and the ambient colour.
        light[i] = m_Host->LightAt(n, p);
        if (!lamps)
            continue;
        for (CLight* lamp : m_Lights) {
            lamp->ComputeIntensity(p, nullptr, lamp->m_Frame, false, 0);
            TVector3 contribution;
            lamp->GetContribution(contribution, n, p, lamp->m_Frame);
            light[i] += contribution;
        }
    }
    ApplyCornerLight(light);
}

// The same condition as the lamps flag in ComputeLighting, so a change to one belongs in the other
// too.
bool CQuadBucket::NeedsOwnLighting() const { return !m_Lights.empty() && m_Host->IsDark(); }

void CQuadBucket::ApplyCornerLight(const TVector3 light[4]) { ApplyCornerLight(light, m_Host->NightBrightness()); }

// Light (0.5, 1.5, -0.2) becomes 127, 255 and 0, packed as 0xFF7FFF00. Alpha is fixed at 0xFF.
uint32_t CQuadBucket::PackCornerColour(const TVector3& light)
{
    // The three channels at once, each as std::clamp(c, 0, 1) * 255 truncated: below 0 gives 0, above 1 gives 1,
    // anything else (NaN too) passes.
    const TFloat4 c = TFloat4::Set(light.x, light.y, light.z, 0.0f);
    const TFloat4 one = TFloat4::Splat(1.0f);
    // The inner AndNot clears lanes below zero, the outer Select caps those above one. Both happen
    // before the scaling, so each in-range channel fits its eight bits when it is shifted into
    // place.
    const TFloat4 v = Select(Less(one, c), one, AndNot(Less(c, TFloat4::Zero()), c));
    const TInt4 channels = TruncateToInt(v * TFloat4::Splat(255.0f));
    const auto r = static_cast<uint32_t>(channels.Lane<0>());
    const auto g = static_cast<uint32_t>(channels.Lane<1>());
    const auto b = static_cast<uint32_t>(channels.Lane<2>());
    return 0xFF000000u | r << 16 | g << 8 | b;
}

void CQuadBucket::ApplyCornerLight(const TVector3 light[4], float nightBrightness)
{
    for (int i = 0; i < 4; ++i) {
        m_Corners[i].diffuse = PackCornerColour(light[i]);
        m_Corners[i].specular = 0xFFFFFFFFu;
    }
    SetShadeLevel(light[0], light[1], light[2], light[3], nightBrightness);
}

// Averages the four corners and turns the result into a darkness step, 0 being the brightest. Each
// channel of the average is capped at 1 before the channels are weighted.
void CQuadBucket::SetShadeLevel(const TVector3& l0, const TVector3& l1, const TVector3& l2, const TVector3& l3,
                                float nightBrightness)
{
    // The sum from zero, the quarter, std::min(t, 1) (which is Min(1, t)) and fabs, per lane.
    auto load = [](const TVector3& l) { return TFloat4::Set(l.x, l.y, l.z, 0.0f); };
    TFloat4 total = TFloat4::Zero() + load(l0);
    total = total + load(l1);
    total = total + load(l2);
    total = total + load(l3);
    total = total * TFloat4::Splat(0.25f);
    total = Abs(Min(TFloat4::Splat(1.0f), total));
    float channels[4];
    total.Store(channels);
    const float a = channels[0];
    const float b = channels[1];
    const float c = channels[2];
    // The brightest channel counts fully, the other two a quarter.
    const float largest = std::max({a, b, c});
    const float brightness = largest + (a + b + c - largest) * 0.25f;
    // An even grey of 0.5 gives brightness 0.5 + 1.0 x 0.25 = 0.75. With night brightness 0 that
    // is 0.25 x 16 = level 4, with 0.25 it is level 8. Full white reaches 1.5 and a negative step,
    // which the clamp turns into 0.
    const int32_t shade = static_cast<int32_t>((1.0f - (brightness - nightBrightness)) * 16.0f);
    m_ShadeLevel = std::clamp(shade, 0, DARKEST_SHADE_LEVEL);
}

// Fills in the texture coordinates and the light only; the screen position stays zero for the
// caller to set. A corner outside 0 to 3 gives a vertex that is zero throughout.
TScreenVertex CQuadBucket::GetScreenCorner(int32_t corner) const
{
    static constexpr float UV[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    TScreenVertex out{};
    if (corner < 0 || corner > 3)
        return out;
    out.u = out.u2 = UV[corner][0];
    out.v = out.v2 = UV[corner][1];
    out.diffuse = m_Corners[corner].diffuse;
    out.specular = m_Corners[corner].specular;
    return out;
}

int32_t CQuadBucket::GetSnowCoverLevel() const
{
    const float span = m_Host->HighestSnowDepth() - m_Host->LowestSnowDepth();
    const float d = span != 0.0f ? (m_Host->SnowDepth() - m_Host->LowestSnowDepth()) / span : 0.0f;
    const TBox terrain = m_Host->TerrainBox();
    // The added 1 keeps the division defined on completely level terrain. The box top includes
    // trees and buildings, so a cell with something tall on it counts as higher than its ground.
    const float t = (m_Box.max.z - terrain.min.z) / (terrain.max.z - terrain.min.z + 1.0f);
    if (t > 2.0f - 2.0f * d)
        return 2;
    if (t > 1.0f - 2.0f * d)
        return 1;
    return 0;
}

// Covers the same five by five block that decides tree density. Column 0 and row 0 are passed
// over, while positions beyond the far edges are clamped and refresh the edge cells again.
void CQuadBucket::RefreshTreeCoverAround()
{
    for (int32_t dr = -2; dr <= 2; ++dr)
        for (int32_t dc = -2; dc <= 2; ++dc) {
            const int32_t c = m_Column + dc;
            const int32_t r = m_Row + dr;
            if (c > 0 && r > 0)
                if (CQuadBucket* cell = ClampedCell(m_Host, c, r))
                    m_Host->RefreshTreeCover(*cell);
        }
}

// Clamps at all four edges, so a corner cell of the grid is refreshed several times; this is
// repeated work, with no cell outside the array touched.
void CQuadBucket::RefreshMogulsAround()
{
    for (int32_t dr = -1; dr <= 1; ++dr)
        for (int32_t dc = -1; dc <= 1; ++dc)
            if (CQuadBucket* cell = ClampedCell(m_Host, m_Column + dc, m_Row + dr))
                m_Host->RefreshMogulOverlay(*cell);
}

namespace {

// Plants a tree of kind k + 9 at a random spot near the middle of the cell and gives it a random
// level direction. It needs current corners and a current centre.
void PlaceTree(CQuadBucket& cell, int32_t k)
{
    cell.m_TreeKind = static_cast<int8_t>(k + 9);
    cell.NoteRecordChange();
    cell.SetFlags(CF_TREES);
    const TVector3& v1 = cell.GetCornerVertex(1).m_Position;
    const TVector3& v2 = cell.GetCornerVertex(2).m_Position;
    const TVector3& v3 = cell.GetCornerVertex(3).m_Position;
    const float u = static_cast<float>(RandomRange(25, 75) * 0.01);
    const float e = static_cast<float>(RandomSymmetric(50.0) * 0.01);
    // Starts on the diagonal between corners 1 and 2, where u = 0.5 is its middle, and moves off
    // it towards or away from corner 3 by e. The z found here is only a blend of corner heights;
    // FinishGeometry later sets it to the ground's height.
    cell.m_TreePosition = v2 + (v1 - v2) * u + (v3 - cell.m_Centre) * e;
    TVector3 direction(static_cast<float>(GameRand()), static_cast<float>(GameRand()), 0.0f);
    direction.Normalize();
    cell.m_TreeDirection = direction;
    // Advanced before UpdateBox so that the box, now as tall as the tree, is passed on under the
    // new generation.
    AdvanceBoxGeneration();
    cell.UpdateBox();
}

// Denser surroundings choose higher kinds: under 8 neighbours gives 0 to 2, under 12 gives 2 to 5,
// under 18 gives 4 to 8, and more gives 7 to 9. The ranges overlap, so the kinds blend at the edge
// of a wood.
int32_t TreeKindForNeighbours(int32_t n)
{
    int32_t k;
    if (n < 8)
        k = GameRand() % 3;
    else if (n < 12)
        k = GameRand() % 4 + 2;
    else if (n < 18)
        k = GameRand() % 5 + 4;
    else
        k = GameRand() % 6 + 8;
    // The densest case draws 8 to 13; anything above 9 is drawn again as 7 to 9, which keeps the
    // result within ten kinds.
    if (k > 9)
        k = 9 - GameRand() % 3;
    return k;
}

} // namespace

void CQuadBucket::PlantTreeFromMap(int32_t column, int32_t row)
{
    uint16_t pixel = 0;
    // A tree map smaller than the grid has no trees beyond its edge.
    if (!m_Host->TreeMapPixel(column, row, pixel) || (pixel >> 8) == 0) {
        // CF_TREES is not cleared here; Init has already replaced the flags before it asks for
        // planting.
        m_TreeKind = 0;
        NoteRecordChange();
        return;
    }
    int32_t n = 0;
    for (int32_t dr = -2; dr <= 2; ++dr)
        for (int32_t dc = -2; dc <= 2; ++dc) {
            const int32_t c = column + dc;
            const int32_t r = row + dr;
            uint16_t p = 0;
            // Only the pixel's high byte says whether a tree stands there. The count includes the
            // cell itself, so it can reach 25, but map column 0 and row 0 are left out.
            if (c > 0 && r > 0 && m_Host->TreeMapPixel(c, r, p) && (p >> 8) != 0)
                ++n;
        }
    PlaceTree(*this, TreeKindForNeighbours(n));
}

// Measures density by the CF_TREES flags of the cells planted so far, not by the tree map, so the
// result depends on what was planted or cleared before.
bool CQuadBucket::PlantRandomTree()
{
    const int32_t rows = m_Host->GetRows();
    const CQuadBucket* cells = m_Host->GetCellArray();
    const int32_t limit = rows * rows;
    int32_t n = 0;
    // A flat index walk with the row stride; indices outside the array are not counted.
    const int32_t start = (m_Column - 2) + (m_Row - 2) * rows;
    for (int32_t dr = 0; dr < 5; ++dr)
        for (int32_t dc = 0; dc < 5; ++dc) {
            const int32_t index = start + dc + dr * rows;
            if (index > 0 && index < limit && index < m_Host->GetColumns() * rows && (cells[index].m_Flags & CF_TREES))
                ++n;
        }
    PlaceTree(*this, TreeKindForNeighbours(n));
    return true;
}

// The lower limit of 1 keeps this from clearing the tree, since kind 0 means none; RemoveTrees
// does that. Position and direction stay as they were.
bool CQuadBucket::SetTreeKind(int32_t kind)
{
    m_TreeKind = static_cast<int8_t>(std::clamp(kind, 1, MAX_TREE_KIND - 1));
    NoteRecordChange();
    SetFlags(CF_TREES);
    RefreshTreeCoverAround();
    AdvanceBoxGeneration();
    UpdateBox();
    return true;
}

bool CQuadBucket::RemoveTrees()
{
    if (!(m_Flags & CF_TREES))
        return false;
    // Set to 0 before UpdateBox, so that TallestOnCell no longer counts the tree. The record's
    // watches hear of it through the flag change that follows.
    m_TreeKind = 0;
    ClearFlags(CF_TREES);
    RefreshTreeCoverAround();
    AdvanceBoxGeneration();
    UpdateBox();
    return true;
}

bool CQuadBucket::AddMoguls()
{
    if (m_Flags & CF_NO_MOGULS)
        return false;
    SetFlags(CF_MOGULS);
    RefreshMogulsAround();
    return true;
}

bool CQuadBucket::RemoveMoguls()
{
    if (!(m_Flags & CF_MOGULS))
        return false;
    ClearFlags(CF_MOGULS);
    m_Reserved = 0;
    NoteRecordChange();
    // The cell has one overlay pointer for several uses. It is dropped only when no path, wear or
    // tree is left that may still be using it.
    if (!(m_Flags & (CF_PATH | CF_WORN | CF_TREES)))
        m_Overlay = nullptr;
    RefreshMogulsAround();
    return true;
}

// Any negative type removes the path, and setting the type the cell already has does nothing. The
// flag is changed before the refresh, so the host sees the cell in its new state.
void CQuadBucket::SetPathType(int32_t type)
{
    if (type == m_PathType)
        return;
    m_PathType = type;
    NoteRecordChange();
    if (type < 0) {
        ClearFlags(CF_PATH);
        m_Overlay = nullptr;
    } else {
        SetFlags(CF_PATH);
    }
    m_Host->RefreshPathTextures(*this);
    const int32_t columns = m_Host->GetColumns();
    const int32_t rows = m_Host->GetRows();
    for (int32_t dr = -1; dr <= 1; ++dr)
        for (int32_t dc = -1; dc <= 1; ++dc) {
            const int32_t c = m_Column + dc;
            const int32_t r = m_Row + dr;
            // Neighbours outside the grid are skipped rather than clamped, so each real neighbour
            // is visited once. Those with a path are refreshed because this cell, next to them,
            // has changed.
            if ((dc == 0 && dr == 0) || c < 0 || r < 0 || c >= columns || r >= rows)
                continue;
            CQuadBucket& neighbour = m_Host->GetCellArray()[r * columns + c];
            if (neighbour.m_Flags & CF_PATH)
                m_Host->RefreshPathTextures(neighbour);
        }
}

// Brings the flag and the overlay into line with m_SnowWear, so code that changes the wear has to
// call it afterwards. The upper limit applies only to cells without trees, moguls or a path.
// CF_WORN needs a wear strictly above WORN_WEAR.
void CQuadBucket::UpdateWearTexture()
{
    // Every change of the wear ends here.
    NoteRecordChange();
    if (!(m_Flags & (CF_TREES | CF_MOGULS | CF_PATH)))
        m_SnowWear = std::min(m_SnowWear, MAX_SNOW_WEAR);
    if (m_SnowWear > WORN_WEAR)
        SetFlags(CF_WORN);
    else
        ClearFlags(CF_WORN);
    m_Host->RefreshWearOverlay(*this);
}

// Levels 0 to 3 set fixed amounts; any other level keeps the present wear but still refreshes the
// flag and the overlay.
void CQuadBucket::SetWearLevel(int32_t level)
{
    static constexpr float WEAR_BY_LEVEL[4] = {10.0f, 35.0f, 55.0f, 75.0f};
    if (level >= 0 && level < 4)
        m_SnowWear = WEAR_BY_LEVEL[level];
    UpdateWearTexture();
}

// The visit and yellow snow flags are cleared even when there is no wear to reduce and the answer
// is false.
bool CQuadBucket::ReduceWear(float amount, bool byAltitude)
{
    ClearFlags(CF_VISITED | CF_YELLOW_SNOW);
    if (m_SnowWear == 0.0f)
        return false;
    if (byAltitude) {
        const double reference = m_Host->FarCornerHeight() + GRID_ORIGIN;
        // Scales the amount with the height of corner 0, so higher cells recover faster: an amount
        // of 4 at height 50 with a reference of 200 becomes 1. A zero reference leaves the amount
        // unscaled.
        if (reference != 0.0)
            amount = static_cast<float>(amount * GetCornerVertex(0).m_Position.z / reference);
    }
    m_SnowWear = std::max(0.0f, m_SnowWear - amount);
    UpdateWearTexture();
    return true;
}

// Each arriving guest adds 1 to the wear, including one that comes back. No check is made for an
// element already listed; adding it twice stores it twice, and RemoveElement takes out one entry
// per call.
void CQuadBucket::AddElement(CCorvaneElement* element)
{
    if (element->GetClassId() == CLASS_ID_SKIER) {
        m_SnowWear += 1.0f;
        UpdateWearTexture();
    }
    // Room for the new entry is arranged through the shared pool before push_back, so the vector
    // does not have to grow by itself. RemoveElement makes the matching Settle call after erasing.
    TCellElementRoom::Reserve(m_Elements, m_Elements.size() + 1);
    m_Elements.push_back(element);
    if (CountsInBox(element->GetClassId())) {
        AdvanceBoxGeneration();
        UpdateBox();
    }
}

// The element is still asked for its class after leaving the list, so it has to be alive during
// the call. An element that is not on the cell is ignored.
void CQuadBucket::RemoveElement(CCorvaneElement* element)
{
    const auto at = std::find(m_Elements.begin(), m_Elements.end(), element);
    if (at == m_Elements.end())
        return;
    // Keeps the order of the others, which GetMainElement relies on when several elements compete.
    m_Elements.erase(at);
    TCellElementRoom::Settle(m_Elements);
    if (CountsInBox(element->GetClassId())) {
        AdvanceBoxGeneration();
        UpdateBox();
    }
}

bool CQuadBucket::ContainsElement(const CCorvaneElement* element) const
{
    return std::find(m_Elements.begin(), m_Elements.end(), element) != m_Elements.end();
}

// The first fixed element in list order wins at once. Otherwise the last staff member or pickable
// guest is taken: staff, then a pickable guest gives the guest, while the same two followed by a
// structure give the structure. Null means nothing on the cell qualifies.
CCorvaneElement* CQuadBucket::GetMainElement() const
{
    CCorvaneElement* found = nullptr;
    for (CCorvaneElement* element : m_Elements) {
        switch (element->GetClassId()) {
        case CLASS_ID_PLAIN:
        case CLASS_ID_STRUCTURE:
        case CLASS_ID_LIFT_PART:
        case CLASS_ID_RUN_MARKER:
        case CLASS_ID_LIFT:
        case CLASS_ID_TERRAIN_EQUIPMENT:
        case CLASS_ID_JUMP:
        case CLASS_ID_JUMP_PIECE: return element;
        case CLASS_ID_SKIER:
            if (element->IsPickableOnCell())
                found = element;
            break;
        case CLASS_ID_STAFF: found = element; break;
        default: break;
        }
    }
    return found;
}

// The loop walks the cell's own list, so HitByAvalanche must not add or remove elements on this
// cell while it runs.
void CQuadBucket::AvalancheHit()
{
    // Guests on the snow are buried; structures and lifts are broken by their own classes' avalanche handling
    // once they exist.
    for (CCorvaneElement* element : m_Elements)
        element->HitByAvalanche();
}

bool CQuadBucket::IntersectRay(GenericIntersection& query)
{
    const TVector3& v0 = GetCornerVertex(0).m_Position;
    const TVector3& v1 = GetCornerVertex(1).m_Position;
    const TVector3& v2 = GetCornerVertex(2).m_Position;
    const TVector3& v3 = GetCornerVertex(3).m_Position;
    // The results are joined with |=, which does not stop at the first hit, so the query is shown
    // every triangle of the cell. The stored normals are passed along and must belong to the
    // present corners.
    bool hit = query.TestTriangle(v0, v2, v1, m_LowerNormal, false);
    hit |= query.TestTriangle(v1, v2, v3, m_UpperNormal, false);
    if (!IsBorderCell())
        return hit;
    const TVector3 b0(v0.x, v0.y, CELL_SKIRT_BOTTOM);
    const TVector3 b1(v1.x, v1.y, CELL_SKIRT_BOTTOM);
    const TVector3 b2(v2.x, v2.y, CELL_SKIRT_BOTTOM);
    const TVector3 b3(v3.x, v3.y, CELL_SKIRT_BOTTOM);
    // Each outer side is a wall of two triangles from the terrain edge down to the skirt bottom,
    // with a normal facing out of the grid. A cell in the grid's corner tests two walls, one per
    // side.
    if (m_Column == 0) {
        const TVector3 n(-1.0f, 0.0f, 0.0f);
        hit |= query.TestTriangle(v2, v0, b0, n, false);
        hit |= query.TestTriangle(v2, b0, b2, n, false);
    }
    if (m_Column == m_Host->GetColumns() - 1) {
        const TVector3 n(1.0f, 0.0f, 0.0f);
        hit |= query.TestTriangle(v1, v3, b3, n, false);
        hit |= query.TestTriangle(v1, b3, b1, n, false);
    }
    if (m_Row == 0) {
        const TVector3 n(0.0f, -1.0f, 0.0f);
        hit |= query.TestTriangle(v0, v1, b1, n, false);
        hit |= query.TestTriangle(v0, b1, b0, n, false);
    }
    if (m_Row == m_Host->GetRows() - 1) {
        const TVector3 n(0.0f, 1.0f, 0.0f);
        hit |= query.TestTriangle(v3, v2, b2, n, false);
        hit |= query.TestTriangle(v3, b2, b3, n, false);
    }
    return hit;
}

// Uses the sign of the 2-D cross product against the diagonal from corner 1 to corner 2. With side
// s, corner 3 gives -s x s and is in the upper triangle, corner 0 gives +s x s and is in the lower
// one; a point on the diagonal counts as lower.
bool CQuadBucket::IsInUpperTriangle(const CTerrainVertex* vertices, float x, float y) const
{
    const TVector3& v1 = vertices[GetCornerVertexIndex(1)].m_Position;
    const TVector3& v2 = vertices[GetCornerVertexIndex(2)].m_Position;
    const float ex = v2.x - v1.x;
    const float ey = v2.y - v1.y;
    const float px = x - v1.x;
    const float py = y - v1.y;
    return ex * py - ey * px < 0.0f;
}

namespace {

// Height at (x, y) of the plane through a, b, c (which are never vertical on a terrain grid).
float PlaneHeight(const TVector3& a, const TVector3& b, const TVector3& c, float x, float y)
{
    // Level triangles skip the division and return the exact corner height, free of rounding.
    if (a.z == b.z && b.z == c.z)
        return a.z;
    const TVector3 n = Cross(b - a, c - a);
    if (n.z == 0.0f)
        return std::max({a.z, b.z, c.z});
    // Solves the plane equation for z. For corners (0,0,0), (1,0,1) and (0,1,0) the normal is
    // (-1,0,1), so x = 0.5 gives 0 + 0.5 / 1 = 0.5.
    return a.z - (n.x * (x - a.x) + n.y * (y - a.y)) / n.z;
}

} // namespace

// Returns the higher of the ground and, if asked for, the main object on the cell, with the normal
// of whichever won; on a tie the object keeps it. The result does not fall below -1 when no object
// was tested.
float CQuadBucket::GetHeightAt(const CTerrainVertex* vertices, float x, float y, TVector3* normal,
                               bool objectTest) const
{
    float result = -1.0f;
    TVector3 objectNormal;
    if (objectTest && (m_Flags & CF_OBJECT)) {
        if (CCorvaneElement* main = GetMainElement()) {
            result = m_Host->ObjectHeightAt(main, x, y, &objectNormal);
            // A height of 0 from the host counts as no object surface at this point, so the normal
            // is not taken. A normal stored here is still overwritten below if the ground turns
            // out higher.
            if (result != 0.0f && normal)
                *normal = objectNormal;
        }
    }
    const TVector3& v0 = vertices[GetCornerVertexIndex(0)].m_Position;
    const TVector3& v1 = vertices[GetCornerVertexIndex(1)].m_Position;
    const TVector3& v2 = vertices[GetCornerVertexIndex(2)].m_Position;
    const TVector3& v3 = vertices[GetCornerVertexIndex(3)].m_Position;
    const bool upper = IsInUpperTriangle(vertices, x, y);
    const float h = upper ? PlaneHeight(v1, v3, v2, x, y) : PlaneHeight(v0, v1, v2, x, y);
    if (h > result) {
        if (normal)
            *normal = upper ? m_UpperNormal : m_LowerNormal;
        return h;
    }
    return result;
}

// Works from the vertex array and indices alone, so no cell has to be loaded. It must keep giving
// exactly what GetHeightAt gives without the object test, including the choice of triangle on the
// diagonal.
float CQuadBucket::GroundHeightAt(const CTerrainVertex* vertices, int32_t vertexIndex, int32_t gridColumns, float x,
                                  float y)
{
    // The corners and the triangle test of GetCornerVertexIndex and IsInUpperTriangle, and GetHeightAt's floor.
    const TVector3& v0 = vertices[vertexIndex].m_Position;
    const TVector3& v1 = vertices[vertexIndex + 1].m_Position;
    const TVector3& v2 = vertices[vertexIndex + gridColumns + 1].m_Position;
    const TVector3& v3 = vertices[vertexIndex + gridColumns + 2].m_Position;
    const bool upper = (v2.x - v1.x) * (y - v1.y) - (v2.y - v1.y) * (x - v1.x) < 0.0f;
    const float h = upper ? PlaneHeight(v1, v3, v2, x, y) : PlaneHeight(v0, v1, v2, x, y);
    // Written so that a height that is not a number also ends up as -1, because the comparison is
    // then false.
    return h > -1.0f ? h : -1.0f;
}

// Unlike GetHeightAt, this does not compare heights: a main object with a surface at the point
// supplies the normal even if the ground is higher there. The answer is true on each path.
bool CQuadBucket::GetNormalAtPoint(const CTerrainVertex* vertices, float x, float y, TVector3* normal,
                                   bool objectTest) const
{
    if (objectTest)
        DebugPrintf("Entering GetNormalAtPoint()\n");
    if (objectTest && (m_Flags & CF_OBJECT)) {
        if (CCorvaneElement* main = GetMainElement()) {
            TVector3 hitNormal;
            if (m_Host->ObjectHeightAt(main, x, y, &hitNormal) != 0.0f) {
                if (normal)
                    *normal = hitNormal;
                return true;
            }
        }
    }
    if (normal)
        *normal = IsInUpperTriangle(vertices, x, y) ? m_UpperNormal : m_LowerNormal;
    return true;
}

// Both limits come from the row count and are inclusive: with 64 rows the quarter is 16, and
// columns and rows 0 to 16 pass.
bool CQuadBucket::IsInFirstQuarter() const
{
    const int32_t quarter = m_Host->GetRows() / 4;
    return m_Column <= quarter && m_Row <= quarter;
}

namespace {

// The cell record's fields as the file holds them: a load checks them all before the cell changes.
struct TCellRecord
{
    int32_t reserved = 0;
    int32_t pathType = 0;
    float wear = 0.0f;
    int32_t variant = 0;
    TVector3 treePosition;
    int8_t treeKind = 0;
    uint32_t flags = 0;
};

// One function serves writing and loading, so the order of the calls below is the file layout for
// both. Changing the order, or a field's width, makes existing records unreadable unless the
// version changes too.
template <typename TArchive>
bool SerializeCellRecord(TArchive& ar, TArchived<TArchive, TCellRecord>& c)
{
    // The cell array has no framing: a record we cannot read leaves every later record unreadable too.
    int32_t version = 0;
    if (!ar.Version(version, CELL_RECORD_VERSION, CELL_RECORD_VERSION, "CQuadBucket::Read", "cell record") ||
        !ar.Need(CELL_RECORD_BYTES - 4))
        return false;
    ar.I32(c.reserved);
    ar.I32(c.pathType);
    ar.F32(c.wear);
    ar.I32(c.variant);
    ar.Vec3(c.treePosition);
    ar.I8(c.treeKind);
    ar.U32(c.flags);
    if constexpr (TArchive::LOADING) {
        // The tree kind, path type and variant index fixed tables; values outside them mean a damaged file.
        if (c.treeKind < 0 || c.treeKind > MAX_TREE_KIND || c.pathType < -1 || c.pathType > MAX_PATH_TYPE ||
            c.variant < 0 || c.variant >= BASE_VARIANTS || !std::isfinite(c.wear)) {
            DebugPrintf("CQuadBucket::Read: cell record out of range (tree %d, path %d, variant %d)\n", c.treeKind,
                        c.pathType, c.variant);
            // Marks the archive itself as failed, in addition to the false result, because reading
            // on from a damaged record would make no sense.
            ar.Fail();
            return false;
        }
    }
    return ar.Ok();
}

} // namespace

// Copies the fields into a plain record first, so that the shared serializer works on the same
// type in both directions.
bool CQuadBucket::Write(CByteWriter& file) const
{
    TCellRecord c;
    c.reserved = m_Reserved;
    c.pathType = m_PathType;
    c.wear = m_SnowWear;
    c.variant = m_BaseVariant;
    c.treePosition = m_TreePosition;
    c.treeKind = m_TreeKind;
    c.flags = m_Flags;
    CSaveArchive ar(file);
    return SerializeCellRecord(ar, c);
}

// The record is read into a local copy, so a failed load leaves the saved fields as they were. The
// element list is emptied in either case, as it is not part of the record.
bool CQuadBucket::Read(CByteReader& file)
{
    m_Elements.clear();
    TCellRecord c;
    CLoadArchive ar(file);
    if (!SerializeCellRecord(ar, c))
        return false;
    m_Reserved = c.reserved;
    m_PathType = c.pathType;
    // The wear is limited here whatever stands on the cell, while UpdateWearTexture limits it only
    // on cells without trees, moguls or a path.
    m_SnowWear = std::clamp(c.wear, 0.0f, MAX_SNOW_WEAR);
    m_BaseVariant = c.variant;
    m_TreePosition = c.treePosition;
    m_TreeKind = c.treeKind;
    NoteRecordChange();
    // Terrain machines are not saved: a cell that waited in a machine's list comes back workable, or no tool could
    // ever hand it out again.
    AssignFlags(c.flags | CF_NEW_CELL);
    // Without a host only the plain fields are restored; overlays and box then have to be brought
    // up to date later. The flags are assigned before this block because UpdateWearTexture reads
    // them and sets CF_WORN again from the loaded wear.
    if (m_Host) {
        UpdateWearTexture();
        m_Host->RefreshTreeCover(*this);
        m_Host->RefreshMogulOverlay(*this);
        UpdateBox();
    }
    return true;
}
