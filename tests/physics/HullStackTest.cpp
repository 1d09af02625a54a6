// Convex bodies dropped on a fixed convex slab and on each other: they bounce, come to rest and never sink into
// one another by more than a small tolerance.
#include "core/Octree.h"
#include "physics/PolyhedronInfo.h"
#include "physics/RigidBodyModel.h"
#include "physics/RigidCollisionBody.h"
#include "physics/convex/ConvexPolyhedron.h"
#include "physics/convex/PolyhedronNode.h"
#include "scene/ParticleCollision.h"
#include "scene/RigidBodyMotion.h"
#include "tests/scene/MeshTestUtil.h"
#include "tests/scene/SceneTestUtil.h"
#include "tools/meshcompiler/MeshCompiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace {

std::unique_ptr<CRigidBodyModel> ModelFrom(std::unique_ptr<CMesh> mesh)
{
    if (!mesh)
        return nullptr;
    auto model = std::make_unique<CRigidBodyModel>();
    model->BuildFromMesh(std::move(mesh));
    return model;
}

std::unique_ptr<CRigidBodyModel> LoadRecipeModel(const std::string& path, std::string& error)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    auto compiled = CompileMeshRecipe(text.str(), path, error);
    return compiled ? ModelFrom(meshtest::Reload(*compiled)) : nullptr;
}

std::unique_ptr<CRigidBodyModel> ModelFromRecipe(const std::string& text, std::string& error)
{
    auto compiled = CompileMeshRecipe(text, "hull.recipe", error);
    if (!compiled)
        return nullptr;
    return ModelFrom(meshtest::Reload(*compiled));
}

// The world-space corners of every leaf hull of a body.
void LeafHulls(const CPolyhedronNode* node, const COrientation& frame, std::vector<std::vector<TVector3>>& out)
{
    if (!node->m_Children.empty()) {
        for (const CPolyhedronNode* child : node->m_Children)
            LeafHulls(child, frame, out);
        return;
    }
    std::vector<TVector3> points;
    for (const auto& v : node->m_Polyhedron->m_Vertices)
        points.push_back(frame.LocalToWorld(node->m_ToReference.Apply(v->coords)));
    out.push_back(points);
}

// How deep two convex point sets overlap: the smallest overlap of their projections over the face normals and
// edge crossings of both (separating axes); 0 or less when apart. Exact for boxes.
float Overlap(const std::vector<TVector3>& a, const std::vector<TVector3>& b)
{
    std::vector<TVector3> axes;
    auto addBoxAxes = [&](const std::vector<TVector3>& p) {
        // Every direction from one corner to the others: among them the box's three edge directions. No axis
        // overlaps by less than the true depth, so the extra ones cannot make the measure too small.
        for (size_t i = 1; i < p.size(); ++i) {
            TVector3 d = p[i] - p[0];
            if (d.Normalize())
                axes.push_back(d);
        }
    };
    addBoxAxes(a);
    addBoxAxes(b);
    const size_t n = axes.size();
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) {
            TVector3 c = Cross(axes[i], axes[j]);
            if (c.Normalize())
                axes.push_back(c);
        }
    float least = FLT_MAX;
    for (const TVector3& axis : axes) {
        float amin = FLT_MAX, amax = -FLT_MAX, bmin = FLT_MAX, bmax = -FLT_MAX;
        for (const TVector3& p : a) {
            amin = std::min(amin, p.Dot(axis));
            amax = std::max(amax, p.Dot(axis));
        }
        for (const TVector3& p : b) {
            bmin = std::min(bmin, p.Dot(axis));
            bmax = std::max(bmax, p.Dot(axis));
        }
        least = std::min(least, std::min(amax - bmin, bmax - amin));
    }
    return least;
}

// A 12 x 12 slab whose top is at z = 0 when its frame is at z = -0.5, fixed for good.
const char* SLAB = "mesh slab\n"
                   "material stone ff808080\n"
                   "box stone -6 -6 -1 6 6 0\n"
                   "physics mass 1000 material CONCRETE breakloose 1000000000\n"
                   "mass 1 3 0 0 -0.5\n"
                   "sphere 8.5 0 0 -0.5\n"
                   "convexbox -6 -6 -1 6 6 0\n";

