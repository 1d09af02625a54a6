// Body models chosen from a mesh's node records.
#include "physics/RigidBodyModel.h"

#include "physics/VehicleModel.h"
#include "scene/Mesh.h"

bool CRigidBodyModel::Init(CMesh* mesh)
{
    m_Mesh = mesh;
    const int32_t node = mesh->FindNodeIndex(MESH_NODE_PHYSICAL_PARAMETERS);
    if (node < 0)
        return false;
    m_PhysicalParameters = mesh->m_Nodes[size_t(node)].m_Data;
    return true;
}

CRigidBodyModel* CreateBodyModel(CMesh* mesh)
{
    if (mesh == nullptr)
        return nullptr;
    if (mesh->FindNodeIndex(MESH_NODE_VEHICLE_PARAMETERS) >= 0) {
        auto* vehicle = new CVehicleModel();
        vehicle->Init(mesh);
        return vehicle;
    }
    if (mesh->FindNodeIndex(MESH_NODE_PHYSICAL_PARAMETERS) >= 0) {
        auto* body = new CRigidBodyModel();
        body->Init(mesh);
        return body;
    }
    return nullptr;
}
