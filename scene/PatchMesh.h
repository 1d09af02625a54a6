// Bicubic Bezier patches of a mesh: shared control points, patch records with neighbours, materials and groups.
#pragma once

#include "core/Box.h"
#include "core/Vector3.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CByteReader;
class CByteWriter;

constexpr uint32_t MAX_PATCH_CONTROL_POINTS = 1 << 20;
constexpr uint32_t MAX_PATCHES = 65534;
constexpr uint32_t MAX_PATCH_GROUP_ITEMS = 1 << 20;
constexpr uint16_t PATCH_NO_NEIGHBOUR = 0xFFFF;
constexpr uint16_t PATCH_SPECIAL_BORDER = 0xFFFE;
constexpr uint8_t PATCH_FLAG_HIDDEN = 0x01;

struct TPatchControlPoint
{
    TVector3 m_Position;
    float m_U = 0.0f;
    float m_V = 0.0f;
};

// 28 bytes on disk.
struct TPatch
{
    uint32_t m_FirstPoint = 0;
    uint16_t m_Stride = 4;
    uint8_t m_Flags = 0;
    // Two bits per edge k: the neighbour's edge that touches edge k.
    uint8_t m_NeighbourEdges = 0;
    uint16_t m_Neighbours[4] = {PATCH_NO_NEIGHBOUR, PATCH_NO_NEIGHBOUR, PATCH_NO_NEIGHBOUR, PATCH_NO_NEIGHBOUR};
    uint8_t m_LevelOffsets[4] = {0, 0, 0, 0};
    uint16_t m_Material = 0;
    // Bend angles in units of pi/256 (bytes 22 and 23 one direction, 24 and 25 the other).
    uint8_t m_Bend[4] = {0, 0, 0, 0};
    uint8_t m_Unused[2] = {0, 0};

    int NeighbourEdge(int k) const { return (m_NeighbourEdges >> (2 * k)) & 3; }
};

struct TPatchMaterial
{
    uint16_t m_Word = 0;
    uint16_t m_Slots[3] = {0, 0, 0};
};

struct TPatchGroupItem
{
    TBox m_Box;
    uint8_t m_Rest[12] = {};
};

struct TPatchGroup
{
    // The group's box (the first 24 bytes of its head).
    TBox m_Box;
    uint32_t m_FirstFace = 0;
    uint32_t m_EndFace = 0;
    uint8_t m_Head1[8] = {};
    std::vector<TPatchGroupItem> m_Items;
};

class CPatchMesh
{
public:
    uint32_t m_BlockWord = 0;
    TBox m_Bounds;
    std::vector<TPatchControlPoint> m_Points;
    std::vector<TPatch> m_Patches;
    std::vector<TPatchMaterial> m_Materials;
    std::vector<TPatchGroup> m_Groups;

    // Fails when a patch's 16 control points, a neighbour, a neighbour edge or a material lies outside the block.
    bool Parse(CByteReader& reader);
    void Write(CByteWriter& writer) const;
    size_t Length() const;

    const TPatchControlPoint& GetControlPoint(uint32_t patch, int i, int j) const
    {
        const TPatch& p = m_Patches[patch];
        return m_Points[p.m_FirstPoint + uint32_t(i) * p.m_Stride + uint32_t(j)];
    }
    TVector3 Evaluate(uint32_t patch, float u, float v) const;
    uint32_t GetPatchCount() const { return static_cast<uint32_t>(m_Patches.size()); }
};
