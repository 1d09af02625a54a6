// Material group block: reading, writing and checking.
#include "scene/MaterialGroups.h"

#include "core/ByteReader.h"
#include "core/ByteWriter.h"

// Splits a mesh's faces into groups that share a slot and agree on corner data where they meet,
// and reads and writes those groups as a block. BuildMaterialGroups grows the groups across the
// mesh's edges, sorts them by slot and installs the result, which CollectSlotFaces then queries.
// Membership is held twice, as a group per face and as a face list per group, and Parse accepts a
// block only if both agree and its face count equals the mesh's.
bool CMaterialGroups::Parse(CByteReader& reader, uint32_t faceCount)
{
    m_FaceCount = reader.ReadU32();
    m_GroupCount = reader.ReadU32();
    // Still to come are a group per face, a size per group and each face once more in the lists:
    // 10 faces in 3 groups need 23 words. The 64-bit product cannot wrap, and the check comes
    // before any allocation.
    if (!reader.IsOk() || m_FaceCount != faceCount || m_GroupCount > m_FaceCount ||
        !reader.CanRead(uint64_t(m_FaceCount) * 2 + m_GroupCount, 4))
        return false;
    m_FaceGroup.resize(m_FaceCount);
    for (auto& g : m_FaceGroup) {
        g = reader.ReadU32();
        if (g >= m_GroupCount)
            return false;
    }
    std::vector<uint32_t> sizes(m_GroupCount);
    uint64_t total = 0;
    for (auto& s : sizes) {
        s = reader.ReadU32();
        total += s;
    }
    // Summed in 64 bits, so large sizes cannot wrap to the right total. It also limits every list
    // resized below to the face count.
    if (total != m_FaceCount)
        return false;
    m_GroupFaces.assign(m_GroupCount, {});
    // As the sizes add up to the face count, refusing repeats means that each face is listed
    // exactly once.
    std::vector<uint8_t> seen(m_FaceCount, 0);
    for (uint32_t g = 0; g < m_GroupCount; ++g) {
        m_GroupFaces[g].resize(sizes[g]);
        for (auto& f : m_GroupFaces[g]) {
            f = reader.ReadU32();
            // A face listed twice, or in a group other than its own, would make batches overlap.
            if (f >= m_FaceCount || seen[f] || m_FaceGroup[f] != g)
                return false;
            seen[f] = 1;
        }
    }
    return reader.IsOk();
}

void CMaterialGroups::Write(CByteWriter& writer) const
{
    writer.WriteU32(m_FaceCount);
    writer.WriteU32(m_GroupCount);
    for (uint32_t g : m_FaceGroup)
        writer.WriteU32(g);
    // All sizes go out before the first list, the order in which Parse needs them to check the
    // total.
    for (const auto& list : m_GroupFaces)
        writer.WriteU32(static_cast<uint32_t>(list.size()));
    for (const auto& list : m_GroupFaces)
        for (uint32_t f : list)
            writer.WriteU32(f);
}

// Building the groups of a mesh and the queries over them.
#include "scene/Mesh.h"

#include <deque>

bool CMesh::FacesMatchAcrossEdge(const TEdgeRecord* record) const
{
    // An edge without a neighbour never matches.
    if (record == nullptr || record->m_Neighbour < 0)
        return false;
    const TEdgeRecord& other = m_Edges[size_t(record->m_Neighbour)];
    const TMeshFace& a = m_FaceRecords[size_t(record->m_Face)];
    const TMeshFace& b = m_FaceRecords[size_t(other.m_Face)];
    if (a.m_Slot != b.m_Slot)
        return false;
    // With ka = 0 and kb = 2, corner 0 of a is compared with corner 0 of b, and corner 1 with
    // corner 2.
    const int ka = CornerOfEdge(record), kb = CornerOfEdge(&other);
    // This record runs from corner ka to ka + 1; the neighbour runs the other way.
    return a.m_Corners[ka] == b.m_Corners[(kb + 1) % 3] && a.m_Corners[(ka + 1) % 3] == b.m_Corners[kb];
}

