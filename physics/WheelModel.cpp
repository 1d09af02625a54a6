// Wheel models.
#include "physics/WheelModel.h"

#include "scene/Mesh.h"

bool CWheelModel::Init(CMesh* wheelMesh)
{
    m_Mesh = wheelMesh;
    const int32_t node = wheelMesh->FindNodeIndex(MESH_NODE_WHEEL);
    if (node < 0 || wheelMesh->m_Nodes[size_t(node)].m_Data.size() < WHEEL_PARAMETER_BYTES)
        return false;
    const auto& data = wheelMesh->m_Nodes[size_t(node)].m_Data;
    m_Parameters.assign(data.begin(), data.begin() + WHEEL_PARAMETER_BYTES);
    return true;
}
