// Building a rigid-body model from a mesh's physics nodes.
#include "physics/RigidBodyModel.h"

#include "core/DebugPrintf.h"
#include "physics/RigidBodyNodes.h"
#include "physics/convex/ConvexHull3D.h"
#include "physics/convex/PolyhedronNode.h"
#include "scene/MaterialGroups.h"
#include "scene/Mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Turns a mesh into the description that rigid bodies share. BuildFromMesh reads the parameters
// and point masses first, because the masses give the centre to which the mesh is then moved;
// spheres and convex pieces are read after that move, so they come out relative to the centre of
// mass. A node whose block its reader rejects is left out and the build goes on. Parameter bytes
// pass through ReadRigidBodyParameters, which lays them over the defaults and mends the result.
constexpr float MODEL_CREASE_ANGLE = 1.2566371f;
constexpr float SPHERE_FIT_MARGIN = 0.01f;

// One bad component replaces the whole vector: a gravity of (3, NaN, -5) becomes the default in
// all three components, not just in y.
void MendVector(TVector3& v, const TVector3& fallback, const char* field)
{
    if (IsFinite(v))
        return;
    DebugPrintf("RigidConst: parameter %s is not finite; the default is used\n", field);
    v = fallback;
}

// Only finiteness is tested, so a negative number passes: a mass of -1 is kept and leaves the
// point masses unscaled.
void MendFloat(float& v, float fallback, const char* field)
{
    if (std::isfinite(v))
        return;
    DebugPrintf("RigidConst: parameter %s is not finite; the default is used\n", field);
    v = fallback;
}

// A piece's polyhedron, or null: the cloud's hull first decides whether the piece is solid at all; the polyhedron
// is then the hull of those vertices with coplanar triangles merged into one face, which is what Check accepts.
CConvexPolyhedron* BuildPiece(const TConvexPieceNode& piece, const COrientation& frame)
{
    std::vector<THullTriangle> triangles;
    // A closed solid has at least four triangles; fewer mean there is no volume to work with.
    if (!ConvexHull3D(piece.points.data(), uint32_t(piece.points.size()), triangles) || triangles.size() < 4)
        return nullptr;
    auto* polyhedron = new CConvexPolyhedron();
    // Neighbouring triangles share corners, so the marks add each hull vertex once; points that no
    // triangle names are dropped. A cube's 12 triangles name 36 corners but add 8 vertices.
    std::vector<uint8_t> met(piece.points.size(), 0);
    for (const THullTriangle& t : triangles) {
        for (uint16_t index : {t.a, t.b, t.c}) {
            if (met[index])
                continue;
            met[index] = 1;
            polyhedron->AddVertex(frame.LocalToWorld(piece.points[index]), "foo");
        }
    }
    // BuildHull must run first, since Check judges its result. On failure no node holds the
    // polyhedron yet, so it is deleted here; on success the caller takes it over.
    if (polyhedron->BuildHull() != 0 || polyhedron->Check() != 0) {
        DebugPrintf("RigidConst: Polyhedron Bounds Check Error!\n");
        delete polyhedron;
        return nullptr;
    }
    return polyhedron;
}

} // namespace

TRigidBodyParameters ReadRigidBodyParameters(const uint8_t* data, size_t size)
{
    const TRigidBodyParameters defaults;
    // Starting from the written defaults lets a short block replace only the fields it reaches: 40
    // bytes set gravity, both drags and restSpeed, while restSpin and what follows keep their
    // defaults. Null data or a size of 0 gives the defaults alone.
    std::vector<uint8_t> block = WriteRigidBodyParameters(defaults);
    if (size > RIGID_BODY_PARAMETER_BYTES)
        DebugPrintf("RigidConst: physical parameters hold %zu bytes; the first %zu are used\n", size,
                    RIGID_BODY_PARAMETER_BYTES);
    if (data && size > 0)
        std::memcpy(block.data(), data, std::min(size, RIGID_BODY_PARAMETER_BYTES));
    TRigidBodyParameters p;
    CByteReader reader(block);
    CLoadArchive ar(reader);
    SerializeRigidBodyParameters(ar, p);
    MendVector(p.gravity, defaults.gravity, "gravity");
    MendVector(p.linearDrag, defaults.linearDrag, "linearDrag");
    MendVector(p.angularDrag, defaults.angularDrag, "angularDrag");
    MendFloat(p.restSpeed, defaults.restSpeed, "restSpeed");
    MendVector(p.restSpin, defaults.restSpin, "restSpin");
    MendFloat(p.breakLooseImpulse, defaults.breakLooseImpulse, "breakLooseImpulse");
    MendFloat(p.mass, defaults.mass, "mass");
    if (!SanitizePhysicsMaterial(p.material))
        DebugPrintf("RigidConst: the body's material record was mended (row %d)\n", int(p.material.index));
    return p;
}

std::vector<uint8_t> WriteRigidBodyParameters(const TRigidBodyParameters& parameters)
{
    CByteWriter writer;
    CSaveArchive ar(writer);
    SerializeRigidBodyParameters(ar, parameters);
    return writer.Bytes();
}

CRigidBodyModel::CRigidBodyModel()
{
    m_MassProperties.inertia.Set(0, 0, 0, 0, 0, 0, 0, 0, 0);
    m_MassProperties.inverseInertia.Set(0, 0, 0, 0, 0, 0, 0, 0, 0);
}

CRigidBodyModel::~CRigidBodyModel()
{
    m_Mesh.reset();
    DestroyPolyhedronTree(m_Polyhedra);
    m_Polyhedra = nullptr;
    m_SphereTree.Destroy();
}

