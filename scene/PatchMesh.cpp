// Patch block reading and writing, and the Bezier evaluation.
#include "scene/PatchMesh.h"

#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/MathRecordIO.h"

namespace {

// Reads a mesh's Bezier patch block into points, patches, materials and groups, writes it back,
// and evaluates positions on a patch. Parse checks indices and neighbour links once, so
// GetControlPoint and Evaluate can index the arrays without checks; code that edits a patch
// afterwards has to keep those rules itself. Parse, Write and Length share one layout, so a
// changed field or size must change in all three.
constexpr size_t PATCH_GROUP_HEAD_BYTES = 52;
constexpr size_t PATCH_GROUP_ITEM_BYTES = 36;

// Cubic weight i at t; the four weights add up to 1. At t = 0.5 they are 0.125, 0.375, 0.375 and
// 0.125.
float Bernstein(int i, float t)
{
    const float s = 1.0f - t;
    switch (i) {
    case 0: return s * s * s;
    case 1: return 3.0f * t * s * s;
    case 2: return 3.0f * t * t * s;
    default: return t * t * t;
    }
}

} // namespace

// A false return can come halfway through and leaves the members partly filled.
bool CPatchMesh::Parse(CByteReader& r)
{
    m_BlockWord = r.ReadU32();
    ReadBox(r, m_Bounds);
    const uint32_t a = r.ReadU32(), b = r.ReadU32(), m = r.ReadU32(), d = r.ReadU32();
    // Counts are limited, and the bytes they imply must be present, before the arrays are resized,
    // so a broken count can't force a huge allocation. Group items aren't included, since their
    // number is known only from each head.
    if (!r.IsOk() || a > MAX_PATCH_CONTROL_POINTS || b > MAX_PATCHES || m > 65536 || d > MAX_PATCHES ||
        !r.CanRead(uint64_t(a) * 20 + uint64_t(b) * 28 + uint64_t(m) * 8 + uint64_t(d) * PATCH_GROUP_HEAD_BYTES, 1))
        return false;
    m_Points.resize(a);
    for (auto& p : m_Points) {
        ReadVector(r, p.m_Position);
        p.m_U = r.ReadF32(), p.m_V = r.ReadF32();
    }
    m_Patches.resize(b);
    for (auto& p : m_Patches) {
        p.m_FirstPoint = r.ReadU32();
        p.m_Stride = r.ReadU16();
        p.m_Flags = r.ReadU8();
        p.m_NeighbourEdges = r.ReadU8();
        for (auto& n : p.m_Neighbours)
            n = r.ReadU16();
        r.ReadBytes(p.m_LevelOffsets, 4);
        p.m_Material = r.ReadU16();
        r.ReadBytes(p.m_Bend, 4);
        r.ReadBytes(p.m_Unused, 2);
        // The last control point, row 3 and column 3, must exist: first point 0 with stride 4
        // reaches index 15, so 16 points are needed. The 64-bit sum can't wrap.
        if (uint64_t(p.m_FirstPoint) + 3 * uint64_t(p.m_Stride) + 3 >= a || p.m_Material >= m)
            return false;
        for (uint16_t n : p.m_Neighbours)
            if (n != PATCH_NO_NEIGHBOUR && n != PATCH_SPECIAL_BORDER && n >= b)
                return false;
    }
    m_Materials.resize(m);
    for (auto& mat : m_Materials) {
        mat.m_Word = r.ReadU16();
        for (auto& s : mat.m_Slots)
            s = r.ReadU16();
    }
    m_Groups.resize(d);
    for (auto& g : m_Groups) {
        ReadBox(r, g.m_Box);
        g.m_FirstFace = r.ReadU32();
        g.m_EndFace = r.ReadU32();
        r.ReadBytes(g.m_Head1, sizeof g.m_Head1);
        // Only the distance between the two words counts: 100 and 172 give 72 / 36 = 2 items.
        // Write stores that span as 0 and 72.
        const uint32_t start = r.ReadU32(), end = r.ReadU32();
        r.ReadU32();
        // The item count comes from the writer's two list words; anything but a whole, ordered span is broken.
        if (end < start || (end - start) % PATCH_GROUP_ITEM_BYTES != 0)
            return false;
        const uint32_t items = (end - start) / PATCH_GROUP_ITEM_BYTES;
        if (!r.CanRead(items, PATCH_GROUP_ITEM_BYTES, MAX_PATCH_GROUP_ITEMS) || g.m_EndFace < g.m_FirstFace)
            return false;
        g.m_Items.resize(items);
        for (auto& it : g.m_Items) {
            ReadBox(r, it.m_Box);
            r.ReadBytes(it.m_Rest, sizeof it.m_Rest);
        }
    }
    // Neighbours must point back at the edges that touch them, or edge steps are read from the wrong edge.
    for (uint32_t i = 0; i < b; ++i)
        for (int k = 0; k < 4; ++k) {
            // Needs all patches loaded, as a neighbour may come later in the array. The two border
            // markers skip the test: b is at most 65534, so they are never below it.
            const uint16_t n = m_Patches[i].m_Neighbours[k];
            if (n < b && m_Patches[n].m_Neighbours[m_Patches[i].NeighbourEdge(k)] != i)
                return false;
        }
    return r.IsOk();
}

