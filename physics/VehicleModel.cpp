// Vehicle models: their records and wheels taken from the mesh and its sub-meshes, and the curves the drive reads.
#include "physics/VehicleModel.h"

#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/DebugPrintf.h"
#include "physics/RigidBodyNodes.h"
#include "scene/Mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Writes a default record to bytes, copies the given data over its start and loads the result
// back. Fields beyond the end of a short block therefore keep their defaults: 40 bytes of data
// replace only the first 40 bytes of the image. Data longer than recordBytes is cut there, and
// null or empty data yields a plain default record. The image must be at least recordBytes long,
// so that constant has to follow any change to the serialized layout.
template <typename TRecord, typename TWrite, typename TSerialize>
TRecord LayOver(const uint8_t* data, size_t size, size_t recordBytes, TWrite write, TSerialize serialize)
{
    std::vector<uint8_t> block = write(TRecord());
    if (data && size > 0)
        std::memcpy(block.data(), data, std::min(size, recordBytes));
    TRecord record;
    CByteReader reader(block);
    CLoadArchive ar(reader);
    serialize(ar, record);
    return record;
}

// Replaces NaN and infinities only; a finite value passes however large or negative it is.
void Mend(float& value, float fallback, const char* name)
{
    if (std::isfinite(value))
        return;
    DebugPrintf("CVehicleModel: %s is not a number; %g used\n", name, double(fallback));
    value = fallback;
}

// A mesh and its sub-meshes copied through their file images (a file holds one mesh; its sub-meshes are files of
// their own). Null when any part does not parse back.
std::unique_ptr<CMesh> CopyMeshTree(const CMesh& source, CMesh* parent)
{
    auto copy = std::make_unique<CMesh>();
    copy->m_Parent = parent;
    copy->m_Root = parent ? parent->m_Root : copy.get();
    const std::vector<uint8_t> image = source.Write();
    if (!copy->Parse(image.data(), image.size()))
        return nullptr;
    // Set again so that the links hold whatever Parse did to them. The root must be right before
    // the loop, because each child takes its own from parent->m_Root.
    copy->m_Parent = parent;
    copy->m_Root = parent ? parent->m_Root : copy.get();
    for (size_t i = 0; i < source.m_SubMeshes.size() && i < copy->m_SubMeshes.size(); ++i) {
        if (!source.m_SubMeshes[i])
            continue;
        copy->m_SubMeshes[i] = CopyMeshTree(*source.m_SubMeshes[i], copy.get());
        // One failed part discards the whole copy, so a caller never gets a tree with a piece
        // missing.
        if (!copy->m_SubMeshes[i])
            return nullptr;
    }
    return copy;
}

} // namespace

