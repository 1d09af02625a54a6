// Rigid-body models built from meshes with physics nodes: what they hold, how they treat broken node data, the
// mesh compiler's physics commands and the crate of the default data set.
#include "physics/RigidBodyModel.h"
#include "core/ResourceLibrary.h"
#include "physics/MeshResourceLoader.h"
#include "physics/RigidBodyNodes.h"
#include "physics/VehicleModel.h"
#include "physics/WheelModel.h"
#include "physics/convex/PolyhedronNode.h"
#include "scene/Mesh.h"
#include "tests/DebugCapture.h"
#include "tests/TestScratchDir.h"
#include "tests/scene/MeshTestUtil.h"
#include "tools/meshcompiler/MeshCompiler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

namespace {

// Compiles the recipe text and passes the result through meshtest::Reload, so the tests work on
// the reloaded mesh and not on the compiler's own object. A recipe that fails to compile is
// recorded as a test failure and gives null, which callers that touch the mesh themselves check
// first.
std::unique_ptr<CMesh> FromRecipe(const std::string& text)
{
    std::string error;
    auto compiled = CompileMeshRecipe(text, "test.recipe", error);
    EXPECT_NE(compiled, nullptr) << error;
    if (!compiled)
        return nullptr;
    return meshtest::Reload(*compiled);
}

// The model takes the mesh over, so anything a test wants to compare with the old state must be
// copied out before this call.
std::unique_ptr<CRigidBodyModel> Build(std::unique_ptr<CMesh> mesh)
{
    auto model = std::make_unique<CRigidBodyModel>();
    model->BuildFromMesh(std::move(mesh));
    return model;
}

// Makes a node with a raw payload, which lets a test give it any size or content. An empty vector
// gives a payload of zero bytes.
CMeshNode Node(int32_t type, const std::vector<uint8_t>& data, TVector3 position = {})
{
    CMeshNode node;
    node.m_Type = type;
    node.m_Transform.m_Position = position;
    node.SetData(data.data(), uint32_t(data.size()));
    return node;
}

// Copies the values as they lie in memory, in the host's byte order and without padding between
// them: three floats give 12 bytes. T must be a plain type that memcpy may copy.
template <typename T>
std::vector<uint8_t> Bytes(std::initializer_list<T> values)
{
    std::vector<uint8_t> out(values.size() * sizeof(T));
    std::memcpy(out.data(), values.begin(), out.size());
    return out;
}

const char* const BOX_RECIPE = "mesh body\nmaterial m ff808080\nbox m -1 -1 -1 1 1 1\n";

// The only point mass sits at (1, 0, 0), so that is the centre of mass and everything in the mesh
// must shift by -1 in x. The node says mass 2 but the parameters say 4, and the parameters win.
TEST(RigidBodyModelTest, TheMeshMovesToTheCentreOfMass)
{
    auto mesh = FromRecipe(std::string(BOX_RECIPE) + "physics mass 4\nmass 2 1 1 0 0\n");
    ASSERT_NE(mesh, nullptr);
    std::vector<TVector3> before(mesh->GetPositions(), mesh->GetPositions() + mesh->m_VertexCount);
    auto model = Build(std::move(mesh));
    EXPECT_FLOAT_EQ(model->m_MassProperties.mass, 4.0f);
    // A point mass counts as a solid sphere, 2/5 m r^2: with mass 4 and radius 1 that is 1.6. The
    // rescaled mass is used, as the node's own 2 would give 0.8.
    EXPECT_FLOAT_EQ(model->m_MassProperties.inertia(0, 0), 0.4f * 4);
    const CMesh& m = *model->m_Mesh;
    const int32_t massNode = m.FindNodeIndex(MESH_NODE_POINT_MASSES);
    ASSERT_GE(massNode, 0);
    // Nodes move along with the vertices, so the mass node itself ends up at the origin.
    EXPECT_EQ(m.m_Nodes[size_t(massNode)].m_Transform.m_Position, TVector3());
    for (uint32_t v = 0; v < m.m_VertexCount; ++v)
        EXPECT_EQ(m.GetPositions()[v], before[v] - TVector3(1, 0, 0)) << v;
    // Normals and material groups are there for drawing.
    EXPECT_GT(m.m_NormalGroupCount, 0u);
    EXPECT_NE(m.m_MaterialGroups, nullptr);
    EXPECT_TRUE(model->CanMakeBodies());
}

// The mass is at the origin here, so nothing shifts and the recipe's numbers can be compared
// directly.
TEST(RigidBodyModelTest, SpheresAndBoxes)
{
    auto model = Build(FromRecipe(std::string(BOX_RECIPE) + "physics\nmass 1 0.5 0 0 0\nsphere 0.5 0 0 0.5\n"
                                                            "sphere 0.25 3 0 0\n"));
    const CSphereTreeNode& root = model->m_SphereTree;
    ASSERT_EQ(root.m_ChildCount, 2);
    // The children keep the order of the recipe's sphere lines.
    EXPECT_EQ(root.m_Children[1].m_Centre, TVector3(3, 0, 0));
    EXPECT_EQ(root.m_Children[1].m_Radius, 0.25f);
    // The tight box holds the origin, every sphere and the mesh; the outer box is centred and holds it all.
    const TBox& tight = model->m_TightBox;
    // The second sphere reaches 3 + 0.25 = 3.25 on the right, while on the left the mesh at -1 is
    // the farthest thing.
    EXPECT_EQ(tight.max.x, 3.25f);
    EXPECT_EQ(tight.min.x, -1.0f);
    EXPECT_EQ(tight.max.z, 1.0f);
    const TBox& outer = model->m_OuterBox;
    EXPECT_TRUE(outer.Contains(tight));
    EXPECT_EQ(outer.min.x, -outer.max.x);
    // The centre's distance plus the radius is the farthest the sphere tree gets from the origin
    // in any direction, so the box holds it however the body is turned.
    EXPECT_GE(outer.max.x, root.m_Centre.Length() + root.m_Radius);
    EXPECT_GE(outer.max.x, model->m_Mesh->m_Radius);

    // With the mass at (5, 5, 5) the mesh moves to between -6 and -4 on each axis and no longer
    // surrounds the origin. The tight box must be stretched to take the origin in.
    auto bare = Build(FromRecipe(std::string(BOX_RECIPE) + "physics\nmass 1 0.5 5 5 5\n"));
    EXPECT_EQ(bare->m_SphereTree.m_ChildCount, 0);
    EXPECT_TRUE(bare->m_TightBox.ContainsPoint(TVector3()));
    EXPECT_EQ(bare->m_Polyhedra, nullptr);
}

// One usable piece becomes the root itself, without children. With two or more, the pieces become
// children and the root holds a hull around them all.
TEST(RigidBodyModelTest, ConvexPiecesBecomeAPolyhedronTree)
{
    {
        CDebugCapture debug;
        auto mesh = FromRecipe(std::string(BOX_RECIPE) + "physics\nmass 1 0.5 0 0 0\nconvexbox -1 -1 -1 1 1 1\n");
        // Three points cannot enclose a volume. If this piece were kept, the root would have
        // children and the checks below would fail.
        TConvexPieceNode three;
        three.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        mesh->AddNode(Node(MESH_NODE_CONVEX_PIECES, WriteConvexPieceNode(three)), false);
        auto model = Build(std::move(mesh));
        ASSERT_NE(model->m_Polyhedra, nullptr);
        EXPECT_TRUE(model->m_Polyhedra->m_Children.empty());
        const CConvexPolyhedron& piece = *model->m_Polyhedra->m_Polyhedron;
        ASSERT_EQ(piece.m_Vertices.size(), 8u);
        // The vertices of a piece all carry the same fixed name, unlike those of a compound hull,
        // which are numbered from v0.
        for (const auto& v : piece.m_Vertices)
            EXPECT_STREQ(v->name, "foo");
        // The flat sides are whole faces, so the piece passes its check.
        EXPECT_EQ(piece.m_Faces.size(), 6u);
        EXPECT_NEAR(model->m_Polyhedra->m_Volume, 8.0f, 1e-4f);
        // The three-point piece is skipped without a word.
        EXPECT_EQ(debug.Text().find("RigidConst"), std::string::npos) << debug.Text();
    }
    // The small box stands on the big one's side at x = 1. Its four corners there lie inside that
    // side and drop out of the hull, which leaves 8 + 4 = 12 vertices.
    auto model = Build(FromRecipe(std::string(BOX_RECIPE) + "physics\nmass 1 0.5 0 0 0\n"
                                                            "convexbox -1 -1 -1 1 1 1\n"
                                                            "convexbox 1 -0.5 -0.5 2 0.5 0.5\n"));
    ASSERT_NE(model->m_Polyhedra, nullptr);
    ASSERT_EQ(model->m_Polyhedra->m_Children.size(), 2u);
    const CConvexPolyhedron& hull = *model->m_Polyhedra->m_Polyhedron;
    // The compound hull: the big box's eight corners and the small one's four outer ones.
    ASSERT_EQ(hull.m_Vertices.size(), 12u);
    for (size_t i = 0; i < hull.m_Vertices.size(); ++i)
        EXPECT_EQ(std::string(hull.m_Vertices[i]->name), "v" + std::to_string(i));
    // The volume is the sum of the pieces, 8 + 1. The hull also spans the sloping space between
    // them and would hold 8 + 7/3, about 10.33.
    EXPECT_NEAR(model->m_Polyhedra->m_Volume, 9.0f, 1e-4f);
}

// Values left out of the recipe keep their defaults, as the drag does here.
TEST(RigidBodyModelTest, ParametersAndMaterials)
{
    auto model =
        Build(FromRecipe(std::string(BOX_RECIPE) +
                         "physics gravity 0 0 -5 restspeed 0.25 breakloose 30 material ice\nmass 3 1 0 0 0\n"));
    const TRigidBodyParameters& p = model->m_Parameters;
    EXPECT_EQ(p.gravity, TVector3(0, 0, -5));
    EXPECT_EQ(p.restSpeed, 0.25f);
    EXPECT_EQ(p.breakLooseImpulse, 30.0f);
    EXPECT_EQ(p.linearDrag, TVector3(0.1f, 0.1f, 0.1f));
    EXPECT_EQ(p.material.index, int16_t(PHYSICS_MATERIAL_ICE));
    // No parameter mass: the point masses keep theirs.
    EXPECT_FLOAT_EQ(model->m_MassProperties.mass, 3.0f);

    // A short block overwrites only what it holds.
    const TRigidBodyParameters partial = ReadRigidBodyParameters(Bytes<float>({1, 2, 3}).data(), 12);
    EXPECT_EQ(partial.gravity, TVector3(1, 2, 3));
    EXPECT_EQ(partial.mass, -1.0f);
    EXPECT_EQ(partial.material.index, 0);
    // Writing gives a full block again, however short the one that was read.
    EXPECT_EQ(WriteRigidBodyParameters(partial).size(), RIGID_BODY_PARAMETER_BYTES);

    const TWheelParameters wheel;
    EXPECT_FLOAT_EQ(wheel.slideMaterial.dynamicFriction, 1.05f);
    EXPECT_EQ(wheel.tyreMaterial.index, int16_t(PHYSICS_MATERIAL_DEFAULT_WHEEL));
    EXPECT_EQ(WriteWheelParameters(wheel).size(), WHEEL_PARAMETER_BYTES);
}

// Each case plants one broken node in a mesh that is otherwise good, then checks two things: the
// debug output names the problem, and the rest of the model is still built.
TEST(RigidBodyModelTest, BrokenNodesAreRefusedWithALine)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The head claims 5 points but only 4 follow: the record has 16 + 4 x 12 = 64 bytes, where 5
    // points would need 76.
    std::vector<uint8_t> pastRecord = Bytes<int32_t>({5, 0, 0, 0});
    for (int i = 0; i < 4 * 3; ++i)
        pastRecord.insert(pastRecord.end(), {0, 0, 0x80, 0x3F});
    // The record is resized to fit its count exactly, so the cap on points is the only reason left
    // to refuse it.
    std::vector<uint8_t> overCap = Bytes<int32_t>({CONVEX_PIECE_MAX_POINTS + 1, 0, 0, 0});
    overCap.resize(16 + 12 * size_t(CONVEX_PIECE_MAX_POINTS + 1), 0);
    // Count and size are right here and only the last coordinate is NaN, so the record gets past
    // the size check and must be caught by the check of its numbers.
    std::vector<uint8_t> nanPoint = Bytes<int32_t>({4, 0, 0, 0});
    for (float v : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, nan}) {
        const auto b = Bytes<float>({v});
        nanPoint.insert(nanPoint.end(), b.begin(), b.end());
    }
    // Being all zero, this block also carries a mass of 0. The body must still weigh 2, so a zero
    // mass does not replace that of the point masses.
    std::vector<uint8_t> longParameters(200, 0);
    std::vector<uint8_t> badMaterial = WriteRigidBodyParameters(TRigidBodyParameters());
    // The offset lies in the material record, near the end of the 92-byte block. The row written
    // there must be replaced by row 0.
    badMaterial[60 + 30] = 99;
    std::vector<uint8_t> nanGravity = WriteRigidBodyParameters(TRigidBodyParameters());
    // Gravity comes first in the block, so this overwrites its x component only.
    std::memcpy(nanGravity.data(), &nan, 4);
    struct TCase
    {
        const char* what;
        CMeshNode node;
        // Searched for as a part of the output. Entries that end in a newline fix the line up to
        // its end, the others only its beginning.
        const char* line;
    } cases[] = {
        {"short point mass", Node(MESH_NODE_POINT_MASSES, Bytes<float>({1})),
         "RigidConst: point mass node 1 holds 4 bytes, not 8\n"},
        {"NaN mass", Node(MESH_NODE_POINT_MASSES, Bytes<float>({nan, 1})),
         "RigidConst: point mass node 1 has mass nan"},
        {"negative mass", Node(MESH_NODE_POINT_MASSES, Bytes<float>({-2, 1})),
         "RigidConst: point mass node 1 has mass -2, radius 1; skipped\n"},
        {"infinite position", Node(MESH_NODE_POINT_MASSES, Bytes<float>({1, 1}), {inf, 0, 0}),
         "RigidConst: point mass node 1 has mass 1, radius 1; skipped\n"},
        {"short sphere", Node(MESH_NODE_BOUNDING_SPHERES, {1, 2}), "RigidConst: sphere node 1 holds 2 bytes, not 4\n"},
        {"infinite sphere", Node(MESH_NODE_BOUNDING_SPHERES, Bytes<float>({inf})),
         "RigidConst: sphere node 1 has radius inf; skipped\n"},
        {"piece count past the record", Node(MESH_NODE_CONVEX_PIECES, pastRecord),
         "RigidConst: convex piece node 1: bad point count for 64 bytes; skipped\n"},
        {"negative piece count", Node(MESH_NODE_CONVEX_PIECES, Bytes<int32_t>({-1, 0, 0, 0})),
         "RigidConst: convex piece node 1: bad point count for 16 bytes; skipped\n"},
        {"piece count one past its cap", Node(MESH_NODE_CONVEX_PIECES, overCap),
         "RigidConst: convex piece node 1: bad point count"},
        {"a million points", Node(MESH_NODE_CONVEX_PIECES, Bytes<int32_t>({1000000, 0, 0, 0, 0, 0, 0})),
         "RigidConst: convex piece node 1: bad point count for 28 bytes; skipped\n"},
        {"short piece head", Node(MESH_NODE_CONVEX_PIECES, {4, 0}),
         "RigidConst: convex piece node 1: bad point count for 2 bytes; skipped\n"},
        {"NaN piece point", Node(MESH_NODE_CONVEX_PIECES, nanPoint),
         "RigidConst: convex piece node 1 has a number that is not finite; skipped\n"},
        {"long parameters", Node(MESH_NODE_PHYSICAL_PARAMETERS, longParameters),
         "RigidConst: physical parameters hold 200 bytes; the first 92 are used\n"},
        {"parameter material row", Node(MESH_NODE_PHYSICAL_PARAMETERS, badMaterial),
         "RigidConst: the body's material record was mended (row 0)\n"},
        {"NaN gravity", Node(MESH_NODE_PHYSICAL_PARAMETERS, nanGravity),
         "RigidConst: parameter gravity is not finite; the default is used\n"},
    };
    for (const auto& c : cases) {
        // Node 0 is a good point mass; the broken node comes second and the parameters, if not broken, last.
        auto mesh = meshtest::MakeCube();
        // Must be added first: the expected lines speak of node 1, and the mass of 2 checked below
        // comes from this node.
        mesh->AddNode(Node(MESH_NODE_POINT_MASSES, Bytes<float>({2, 1})), false);
        mesh->AddNode(c.node, false);
        if (c.node.m_Type != MESH_NODE_PHYSICAL_PARAMETERS)
            mesh->AddNode(Node(MESH_NODE_PHYSICAL_PARAMETERS, {}), false);
        // Starts after the mesh is put together, so that the text searched is what building the
        // model wrote.
        CDebugCapture debug;
        auto model = Build(std::move(mesh));
        EXPECT_NE(debug.Text().find(c.line), std::string::npos) << c.what << ": " << debug.Text();
        // The rest of the model is still made from the good node.
        EXPECT_FLOAT_EQ(model->m_MassProperties.mass, 2.0f) << c.what;
        // Whatever was broken, the parameters must come out usable: finite gravity and a material
        // index that lies within the table.
        EXPECT_TRUE(IsFinite(model->m_Parameters.gravity)) << c.what;
        EXPECT_GE(model->m_Parameters.material.index, 0) << c.what;
        EXPECT_LT(model->m_Parameters.material.index, int16_t(PHYSICS_MATERIAL_COUNT)) << c.what;
        // Also holds for the convex piece cases, as a refused piece leaves no empty tree behind.
        EXPECT_EQ(model->m_Polyhedra, nullptr) << c.what;
    }
}

