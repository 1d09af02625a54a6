// Triangle adjacency: splitting edges that cannot pair, the per-corner edge records and walks around a vertex.
#include "core/DebugPrintf.h"
#include "scene/Mesh.h"
#include "scene/Skeleton.h"

#include <algorithm>
#include <unordered_map>

namespace {

// Pairs up the directed edges of a mesh's triangles so that code can step from a face to its
// neighbour and around a vertex. An edge may be shared by two faces at most, running in opposite
// directions; SplitSharedEdges gives a face that breaks this its own vertex copies.
// BuildEdgeAdjacency runs that split first, then fills one record per face corner in m_Edges and
// links opposite records. The lookups and fan walks read those records, so they find nothing until
// it has run.
uint64_t PairKey(uint32_t a, uint32_t b, uint32_t v)
{
    return a < b ? uint64_t(a) + uint64_t(v) * b : uint64_t(b) + uint64_t(v) * a;
}

// Stored values are never negative, so a closed pair matches no direction and a third use of the
// edge fails the test.
constexpr int64_t PAIR_CLOSED = -1;

} // namespace

// Tests the mesh as it stands and changes nothing. It returns false at the first edge that has a
// third user or is run twice in the same direction, the cases in which SplitSharedEdges makes
// copies.
bool CMesh::EdgesPairWithoutSplitting() const
{
    const uint32_t v = m_VertexCount;
    std::unordered_map<uint64_t, int64_t> pairs;
    const uint32_t faces = std::min<uint32_t>(m_FaceCount, uint32_t(m_Faces.size()));
    for (uint32_t f = 0; f < faces; ++f) {
        for (int k = 0; k < 3; ++k) {
            const uint32_t d = m_Faces[f].v[k], e = m_Faces[f].v[(k + 1) % 3];
            // The key ignores direction while the stored value keeps it. With v = 10, edge 2->5
            // has key 52 and value 25; the opposite edge 5->2 has the same key and tests for 5 + 2
            // * 10 = 25, so the two pair.
            const uint64_t key = PairKey(d, e, v);
            auto it = pairs.find(key);
            if (it == pairs.end())
                pairs.emplace(key, int64_t(e) + int64_t(d) * v);
            else if (it->second == int64_t(d) + int64_t(e) * v)
                it->second = PAIR_CLOSED;
            else
                return false;
        }
    }
    return true;
}

bool CMesh::SplitSharedEdges()
{
    const uint32_t v = m_VertexCount;
    std::unordered_map<uint64_t, int64_t> pairs;
    // Copies made, in order: the vertex each new vertex duplicates.
    std::vector<uint32_t> copies;
    // Worked on a copy, so a mesh that would pass the vertex limit is left as it was.
    std::vector<TMeshTriangle> faces = m_Faces;
    for (uint32_t f = 0; f < m_FaceCount; ++f) {
        for (int k = 0; k < 3; ++k) {
            const uint32_t d = faces[f].v[k], e = faces[f].v[(k + 1) % 3];
            const uint64_t key = PairKey(d, e, v);
            auto it = pairs.find(key);
            if (it == pairs.end()) {
                pairs.emplace(key, int64_t(e) + int64_t(d) * v);
                continue;
            }
            if (it->second == int64_t(d) + int64_t(e) * v) {
                it->second = PAIR_CLOSED;
                continue;
            }
            // Room for both copies is checked before either is made, and m_Faces is still
            // untouched here.
            if (uint64_t(v) + copies.size() + 2 > MAX_MESH_VERTICES)
                return false;
            faces[f].v[k] = uint16_t(v + copies.size());
            copies.push_back(d);
            faces[f].v[(k + 1) % 3] = uint16_t(v + copies.size());
            copies.push_back(e);
            // The two replaced corners touch all three edges of the face, so its remaining edges
            // need no pairing. Stopping here also means that copies only ever names original
            // vertices, which the per-frame slices below can supply.
            break;
        }
    }
    // Returning before the clearing below keeps edge records that are already built, which
    // BuildEdgeAdjacency relies on to skip its work.
    if (copies.empty())
        return true;
    m_Faces = std::move(faces);
    // Every per-vertex array grows with the copies, each copy inheriting what its original had.
    const uint32_t newCount = v + uint32_t(copies.size());
    // The arrays hold all vertices of frame 0, then of frame 1 and so on, so copies go at the end
    // of each frame and not of the array. With v = 4, two copies and 3 frames, 12 entries become
    // 18 and frame 1 starts at 6. A filled array must hold v entries for every frame; an empty one
    // stays empty.
    auto extend = [&](auto& all) {
        using T = typename std::decay_t<decltype(all)>::value_type;
        if (all.empty())
            return;
        std::vector<T> grown;
        grown.reserve(size_t(newCount) * m_FrameCount);
        for (uint32_t frame = 0; frame < m_FrameCount; ++frame) {
            const T* slice = all.data() + size_t(frame) * v;
            grown.insert(grown.end(), slice, slice + v);
            for (uint32_t c : copies)
                grown.push_back(slice[c]);
        }
        all = std::move(grown);
    };
    extend(m_AllPositions);
    extend(m_AllVertexNormals);
    if (m_Skeleton) {
        // Influence ranges must cover exactly the original vertices before copies are appended.
        CSkeleton& s = *m_Skeleton;
        if (s.m_FirstInfluence.empty())
            s.m_FirstInfluence.push_back(0);
        // A vertex's influences lie between its offset and the next one, so repeating the last
        // offset adds vertices without influences: {0, 2, 3} padded to four vertices becomes {0,
        // 2, 3, 3, 3}.
        while (s.m_VertexCount < v) {
            s.m_FirstInfluence.push_back(s.m_FirstInfluence.back());
            ++s.m_VertexCount;
        }
        if (s.m_VertexCount > v) {
            s.m_VertexCount = v;
            s.m_FirstInfluence.resize(size_t(v) + 1);
        }
        // Copies are added in the order their indices were handed out, to keep the skeleton's
        // vertices in step with the mesh's.
        for (uint32_t c : copies)
            s.DuplicateVertex(c);
    }
    m_VertexCount = newCount;
    // The old records name vertices that faces may no longer use; empty arrays make
    // BuildEdgeAdjacency fill them afresh.
    m_Edges.clear();
    m_VertexEdge.clear();
    return true;
}