// Every repair falls back to a usable value and prints a debug line, so a damaged record still
// gives a vehicle. The point count is clamped before the torque loop, which uses it to index a
// fixed array.
TVehicleDriveRecord ReadVehicleDriveRecord(const uint8_t* data, size_t size)
{
    auto d = LayOver<TVehicleDriveRecord>(
        data, size, VEHICLE_DRIVE_RECORD_BYTES, WriteVehicleDriveRecord,
        [](CLoadArchive& ar, TVehicleDriveRecord& r) { return SerializeVehicleDriveRecord(ar, r); });
    const TVehicleDriveRecord defaults;
    if (d.driveType < DRIVE_FRONT || d.driveType > DRIVE_NONE) {
        DebugPrintf("CVehicleModel: drive type %d unknown; front drive used\n", d.driveType);
        d.driveType = DRIVE_FRONT;
    }
    if (d.torquePointCount < 1 || d.torquePointCount > MAX_TORQUE_POINTS) {
        DebugPrintf("CVehicleModel: %d torque points; kept within 1..%d\n", d.torquePointCount, MAX_TORQUE_POINTS);
        d.torquePointCount = std::clamp(d.torquePointCount, 1, MAX_TORQUE_POINTS);
    }
    // This array and the next are paired by position. A new field has to go into both at the same
    // place, or values would be mended with another field's default.
    float* floats[] = {&d.maxSteerAngle,     &d.steerRateAtRest, &d.returnRateAtRest,  &d.steerRateAtSpeed,
                       &d.returnRateAtSpeed, &d.unused24,        &d.rearSteerRatio,    &d.boostCapacity,
                       &d.boostAtStart,      &d.boostRecharge,   &d.boostTorqueFactor, &d.boostForce,
                       &d.handbrakeTorque,   &d.torqueFactor,    &d.jumpSpeed,         &d.throttleRamp,
                       &d.analogMinFactor,   &d.analogExponent,  &d.analogBlendAtRest, &d.analogBlendAtSpeed,
                       &d.unused152,         &d.fuelAtStart,     &d.fuelCapacity,      &d.fuelUse};
    const float* fallbacks[] = {&defaults.maxSteerAngle,     &defaults.steerRateAtRest,    &defaults.returnRateAtRest,
                                &defaults.steerRateAtSpeed,  &defaults.returnRateAtSpeed,  &defaults.unused24,
                                &defaults.rearSteerRatio,    &defaults.boostCapacity,      &defaults.boostAtStart,
                                &defaults.boostRecharge,     &defaults.boostTorqueFactor,  &defaults.boostForce,
                                &defaults.handbrakeTorque,   &defaults.torqueFactor,       &defaults.jumpSpeed,
                                &defaults.throttleRamp,      &defaults.analogMinFactor,    &defaults.analogExponent,
                                &defaults.analogBlendAtRest, &defaults.analogBlendAtSpeed, &defaults.unused152,
                                &defaults.fuelAtStart,       &defaults.fuelCapacity,       &defaults.fuelUse};
    for (size_t i = 0; i < std::size(floats); ++i)
        Mend(*floats[i], *fallbacks[i], "a drive value");
    // Equal neighbouring speeds are allowed, falling ones are not. With speeds 0, 10, 5 and 20,
    // point 2 breaks the order, the count becomes 2 and the point at 20 is dropped as well.
    for (int32_t i = 0; i < d.torquePointCount; ++i) {
        TTorquePoint& p = d.torque[i];
        if (!std::isfinite(p.speed) || !std::isfinite(p.torque) || (i > 0 && p.speed < d.torque[i - 1].speed)) {
            // A curve is read by its ascending speeds; a point that breaks them ends it.
            DebugPrintf("CVehicleModel: torque point %d is out of order or not a number; the curve ends at %d\n", i,
                        std::max(i, 1));
            if (i == 0)
                p = defaults.torque[0];
            else
                d.torquePointCount = i;
            break;
        }
    }
    return d;
}

// Only values that are not finite are mended; there is no range check here, unlike the drive type
// and point count of the drive record.
TVehicleBodyRecord ReadVehicleBodyRecord(const uint8_t* data, size_t size)
{
    auto b = LayOver<TVehicleBodyRecord>(
        data, size, VEHICLE_BODY_RECORD_BYTES, WriteVehicleBodyRecord,
        [](CLoadArchive& ar, TVehicleBodyRecord& r) { return SerializeVehicleBodyRecord(ar, r); });
    const TVehicleBodyRecord defaults;
    Mend(b.maximumDamage, defaults.maximumDamage, "maximum damage");
    Mend(b.heatThreshold, defaults.heatThreshold, "heat threshold");
    Mend(b.fireHeat, defaults.fireHeat, "fire heat");
    Mend(b.fireBurnTime, defaults.fireBurnTime, "fire burn time");
    Mend(b.heatDamageFactor, defaults.heatDamageFactor, "heat damage factor");
    Mend(b.impactThreshold, defaults.impactThreshold, "impact threshold");
    Mend(b.impactDamageFactor, defaults.impactDamageFactor, "impact damage factor");
    Mend(b.inverseMaximum, defaults.inverseMaximum, "inverse maximum");
    return b;
}

// The fields are returned as loaded, with no mending.
TVehicleItemRecord ReadVehicleItemRecord(const uint8_t* data, size_t size)
{
    return LayOver<TVehicleItemRecord>(
        data, size, VEHICLE_ITEM_RECORD_BYTES, WriteVehicleItemRecord,
        [](CLoadArchive& ar, TVehicleItemRecord& r) { return SerializeVehicleItemRecord(ar, r); });
}

