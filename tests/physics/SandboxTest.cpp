// The physics sandbox end to end: spheres and boxes dropped on terrain polygons of the project's ground mesh
// bounce and come to rest, a wheeled rig settles on its suspension and rolls when its wheels are driven; two runs
// give the same positions bit for bit.
#include "tests/physics/PhysicsSandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const std::string MESH_DIR = std::string(VALMORA_SOURCE_DIR) + "/assets/meshes";

struct TRun
{
    sandbox::TSandboxAssets assets{MESH_DIR};
    sandbox::CSandbox scene;
    std::vector<CRigidCollisionBody*> boxes;
    sandbox::TRig* rig = nullptr;
    bool ok = false;

    TRun()
    {
        ok = assets.Ok();
        if (!ok)
            return;
        scene.SetGround(std::move(assets.ground));
        scene.AddSphere({0, 0, 3}, {}, 0.3f, 0.6f, 0.2f);
        scene.AddSphere({2, -3, 5}, {1, 0, 0}, 0.5f, 0.4f, 0.5f);
        COrientation tilted;
        tilted.m_Position = {3, 0, 2};
        tilted.RotateAboutAxis(TVector3(0.7f, 0.7f, 0.2f), 0.5f);
        boxes.push_back(scene.AddBody(*assets.box, tilted, {}, {}));
        COrientation spinning;
        spinning.m_Position = {-3, 3, 1.5f};
        boxes.push_back(scene.AddBody(*assets.box, spinning, {0.5f, 0, 0}, {0, 0, 2}));
        COrientation cart;
        cart.m_Position = {-5, -5, 0.6f};
        rig = &scene.AddRig(*assets.cart, cart);
    }

    // Every position and velocity of the scene, for comparing runs.
    std::vector<float> State() const
    {
        std::vector<float> out;
        auto put = [&](const TVector3& v) { out.insert(out.end(), {v.x, v.y, v.z}); };
        for (const auto& s : scene.m_Spheres) {
            put(s->m_Frame.m_Position);
            put(s->m_Velocity);
        }
        for (const auto& b : scene.m_Bodies) {
            put(b->m_State.m_Frame.m_Position);
            put(b->m_State.m_Frame.GetZAxis());
            put(b->m_State.m_Velocity);
        }
        for (const auto& r : scene.m_Rigs) {
            put(r->body.m_State.m_Frame.m_Position);
            put(r->body.m_State.m_Frame.GetXAxis());
            for (const CWheel& w : r->wheels)
                out.push_back(w.m_Extension);
        }
        return out;
    }
};

} // namespace