// A parameter mass only rescales the point masses. Without any of them there is nothing to spread
// it over, so even "physics mass 5" gives a model that makes no bodies.
TEST(RigidBodyModelTest, MassesThatGiveNoBodyAreSaidSo)
{
    struct TCase
    {
        const char* what;
        const char* recipe;
        const char* line;
    } cases[] = {
        {"no point masses", "physics mass 5\n", "RigidConst: no point mass to give the mass 5 to\n"},
        {"no mass at all", "physics\n", "RigidConst: the model has no positive mass and makes no bodies\n"},
    };
    for (const auto& c : cases) {
        CDebugCapture debug;
        auto model = Build(FromRecipe(std::string(BOX_RECIPE) + c.recipe));
        EXPECT_NE(debug.Text().find(c.line), std::string::npos) << c.what << ": " << debug.Text();
        EXPECT_FALSE(model->CanMakeBodies()) << c.what;
    }
}

TEST(RigidBodyModelTest, CompilerRefusesBadPhysicsLines)
{
    // Among them are numbers out of range, missing values and unknown words. The convex line has
    // eight numbers, which do not divide into points of three.
    const char* lines[] = {
        "mass -1 1 0 0 0", "mass 1",
        "sphere -1 0 0 0", "convex 0 0 0 1 0 0 0 1",
        "convexbox 0 0 0", "physics material rubber",
        "physics spin 3",  "wheel 0 0 0 stiffness 0",
        "wheel 0 0",       "physics mass",
    };
    for (const char* line : lines) {
        std::string error;
        EXPECT_EQ(CompileMeshRecipe(std::string(BOX_RECIPE) + line + "\n", "bad.recipe", error), nullptr) << line;
        EXPECT_NE(error.find("bad.recipe:4:"), std::string::npos) << line << ": " << error;
    }
}

