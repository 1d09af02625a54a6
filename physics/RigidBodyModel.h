// The body model a mesh with physical parameters (node type 50) becomes when the resource library loads it.
#pragma once

#include <cstdint>
#include <vector>

class CMesh;

class CRigidBodyModel
{
public:
    virtual ~CRigidBodyModel() = default;
    // Keeps the mesh and copies its physical parameters; false when the mesh has none.
    virtual bool Init(CMesh* mesh);

    CMesh* m_Mesh = nullptr;
    std::vector<uint8_t> m_PhysicalParameters;
};

// The model the library builds for a mesh: a vehicle model when it has vehicle parameters (type 51), a rigid-body
// model when it has physical parameters (type 50), else none. The caller owns the result.
CRigidBodyModel* CreateBodyModel(CMesh* mesh);
