// The body model a mesh with physical parameters (node type 50) becomes when the resource library loads it.
#pragma once

#include "scene/Mesh.h"

#include <cstdint>
#include <memory>
#include <vector>

class CRigidBodyModel
{
public:
    virtual ~CRigidBodyModel() = default;
    // Keeps the mesh and copies its physical parameters; false when the mesh has none.
    virtual bool Init(CMesh* mesh);

    CMesh* m_Mesh = nullptr;
    // Set when the model came from the resource library, which hands out the model in place of its mesh.
    std::unique_ptr<CMesh> m_OwnedMesh;
    std::vector<uint8_t> m_PhysicalParameters;
};

// The model the library builds for a mesh: a vehicle model when it has vehicle parameters (type 51), a rigid-body
// model when it has physical parameters (type 50), else none. The caller owns the result.
CRigidBodyModel* CreateBodyModel(CMesh* mesh);
