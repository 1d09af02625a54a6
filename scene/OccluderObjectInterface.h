// What the partial drawing of occluding meshes asks of an object that stands for one face of a mesh instance:
// the instance's triangles with their adjacency, and which face it is.
#pragma once

#include <cstdint>

class CHalfEdgeMesh;

class COccluderObjectInterface
{
public:
    virtual ~COccluderObjectInterface() = default;
    // The half-edge adjacency of the instance's own triangles, built on first use; null without an instance.
    virtual CHalfEdgeMesh* GetOccluderMesh() = 0;
    virtual int32_t GetFaceIndex() const = 0;
};