TEST(SandboxTest, BodiesBounceAndComeToRestAndTheRigSettlesAndRolls)
{
    TRun run;
    ASSERT_TRUE(run.ok) << run.assets.error;
    ASSERT_EQ(run.boxes.size(), 2u);
    ASSERT_TRUE(run.boxes[0] && run.boxes[1]);
    // The ground mesh's faces all became colliders.
    EXPECT_EQ(run.scene.m_Surfaces.size(), size_t(run.scene.m_GroundMesh->m_FaceCount));

    CSphereCollisionObject& ball = *run.scene.m_Spheres[0];
    bool bounced = false;
    float apexAfterBounce = 0.0f;
    float lowest = 100.0f;
    int restedAt = -1;
    for (int t = 0; t < 240; ++t) {
        const float vzBefore = ball.m_Velocity.z;
        run.scene.Tick();
        if (vzBefore < -1.0f && ball.m_Velocity.z > 1.0f)
            bounced = true;
        if (bounced && t < 120)
            apexAfterBounce = std::max(apexAfterBounce, ball.m_Frame.m_Position.z);
        for (const auto& s : run.scene.m_Spheres)
            lowest = std::min(lowest, s->m_Frame.m_Position.z - s->m_Radius);
        if (restedAt < 0 && run.boxes[0]->IsResting() && run.boxes[1]->IsResting())
            restedAt = t;
    }
    // The ball bounced, lower than it fell from, and no sphere went through the floor.
    EXPECT_TRUE(bounced);
    EXPECT_GT(apexAfterBounce, 0.6f);
    EXPECT_LT(apexAfterBounce, 3.0f);
    EXPECT_GT(lowest, -0.01f);
    // Both boxes came to rest on the floor, upright or on a side, and stay there.
    ASSERT_GE(restedAt, 0);
    for (CRigidCollisionBody* box : run.boxes) {
        EXPECT_TRUE(box->IsResting());
        EXPECT_NEAR(box->m_State.m_Frame.m_Position.z, 0.4f, 0.08f);
        EXPECT_EQ(box->m_State.m_Velocity, TVector3());
    }
    // The spheres settle on the floor: their heights over the last second stay within a few centimetres.
    std::vector<float> low(run.scene.m_Spheres.size(), 100.0f), high(run.scene.m_Spheres.size(), -100.0f);
    for (int t = 0; t < 30; ++t) {
        run.scene.Tick();
        for (size_t i = 0; i < run.scene.m_Spheres.size(); ++i) {
            const auto& s = *run.scene.m_Spheres[i];
            low[i] = std::min(low[i], s.m_Frame.m_Position.z - s.m_Radius);
            high[i] = std::max(high[i], s.m_Frame.m_Position.z - s.m_Radius);
        }
    }
    for (size_t i = 0; i < low.size(); ++i) {
        EXPECT_GE(low[i], 0.0f) << i;
        EXPECT_LT(high[i], 0.08f) << i;
    }

    // The rig hangs on its suspension: the springs carry a quarter of its weight each, at rest.
    sandbox::TRig& rig = *run.rig;
    const CRigidBodyState& body = rig.body.m_State;
    EXPECT_LT(std::fabs(body.m_Velocity.z), 0.01f);
    EXPECT_GT(body.m_Frame.GetZAxis().z, 0.999f);
    const float weightShare = body.m_MassProperties->mass * sandbox::GRAVITY * 0.25f;
    for (const CWheel& wheel : rig.wheels) {
        EXPECT_NE(wheel.m_ContactObject, nullptr);
        EXPECT_NEAR(wheel.m_SuspensionForce.z, weightShare, weightShare * 0.02f);
        EXPECT_NEAR(wheel.m_Extension, -weightShare / wheel.m_Model.m_Parameters.stiffness, 0.005f);
    }
    // Driven, it rolls forward (+x) upright and on all four wheels.
    const TVector3 start = body.m_Frame.m_Position;
    rig.torque = 50.0f;
    for (int t = 0; t < 90; ++t)
        run.scene.Tick();
    const TVector3 moved = body.m_Frame.m_Position - start;
    EXPECT_GT(moved.x, 1.0f);
    EXPECT_LT(std::fabs(moved.y), 0.05f);
    EXPECT_LT(std::fabs(moved.z), 0.05f);
    EXPECT_GT(body.m_Velocity.x, 0.5f);
    EXPECT_GT(body.m_Frame.GetZAxis().z, 0.99f);
    for (const CWheel& wheel : rig.wheels) {
        EXPECT_NE(wheel.m_ContactObject, nullptr);
        EXPECT_GT(wheel.m_Spin, 0.0f);
    }
}

TEST(SandboxTest, TwoRunsAreTheSameBitForBit)
{
    TRun a, b;
    ASSERT_TRUE(a.ok && b.ok);
    for (int t = 0; t < 200; ++t) {
        if (t == 100)
            a.rig->torque = b.rig->torque = 50.0f;
        a.scene.Tick();
        b.scene.Tick();
    }
    const std::vector<float> sa = a.State(), sb = b.State();
    ASSERT_EQ(sa.size(), sb.size());
    EXPECT_EQ(std::memcmp(sa.data(), sb.data(), sa.size() * sizeof(float)), 0);
}