// The wheel under test is "wheel2", so it must pick the parts whose names end in 2. The parts
// numbered 1 are there to be passed over, and the order is mixed so that position alone cannot
// give the right answer.
TEST(WheelModelTest, FindsItsPartsByNumber)
{
    auto vehicle = meshtest::MakeCube();
    const char* names[] = {"suspension1", "wheel2", "suspension2", "axle1", "axle2", "drivetrain2", "body"};
    // Attach nodes and submeshes are pushed in step, so entry i of one list belongs to entry i of
    // the other. The carrier's x is i, which tells the places apart.
    for (size_t i = 0; i < std::size(names); ++i) {
        auto sub = meshtest::MakeCube(0.5f);
        sub->ComputeDerivedBounds();
        sub->m_Name = names[i];
        // The wheel model is given only the wheel's mesh, so this link is its way to the vehicle
        // and the sibling parts.
        sub->m_Parent = vehicle.get();
        CMeshNode carrier;
        carrier.m_Type = MESH_NODE_ATTACH_POINT;
        carrier.m_Transform.m_Position = {float(i), 1, 0};
        vehicle->m_AttachNodes.push_back(uint32_t(vehicle->AddNode(carrier, false)));
        vehicle->m_SubMeshes.push_back(std::move(sub));
    }
    CMesh& wheelMesh = *vehicle->m_SubMeshes[1];
    TWheelParameters block;
    block.stiffness = 12345;
    // The node's position is read as the suspension's travel: (0, 0, -2) splits into the direction
    // (0, 0, -1) and the length 2.
    wheelMesh.AddNode(Node(MESH_NODE_WHEEL, WriteWheelParameters(block), {0, 0, -2}), false);
    CWheelModel wheel;
    ASSERT_TRUE(wheel.InitFromMesh(&wheelMesh));
    EXPECT_EQ(wheel.m_WheelIndex, 1);
    EXPECT_EQ(wheel.m_SuspensionIndex, 2);
    EXPECT_EQ(wheel.m_AxleIndex, 4);
    EXPECT_EQ(wheel.m_DrivetrainIndex, 5);
    EXPECT_EQ(wheel.m_Parameters.stiffness, 12345.0f);
    // The hub is the position of the wheel's carrier: the wheel is submesh 1, whose carrier stands
    // at (1, 1, 0).
    EXPECT_EQ(wheel.m_Hub, TVector3(1, 1, 0));
    EXPECT_EQ(wheel.m_SuspensionDir, TVector3(0, 0, -1));
    EXPECT_FLOAT_EQ(wheel.m_SuspensionLength, 2.0f);
    EXPECT_FLOAT_EQ(wheel.m_Radius, 0.5f);
    // The inertia of a solid disc, half m r^2: with the default mass of 10 and a radius of 0.5
    // this is 1.25.
    EXPECT_FLOAT_EQ(wheel.m_Inertia, 0.5f * 10 * 0.25f);

    // A block whose spring would divide by zero falls back to the defaults.
    TWheelParameters broken;
    broken.stiffness = 0;
    CDebugCapture debug;
    // A round trip through the written bytes, as the check sits in the reader. The message must
    // appear exactly once.
    const TWheelParameters read = ReadWheelParameters(WriteWheelParameters(broken).data(), WHEEL_PARAMETER_BYTES);
    EXPECT_EQ(read.stiffness, 20000.0f);
    EXPECT_EQ(debug.Count("CWheelModel: wheel block with stiffness 0"), 1);
}

