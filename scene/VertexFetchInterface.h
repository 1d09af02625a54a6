// How the drawing pipeline reads an instance's vertices: straight from the mesh, or blended over its skeleton.
#pragma once

#include "core/Vector3.h"

#include <cstdint>

// Lets drawing code ask for positions and normals without knowing whether the instance is rigid or
// skinned. Both implementations keep only a pointer to the instance and fetch on demand, so each
// call reflects the instance's current mesh and pose.
class CMeshInstance;

class CVertexFetchInterface
{
public:
    virtual ~CVertexFetchInterface() = default;
    virtual void GetPosition(uint32_t vertex, TVector3& out) const = 0;
    // Takes a normal group's index, unlike the other two getters, which take a vertex index.
    virtual void GetGroupNormal(uint32_t group, TVector3& out) const = 0;
    virtual void GetVertexNormal(uint32_t vertex, TVector3& out) const = 0;
};

// The mesh's current frame.
class CRigidVertexFetchInterface : public CVertexFetchInterface
{
public:
    explicit CRigidVertexFetchInterface(const CMeshInstance* instance) : m_Instance(instance) {}
    void GetPosition(uint32_t vertex, TVector3& out) const override;
    void GetGroupNormal(uint32_t group, TVector3& out) const override;
    void GetVertexNormal(uint32_t vertex, TVector3& out) const override;
    const CMeshInstance* GetInstance() const { return m_Instance; }

private:
    // Borrowed, not owned: the instance must outlive this object.
    const CMeshInstance* m_Instance;
};

// Blended over the instance's bone nodes.
class CBlendedVertexFetchInterface : public CVertexFetchInterface
{
public:
    explicit CBlendedVertexFetchInterface(const CMeshInstance* instance) : m_Instance(instance) {}
    void GetPosition(uint32_t vertex, TVector3& out) const override;
    void GetGroupNormal(uint32_t group, TVector3& out) const override;
    void GetVertexNormal(uint32_t vertex, TVector3& out) const override;
    const CMeshInstance* GetInstance() const { return m_Instance; }

private:
    // Borrowed in the same way; its skeleton nodes are read on each fetch.
    const CMeshInstance* m_Instance;
};
