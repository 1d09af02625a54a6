// Per-instance state of a mesh's Bezier patches: subdivision levels, edge steps and the tessellation.
#pragma once

#include "core/Box.h"
#include "core/Vector3.h"

#include <cstdint>
#include <vector>

class CCamera;
class CMeshInstance;
class CPatchMesh;

// Edge steps stay within this range, whatever levels and level offsets the file holds.
constexpr int PATCH_MAX_EDGE_STEPS = 16;
constexpr int PATCH_MAX_LEVEL = 4;

struct TPatchRecord
{
    uint8_t m_Steps[4] = {1, 1, 1, 1};
    uint16_t m_Level = 0;
    uint16_t m_VertexCount = 4;
    uint16_t m_TriangleCount = 2;
};

// A tessellated vertex: the patch parameters.
struct TPatchParam
{
    float u = 0.0f;
    float v = 0.0f;
};

class CPatchInstance
{
public:
    CMeshInstance* m_Instance = nullptr;
    const CPatchMesh* m_Mesh = nullptr;
    std::vector<TPatchRecord> m_Records;
    TVector3 m_LastCameraPosition;
    bool m_HasCameraPosition = false;
    float m_LastObjectFactor = -1.0f;
    float m_AngleThreshold = 0.0f;
    std::vector<TPatchRecord> m_RecordCopies;
    std::vector<uint16_t> m_CacheSlots;

    void Init(const CPatchMesh* mesh, CMeshInstance* instance, float angleThreshold, bool makeCopies);
    void UpdateLOD(const CCamera& camera);
    void ComputeEdgeSteps();
    // Without buffers only the record's counts are filled. Index triples are written as uint16 at indexStride
    // bytes apart, parameters as two floats at vertexStride bytes apart.
    void Tessellate(TPatchRecord& record, void* indices, size_t indexStride, void* vertices, size_t vertexStride) const;
    bool HasTransparentTexture(uint32_t material) const;
    TBox GetWorldBounds() const;
    TBox GetPatchWorldBounds(uint32_t patch) const;
};
