// The shared, read-only description of a rigid body built from a mesh: the mesh moved so its centre of mass is the
// origin, mass properties, a bounding-sphere tree, two boxes, a tree of convex polyhedra and the physical
// parameters. The resource library builds one for a mesh with a physical-parameter node (kind 50).
#pragma once

#include "core/Box.h"
#include "core/SphereTreeNode.h"
#include "core/Vector3.h"
#include "physics/MassProperties.h"
#include "physics/PhysicsMaterial.h"

#include <cstdint>
#include <memory>
#include <vector>

class CMesh;
class CPolyhedronNode;

constexpr size_t RIGID_BODY_PARAMETER_BYTES = 92;

// The kind-50 block; a model starts with these defaults and a node overwrites as many bytes as it holds.
struct TRigidBodyParameters
{
    TVector3 gravity{0.0f, 0.0f, -9.8f};
    TVector3 linearDrag{0.1f, 0.1f, 0.1f};
    TVector3 angularDrag{0.1f, 0.1f, 0.1f};
    float restSpeed = 0.5f;
    TVector3 restSpin{0.15f, 0.15f, 0.15f};
    // Above 0 a body starts fixed until an impact impulse passes it.
    float breakLooseImpulse = 0.0f;
    // Above 0 the point masses are scaled to it.
    float mass = -1.0f;
    PhysicsMaterial material = *GetPhysicsMaterial(PHYSICS_MATERIAL_CONCRETE);
};

template <typename TArchive>
bool SerializeRigidBodyParameters(TArchive& ar, TArchived<TArchive, TRigidBodyParameters>& p)
{
    ar.Vec3Unchecked(p.gravity);
    ar.Vec3Unchecked(p.linearDrag);
    ar.Vec3Unchecked(p.angularDrag);
    ar.F32Unchecked(p.restSpeed);
    ar.Vec3Unchecked(p.restSpin);
    ar.F32Unchecked(p.breakLooseImpulse);
    ar.F32Unchecked(p.mass);
    SerializePhysicsMaterial(ar, p.material);
    return ar.Ok();
}

// The parameters a node's block gives: its bytes (at most 92; a longer block is cut with a debug line) laid over
// the defaults, numbers that are not finite taken from the defaults and the material made safe, with a debug line
// for each mend.
TRigidBodyParameters ReadRigidBodyParameters(const uint8_t* data, size_t size);
std::vector<uint8_t> WriteRigidBodyParameters(const TRigidBodyParameters& parameters);

class CRigidBodyModel
{
public:
    std::unique_ptr<CMesh> m_Mesh;
    // The root, whose children are the model's spheres.
    CSphereTreeNode m_SphereTree;
    TBox m_OuterBox;
    TBox m_TightBox;
    // Owned; null when the mesh has no usable convex piece.
    CPolyhedronNode* m_Polyhedra = nullptr;
    MassProperties m_MassProperties;
    TRigidBodyParameters m_Parameters;

    CRigidBodyModel();
    ~CRigidBodyModel();
    CRigidBodyModel(const CRigidBodyModel&) = delete;
    CRigidBodyModel& operator=(const CRigidBodyModel&) = delete;

    // Builds everything from the mesh and keeps it. A mesh without a kind-50 node keeps the default parameters.
    void BuildFromMesh(std::unique_ptr<CMesh> mesh);
    // A body needs positive mass; a model whose point masses give none makes no bodies.
    bool CanMakeBodies() const { return m_MassProperties.mass > 0.0f; }
};
