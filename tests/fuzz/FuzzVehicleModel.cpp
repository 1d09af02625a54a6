// Feeds arbitrary bytes as the vehicle nodes of a mesh (drive, body and item records, wheel sub-meshes, a trailer)
// to the vehicle model builder, then reads its torque curve and steering. Input: records of {u8 kind choice,
// 12-byte position, u16 length, data}.
#include "core/ByteReader.h"
#include "physics/RigidBodyNodes.h"
#include "physics/VehicleModel.h"
#include "physics/WheelModel.h"
#include "platform/DebugOutput.h"
#include "scene/Mesh.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// Turns the input into a cube-shaped vehicle mesh, builds a vehicle model from it and queries the
// result. Each record fills the parameter node, adds a node, or attaches a wheel or the single
// trailer, with its data bytes passed on unchecked to the node. Reading stops at the first
// incomplete record, and what was collected until then is still built. Record writes the same
// layout for the seeds, so it and the reading loop must change together. This limit bounds the
// work one input can cause.
constexpr int MAX_RECORDS = 24;
// Counted separately for the vehicle and the trailer; on the vehicle, the trailer itself takes one
// of the places.
constexpr int MAX_SUB_MESHES = 10;

// Makes a closed cube of 8 corners and 12 triangles. The bits of a corner's index give the signs
// of x, y and z, so corner 5 is (+, -, +).
std::unique_ptr<CMesh> Cube(float half)
{
    auto m = std::make_unique<CMesh>();
    for (int i = 0; i < 8; ++i)
        m->m_AllPositions.push_back({(i & 1) ? half : -half, (i & 2) ? half : -half, (i & 4) ? half : -half});
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads) {
        // Splits the quad along the diagonal from q[0] to q[2]. Both triangles run against the
        // order listed in the table, so they face the same way.
        const int tris[2][3] = {{q[0], q[2], q[1]}, {q[0], q[3], q[2]}};
        for (const auto& t : tris) {
            TMeshTriangle tri;
            tri.v[0] = uint16_t(t[0]), tri.v[1] = uint16_t(t[1]), tri.v[2] = uint16_t(t[2]);
            m->m_Faces.push_back(tri);
            m->m_FaceRecords.emplace_back();
        }
    }
    m->m_VertexCount = 8;
    m->m_FaceCount = uint32_t(m->m_Faces.size());
    // Bounds and normals are derived from the positions and faces, so they are computed after both
    // are filled in.
    m->ComputeDerivedBounds();
    m->RebuildFaceNormals();
    return m;
}

CMeshNode Node(int32_t type, const TVector3& at, const uint8_t* data, size_t length)
{
    CMeshNode node;
    node.m_Type = type;
    node.m_Transform.m_Position = at;
    node.SetData(data, uint32_t(length));
    return node;
}

// Hangs a sub-mesh on its parent. The attach node's index and the sub-mesh are pushed together, so
// entry i of one list belongs to entry i of the other. The parent pointer is not owning, while the
// parent's list takes over the sub-mesh.
void AttachSub(CMesh& parent, std::unique_ptr<CMesh> sub, const TVector3& at)
{
    sub->m_Parent = &parent;
    sub->m_Root = parent.m_Root;
    parent.m_AttachNodes.push_back(uint32_t(parent.AddNode(Node(MESH_NODE_ATTACH_POINT, at, nullptr, 0), false)));
    parent.m_SubMeshes.push_back(std::move(sub));
}

