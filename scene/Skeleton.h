// A mesh's skeleton: bones with rest placements and the per-vertex influences that blend vertices over them.
#pragma once

#include "core/Orientation.h"
#include "core/Vector3.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CByteReader;
class CByteWriter;
class CSkeletonNodeInstance;

constexpr uint32_t MAX_SKELETON_BONES = 1024;
constexpr uint32_t MAX_SKELETON_INFLUENCES = 65535;
constexpr size_t SKELETON_BONE_BYTES = 116;
constexpr size_t SKELETON_INFLUENCE_BYTES = 20;

struct TSkeletonBone
{
    // Rest placement relative to the parent bone.
    COrientation m_Rest;
    // -1 for a root bone; otherwise an earlier bone.
    int32_t m_Parent = -1;
    std::string m_Name;
};

struct TBoneInfluence
{
    uint16_t m_Bone = 0;
    // Normal-table index of the vertex normal in the bone's space.
    uint16_t m_Normal = 0;
    // The vertex in the bone's space.
    TVector3 m_Position;
    float m_Weight = 0.0f;
};

class CSkeleton
{
public:
    std::vector<TSkeletonBone> m_Bones;
    uint32_t m_SkeletonWord = 0;
    // W: vertices that have an entry in the first-influence array; vertex v uses [first[v], first[v + 1]).
    uint32_t m_VertexCount = 0;
    std::vector<uint16_t> m_FirstInfluence;
    std::vector<TBoneInfluence> m_Influences;

    // Block: uint32 B, word, W, I; B bones of 116 bytes; W + 1 uint16; I influences of 20 bytes. Bones must name
    // earlier parents, the first-influence ranges must rise within I and influences must name existing bones.
    bool Parse(CByteReader& reader);
    void Write(CByteWriter& writer) const;
    size_t Length() const
    {
        return 16 + SKELETON_BONE_BYTES * m_Bones.size() + 2 * m_FirstInfluence.size() +
               SKELETON_INFLUENCE_BYTES * m_Influences.size();
    }

    int32_t FindBone(const std::string& name) const;
    uint32_t GetBoneCount() const { return static_cast<uint32_t>(m_Bones.size()); }
    // Influence range of a vertex; empty for a vertex at or past W.
    void GetInfluenceRange(uint32_t vertex, uint32_t& first, uint32_t& end) const;
    // Gives the duplicate of a vertex (made when edges are split) the influences of the vertex it copies.
    void DuplicateVertex(uint32_t source);

    void BlendPosition(uint32_t vertex, CSkeletonNodeInstance* const* bones, const TVector3* restPositions,
                       TVector3& out) const;
    void BlendNormal(uint32_t vertex, CSkeletonNodeInstance* const* bones, const uint16_t* vertexNormals,
                     TVector3& out) const;
};