void CPatchMesh::Write(CByteWriter& w) const
{
    w.WriteU32(m_BlockWord);
    WriteBox(w, m_Bounds);
    w.WriteU32(uint32_t(m_Points.size()));
    w.WriteU32(uint32_t(m_Patches.size()));
    w.WriteU32(uint32_t(m_Materials.size()));
    w.WriteU32(uint32_t(m_Groups.size()));
    for (const auto& p : m_Points) {
        WriteVector(w, p.m_Position);
        w.WriteF32(p.m_U);
        w.WriteF32(p.m_V);
    }
    for (const auto& p : m_Patches) {
        w.WriteU32(p.m_FirstPoint);
        w.WriteU16(p.m_Stride);
        w.WriteU8(p.m_Flags);
        w.WriteU8(p.m_NeighbourEdges);
        for (uint16_t n : p.m_Neighbours)
            w.WriteU16(n);
        w.WriteBytes(p.m_LevelOffsets, 4);
        w.WriteU16(p.m_Material);
        w.WriteBytes(p.m_Bend, 4);
        w.WriteBytes(p.m_Unused, 2);
    }
    for (const auto& m : m_Materials) {
        w.WriteU16(m.m_Word);
        for (uint16_t s : m.m_Slots)
            w.WriteU16(s);
    }
    for (const auto& g : m_Groups) {
        WriteBox(w, g.m_Box);
        w.WriteU32(g.m_FirstFace);
        w.WriteU32(g.m_EndFace);
        w.WriteBytes(g.m_Head1, sizeof g.m_Head1);
        const uint32_t bytes = uint32_t(g.m_Items.size() * PATCH_GROUP_ITEM_BYTES);
        w.WriteU32(0);
        w.WriteU32(bytes);
        w.WriteU32(bytes);
        for (const auto& it : g.m_Items) {
            WriteBox(w, it.m_Box);
            w.WriteBytes(it.m_Rest, sizeof it.m_Rest);
        }
    }
}

size_t CPatchMesh::Length() const
{
    // 44 is the block word (4), the box (24) and the four counts (16). A group with two items adds
    // 52 + 72 = 124 bytes.
    size_t n = 44 + 20 * m_Points.size() + 28 * m_Patches.size() + 8 * m_Materials.size();
    for (const auto& g : m_Groups)
        n += PATCH_GROUP_HEAD_BYTES + PATCH_GROUP_ITEM_BYTES * g.m_Items.size();
    return n;
}

TVector3 CPatchMesh::Evaluate(uint32_t patch, float u, float v) const
{
    const TPatch& p = m_Patches[patch];
    if (p.m_Flags & PATCH_FLAG_HIDDEN)
        return {};
    const bool uEdge = u == 0.0f || u == 1.0f, vEdge = v == 0.0f || v == 1.0f;
    // A corner is its control point, so the sum is skipped: v picks the row and u the column, and
    // u = 1, v = 0 gives row 0, column 3.
    if (uEdge && vEdge)
        return GetControlPoint(patch, v == 0.0f ? 0 : 3, u == 0.0f ? 0 : 3).m_Position;
    TVector3 sum;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            sum += GetControlPoint(patch, i, j).m_Position * (Bernstein(i, v) * Bernstein(j, u));
    return sum;
}