// Also supplies the default image that LayOver fills in, so reading and writing share one field
// order through SerializeVehicleDriveRecord. The other two writers work the same way for their
// records.
std::vector<uint8_t> WriteVehicleDriveRecord(const TVehicleDriveRecord& record)
{
    CByteWriter writer;
    CSaveArchive ar(writer);
    SerializeVehicleDriveRecord(ar, record);
    return writer.Bytes();
}

std::vector<uint8_t> WriteVehicleBodyRecord(const TVehicleBodyRecord& record)
{
    CByteWriter writer;
    CSaveArchive ar(writer);
    SerializeVehicleBodyRecord(ar, record);
    return writer.Bytes();
}

std::vector<uint8_t> WriteVehicleItemRecord(const TVehicleItemRecord& record)
{
    CByteWriter writer;
    CSaveArchive ar(writer);
    SerializeVehicleItemRecord(ar, record);
    return writer.Bytes();
}

// Takes over the mesh, which must not be null. Records, wheel spheres and the trailer's copy are
// all taken while the mesh is still in hand; then the body receives it, and the wheels and the
// towed model are built last. A record whose node is absent keeps the value it had.
void CVehicleModel::Init(std::unique_ptr<CMesh> mesh, int32_t depth)
{
    CMesh& m = *mesh;
    auto node = [&](int32_t kind) -> const CMeshNode* {
        const int32_t i = m.FindNodeIndex(kind);
        return i >= 0 ? &m.m_Nodes[size_t(i)] : nullptr;
    };
    if (const CMeshNode* drive = node(MESH_NODE_VEHICLE_PARAMETERS))
        m_Drive = ReadVehicleDriveRecord(drive->GetData(), drive->GetDataLength());
    if (const CMeshNode* body = node(MESH_NODE_VEHICLE_BODY))
        m_BodyRecord = ReadVehicleBodyRecord(body->GetData(), body->GetDataLength());
    if (const CMeshNode* items = node(MESH_NODE_VEHICLE_EXTRA))
        m_ItemRecord = ReadVehicleItemRecord(items->GetData(), items->GetDataLength());

    // Each wheel touches the ground through a collision sphere of the body, at its hub on the vehicle.
    std::vector<CMesh*> wheels;
    for (size_t i = 0; i < m.m_SubMeshes.size(); ++i) {
        CMesh* sub = m.m_SubMeshes[i].get();
        // A case-sensitive search anywhere in the name: "front_wheel" matches, "Wheel" does not.
        if (!sub || sub->m_Name.find("wheel") == std::string::npos)
            continue;
        wheels.push_back(sub);
        COrientation carrier;
        if (i < m.m_AttachNodes.size() && m.m_AttachNodes[i] < m.m_Nodes.size())
            carrier = m.m_Nodes[m.m_AttachNodes[i]].m_Transform;
        const int32_t hub = sub->FindNodeIndex(MESH_NODE_WHEEL);
        CMeshNode sphere;
        sphere.m_Type = MESH_NODE_BOUNDING_SPHERES;
        // The hub's position is local to the sub-mesh, so the attach node's transform carries it
        // onto the vehicle. Without a hub node the attach position itself is used.
        sphere.m_Transform.m_Position =
            hub >= 0 ? carrier.LocalToWorld(sub->m_Nodes[size_t(hub)].m_Transform.m_Position) : carrier.m_Position;
        // Half the wheel's height along z plus a margin of 0.01: bounds from -0.3 to 0.3 give a
        // radius of 0.31.
        const std::vector<uint8_t> radius =
            WriteSphereNode({0.5f * (sub->m_Bounds.max.z - sub->m_Bounds.min.z) + 0.01f});
        sphere.SetData(radius.data(), uint32_t(radius.size()));
        // Must happen before BuildFromMesh, which gets the mesh with these spheres in it.
        m.AddNode(sphere, false);
    }

    // The trailer: a copy of its sub-mesh (the body keeps this mesh whole), marked so that it is not drawn with us.
    std::unique_ptr<CMesh> towedMesh;
    // Stops at the first sub-mesh that carries vehicle parameters, so a vehicle tows at most one
    // other directly. m_TowedSubMesh has to be negative on entry, or no trailer is looked for.
    for (size_t i = 0; i < m.m_SubMeshes.size() && m_TowedSubMesh < 0; ++i) {
        CMesh* sub = m.m_SubMeshes[i].get();
        if (!sub || sub->FindNodeIndex(MESH_NODE_VEHICLE_PARAMETERS) < 0)
            continue;
        m_TowedSubMesh = int32_t(i);
        sub->m_Flags |= MESH_FLAG_NO_INSTANCE;
        // Bounds the recursion through Init: starting from depth 0, at most MAX_TOWED_DEPTH
        // vehicles are built behind the first.
        if (depth >= MAX_TOWED_DEPTH) {
            DebugPrintf("CVehicleModel: towed vehicles nest deeper than %d; the rest is not built\n", MAX_TOWED_DEPTH);
            break;
        }
        // The null parent makes the copy its own root, independent of this vehicle's mesh.
        towedMesh = CopyMeshTree(*sub, nullptr);
        if (!towedMesh)
            DebugPrintf("CVehicleModel: the towed vehicle's mesh could not be copied\n");
    }

    // Leaves mesh empty. The pointers in wheels lead into the moved mesh, so they are good only
    // while the body keeps it.
    m_Body.BuildFromMesh(std::move(mesh));
    for (CMesh* sub : wheels) {
        auto wheel = std::make_unique<CWheelModel>();
        // A wheel that fails to initialise is dropped, though its sphere has already gone into the
        // body. Positions in m_Wheels therefore need not match those of the wheel sub-meshes.
        if (wheel->InitFromMesh(sub))
            m_Wheels.push_back(std::move(wheel));
    }
    if (towedMesh) {
        m_Towed = std::make_unique<CVehicleModel>();
        // The towed model runs through the same steps and may find a trailer of its own.
        m_Towed->Init(std::move(towedMesh), depth + 1);
    }
}