// Follows one vehicle mesh through CVehicleModel: the drive record, the wheels among the submeshes
// and the body's mass each come from their own nodes.
TEST(WheelModelTest, VehicleModelsReadTheirWheelsAndRecords)
{
    auto vehicle = meshtest::MakeCube();
    vehicle->AddNode(Node(MESH_NODE_POINT_MASSES, WritePointMassNode({100, 1})), false);
    TVehicleDriveRecord drive;
    drive.driveType = DRIVE_ALL;
    std::vector<uint8_t> driveBytes = WriteVehicleDriveRecord(drive);
    driveBytes.resize(200, 7); // longer than the record: the rest is not the drive's
    vehicle->AddNode(Node(MESH_NODE_VEHICLE_PARAMETERS, driveBytes), false);
    for (const char* name : {"wheel1", "body"}) {
        auto sub = meshtest::MakeCube(0.25f);
        sub->ComputeDerivedBounds();
        sub->m_Name = name;
        sub->m_Parent = vehicle.get();
        // Only this submesh gets a wheel node, so the model must end up with one wheel and leave
        // "body" out.
        if (std::string(name) == "wheel1")
            sub->AddNode(Node(MESH_NODE_WHEEL, WriteWheelParameters(TWheelParameters())), false);
        CMeshNode carrier;
        carrier.m_Type = MESH_NODE_ATTACH_POINT;
        vehicle->m_AttachNodes.push_back(uint32_t(vehicle->AddNode(carrier, false)));
        vehicle->m_SubMeshes.push_back(std::move(sub));
    }
    CVehicleModel model;
    // Moving the unique_ptr does not move the mesh itself, so the m_Parent pointers set above
    // still point to it.
    model.Init(std::move(vehicle));
    EXPECT_EQ(model.m_Drive.driveType, DRIVE_ALL);
    // Not set by the test, so it shows that a default survives the round trip through a record
    // with extra bytes behind it.
    EXPECT_EQ(model.m_Drive.fuelUse, 1.0f);
    ASSERT_EQ(model.m_Wheels.size(), 1u);
    EXPECT_EQ(model.m_Wheels[0]->m_WheelIndex, 0);
    EXPECT_FLOAT_EQ(model.m_Body.m_MassProperties.mass, 100.0f);
    // Without a kind-50 node the body keeps the default parameters.
    EXPECT_EQ(model.m_Body.m_Parameters.gravity, TVector3(0, 0, -9.8f));
}