void CRigidBodyModel::BuildFromMesh(std::unique_ptr<CMesh> owned)
{
    // The mesh must not be null, as it is dereferenced at once. After the move only m_Mesh refers
    // to it.
    m_Mesh = std::move(owned);
    CMesh& mesh = *m_Mesh;

    const int32_t parameterNode = mesh.FindNodeIndex(MESH_NODE_PHYSICAL_PARAMETERS);
    if (parameterNode >= 0) {
        const CMeshNode& node = mesh.m_Nodes[size_t(parameterNode)];
        m_Parameters = ReadRigidBodyParameters(node.GetData(), node.GetDataLength());
    }

    std::vector<TPointMass> masses;
    float total = 0.0f;
    for (size_t i = 0; i < mesh.m_Nodes.size(); ++i) {
        const CMeshNode& node = mesh.m_Nodes[i];
        TPointMassNode record;
        // The type is tested first, so the reader runs, and prints its complaint, only for nodes
        // of its own kind.
        if (node.m_Type != MESH_NODE_POINT_MASSES || !ReadPointMassNode(node, int32_t(i), record))
            continue;
        masses.push_back({node.m_Transform.m_Position, record.radius, record.mass});
        total += record.mass;
    }
    if (m_Parameters.mass > 0.0f) {
        // Scaling keeps the ratios between the masses: 2 and 3 with a wanted mass of 10 give a
        // scale of 2, so 4 and 6. The test keeps out a division by zero and a sum that overflowed
        // to infinity.
        if (total > 0.0f && std::isfinite(total)) {
            const float scale = m_Parameters.mass / total;
            for (TPointMass& m : masses)
                m.mass *= scale;
        } else {
            DebugPrintf("RigidConst: no point mass to give the mass %g to\n", double(m_Parameters.mass));
        }
    }
    TVector3 centre;
    PointMassProperties(m_MassProperties, centre, uint32_t(masses.size()), masses.data());
    // This is only a warning: the rest of the model is still built, and CanMakeBodies stays false.
    if (!CanMakeBodies())
        DebugPrintf("RigidConst: the model has no positive mass and makes no bodies\n");

    COrientation move;
    move.m_Position = centre;
    // This has to come after the masses are read and before the spheres and pieces are, because
    // all of them take their place from the node transforms.
    mesh.Transform(move);

    std::vector<const CMeshNode*> spheres;
    std::vector<TSphereNode> sphereRecords;
    for (size_t i = 0; i < mesh.m_Nodes.size(); ++i) {
        const CMeshNode& node = mesh.m_Nodes[i];
        TSphereNode record;
        if (node.m_Type != MESH_NODE_BOUNDING_SPHERES || !ReadSphereNode(node, int32_t(i), record))
            continue;
        spheres.push_back(&node);
        sphereRecords.push_back(record);
    }
    m_TightBox = TBox();
    m_SphereTree.SetChildCount(int(spheres.size()));
    for (size_t i = 0; i < spheres.size(); ++i) {
        CSphereTreeNode& child = m_SphereTree.m_Children[i];
        child.m_Centre = spheres[i]->m_Transform.m_Position;
        child.m_Radius = sphereRecords[i].radius;
        TBox box;
        m_TightBox.Merge(box.FromCenterRadius(child.m_Centre, child.m_Radius));
    }
    // Without spheres the root is left as it was constructed, since there is nothing to fit
    // around.
    if (!spheres.empty())
        m_SphereTree.FitToChildren(SPHERE_FIT_MARGIN);
    // The cube is centred on the centre of mass and reaches the far side of the root sphere, so it
    // holds that sphere however the body turns. A centre at (3, 0, 4) with radius 2 gives 5 + 2 =
    // 7.
    const float half = m_SphereTree.m_Centre.Length() + m_SphereTree.m_Radius;
    m_OuterBox = TBox(TVector3(-half, -half, -half), TVector3(half, half, half));

    std::vector<CConvexPolyhedron*> pieces;
    for (size_t i = 0; i < mesh.m_Nodes.size(); ++i) {
        const CMeshNode& node = mesh.m_Nodes[i];
        TConvexPieceNode record;
        if (node.m_Type != MESH_NODE_CONVEX_PIECES || !ReadConvexPieceNode(node, int32_t(i), record))
            continue;
        if (CConvexPolyhedron* piece = BuildPiece(record, node.m_Transform))
            pieces.push_back(piece);
    }
    // A single piece sits in the root itself; several become children, and the root gets a
    // compound hull around them. With no piece m_Polyhedra stays null.
    if (pieces.size() == 1) {
        m_Polyhedra = new CPolyhedronNode();
        m_Polyhedra->m_Polyhedron.Assign(pieces[0]);
        m_Polyhedra->ComputeMassProperties();
    } else if (pieces.size() > 1) {
        m_Polyhedra = new CPolyhedronNode();
        for (CConvexPolyhedron* piece : pieces) {
            auto* child = new CPolyhedronNode();
            child->m_Polyhedron.Assign(piece);
            child->ComputeMassProperties();
            m_Polyhedra->m_Children.push_back(child);
        }
        if (m_Polyhedra->BuildCompoundHull() != 0)
            DebugPrintf("RigidConst: the compound hull of %zu pieces failed\n", pieces.size());
        m_Polyhedra->ComputeMassProperties();
    }

    TBox sphereBox;
    // The spheres need not cover the whole mesh, so both boxes are widened by the mesh's own
    // extents, taken after the move.
    m_OuterBox.Merge(sphereBox.FromCenterRadius(TVector3(), mesh.m_Radius));
    m_TightBox.Merge(mesh.m_Bounds);
    if (mesh.m_NormalGroupCount == 0 && mesh.m_FaceCount > 0)
        mesh.BuildSmoothNormals(MODEL_CREASE_ANGLE);
    if (!mesh.m_MaterialGroups)
        mesh.BuildMaterialGroups();
}
