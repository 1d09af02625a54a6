// Vehicle models: the drive, body and item records over their defaults (and what they do with broken bytes), the
// torque curve and steering rates the drive reads, the wheel spheres, and the towed vehicle built from a sub-mesh.
#include "physics/VehicleModel.h"
#include "core/ResourceLibrary.h"
#include "physics/MeshResourceLoader.h"
#include "physics/RigidBodyNodes.h"
#include "scene/Mesh.h"
#include "tests/DebugCapture.h"
#include "tests/scene/MeshTestUtil.h"
#include "tools/meshcompiler/MeshCompiler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

namespace {

// Builds a free-standing node that no mesh owns yet. Only the type, the position and the payload
// are set. An empty payload is fine and gives a node of length 0, which is how the attach points
// are made.
CMeshNode Node(int32_t type, const std::vector<uint8_t>& data, TVector3 position = {})
{
    CMeshNode node;
    node.m_Type = type;
    node.m_Transform.m_Position = position;
    node.SetData(data.data(), uint32_t(data.size()));
    return node;
}

// Takes a default drive record and replaces only its curve: the count comes from the list and the
// points are written from index 0. The list has to fit the record's fixed torque array, because
// the loop does not check. Entries past the list keep their defaults.
TVehicleDriveRecord WithCurve(std::initializer_list<TTorquePoint> points)
{
    TVehicleDriveRecord drive;
    drive.torquePointCount = int32_t(points.size());
    int i = 0;
    for (const TTorquePoint& p : points)
        drive.torque[i++] = p;
    return drive;
}

// Traces the curve by hand. At speed 5 between {0, 1000} and {10, 3000} the result is 1000 + 5/10
// * 2000 = 2000, and at 15 in the three-point case it is halfway from 3000 down to 1000, again
// 2000. Outside the points the nearest end value holds. Where two points share speed 10 the
// earlier one answers, 1500 and not 2500.
TEST(VehicleModelTest, TheTorqueCurveHoldsItsEndsAndInterpolatesBetweenPoints)
{
    struct TCase
    {
        const char* name;
        TVehicleDriveRecord drive;
        float speed, torque;
    };
    const TCase cases[] = {
        {"default, standing", TVehicleDriveRecord(), 0.0f, 3000.0f},
        {"default, backwards", TVehicleDriveRecord(), -12.0f, 3000.0f},
        {"default, fast", TVehicleDriveRecord(), 1.0e6f, 3000.0f},
        {"two points, between", WithCurve({{0, 1000}, {10, 3000}}), 5.0f, 2000.0f},
        {"two points, beyond", WithCurve({{0, 1000}, {10, 3000}}), 20.0f, 3000.0f},
        {"two points, below", WithCurve({{0, 1000}, {10, 3000}}), -1.0f, 1000.0f},
        {"three points, second span", WithCurve({{0, 0}, {10, 3000}, {20, 1000}}), 15.0f, 2000.0f},
        {"repeated speed", WithCurve({{0, 500}, {10, 1500}, {10, 2500}, {30, 2500}}), 10.0f, 1500.0f},
    };
    for (const TCase& c : cases) {
        CVehicleModel model;
        // The curve is read straight from the drive record, so no mesh and no Init are needed
        // here.
        model.m_Drive = c.drive;
        EXPECT_FLOAT_EQ(model.EvaluateTorque(c.speed), c.torque) << c.name;
    }
}

// Both rates run linearly from their rest value at speed 0 to their value at 27.77 and are clamped
// outside that range, so -3 behaves like 0 and 100 like 27.77. The last case is the midpoint:
// 13.885 is half of 27.77, giving (5 + 0.2) / 2 = 2.6 for steering and (8 + 0.2) / 2 = 4.1 for the
// return.
TEST(VehicleModelTest, SteeringRatesBlendFromRestToFullSpeed)
{
    const CVehicleModel model;
    struct TCase
    {
        float speed, steer, ret;
    };
    const TCase cases[] = {
        {0.0f, 5.0f, 8.0f}, {-3.0f, 5.0f, 8.0f}, {27.77f, 0.2f, 0.2f}, {100.0f, 0.2f, 0.2f}, {13.885f, 2.6f, 4.1f}};
    for (const TCase& c : cases) {
        EXPECT_NEAR(model.SteerRate(c.speed), c.steer, 1e-5f) << c.speed;
        EXPECT_NEAR(model.ReturnRate(c.speed), c.ret, 1e-5f) << c.speed;
    }
}

// A record read from fewer bytes than its full size keeps the default of each field the bytes do
// not reach. The test writes records whose fields differ from the defaults, then reads them back
// cut short, whole and from nothing.
TEST(VehicleModelTest, RecordsAreLaidOverTheirDefaults)
{
    const TVehicleDriveRecord defaults;
    EXPECT_EQ(WriteVehicleDriveRecord(defaults).size(), VEHICLE_DRIVE_RECORD_BYTES);
    EXPECT_EQ(WriteVehicleBodyRecord(TVehicleBodyRecord()).size(), VEHICLE_BODY_RECORD_BYTES);
    EXPECT_EQ(WriteVehicleItemRecord(TVehicleItemRecord()).size(), VEHICLE_ITEM_RECORD_BYTES);

    // A 40-byte node: drive type, steering, the count and the first point's speed; everything after stays.
    TVehicleDriveRecord changed;
    changed.driveType = DRIVE_REAR;
    changed.maxSteerAngle = 0.5f;
    changed.rearSteerRatio = 0.25f;
    changed.torquePointCount = 2;
    changed.torque[0] = {1.0f, 1234.0f};
    changed.torque[1] = {9.0f, 4321.0f};
    changed.boostCapacity = 99.0f;
    changed.fuelUse = 3.0f;
    const std::vector<uint8_t> bytes = WriteVehicleDriveRecord(changed);
    // The cut falls inside the first torque point, between its speed and its torque. That point
    // therefore ends up mixed: speed 1 from the bytes, torque 3000 from the defaults instead of
    // the 1234 that was written.
    const TVehicleDriveRecord short40 = ReadVehicleDriveRecord(bytes.data(), 40);
    EXPECT_EQ(short40.driveType, DRIVE_REAR);
    EXPECT_EQ(short40.maxSteerAngle, 0.5f);
    EXPECT_EQ(short40.rearSteerRatio, 0.25f);
    EXPECT_EQ(short40.torque[0].speed, 1.0f);
    EXPECT_EQ(short40.torque[0].torque, 3000.0f);
    EXPECT_EQ(short40.boostCapacity, defaults.boostCapacity);
    EXPECT_EQ(short40.fuelUse, defaults.fuelUse);
    const TVehicleDriveRecord whole = ReadVehicleDriveRecord(bytes.data(), bytes.size());
    EXPECT_EQ(whole.torque[1].torque, 4321.0f);
    EXPECT_EQ(whole.fuelUse, 3.0f);
    // A null pointer with length 0 is a valid input and yields the plain defaults, with a curve of
    // one point.
    const TVehicleDriveRecord none = ReadVehicleDriveRecord(nullptr, 0);
    EXPECT_EQ(none.torquePointCount, 1);
    EXPECT_EQ(none.fuelAtStart, 50.0f);

    TVehicleBodyRecord body;
    EXPECT_EQ(body.maximumDamage, 100.0f);
    body.maximumDamage = 250.0f;
    body.inverseMaximum = 0.004f;
    const auto bodyBytes = WriteVehicleBodyRecord(body);
    // Four bytes cover maximumDamage alone. The inverse is a stored field that reading does not
    // derive again, so it stays at the default 0.01 (1/100) although the maximum is now 250 and
    // the written inverse was 0.004.
    const TVehicleBodyRecord readBody = ReadVehicleBodyRecord(bodyBytes.data(), 4);
    EXPECT_EQ(readBody.maximumDamage, 250.0f);
    EXPECT_EQ(readBody.inverseMaximum, 0.01f);
    EXPECT_EQ(readBody.impactThreshold, 30000.0f);

    TVehicleItemRecord items;
    items.inventoryCapacity = 40;
    const auto itemBytes = WriteVehicleItemRecord(items);
    EXPECT_EQ(ReadVehicleItemRecord(itemBytes.data(), itemBytes.size()).inventoryCapacity, 40);
    EXPECT_EQ(ReadVehicleItemRecord(nullptr, 0).value4, 400);
}

// Each case damages one default record, sends it through the writer and reader, and expects the
// repaired value together with one matching debug line. The repairs differ: counts are clamped,
// single bad values fall back to their default, and a curve that runs backwards is cut.
TEST(VehicleModelTest, BrokenDriveRecordsAreMendedWithADebugLine)
{
    struct TCase
    {
        const char* name;
        // The lambdas in the table capture nothing, so they convert to plain function pointers. A
        // case that needs outside state would need another member type.
        void (*edit)(TVehicleDriveRecord&);
        void (*check)(const TVehicleDriveRecord&);
        const char* line;
    };
    const TCase cases[] = {
        {"no points", [](TVehicleDriveRecord& d) { d.torquePointCount = 0; },
         [](const TVehicleDriveRecord& d) { EXPECT_EQ(d.torquePointCount, 1); }, "0 torque points"},
        {"too many points", [](TVehicleDriveRecord& d) { d.torquePointCount = 1000; },
         [](const TVehicleDriveRecord& d) { EXPECT_EQ(d.torquePointCount, MAX_TORQUE_POINTS); }, "1000 torque points"},
        {"drive type", [](TVehicleDriveRecord& d) { d.driveType = 9; },
         [](const TVehicleDriveRecord& d) { EXPECT_EQ(d.driveType, DRIVE_FRONT); }, "drive type 9 unknown"},
        {"fuel use", [](TVehicleDriveRecord& d) { d.fuelUse = std::numeric_limits<float>::infinity(); },
         [](const TVehicleDriveRecord& d) { EXPECT_EQ(d.fuelUse, 1.0f); }, "not a number"},
        {"first point", [](TVehicleDriveRecord& d) { d.torque[0].torque = std::numeric_limits<float>::quiet_NaN(); },
         [](const TVehicleDriveRecord& d) { EXPECT_EQ(d.torque[0].torque, 3000.0f); }, "torque point 0"},
        {"descending",
         [](TVehicleDriveRecord& d) {
             // Point 2 at speed 5 comes after point 1 at speed 10, so the curve ends before it:
             // the count drops from 3 to 2 and the 9000 is never reached.
             d.torquePointCount = 3;
             d.torque[1] = {10, 2000};
             d.torque[2] = {5, 9000};
         },
         [](const TVehicleDriveRecord& d) { EXPECT_EQ(d.torquePointCount, 2); }, "torque point 2"},
    };
    for (const TCase& c : cases) {
        TVehicleDriveRecord record;
        c.edit(record);
        // The writer has to pass the broken values through unchanged, otherwise the reader would
        // have nothing to mend.
        const auto bytes = WriteVehicleDriveRecord(record);
        // The capture must exist before the read, because the debug line is issued there. A fresh
        // one per case keeps the counts apart.
        CDebugCapture debug;
        const TVehicleDriveRecord read = ReadVehicleDriveRecord(bytes.data(), bytes.size());
        SCOPED_TRACE(c.name);
        c.check(read);
        EXPECT_EQ(debug.Count(c.line), 1) << c.name;
    }
}

// A vehicle: a body cube with point masses and a kind-51 node, n wheel cubes on carriers at the corners, and
// optionally a trailer sub-mesh with a drive record and one wheel of its own.
std::unique_ptr<CMesh> MakeVehicle(int wheels, bool trailer)
{
    auto vehicle = meshtest::MakeCube();
    // The 1000 is the mass that the towed-vehicle test expects for the body.
    vehicle->AddNode(Node(MESH_NODE_POINT_MASSES, WritePointMassNode({1000, 1})), false);
    vehicle->AddNode(Node(MESH_NODE_VEHICLE_PARAMETERS, WriteVehicleDriveRecord(TVehicleDriveRecord())), false);
    TVehicleItemRecord items;
    items.inventoryCapacity = 60;
    vehicle->AddNode(Node(MESH_NODE_VEHICLE_EXTRA, WriteVehicleItemRecord(items)), false);
    // Keeps two lists in step: entry i of m_AttachNodes holds the node index of the carrier for
    // m_SubMeshes[i], so both must be appended together. The raw parent pointer stays valid after
    // the function returns, since moving the unique_ptr does not move the mesh.
    auto attach = [&](std::unique_ptr<CMesh> sub, const TVector3& at) {
        sub->m_Parent = vehicle.get();
        vehicle->m_AttachNodes.push_back(uint32_t(vehicle->AddNode(Node(MESH_NODE_ATTACH_POINT, {}, at), false)));
        vehicle->m_SubMeshes.push_back(std::move(sub));
    };
    for (int i = 0; i < wheels; ++i) {
        auto wheel = meshtest::MakeCube(0.4f);
        wheel->ComputeDerivedBounds();
        wheel->m_Name = "wheel" + std::to_string(i + 1);
        // The hub half a unit below the carrier.
        wheel->AddNode(Node(MESH_NODE_WHEEL, WriteWheelParameters(TWheelParameters()), {0, 0, -0.5f}), false);
        // The two low bits of i pick the corner: 0 is (-1, -1), 1 is (1, -1), 2 is (-1, 1) and 3
        // is (1, 1). With two wheels both sit at y = -1, and a fifth would land on the first.
        attach(std::move(wheel), TVector3((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, 0.0f));
    }
    // The trailer is attached after the wheels, so its sub-mesh index equals the wheel count. The
    // towed test relies on this when it looks for index 2.
    if (trailer) {
        auto towed = meshtest::MakeCube(0.5f);
        towed->ComputeDerivedBounds();
        towed->m_Name = "trailer";
        towed->AddNode(Node(MESH_NODE_POINT_MASSES, WritePointMassNode({200, 1})), false);
        TVehicleDriveRecord drive;
        // Differs from the default drive type, so a test can tell that the towed vehicle read its
        // own record.
        drive.driveType = DRIVE_NONE;
        towed->AddNode(Node(MESH_NODE_VEHICLE_PARAMETERS, WriteVehicleDriveRecord(drive)), false);
        // Unlike the body's wheels, this one carries no MESH_NODE_WHEEL node, yet it is still
        // expected to count as a wheel of the trailer.
        auto wheel = meshtest::MakeCube(0.3f);
        wheel->ComputeDerivedBounds();
        wheel->m_Name = "wheel1";
        wheel->m_Parent = towed.get();
        // Linked by hand because attach always hangs a sub-mesh on the vehicle, while this wheel
        // belongs to the trailer.
        towed->m_AttachNodes.push_back(uint32_t(towed->AddNode(Node(MESH_NODE_ATTACH_POINT, {}), false)));
        towed->m_SubMeshes.push_back(std::move(wheel));
        attach(std::move(towed), TVector3(-4, 0, 0));
    }
    vehicle->ComputeDerivedBounds();
    return vehicle;
}

TEST(VehicleModelTest, EveryWheelSubMeshGivesAWheelModelAndACollisionSphere)
{
    auto mesh = MakeVehicle(4, false);
    ASSERT_NE(mesh, nullptr);
    CVehicleModel model;
    // Init takes over the mesh and leaves the local pointer empty, so everything below goes
    // through the model's own mesh.
    model.Init(std::move(mesh));
    ASSERT_EQ(model.GetWheelCount(), 4u);
    EXPECT_EQ(model.m_ItemRecord.inventoryCapacity, 60);
    EXPECT_EQ(model.m_Towed, nullptr);
    const CMesh& m = *model.m_Body.m_Mesh;
    std::vector<int32_t> spheres;
    // MakeVehicle adds no sphere nodes in its own calls; the four looked for here are expected
    // from Init, one per wheel.
    m.CollectNodesByType(MESH_NODE_BOUNDING_SPHERES, spheres);
    ASSERT_EQ(spheres.size(), 4u);
    for (size_t i = 0; i < spheres.size(); ++i) {
        const CMeshNode& node = m.m_Nodes[size_t(spheres[i])];
        TSphereNode sphere;
        ASSERT_TRUE(ReadSphereNode(node, spheres[i], sphere));
        // The wheel cube was made with 0.4, and the margin of 0.01 on top gives 0.41.
        EXPECT_FLOAT_EQ(sphere.radius, 0.41f) << "half the wheel's height and a hundredth";
        // The carrier sits at z = 0 and the wheel node 0.5 below it, so the sphere has to combine
        // both offsets.
        EXPECT_NEAR(node.m_Transform.m_Position.z, -0.5f, 1e-5f) << "at the hub below the carrier";
        EXPECT_NEAR(std::fabs(node.m_Transform.m_Position.x), 1.0f, 1e-5f);
    }
    EXPECT_EQ(model.m_Body.m_SphereTree.m_ChildCount, 4) << "the body collides through its wheel spheres";
}

// A child with a drive record is split off as a model of its own, with its own wheels and mass.
// The masses stay apart: the body reports 1000, not 1200 with the trailer added.
TEST(VehicleModelTest, AChildMeshWithADriveRecordBecomesTheTowedVehicle)
{
    auto mesh = MakeVehicle(2, true);
    ASSERT_NE(mesh, nullptr);
    CVehicleModel model;
    model.Init(std::move(mesh));
    EXPECT_EQ(model.GetWheelCount(), 2u) << "the trailer is not a wheel";
    ASSERT_NE(model.m_Towed, nullptr);
    ASSERT_EQ(model.m_TowedSubMesh, 2);
    EXPECT_TRUE(model.m_Body.m_Mesh->m_SubMeshes[2]->m_Flags & MESH_FLAG_NO_INSTANCE) << "not drawn with us";
    EXPECT_EQ(model.m_Towed->m_Drive.driveType, DRIVE_NONE);
    EXPECT_EQ(model.m_Towed->GetWheelCount(), 1u);
    EXPECT_FLOAT_EQ(model.m_Towed->m_Body.m_MassProperties.mass, 200.0f);
    EXPECT_FLOAT_EQ(model.m_Body.m_MassProperties.mass, 1000.0f);
}

const char* const BODY_RECIPE = "mesh body\nmaterial m ff808080\nbox m -1 -1 -1 1 1 1\n";

TEST(VehicleModelTest, TheCompilerWritesVehicleRecordsMountsAndMuzzles)
{
    std::string error;
    // The adjacent literals join into one string, and the vehicle statement is a single recipe
    // line up to its newline. The checks below mostly pick the last value of a group, such as 0.4
    // after steer, 100 after boost and 0.5 after fuel, which shows that the whole group was read
    // in order.
    auto mesh = CompileMeshRecipe(std::string(BODY_RECIPE) +
                                      "vehicle drive 2 steer 0.5 4 6 0.3 0.4 rearsteer 0.1 torque 0 1000 torque 10 "
                                      "3000 boost 5 2 0.1 2 100 handbrake 900 torquefactor 1.5 jump 3 throttleramp 2 "
                                      "analog 0.1 2 3 4 fuel 20 30 0.5\n"
                                      "vehiclebody maxdamage 200 heat 300 impact 5000\n"
                                      "vehicleitems 75\n"
                                      "mount item 3 1 0 1\nmount general 0 1 1\nmuzzle 2 0 0\n",
                                  "vehicle.recipe", error);
    ASSERT_NE(mesh, nullptr) << error;
    // Uses EXPECT because ASSERT returns without a value, which a lambda returning a reference
    // cannot do. When the kind is missing the index is raised to 0, so the failure is recorded and
    // node 0 is returned instead of indexing with a negative number.
    auto node = [&](int32_t kind) -> const CMeshNode& {
        const int32_t i = mesh->FindNodeIndex(kind);
        EXPECT_GE(i, 0) << kind;
        return mesh->m_Nodes[size_t(std::max(i, 0))];
    };
    const CMeshNode& driveNode = node(MESH_NODE_VEHICLE_PARAMETERS);
    // The length is checked first, since the reader would fill a short record from the defaults
    // and hide the loss.
    ASSERT_EQ(driveNode.GetDataLength(), VEHICLE_DRIVE_RECORD_BYTES);
    const TVehicleDriveRecord d = ReadVehicleDriveRecord(driveNode.GetData(), driveNode.GetDataLength());
    EXPECT_EQ(d.driveType, DRIVE_ALL);
    EXPECT_EQ(d.returnRateAtSpeed, 0.4f);
    EXPECT_EQ(d.rearSteerRatio, 0.1f);
    EXPECT_EQ(d.torquePointCount, 2);
    EXPECT_EQ(d.torque[1].torque, 3000.0f);
    EXPECT_EQ(d.boostForce, 100.0f);
    EXPECT_EQ(d.handbrakeTorque, 900.0f);
    EXPECT_EQ(d.analogBlendAtSpeed, 4.0f);
    EXPECT_EQ(d.fuelUse, 0.5f);
    const CMeshNode& bodyNode = node(MESH_NODE_VEHICLE_BODY);
    const TVehicleBodyRecord b = ReadVehicleBodyRecord(bodyNode.GetData(), bodyNode.GetDataLength());
    EXPECT_EQ(b.maximumDamage, 200.0f);
    // The recipe gives only the maximum of 200; the compiler derives the inverse, 1/200 = 0.005.
    EXPECT_FLOAT_EQ(b.inverseMaximum, 0.005f);
    EXPECT_EQ(b.heatThreshold, 300.0f);
    EXPECT_EQ(b.impactThreshold, 5000.0f);
    EXPECT_EQ(b.fireHeat, 300.0f);
    const CMeshNode& itemNode = node(MESH_NODE_VEHICLE_EXTRA);
    EXPECT_EQ(ReadVehicleItemRecord(itemNode.GetData(), itemNode.GetDataLength()).inventoryCapacity, 75);
    const CMeshNode& itemMount = node(MESH_NODE_ITEM_MOUNT);
    // The item number is stored in a single byte, which is why 256 is among the refused lines
    // below.
    ASSERT_EQ(itemMount.GetDataLength(), 1u);
    EXPECT_EQ(itemMount.GetData()[0], 3);
    EXPECT_EQ(itemMount.m_Transform.m_Position, TVector3(1, 0, 1));
    EXPECT_EQ(node(MESH_NODE_GENERAL_MOUNT).m_Transform.m_Position, TVector3(0, 1, 1));
    EXPECT_EQ(node(MESH_NODE_ITEM_MUZZLE).m_Transform.m_Position, TVector3(2, 0, 0));

    // Each line breaks one rule: too few values, an unknown word, a number out of range, or a
    // maximum of 0, which has no inverse. The compiler refuses a descending curve outright,
    // whereas the record reader only shortens it.
    const char* bad[] = {
        "vehicle drive 4",
        "vehicle torque 10 1 torque 5 1",
        "vehicle steer 1 2",
        "vehicle speed 3",
        "vehiclebody maxdamage 0",
        "vehiclebody armour 3",
        "vehicleitems -1",
        "mount item 256 0 0 0",
        "mount item 1 0 0",
        "mount side 0 0 0",
        "muzzle 1 2",
        "vehicle fuel 1 2",
    };
    for (const char* line : bad) {
        EXPECT_EQ(CompileMeshRecipe(std::string(BODY_RECIPE) + line + "\n", "bad.recipe", error), nullptr) << line;
        // The message must name the file and the line of the fault, not just report a failure.
        EXPECT_NE(error.find("bad.recipe:4:"), std::string::npos) << line << ": " << error;
    }
    // The speeds rise from 0 to 8, so the order is valid and only the ninth point can cause the
    // refusal.
    std::string nine = "vehicle";
    for (int i = 0; i < 9; ++i)
        nine += " torque " + std::to_string(i) + " 100";
    EXPECT_EQ(CompileMeshRecipe(std::string(BODY_RECIPE) + nine + "\n", "bad.recipe", error), nullptr)
        << "at most eight curve points";
}

#ifdef VALMORA_PHYSICS_TEST_GAME_DIR
TEST(VehicleModelTest, TheDataSetBuggyLoadsAsAVehicleTowingItsCart)
{
    const std::string path = std::string(VALMORA_PHYSICS_TEST_GAME_DIR) + "/data/meshes/buggy.mesh";
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    // Declared before the library, which is given its address, so the loader is destroyed after
    // it.
    CMeshResourceLoader loader;
    CResourceLibrary library;
    library.SetLoader(RESOURCE_MESH, &loader);
    int32_t type = CResourceLibrary::GetTypeForName(path.c_str());
    void* object = library.LoadResource(path.c_str(), type, nullptr);
    ASSERT_NE(object, nullptr);
    // Checked before the cast below, because a static_cast from void* cannot notice a wrong type.
    ASSERT_EQ(type, RESOURCE_VEHICLE);
    const auto* model = static_cast<const CVehicleModel*>(object);
    EXPECT_FLOAT_EQ(model->m_Body.m_MassProperties.mass, 600.0f);
    EXPECT_EQ(model->m_Drive.driveType, DRIVE_REAR);
    EXPECT_EQ(model->m_Drive.torquePointCount, 3);
    EXPECT_FLOAT_EQ(model->EvaluateTorque(7.5f), 2750.0f);
    EXPECT_FLOAT_EQ(model->EvaluateTorque(40.0f), 1500.0f);
    EXPECT_FLOAT_EQ(model->m_Drive.fuelCapacity, 40.0f);
    EXPECT_FLOAT_EQ(model->m_BodyRecord.maximumDamage, 150.0f);
    EXPECT_EQ(model->m_ItemRecord.inventoryCapacity, 80);
    ASSERT_EQ(model->GetWheelCount(), 4u);
    for (const auto& wheel : model->m_Wheels) {
        EXPECT_FLOAT_EQ(wheel->m_Radius, 0.3f);
        EXPECT_FLOAT_EQ(wheel->m_Parameters.stiffness, 18000.0f);
        EXPECT_NEAR(wheel->m_SuspensionLength, 0.3f, 1e-5f);
    }
    EXPECT_EQ(model->m_Body.m_SphereTree.m_ChildCount, 4) << "one sphere per wheel (the body has none of its own)";
    const CMesh& mesh = *model->m_Body.m_Mesh;
    EXPECT_GE(mesh.FindNodeIndex(MESH_NODE_GENERAL_MOUNT), 0);
    EXPECT_GE(mesh.FindNodeIndex(MESH_NODE_ITEM_MOUNT), 0);
    ASSERT_NE(model->m_Towed, nullptr);
    EXPECT_EQ(model->m_Towed->m_Drive.driveType, DRIVE_NONE);
    EXPECT_EQ(model->m_Towed->GetWheelCount(), 2u);
    EXPECT_FLOAT_EQ(model->m_Towed->m_Body.m_MassProperties.mass, 150.0f);
    // A negative index would turn into a huge one in the size_t conversion on the next line, so
    // the test stops here instead.
    ASSERT_GE(model->m_TowedSubMesh, 0);
    EXPECT_TRUE(mesh.m_SubMeshes[size_t(model->m_TowedSubMesh)]->m_Flags & MESH_FLAG_NO_INSTANCE);
    // Loaded without an entry, the object is the caller's to give back.
    loader.Unload(object, type);
}
#endif

} // namespace