// Reads the curve as straight lines between points and holds the end values beyond them. With
// points (0, 100), (10, 200) and (20, 50), speed 15 lies halfway along the second segment and
// gives 125, while speed 30 gives 50. The points must be in ascending order of speed, as
// ReadVehicleDriveRecord requires.
float CVehicleModel::EvaluateTorque(float wheelSpeed) const
{
    const int32_t n = std::clamp(m_Drive.torquePointCount, 1, MAX_TORQUE_POINTS);
    const TTorquePoint* p = m_Drive.torque;
    if (wheelSpeed <= p[0].speed)
        return p[0].torque;
    if (wheelSpeed >= p[n - 1].speed)
        return p[n - 1].torque;
    for (int32_t i = 1; i < n; ++i) {
        // The first point not below the speed ends the segment. Where two inner points share a
        // speed the curve steps: exactly there the earlier torque applies, just above it the later
        // one.
        if (wheelSpeed > p[i].speed)
            continue;
        const float span = p[i].speed - p[i - 1].speed;
        // In an ascending curve the span is positive here, since the speed is already known to lie
        // above the previous point. The other branch only avoids dividing by zero.
        const float f = span > 0.0f ? std::clamp((wheelSpeed - p[i - 1].speed) / span, 0.0f, 1.0f) : 1.0f;
        return p[i - 1].torque + (p[i].torque - p[i - 1].torque) * f;
    }
    return p[n - 1].torque;
}

// Blends from the rate at rest to the rate at speed and holds the latter from
// VEHICLE_STEER_FAST_SPEED on. Rates 2 and 1 give 1.5 at half that speed. A negative speed is
// clamped to zero and gets the rate at rest.
float CVehicleModel::SteerRate(float speed) const
{
    const float f = std::clamp(speed / VEHICLE_STEER_FAST_SPEED, 0.0f, 1.0f);
    return m_Drive.steerRateAtRest + (m_Drive.steerRateAtSpeed - m_Drive.steerRateAtRest) * f;
}

// Uses the same blend and clamping as SteerRate, so both rates reach their final values at the
// same speed.
float CVehicleModel::ReturnRate(float speed) const
{
    const float f = std::clamp(speed / VEHICLE_STEER_FAST_SPEED, 0.0f, 1.0f);
    return m_Drive.returnRateAtRest + (m_Drive.returnRateAtSpeed - m_Drive.returnRateAtRest) * f;
}