const char* BOX = "mesh hullbox\n"
                  "material wood ffa07840\n"
                  "box wood -0.4 -0.4 -0.4 0.4 0.4 0.4\n"
                  "physics mass 20 material WOOD restspeed 0.5\n"
                  "mass 1 0.4 0 0 0\n"
                  "sphere 0.7 0 0 0\n"
                  "convexbox -0.4 -0.4 -0.4 0.4 0.4 0.4\n";

enum EShape { SHAPE_BOX, SHAPE_CRATE };

struct TDrop
{
    EShape shape;
    TVector3 at;
    TVector3 tiltAxis;
    float tilt;
    TVector3 velocity;
    TVector3 spin;
};

struct TScene
{
    COctree octree;
    std::unique_ptr<CRigidBodyModel> slab, box, crate;
    std::vector<std::unique_ptr<CRigidCollisionBody>> bodies;
    std::string error;

    TScene()
    {
        slab = ModelFromRecipe(SLAB, error);
        if (slab)
            box = ModelFromRecipe(BOX, error);
        if (box)
            crate = LoadRecipeModel(std::string(VALMORA_SOURCE_DIR) + "/assets/meshes/crate.recipe", error);
        octree.Init(TBox({-20, -20, -20}, {20, 20, 20}));
        if (slab) {
            COrientation floor;
            floor.m_Position = {0, 0, -0.5f};
            Add(*slab, floor);
        }
    }
    ~TScene()
    {
        bodies.clear();
        octree.RemoveAll();
    }
    bool Ok() const { return slab && box && crate && bodies.size() == 1; }
    CRigidCollisionBody* Add(const CRigidBodyModel& model, const COrientation& frame, const TVector3& v = {},
                             const TVector3& spin = {})
    {
        auto body = std::make_unique<CRigidCollisionBody>();
        if (!body->Init(&model, frame, v, spin))
            return nullptr;
        octree.InsertObject(body.get());
        bodies.push_back(std::move(body));
        return bodies.back().get();
    }
    CRigidCollisionBody* Drop(const TDrop& drop)
    {
        COrientation frame;
        frame.m_Position = drop.at;
        if (drop.tilt != 0.0f)
            frame.RotateAboutAxis(drop.tiltAxis, drop.tilt);
        return Add(drop.shape == SHAPE_BOX ? *box : *crate, frame, drop.velocity, drop.spin);
    }
    void Tick(float dt = 0.033f)
    {
        for (auto& b : bodies)
            b->Step(&octree, dt);
    }
    float WorstOverlap() const
    {
        float worst = 0.0f;
        for (size_t i = 0; i < bodies.size(); ++i)
            for (size_t j = i + 1; j < bodies.size(); ++j) {
                std::vector<std::vector<TVector3>> a, b;
                LeafHulls(bodies[i]->m_Polyhedra, bodies[i]->m_State.m_Frame, a);
                LeafHulls(bodies[j]->m_Polyhedra, bodies[j]->m_State.m_Frame, b);
                for (const auto& ha : a)
                    for (const auto& hb : b)
                        worst = std::max(worst, Overlap(ha, hb));
            }
        return worst;
    }
};

} // namespace

