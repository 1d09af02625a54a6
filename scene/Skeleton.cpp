// Skeleton block and vertex blending.
#include "scene/Skeleton.h"

#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/MathRecordIO.h"
#include "scene/NormalTable.h"
#include "scene/SkeletonNodeInstance.h"

#include <cmath>
#include <cstring>

// Reads and writes the skeleton block and blends vertices over bone nodes. Parse checks counts and
// total size before it allocates, then checks each record, so the blend methods can index bones
// and the normal table without further tests; after a false result the object may be half filled.
// GetInfluenceRange turns a vertex into a slice of the influence array, and both blends and
// DuplicateVertex go through it.
bool CSkeleton::Parse(CByteReader& r)
{
    const uint32_t boneCount = r.ReadU32();
    m_SkeletonWord = r.ReadU32();
    m_VertexCount = r.ReadU32();
    const uint32_t influenceCount = r.ReadU32();
    if (!r.IsOk() || boneCount > MAX_SKELETON_BONES || influenceCount > MAX_SKELETON_INFLUENCES ||
        m_VertexCount >= 65536)
        return false;
    // Summed in 64 bits so that large counts cannot wrap, and checked before any array is sized
    // from them. Two bones, 10 vertices and 30 influences need 232 + 22 + 600 = 854 bytes.
    const uint64_t bytes = SKELETON_BONE_BYTES * uint64_t(boneCount) + 2 * (uint64_t(m_VertexCount) + 1) +
                           SKELETON_INFLUENCE_BYTES * uint64_t(influenceCount);
    if (!r.CanRead(bytes, 1))
        return false;
    m_Bones.resize(boneCount);
    for (uint32_t i = 0; i < boneCount; ++i) {
        auto& b = m_Bones[i];
        ReadFrame(r, b.m_Rest);
        b.m_Parent = r.ReadI32();
        b.m_Name = r.ReadFixedString(64);
        // Bone nodes are made in order and hang from their parent's node, which must exist by then.
        if (b.m_Parent < -1 || b.m_Parent >= int32_t(i))
            return false;
    }
    // The extra entry closes the last vertex's range. Entries 0, 2, 2, 5 give vertex 0 two
    // influences, vertex 1 none and vertex 2 three.
    m_FirstInfluence.resize(m_VertexCount + 1);
    for (uint32_t v = 0; v <= m_VertexCount; ++v) {
        m_FirstInfluence[v] = r.ReadU16();
        if (m_FirstInfluence[v] > influenceCount || (v > 0 && m_FirstInfluence[v] < m_FirstInfluence[v - 1]))
            return false;
    }
    m_Influences.resize(influenceCount);
    for (auto& in : m_Influences) {
        in.m_Bone = r.ReadU16();
        in.m_Normal = r.ReadU16();
        ReadVector(r, in.m_Position);
        in.m_Weight = r.ReadF32();
        if (in.m_Bone >= boneCount || in.m_Normal >= NORMAL_TABLE_SIZE)
            return false;
    }
    return r.IsOk();
}

// Must keep the field order of Parse. The vertex count is written as stored, so the
// first-influence array has to hold exactly one entry more.
void CSkeleton::Write(CByteWriter& w) const
{
    w.WriteU32(GetBoneCount());
    w.WriteU32(m_SkeletonWord);
    w.WriteU32(m_VertexCount);
    w.WriteU32(static_cast<uint32_t>(m_Influences.size()));
    for (const auto& b : m_Bones) {
        WriteFrame(w, b.m_Rest);
        w.WriteI32(b.m_Parent);
        w.WriteFixedString(b.m_Name, 64);
    }
    for (uint16_t f : m_FirstInfluence)
        w.WriteU16(f);
    for (const auto& in : m_Influences) {
        w.WriteU16(in.m_Bone);
        w.WriteU16(in.m_Normal);
        WriteVector(w, in.m_Position);
        w.WriteF32(in.m_Weight);
    }
}

// Compares at most 63 characters, so names that differ only after that count as equal; the first
// match wins.
int32_t CSkeleton::FindBone(const std::string& name) const
{
    for (size_t i = 0; i < m_Bones.size(); ++i)
        if (std::strncmp(m_Bones[i].m_Name.c_str(), name.c_str(), 63) == 0)
            return static_cast<int32_t>(i);
    return -1;
}

void CSkeleton::GetInfluenceRange(uint32_t vertex, uint32_t& first, uint32_t& end) const
{
    // The second test covers an array shorter than the count promises. The blends treat an empty
    // range as an unskinned vertex.
    if (vertex >= m_VertexCount || vertex + 1 >= m_FirstInfluence.size()) {
        first = end = 0;
        return;
    }
    first = m_FirstInfluence[vertex];
    end = m_FirstInfluence[vertex + 1];
}

void CSkeleton::DuplicateVertex(uint32_t source)
{
    // Vertices past W have no influences; the copy then has none either. Otherwise the copy becomes vertex W (the
    // caller appends duplicates at the end, after every vertex the array covers) with copies of the influences.
    uint32_t first = 0, end = 0;
    GetInfluenceRange(source, first, end);
    // An empty array first needs its opening 0, or the entry pushed below would start a range
    // instead of closing one.
    if (m_FirstInfluence.empty())
        m_FirstInfluence.push_back(0);
    // The limit keeps the new end entry within 16 bits; once it is reached, the copy gets fewer
    // influences than its source.
    for (uint32_t i = first; i < end && m_Influences.size() < MAX_SKELETON_INFLUENCES; ++i)
        m_Influences.push_back(m_Influences[i]);
    m_FirstInfluence.push_back(static_cast<uint16_t>(m_Influences.size()));
    ++m_VertexCount;
}

// Weights are applied as stored and not normalised, so a sum below 1 pulls the vertex toward the
// mesh origin.
void CSkeleton::BlendPosition(uint32_t v, CSkeletonNodeInstance* const* bones, const TVector3* rest,
                              TVector3& out) const
{
    uint32_t first = 0, end = 0;
    GetInfluenceRange(v, first, end);
    if (first == end || bones == nullptr) {
        out = rest[v];
        return;
    }
    TVector3 sum;
    for (uint32_t i = first; i < end; ++i) {
        const auto& in = m_Influences[i];
        sum += bones[in.m_Bone]->GetSkinTransform().LocalToWorld(in.m_Position) * in.m_Weight;
    }
    out = sum;
}

// Unlike positions, normals are summed without their weights.
void CSkeleton::BlendNormal(uint32_t v, CSkeletonNodeInstance* const* bones, const uint16_t* vertexNormals,
                            TVector3& out) const
{
    uint32_t first = 0, end = 0;
    GetInfluenceRange(v, first, end);
    if (first == end || bones == nullptr) {
        out = NormalTableEntry(vertexNormals ? vertexNormals[v] : 0);
        return;
    }
    TVector3 sum;
    for (uint32_t i = first; i < end; ++i) {
        const auto& in = m_Influences[i];
        sum += bones[in.m_Bone]->GetSkinTransform().LocalToWorldDir(NormalTableEntry(in.m_Normal));
    }
    // A single influence needs no rescaling. Normals that cancel out give length 0 and stay a zero
    // vector instead of being divided by it.
    if (end - first > 1) {
        const float l = ApproxLength(sum);
        sum *= 1.0f / (l != 0.0f ? l : 1.0f);
    }
    out = sum;
}