// Goes through a real file: the mesh is written out, loaded by path and recognised as a rigid body
// by its physics nodes.
TEST(RigidBodyModelTest, ResourceLoaderBuildsTheModels)
{
    CScratchDir dir("physics");
    auto body = FromRecipe(std::string(BOX_RECIPE) + "physics mass 10\nmass 1 1 0 0 0\nconvexbox -1 -1 -1 1 1 1\n");
    ASSERT_NE(body, nullptr);
    const auto bytes = body->Write();
    {
        FILE* f = std::fopen((dir / "crate.mesh").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        // Closing flushes the buffered bytes, which has to happen before the loader opens the
        // file.
        std::fclose(f);
    }
    CMeshResourceLoader loader;
    TResourceLoadContext context;
    // Goes in as the type asked for and comes back as the type made. The cast below is valid only
    // once it is known to be RESOURCE_RIGID_BODY, and Unload needs the changed value too.
    int32_t type = RESOURCE_MESH;
    void* object = loader.Load((dir / "crate.mesh").c_str(), type, context);
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(type, RESOURCE_RIGID_BODY);
    auto* model = static_cast<CRigidBodyModel*>(object);
    EXPECT_FLOAT_EQ(model->m_MassProperties.mass, 10.0f);
    EXPECT_NE(model->m_Polyhedra, nullptr);
    loader.Unload(object, type);
}

#ifdef VALMORA_PHYSICS_TEST_GAME_DIR
// Built only when the build defines the game directory, as it needs the data set on disk.
TEST(RigidBodyModelTest, TheDataSetCrateLoadsAsARigidBody)
{
    const std::string path = std::string(VALMORA_PHYSICS_TEST_GAME_DIR) + "/data/meshes/crate.mesh";
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    // Through the resource library, as the game loads it.
    CMeshResourceLoader loader;
    // Declared after the loader and so destroyed before it, which keeps the loader pointer it was
    // given valid for its whole life.
    CResourceLibrary library;
    library.SetLoader(RESOURCE_MESH, &loader);
    int32_t type = CResourceLibrary::GetTypeForName(path.c_str());
    ASSERT_EQ(type, RESOURCE_MESH);
    void* object = library.LoadResource(path.c_str(), type, nullptr);
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(type, RESOURCE_RIGID_BODY);
    auto* model = static_cast<CRigidBodyModel*>(object);
    // 40 kg shared 4 : 1 between the box (centre at 0.5 m) and the handle (1.15 m).
    EXPECT_FLOAT_EQ(model->m_MassProperties.mass, 40.0f);
    // The weighted mean of the two heights: (2 + 1.15) / 5 = 0.63 m.
    const float centreZ = (0.5f * 4 + 1.15f) / 5;
    const CMesh& mesh = *model->m_Mesh;
    // The crate stood on z = 0, so after the shift its bottom lies at minus the height of the
    // centre of mass.
    EXPECT_NEAR(mesh.m_Bounds.min.z, -centreZ, 1e-5f);
    EXPECT_EQ(model->m_Parameters.material.index, 11);
    EXPECT_FLOAT_EQ(model->m_Parameters.restSpeed, 0.4f);
    EXPECT_EQ(model->m_SphereTree.m_ChildCount, 2);
    ASSERT_NE(model->m_Polyhedra, nullptr);
    ASSERT_EQ(model->m_Polyhedra->m_Children.size(), 2u);
    EXPECT_EQ(model->m_Polyhedra->m_Polyhedron->Check(), 0);
    // The unit box and the handle are added as separate pieces: 1 + 0.048 = 1.048. The space the
    // hull spans between them is not counted.
    EXPECT_NEAR(model->m_Polyhedra->m_Volume, 1.0f + 0.4f * 0.4f * 0.3f, 1e-4f);
    EXPECT_TRUE(model->m_OuterBox.Contains(model->m_TightBox));
    // What a reader sees of the model.
    std::printf("crate: mass %g, centre lifted %g m, inertia diag %g %g %g, %d spheres, hull %zu vertices %zu "
                "faces, tight box z %g..%g\n",
                double(model->m_MassProperties.mass), double(centreZ), double(model->m_MassProperties.inertia(0, 0)),
                double(model->m_MassProperties.inertia(1, 1)), double(model->m_MassProperties.inertia(2, 2)),
                model->m_SphereTree.m_ChildCount, model->m_Polyhedra->m_Polyhedron->m_Vertices.size(),
                model->m_Polyhedra->m_Polyhedron->m_Faces.size(), double(model->m_TightBox.min.z),
                double(model->m_TightBox.max.z));
    loader.Unload(object, type);
}
#endif

} // namespace