// Returns false only when the split would pass the vertex limit. Calling it again is cheap in
// memory but still runs the pairing test over all faces.
bool CMesh::BuildEdgeAdjacency()
{
    if (!SplitSharedEdges())
        return false;
    if (!m_Edges.empty() || m_FaceCount == 0)
        return true;
    // Sized in full at once, so the references to two records held in the loop stay valid.
    m_Edges.assign(size_t(m_FaceCount) * 3, TEdgeRecord());
    m_VertexEdge.assign(m_VertexCount, -1);
    std::unordered_map<uint64_t, int32_t> earlier(100);
    for (uint32_t f = 0; f < m_FaceCount; ++f) {
        for (uint32_t k = 0; k < 3; ++k) {
            // Corner k of face f has record f * 3 + k; the next and previous links stay within the
            // same three records.
            const int32_t i = int32_t(f * 3 + k);
            TEdgeRecord& rec = m_Edges[size_t(i)];
            rec.m_From = m_Faces[f].v[k];
            rec.m_To = m_Faces[f].v[(k + 1) % 3];
            rec.m_Face = int32_t(f);
            rec.m_Next = int32_t(f * 3 + (k + 1) % 3);
            rec.m_Previous = int32_t(f * 3 + (k + 2) % 3);
            rec.m_Neighbour = -1;
            rec.m_FirstOfPair = 1;
            // The last record written wins, so this is some edge leaving the vertex. A vertex that
            // no face uses keeps -1.
            m_VertexEdge[size_t(rec.m_From)] = i;
            const uint64_t key = PairKey(uint32_t(rec.m_From), uint32_t(rec.m_To), m_VertexCount);
            auto it = earlier.find(key);
            if (it == earlier.end()) {
                earlier.emplace(key, i);
                continue;
            }
            TEdgeRecord& other = m_Edges[size_t(it->second)];
            if (other.m_Neighbour >= 0 || rec.m_Neighbour >= 0)
                DebugPrintf("Malformed Mesh around face number %d!\n", int(f));
            other.m_Neighbour = i;
            rec.m_Neighbour = it->second;
            // The record met earlier gives up the flag and the later one keeps it, as does an edge
            // without a neighbour. Visiting flagged records therefore visits each properly paired
            // edge once.
            other.m_FirstOfPair = 0;
        }
    }
    return true;
}

// Out-of-range indices, -1 included, give null, so the walks can pass links on unchecked.
const TEdgeRecord* CMesh::GetEdge(int32_t i) const
{
    return i >= 0 && size_t(i) < m_Edges.size() ? &m_Edges[size_t(i)] : nullptr;
}

int32_t CMesh::GetNeighbourFace(uint32_t face, int corner) const
{
    const TEdgeRecord* r = GetFaceEdge(face, corner);
    if (r == nullptr || r->m_Neighbour < 0)
        return -1;
    return m_Edges[size_t(r->m_Neighbour)].m_Face;
}

const TEdgeRecord* CMesh::NextAroundVertex(const TEdgeRecord* r) const
{
    if (r == nullptr || r->m_Neighbour < 0)
        return nullptr;
    // The neighbour runs back into the vertex that r leaves, so the record after it leaves that
    // same vertex, one face further on. Null means the mesh ends at this edge.
    return GetEdge(m_Edges[size_t(r->m_Neighbour)].m_Next);
}

const TEdgeRecord* CMesh::PreviousAroundVertex(const TEdgeRecord* r) const
{
    if (r == nullptr)
        return nullptr;
    // The reverse step: the record before r enters the vertex, and its neighbour leaves it.
    const TEdgeRecord* previous = GetEdge(r->m_Previous);
    if (previous == nullptr || previous->m_Neighbour < 0)
        return nullptr;
    return GetEdge(previous->m_Neighbour);
}

int32_t CMesh::CornerOfEdge(const TEdgeRecord* r) const { return RecordIndex(r) % 3; }

// Appends to out without clearing it. For an open fan the order is the start record, those found
// going backwards, then those found going forwards, so it is not one continuous sweep.
void CMesh::CollectVertexFan(const TEdgeRecord* record, std::vector<const TEdgeRecord*>& out) const
{
    if (record == nullptr)
        return;
    out.push_back(record);
    // A fan can visit at most every record once; the bound guards against malformed links.
    const size_t limit = m_Edges.size();
    size_t steps = 0;
    for (const TEdgeRecord* r = PreviousAroundVertex(record); r != nullptr && r != record && steps < limit;
         r = PreviousAroundVertex(r), ++steps)
        out.push_back(r);
    // The loop ends alike at a border and back at the start; one more step tells them apart. Only
    // a border needs the second walk.
    if (steps > 0 && out.size() > 1 && PreviousAroundVertex(out.back()) == record)
        return; // closed fan: every record was reached going one way
    steps = 0;
    for (const TEdgeRecord* r = NextAroundVertex(record); r != nullptr && r != record && steps < limit;
         r = NextAroundVertex(r), ++steps)
        out.push_back(r);
}