void CMesh::BuildMaterialGroups()
{
    // Without adjacency the groups the mesh already has are left in place.
    if (!BuildEdgeAdjacency())
        return;
    std::vector<int32_t> faceGroup(m_FaceCount, -1);
    std::vector<int32_t> groupSlot;
    std::vector<std::vector<uint32_t>> members;
    std::vector<const TEdgeRecord*> fan;
    // Tells whether face d can join group g: at each of its corners, the faces of g around that
    // vertex must carry equal corner data. The edge test alone misses faces that touch d only at a
    // vertex.
    auto consistent = [&](uint32_t d, int32_t g) {
        for (int k = 0; k < 3; ++k) {
            fan.clear();
            CollectVertexFan(GetFaceEdge(d, k), fan);
            const TMeshCorner& mine = m_FaceRecords[d].m_Corners[k];
            for (const TEdgeRecord* r : fan)
                if (faceGroup[size_t(r->m_Face)] == g &&
                    !(m_FaceRecords[size_t(r->m_Face)].m_Corners[CornerOfEdge(r)] == mine))
                    return false;
        }
        return true;
    };
    std::deque<uint32_t> queue;
    for (uint32_t seed = 0; seed < m_FaceCount; ++seed) {
        if (faceGroup[seed] >= 0)
            continue;
        queue.assign(1, seed);
        while (!queue.empty()) {
            const uint32_t d = queue.front();
            queue.pop_front();
            // Several neighbours can queue the same face before it is handled, so later copies are
            // skipped.
            if (faceGroup[d] >= 0)
                continue;
            // e is the group to join and m a second candidate. Matches with groups 4 and 7 give e
            // = 4, m = 7; a later mismatch with group 4 moves 7 into e and clears m.
            int32_t e = -1, m = -1;
            for (int k = 0; k < 3; ++k) {
                const TEdgeRecord* rec = GetFaceEdge(d, k);
                if (rec->m_Neighbour < 0)
                    continue;
                const int32_t n = m_Edges[size_t(rec->m_Neighbour)].m_Face;
                const int32_t g = faceGroup[size_t(n)];
                const bool match = FacesMatchAcrossEdge(rec);
                if (g >= 0) {
                    if (match && consistent(d, g)) {
                        if (e == -1)
                            e = g;
                        else if (g != e)
                            m = g;
                    } else if (!match) {
                        if (g == m)
                            m = -1;
                        if (g == e) {
                            e = m;
                            m = -1;
                        }
                    }
                } else if (match) {
                    // Queued only for a look: when its turn comes, the neighbour picks its group
                    // by the same tests and may still open a new one.
                    queue.push_back(uint32_t(n));
                }
            }
            // No neighbouring group fits, so the face opens one with its own slot. groupSlot and
            // members grow together and share an index.
            if (e == -1) {
                e = int32_t(groupSlot.size());
                groupSlot.push_back(m_FaceRecords[d].m_Slot);
                members.emplace_back();
            }
            faceGroup[d] = e;
            members[size_t(e)].push_back(d);
        }
    }
    // Exchange sort by slot as unsigned numbers, so untextured groups (-1) come last.
    const size_t count = groupSlot.size();
    // order maps a sorted position to the old group, newIndex the reverse. Slots 2, -1, 0 give
    // order 2, 0, 1 and newIndex 1, 2, 0.
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i)
        order[i] = i;
    for (size_t i = 0; i < count; ++i)
        for (size_t j = i + 1; j < count; ++j)
            if (uint32_t(groupSlot[order[j]]) < uint32_t(groupSlot[order[i]]))
                std::swap(order[i], order[j]);
    std::vector<uint32_t> newIndex(count);
    for (size_t i = 0; i < count; ++i)
        newIndex[order[i]] = uint32_t(i);
    auto groups = std::make_unique<CMaterialGroups>();
    groups->m_FaceCount = m_FaceCount;
    groups->m_GroupCount = uint32_t(count);
    groups->m_FaceGroup.resize(m_FaceCount);
    for (uint32_t f = 0; f < m_FaceCount; ++f)
        groups->m_FaceGroup[f] = newIndex[size_t(faceGroup[f])];
    groups->m_GroupFaces.resize(count);
    for (size_t i = 0; i < count; ++i)
        groups->m_GroupFaces[i] = members[order[i]];
    m_MaterialGroups = std::move(groups);
}

void CMesh::CollectSlotFaces(int32_t slot, std::vector<uint32_t>& out) const
{
    if (!m_MaterialGroups)
        return;
    // Groups are built from faces of one slot, so the first face answers for the whole list. Parse
    // accepts empty groups, hence the test before front(). Faces are appended; what out already
    // holds stays.
    for (const auto& list : m_MaterialGroups->m_GroupFaces)
        if (!list.empty() && m_FaceRecords[list.front()].m_Slot == slot)
            out.insert(out.end(), list.begin(), list.end());
}
