// Feeds arbitrary bytes as the physics nodes of a mesh (point masses, spheres, parameters, wheels, convex pieces)
// to the rigid-body model builder, and force nodes to their record reader, which must accept only records a drive
// can use. Input: records of {u8 kind choice, 12-byte position, u16 length, data}.
#include "core/ByteReader.h"
#include "physics/ForceNode.h"
#include "physics/RigidBodyModel.h"
#include "physics/RigidBodyNodes.h"
#include "physics/WheelModel.h"
#include "physics/convex/PolyhedronNode.h"
#include "platform/DebugOutput.h"
#include "scene/Mesh.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Each input record becomes a node on a fixed cube mesh, and the finished mesh is handed to the
// rigid-body builder. Its kind byte indexes this table modulo six, so byte 8 picks entry 2, the
// physical parameters. Wheel and force data also go straight to their own readers on the way. The
// seed writer uses the same indexes, so reordering the table changes what its records mean.
constexpr int32_t KINDS[] = {MESH_NODE_POINT_MASSES, MESH_NODE_BOUNDING_SPHERES, MESH_NODE_PHYSICAL_PARAMETERS,
                             MESH_NODE_WHEEL,        MESH_NODE_CONVEX_PIECES,    MESH_NODE_FORCE};
constexpr int MAX_NODES = 32;

// Bits 0, 1 and 2 of a corner's index choose the sign of x, y and z, so corner 5 is (1, -1, 1).
std::unique_ptr<CMesh> Cube()
{
    auto m = std::make_unique<CMesh>();
    for (int i = 0; i < 8; ++i)
        m->m_AllPositions.push_back({(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f});
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads) {
        // Swapping the last two corners reverses the quad's winding: {0, 2, 3, 1} gives triangles
        // 0, 3, 2 and 0, 1, 3.
        const int tris[2][3] = {{q[0], q[2], q[1]}, {q[0], q[3], q[2]}};
        for (const auto& t : tris) {
            TMeshTriangle tri;
            tri.v[0] = uint16_t(t[0]), tri.v[1] = uint16_t(t[1]), tri.v[2] = uint16_t(t[2]);
            m->m_Faces.push_back(tri);
            m->m_FaceRecords.emplace_back();
        }
    }
    // The counts are separate from the vectors and have to be set by hand to agree with them.
    m->m_VertexCount = 8;
    m->m_FaceCount = uint32_t(m->m_Faces.size());
    m->ComputeDerivedBounds();
    m->RebuildFaceNormals();
    return m;
}

// The length goes out low byte first in 16 bits, so data must stay below 65536 bytes or the stored
// length wraps.
void Record(std::vector<uint8_t>& out, uint8_t kind, TVector3 at, const std::vector<uint8_t>& data)
{
    out.push_back(kind);
    const float p[3] = {at.x, at.y, at.z};
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + sizeof p);
    out.push_back(uint8_t(data.size() & 0xFF));
    out.push_back(uint8_t(data.size() >> 8));
    out.insert(out.end(), data.begin(), data.end());
}

} // namespace

extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    std::vector<uint8_t> seed;
    TRigidBodyParameters parameters;
    parameters.mass = 10;
    Record(seed, 2, {}, WriteRigidBodyParameters(parameters));
    Record(seed, 0, {1, 0, 0}, WritePointMassNode({2, 1}));
    Record(seed, 1, {0, 0, 1}, WriteSphereNode({0.5f}));
    TConvexPieceNode piece;
    for (int i = 0; i < 8; ++i)
        piece.points.push_back({(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f});
    Record(seed, 4, {}, WriteConvexPieceNode(piece));
    // The first piece spans x from -1 to 1, and this shift makes the second span 1 to 3, so the
    // two touch at x = 1.
    for (auto& p : piece.points)
        p += TVector3(2, 0, 0);
    Record(seed, 4, {}, WriteConvexPieceNode(piece));
    Record(seed, 3, {0, 0, -1}, WriteWheelParameters(TWheelParameters()));
    seeds.push_back(seed);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        PlatformSetDebugEcho(false);
        return true;
    }();
    (void)quiet;
    auto mesh = Cube();
    CByteReader reader(data, size);
    for (int n = 0; n < MAX_NODES && reader.Remaining() > 0; ++n) {
        CMeshNode node;
        node.m_Type = KINDS[reader.ReadU8() % std::size(KINDS)];
        node.m_Transform.m_Position.x = reader.ReadF32();
        node.m_Transform.m_Position.y = reader.ReadF32();
        node.m_Transform.m_Position.z = reader.ReadF32();
        const uint16_t length = reader.ReadU16();
        // A truncated record ends the loop, but the nodes added before it are still built into a
        // model.
        if (!reader.IsOk() || length > reader.Remaining())
            break;
        node.SetData(reader.Current(), length);
        reader.Skip(length);
        if (node.m_Type == MESH_NODE_WHEEL)
            ReadWheelParameters(node.GetData(), node.GetDataLength());
        TForceNodeRecord force;
        // The ranges are tested in negated form so that a NaN strength, which fails every
        // comparison, also traps.
        if (node.m_Type == MESH_NODE_FORCE && ReadForceNodeRecord(node.GetData(), node.GetDataLength(), force) &&
            !(std::fabs(force.strength) <= FORCE_NODE_MAX_VALUE && force.controlKind >= 0 &&
              force.controlKind < FORCE_NODE_CONTROL_KINDS && force.applyMode >= 0 &&
              force.applyMode < FORCE_NODE_APPLY_MODES))
            __builtin_trap(); // a record the drive cannot use was accepted
        // Nodes are added even when their own reader refused the data, so the builder meets
        // malformed records too.
        mesh->AddNode(node, false);
    }
    CRigidBodyModel model;
    model.BuildFromMesh(std::move(mesh));
    // The clone is held by a raw pointer and has to be destroyed here; the model keeps its own
    // tree.
    if (model.m_Polyhedra) {
        CPolyhedronNode* copy = CPolyhedronNode::Clone(*model.m_Polyhedra);
        DestroyPolyhedronTree(copy);
    }
    return 0;
}
