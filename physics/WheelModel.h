// A wheel of a vehicle model: the 84-byte wheel record of a wheel sub-mesh (node type 53).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CMesh;

constexpr size_t WHEEL_PARAMETER_BYTES = 84;

class CWheelModel
{
public:
    // False when the sub-mesh has no wheel node or its record is short.
    bool Init(CMesh* wheelMesh);

    CMesh* m_Mesh = nullptr;
    std::vector<uint8_t> m_Parameters;
};
