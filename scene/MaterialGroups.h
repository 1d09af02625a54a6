// Material groups: a partition of a mesh's faces into batches of one texture slot with shared corner attributes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CByteReader;
class CByteWriter;

class CMaterialGroups
{
public:
    uint32_t m_FaceCount = 0;
    uint32_t m_GroupCount = 0;
    // Group of each face (F entries).
    std::vector<uint32_t> m_FaceGroup;
    // Faces of each group, in the order they joined (the sizes are the list lengths).
    std::vector<std::vector<uint32_t>> m_GroupFaces;

    uint32_t GetGroupSize(uint32_t g) const { return static_cast<uint32_t>(m_GroupFaces[g].size()); }

    // Block layout: uint32 F, uint32 G, F x uint32 group of each face, G x uint32 sizes, then the faces of every
    // group in order. The block must describe exactly faceCount faces, each listed once in the group it names.
    bool Parse(CByteReader& reader, uint32_t faceCount);
    void Write(CByteWriter& writer) const;
    size_t Length() const { return (2 + 2 * size_t(m_FaceCount) + m_GroupCount) * 4; }
};