// Writes a 15-byte head (kind, three raw floats, length with the low byte first) and then the
// data. The length has 16 bits, so data must stay below 65536 bytes.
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
    TVehicleDriveRecord drive;
    drive.torquePointCount = 3;
    drive.torque[1] = {10, 2000};
    drive.torque[2] = {20, 1000};
    Record(seed, 0, {}, WriteVehicleDriveRecord(drive));
    Record(seed, 1, {}, WriteVehicleBodyRecord(TVehicleBodyRecord()));
    Record(seed, 2, {}, WriteVehicleItemRecord(TVehicleItemRecord()));
    // The bits of i place the wheels at the four corners (-1, -1) to (1, 1). They come before the
    // trailer record, so all four go to the vehicle.
    for (int i = 0; i < 4; ++i)
        Record(seed, 3, {(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, 0}, WriteWheelParameters(TWheelParameters()));
    Record(seed, 4, {-4, 0, 0}, WriteVehicleDriveRecord(TVehicleDriveRecord()));
    Record(seed, 5, {1, 0, 0}, WritePointMassNode({500, 1}));
    seeds.push_back(seed);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        PlatformSetDebugEcho(false);
        return true;
    }();
    (void)quiet;
    auto mesh = Cube(1.0f);
    // Must be the first node added, because a record of kind 0 replaces the data of m_Nodes[0].
    mesh->AddNode(Node(MESH_NODE_VEHICLE_PARAMETERS, {}, nullptr, 0), false);
    CMesh* trailer = nullptr;
    CByteReader reader(data, size);
    for (int n = 0; n < MAX_RECORDS && reader.Remaining() > 0; ++n) {
        const uint8_t kind = reader.ReadU8() % 6;
        TVector3 at;
        at.x = reader.ReadF32();
        at.y = reader.ReadF32();
        at.z = reader.ReadF32();
        const uint16_t length = reader.ReadU16();
        // Checked before the data is touched: a failed read or a length beyond the input ends the
        // loop, so SetData gets a range that lies inside the input.
        if (!reader.IsOk() || length > reader.Remaining())
            break;
        // Taken before Skip moves the reader past the data.
        const uint8_t* bytes = reader.Current();
        reader.Skip(length);
        switch (kind) {
        case 0: mesh->m_Nodes[0].SetData(bytes, length); break;
        case 1: mesh->AddNode(Node(MESH_NODE_VEHICLE_BODY, at, bytes, length), false); break;
        case 2: mesh->AddNode(Node(MESH_NODE_VEHICLE_EXTRA, at, bytes, length), false); break;
        case 3: {
            // A wheel on the vehicle, or on the trailer once there is one.
            CMesh& owner = trailer && (length & 1) ? *trailer : *mesh;
            // Leaves the switch, not the loop, so later records are still read.
            if (owner.m_SubMeshes.size() >= MAX_SUB_MESHES)
                break;
            // The data length also sets the wheel's size, from 0.25 to 0.85; a length of 8 gives
            // 0.35.
            auto wheel = Cube(0.25f + float(length % 7) * 0.1f);
            // Numbers by sub-meshes and not by wheels: after four wheels and the trailer, the
            // vehicle's next one is wheel6, which leaves a gap for the builder to deal with.
            wheel->m_Name = "wheel" + std::to_string(owner.m_SubMeshes.size() + 1);
            wheel->AddNode(Node(MESH_NODE_WHEEL, {0, 0, -0.5f}, bytes, length), false);
            AttachSub(owner, std::move(wheel), at);
            break;
        }
        case 4: {
            // A second trailer record is ignored, as later wheel records need one clear trailer to
            // go to.
            if (trailer || mesh->m_SubMeshes.size() >= MAX_SUB_MESHES)
                break;
            auto towed = Cube(0.5f);
            towed->m_Name = "trailer";
            towed->AddNode(Node(MESH_NODE_VEHICLE_PARAMETERS, {}, bytes, length), false);
            towed->AddNode(Node(MESH_NODE_POINT_MASSES, {}, nullptr, 0), false);
            // Stays valid after the move below, since moving a unique_ptr does not move the mesh
            // it owns.
            trailer = towed.get();
            AttachSub(*mesh, std::move(towed), at);
            break;
        }
        default: mesh->AddNode(Node(MESH_NODE_POINT_MASSES, at, bytes, length), false); break;
        }
    }
    CVehicleModel model;
    model.Init(std::move(mesh));
    // Follows the chain of towed models, so the trailer's curve and steering are read as well as
    // the vehicle's.
    for (const CVehicleModel* m = &model; m; m = m->m_Towed.get()) {
        // Covers a negative speed, standstill, ordinary speeds and one far past the end of a
        // torque curve.
        for (float speed : {-1.0f, 0.0f, 3.0f, 50.0f, 1.0e9f})
            (void)m->EvaluateTorque(speed);
        (void)m->SteerRate(10.0f);
        (void)m->ReturnRate(10.0f);
    }
    return 0;
}
