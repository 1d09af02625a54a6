// Vehicle models: their parameters and wheels taken from the mesh and its sub-meshes.
#include "physics/VehicleModel.h"

#include "scene/Mesh.h"

#include <algorithm>

void CVehicleModel::Init(std::unique_ptr<CMesh> mesh)
{
    m_Body.BuildFromMesh(std::move(mesh));
    CMesh& m = *m_Body.m_Mesh;
    const int32_t node = m.FindNodeIndex(MESH_NODE_VEHICLE_PARAMETERS);
    if (node >= 0) {
        const auto& data = m.m_Nodes[size_t(node)].m_Data;
        // The record holds at most 168 bytes; longer node data is not ours to read.
        m_VehicleParameters.assign(data.begin(), data.begin() + std::min(data.size(), VEHICLE_PARAMETER_MAX_BYTES));
    }
    for (auto& sub : m.m_SubMeshes) {
        if (!sub || sub->FindNodeIndex(MESH_NODE_WHEEL) < 0)
            continue;
        auto wheel = std::make_unique<CWheelModel>();
        if (wheel->InitFromMesh(sub.get()))
            m_Wheels.push_back(std::move(wheel));
    }
}