TEST(HullStackTest, DroppedAndStackedHullsStayApartAndComeToRest)
{
    // Deeper than this counts as sinking: a few millimetres of a step's rounding, far below a box's 80 cm.
    constexpr float TOLERANCE = 0.01f;
    const TVector3 none;
    struct TCase
    {
        const char* name;
        std::vector<TDrop> drops;
        bool rests;
        // How far across the slab a body may end from where it was dropped (0: not checked).
        float drift = 0.0f;
    };
    const TCase cases[] = {
        {"a box dropped flat", {{SHAPE_BOX, {0, 0, 1.5f}, none, 0, none, none}}, true},
        {"a tilted spinning box", {{SHAPE_BOX, {1, 1, 2}, {1, 0.5f, 0.2f}, 0.6f, none, {0, 0, 3}}}, true},
        {"a stack of three",
         {{SHAPE_BOX, {0, 0, 0.9f}, none, 0, none, none},
          {SHAPE_BOX, {0.05f, 0, 1.9f}, none, 0, none, none},
          {SHAPE_BOX, {-0.05f, 0.05f, 2.9f}, none, 0, none, none}},
         // Each body keeps one contact, so the middle one is held from above or below in turn: the stack stands
         // still but keeps rocking a little.
         false,
         0.25f},
        {"two boxes slid into each other",
         {{SHAPE_BOX, {-2, 0, 0.45f}, none, 0, {4, 0, 0}, none},
          {SHAPE_BOX, {2, 0.1f, 0.45f}, none, 0, {-4, 0, 0}, none}},
         true},
        {"a box falling on a box's edge",
         {{SHAPE_BOX, {0, 0, 0.45f}, none, 0, none, none}, {SHAPE_BOX, {0.6f, 0, 2}, {0, 1, 0}, 0.4f, none, none}},
         true},
        {"a crate dropped on a box",
         {{SHAPE_BOX, {0, 0, 0.45f}, none, 0, none, none}, {SHAPE_CRATE, {0.1f, 0, 1.6f}, none, 0, none, none}},
         true},
    };
    for (const TCase& c : cases) {
        TScene scene;
        ASSERT_TRUE(scene.Ok()) << scene.error;
        for (const TDrop& drop : c.drops)
            ASSERT_NE(scene.Drop(drop), nullptr) << c.name;
        float worst = 0.0f;
        int worstTick = -1;
        for (int t = 0; t < 300; ++t) {
            scene.Tick();
            const float overlap = scene.WorstOverlap();
            if (overlap > worst) {
                worst = overlap;
                worstTick = t;
            }
        }
        EXPECT_LE(worst, TOLERANCE) << c.name << " at tick " << worstTick;
        for (size_t i = 1; i < scene.bodies.size(); ++i) {
            const CRigidCollisionBody& body = *scene.bodies[i];
            const TVector3& p = body.m_State.m_Frame.m_Position;
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << c.name;
            // Still on the slab, not through it or thrown off it.
            EXPECT_GT(p.z, 0.3f) << c.name << " body " << i;
            EXPECT_LT(std::fabs(p.x), 6.0f) << c.name << " body " << i;
            EXPECT_LT(body.m_State.m_Velocity.Length(), 0.5f) << c.name << " body " << i;
            const TVector3 start = c.drops[i - 1].at;
            if (c.drift > 0.0f) {
                EXPECT_LT(std::hypot(p.x - start.x, p.y - start.y), c.drift) << c.name << " body " << i;
            }
            if (c.rests) {
                EXPECT_TRUE(body.IsResting()) << c.name << " body " << i;
            }
        }
    }
}

TEST(HullStackTest, ABodyWithHullsDrawsItsEdgesAndTheLastQuerysPoints)
{
    TScene scene;
    ASSERT_TRUE(scene.Ok()) << scene.error;
    // In front of the test camera, which looks along +x from the origin.
    COrientation frame;
    frame.m_Position = {20, 0, 0};
    frame.RotateAboutZ(0.3f);
    CRigidCollisionBody* box = scene.Add(*scene.box, frame);
    ASSERT_NE(box, nullptr);
    CPolyhedronInfo::s_ContactPoints[0] = {19.5f, 0.2f, 0};
    CPolyhedronInfo::s_ContactPoints[1] = {19.5f, -0.2f, 0};
    scenetest::TContextFixture fixture;
    ASSERT_TRUE(fixture.Begin());
    box->Render(&fixture.context);
    auto count = [&](uint32_t argb) {
        int n = 0;
        for (const auto& line : fixture.rasterizer.m_Lines)
            n += line.vertices[0].diffuse == argb;
        return n;
    };
    // Twelve edges of the box's hull (the compiler's box hull has square faces), and a sphere of 32 lines at each
    // of the two points.
    EXPECT_EQ(count(HULL_EDGE_ARGB), 12);
    EXPECT_EQ(count(HULL_CONTACT_ARGB), 2 * 32);
    CPolyhedronInfo::s_ContactPoints[0] = CPolyhedronInfo::s_ContactPoints[1] = TVector3();

    // The scene's effects know it as a moving body by its flag, from the octree's side.
    CBoundedObject* asFound = box;
    EXPECT_NE(asFound->m_Flags & PARTICLE_RIGID_BODY_FLAG, 0u);
    const auto* motion = dynamic_cast<const IRigidBodyMotion*>(asFound);
    ASSERT_NE(motion, nullptr);
    box->m_State.m_Velocity = {1, 2, 3};
    EXPECT_EQ(motion->GetBodyVelocity(), TVector3(1, 2, 3));
    EXPECT_EQ(motion->GetBodyPosition(), frame.m_Position);
}
