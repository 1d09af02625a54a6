// Collision impulses, force accumulators, the contact forces and rest of rigid collision bodies, the closed-form
// spring solution and the wheel's suspension, torque and tyre rules.
#include "core/SphereTreeNode.h"
#include "physics/BodyPairPointConstraintAccumulator.h"
#include "physics/CollisionImpulses.h"
#include "physics/ConstantForceAccumulator.h"
#include "physics/PhysicsMaterial.h"
#include "physics/RigidCollisionBody.h"
#include "physics/SecondOrderGeneralSolution.h"
#include "physics/SpringForceAccumulator.h"
#include "physics/StaticObstacle.h"
#include "physics/Wheel.h"
#include "tests/DebugCapture.h"
#include "tests/physics/PhysicsSandbox.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Runs small contact scenes from hand-made state and compares the resulting impulses, forces and
// spins with worked numbers. Bodies come either from Mass and Body, which fill in a bare
// CRigidBodyState, or from TContactBody, which builds a collision body from a mesh recipe and sets
// its contact directly, so that contact forces can be tested without a collision search. Contact
// and joint forces answer the forces already on a body, so the tests add gravity or a push first.
// Where a warning is expected, a CDebugCapture is made ahead of the call that prints it.
MassProperties Mass(float m)
{
    MassProperties p;
    p.mass = m;
    // Zero mass gets a zero inverse, so no force or impulse can move such a body; the test with
    // two immovable bodies relies on this.
    p.inverseMass = m > 0.0f ? 1.0f / m : 0.0f;
    p.inertia.Set(m, 0, 0, 0, m, 0, 0, 0, m);
    p.inverseInertia.Set(p.inverseMass, 0, 0, 0, p.inverseMass, 0, 0, 0, p.inverseMass);
    return p;
}

const PhysicsMaterial& Concrete() { return *GetPhysicsMaterial(PHYSICS_MATERIAL_CONCRETE); }

// Pass a named MassProperties, not a temporary: its address goes into Init and the body is used
// after this call returns. The body starts without spin, made of concrete.
CRigidBodyState Body(const MassProperties& mass, TVector3 position, TVector3 velocity, bool locked = false)
{
    CRigidBodyState s;
    COrientation frame;
    frame.m_Position = position;
    s.Init(frame, velocity, {}, &mass, &Concrete(), locked);
    return s;
}

// A plain collidable object to stand in for what a body touches.
class CTouched : public CCollisionObject
{};

} // namespace

TEST(CollisionImpulseTest, StaticContactsBounceWithTheMixedRestitutionAndAPush)
{
    const MassProperties two = Mass(2);
    CRigidBodyState s = Body(two, {0, 0, 1}, {0, 0, -3});
    // The contact is at the centre, so no spin enters: (1 + 0.2) x 3 x 2 = 7.2. This call leaves
    // the velocity alone. StaticContactImpulse then applies 7.22, the extra 0.02 being a small
    // push outwards, and the speed becomes -3 + 7.22 / 2 = 0.61.
    EXPECT_FLOAT_EQ(SingleBodyImpulseMagnitude(s, {0, 0, 1}, {0, 0, 1}, 0.2f), 7.2f);
    EXPECT_FLOAT_EQ(StaticContactImpulse(s, {0, 0, 1}, {0, 0, 1}, Concrete()), 7.22f);
    EXPECT_FLOAT_EQ(s.m_Velocity.z, 0.61f);
    // Already leaving: nothing changes.
    CRigidBodyState away = Body(two, {0, 0, 1}, {0, 0, 1});
    EXPECT_LE(StaticContactImpulse(away, {0, 0, 1}, {0, 0, 1}, Concrete()), 0.0f);
    EXPECT_EQ(away.m_Velocity, TVector3(0, 0, 1));
}

TEST(CollisionImpulseTest, FixedBodiesBreakLooseOnlyAboveTheirImpulse)
{
    const MassProperties heavy = Mass(100), ten = Mass(10);
    struct TCase
    {
        float impulse;
        bool staysFixed;
    } cases[] = {{50.0f, true}, {150.0f, false}};
    for (const TCase& c : cases) {
        CRigidBodyState a = Body(heavy, {0, 0, 0}, {});
        a.SetBreakLooseImpulse(100.0f);
        // b comes at a along -x; n points from b towards a. At the centres, the magnitude is 1.2 m v.
        const float v = c.impulse / 12.0f;
        CRigidBodyState b = Body(ten, {1, 0, 0}, {-v, 0, 0});
        const TVector3 n(-1, 0, 0);
        CollideBodies(a, b, {0.5f, 0, 0}, n);
        EXPECT_EQ(a.m_Fixed, c.staysFixed) << c.impulse;
        if (c.staysFixed) {
            EXPECT_EQ(a.m_Velocity, TVector3());
            // A body that stays fixed takes up none of the motion, so b bounces as if off a wall,
            // with a push of 0.1 on top: -4.17 + 50.1 / 10 = 0.84.
            EXPECT_NEAR(b.m_Velocity.x, -v + (c.impulse + 0.1f) / 10.0f, 1e-4f);
        } else {
            EXPECT_LT(a.m_Velocity.x, 0.0f);
            EXPECT_GT(b.m_Velocity.x, -v);
        }
    }
}

TEST(CollisionImpulseTest, LockedBodiesSlideAlongACreaseAndStopAgainstAThirdSurface)
{
    const MassProperties one = Mass(1);
    // The normals lean against each other (their dot product is -0.28) and their cross product
    // runs along y. That leaves y as the one direction free of both surfaces, so (1, 2, -3) is cut
    // down to (0, 2, 0).
    const TVector3 left(0.8f, 0, 0.6f), right(-0.8f, 0, 0.6f);
    {
        CRigidBodyState s = Body(one, {}, {1, 2, -3}, true);
        const TVector3 normals[] = {left, right};
        MultiContactImpulse(s, normals, 2, Concrete());
        EXPECT_NEAR(s.m_Velocity.x, 0.0f, 1e-6f);
        EXPECT_NEAR(s.m_Velocity.y, 2.0f, 1e-6f);
        EXPECT_NEAR(s.m_Velocity.z, 0.0f, 1e-6f);
    }
    {
        CRigidBodyState s = Body(one, {}, {1, 2, -3}, true);
        // The middle normal opposes the motion along the crease: (0, 2, 0) . (0, -1, 0) = -2, so
        // no direction is left to slide along.
        const TVector3 normals[] = {left, {0, -1, 0}, right};
        MultiContactImpulse(s, normals, 3, Concrete());
        EXPECT_EQ(s.m_Velocity, TVector3());
    }
    // Surfaces that do not face each other: a plain bounce off the last one.
    {
        CRigidBodyState s = Body(one, {}, {0, 0, -1}, true);
        const TVector3 normals[] = {{0, 0, 1}, {0.6f, 0, 0.8f}};
        EXPECT_GT(MultiContactImpulse(s, normals, 2, Concrete()), 0.0f);
        EXPECT_GT(s.m_Velocity.Dot(normals[1]), 0.0f);
    }
}

TEST(ForceAccumulatorTest, SpringsConstantForcesAndPointConstraints)
{
    const MassProperties one = Mass(1);
    CRigidBodyState a = Body(one, {0, 0, 0}, {}, true), b = Body(one, {3, 0, 0}, {}, true);
    CSpringForceAccumulator spring;
    spring.m_BodyA = &a;
    spring.m_BodyB = &b;
    spring.m_Stiffness = 10;
    spring.m_RestLength = 1;
    spring.Accumulate();
    EXPECT_EQ(a.m_Force, TVector3(20, 0, 0));
    EXPECT_EQ(b.m_Force, TVector3(-20, 0, 0));
    // Lengths are fast lengths: 3-4-5 measures 4.75.
    CSpringForceAccumulator slanted;
    // No body is set at either end. With no rest length to subtract, the length cancels out, (3,
    // 4, 0) x 4.75 / 4.75, so the rough length does not show in this force.
    slanted.m_PointB = {3, 4, 0};
    slanted.m_Stiffness = 1;
    TVector3 wa, wb;
    const TVector3 f = slanted.ComputeForce(wa, wb);
    EXPECT_NEAR(f.x, 3.0f, 1e-5f);
    EXPECT_NEAR(f.y, 4.0f, 1e-5f);

    CRigidBodyState locked = Body(one, {}, {}, true);
    CConstantForceAccumulator constant;
    constant.m_Body = &locked;
    constant.m_Force = {1, 2, 3};
    constant.m_Torque = {4, 5, 6};
    constant.Accumulate();
    EXPECT_EQ(locked.m_Force, TVector3(1, 2, 3));
    EXPECT_EQ(locked.m_Torque, TVector3());

    // A pushed body and a free one joined at a point: the forces are opposite and the points then accelerate
    // together.
    CRigidBodyState p = Body(one, {0, 0, 0}, {}), q = Body(one, {2, 0, 0}, {});
    // Has to come before Accumulate, because the joint works out its force from those already on
    // the two bodies. Here it passes 2.5 along x to q, and the shared point accelerates by (2.5,
    // 0.5).
    p.AddForce({5, 1, 0});
    CBodyPairPointConstraintAccumulator joint;
    joint.m_BodyA = &p;
    joint.m_BodyB = &q;
    joint.m_PointA = {1, 0, 0};
    joint.m_PointB = {-1, 0, 0};
    joint.Accumulate();
    EXPECT_NEAR(p.m_Force.x + q.m_Force.x, 5.0f, 1e-4f);
    const TVector3 ap = GetPointAcceleration(p, 1, 0, 0), aq = GetPointAcceleration(q, 1, 0, 0);
    EXPECT_NEAR(ap.x, aq.x, 1e-4f);
    EXPECT_NEAR(ap.y, aq.y, 1e-4f);
    // Two immovable bodies: nothing can be solved.
    const MassProperties none = Mass(0);
    CRigidBodyState u = Body(none, {}, {}, true), w = Body(none, {1, 0, 0}, {}, true);
    CBodyPairPointConstraintAccumulator stuck;
    stuck.m_BodyA = &u;
    stuck.m_BodyB = &w;
    CDebugCapture capture;
    stuck.Accumulate();
    EXPECT_EQ(capture.Count("Warning: Singularity in constraint force solver!\n"), 1);
    EXPECT_EQ(u.m_Force, TVector3());
}

namespace {

// A 2 kg concrete body (one point mass, one sphere) with its contact set to a floor below it.
struct TContactBody
{
    // Declared ahead of body, which is given a raw pointer to it, so it is destroyed after body.
    std::unique_ptr<CRigidBodyModel> model;
    CRigidCollisionBody body;
    CTouched floor;

    TContactBody()
    {
        std::string error;
        auto compiled =
            CompileMeshRecipe("mesh t\nmaterial m ff808080\nbox m -0.5 -0.5 -0.5 0.5 0.5 0.5\nphysics mass 2\n"
                              "mass 1 0.5 0 0 0\nsphere 0.5 0 0 0\n",
                              "t.recipe", error);
        model = std::make_unique<CRigidBodyModel>();
        model->BuildFromMesh(meshtest::Reload(*compiled));
        COrientation frame;
        frame.m_Position = {0, 0, 0.5f};
        body.Init(model.get(), frame, {}, {});
        body.m_ContactObject = &floor;
        body.m_Contact.normal = {0, 0, 1};
        body.m_Contact.point = {0, 0, 0};
        body.m_ContactMaterial = &Concrete();
    }
    float Weight() const { return model->m_MassProperties.mass * 9.8f; }
};

} // namespace

TEST(RigidContactTest, RestingSlidingSpinAndTheStepAfterTheContactIsLost)
{
    constexpr float dt = 0.033f;
    {
        TContactBody t;
        // Creeping along the floor: gravity and a drag along x.
        t.body.m_State.m_Velocity = {0.1f, 0, 0};
        t.body.ApplyGravityAndDrag(1.0f / dt);
        // Needs gravity on the body first: the normal force is what cancels the push into the
        // floor, here the weight. At this creeping speed the body is then stopped outright, its
        // velocity set to exactly zero, instead of being slowed.
        t.body.ApplyContactForces(dt);
        EXPECT_NEAR(t.body.m_NormalForce, t.Weight(), 1e-3f);
        EXPECT_TRUE(t.body.m_AtRest);
        EXPECT_EQ(t.body.m_State.m_Velocity, TVector3());
        EXPECT_TRUE(t.body.IsResting());
    }
    {
        TContactBody t;
        t.body.m_State.m_Velocity = {5, 0, 0};
        t.body.m_State.AddForce({0, 0, -t.Weight()});
        t.body.ApplyContactForces(dt);
        const float friction = std::min(1.5f * t.Weight(), 5.0f / dt);
        EXPECT_NEAR(t.body.m_State.m_Force.x, -friction, 1e-3f);
        EXPECT_NEAR(t.body.m_State.m_Force.z, 0.0f, 1e-3f);
        EXPECT_FALSE(t.body.IsResting());
        // Contact lost: one more step of friction from the old normal force, without the normal force itself.
        t.body.m_State.ClearForces();
        t.body.m_ContactObject = nullptr;
        t.body.m_State.AddForce({0, 0, -t.Weight()});
        // The normal force kept from the previous step feeds friction once more. The call after
        // this one finds neither a contact nor a stored force and adds nothing.
        t.body.ApplyContactForces(dt);
        EXPECT_NEAR(t.body.m_State.m_Force.x, -friction, 1e-3f);
        EXPECT_NEAR(t.body.m_State.m_Force.z, -t.Weight(), 1e-3f);
        t.body.m_State.ClearForces();
        t.body.ApplyContactForces(dt);
        EXPECT_EQ(t.body.m_State.m_Force, TVector3());
    }
    // Angular momentum about z at the start, and what is left after one step: 0.3 is stopped dead,
    // 1.0 comes down to 0.9.
    const float spins[][2] = {{0.3f, 0.0f}, {1.0f, 0.9f}};
    for (const auto& spin : spins) {
        TContactBody t;
        t.body.m_State.m_Velocity = {5, 0, 0};
        t.body.m_State.ApplyAngularImpulse({0, 0, spin[0]});
        t.body.m_State.AddForce({0, 0, -t.Weight()});
        t.body.ApplyContactForces(dt);
        EXPECT_NEAR(t.body.m_State.m_AngularMomentum.z, spin[1], 1e-5f) << spin[0];
    }
    // A fixed body rests wherever it is.
    TContactBody fixedBody;
    fixedBody.body.m_ContactObject = nullptr;
    fixedBody.body.m_State.m_Fixed = true;
    EXPECT_TRUE(fixedBody.body.IsResting());
}

TEST(RigidContactTest, PlacementTestsFindBlockingObjectsThere)
{
    TContactBody t;
    CSphereTreeNode rock;
    rock.m_Radius = 1.0f;
    CStaticObstacle obstacle;
    obstacle.Init(rock, COrientation(), nullptr, nullptr);
    COctree octree;
    octree.Init(TBox({-10, -10, -10}, {10, 10, 10}));
    octree.InsertObject(&obstacle);
    // The body is in the tree too, so the placement test has to leave it out of its own search and
    // then restore its blocking flag.
    octree.InsertObject(&t.body);
    COrientation at;
    // The rock's radius 1 and the body's 0.5 reach 1.5 in all, so a centre at z 1.2 overlaps and
    // one at z 3 is clear.
    at.m_Position = {0, 0, 1.2f};
    EXPECT_TRUE(t.body.TestPlacement(at, &octree));
    at.m_Position = {0, 0, 3};
    EXPECT_FALSE(t.body.TestPlacement(at, &octree));
    // The body itself was blocking again afterwards.
    EXPECT_NE(t.body.m_Flags & COLLIDE_BLOCKING, 0u);
    octree.RemoveAll();
}

TEST(RigidContactTest, BrokenMotionStopsTheBodyAndModelsWithoutMassMakeNone)
{
    TContactBody t;
    t.body.m_ContactObject = nullptr;
    t.body.m_State.m_Velocity = {std::nanf(""), 0, 0};
    CDebugCapture capture;
    COctree octree;
    octree.Init(TBox({-10, -10, -10}, {10, 10, 10}));
    t.body.Step(&octree, 0.033f);
    EXPECT_EQ(t.body.m_State.m_Velocity, TVector3());
    EXPECT_EQ(capture.Count("motion is not finite"), 1);
    EXPECT_TRUE(std::isfinite(t.body.m_State.m_Frame.m_Position.z));
    CRigidBodyModel empty;
    CRigidCollisionBody none;
    EXPECT_FALSE(none.Init(&empty, COrientation(), {}, {}));
}

TEST(SecondOrderSolutionTest, ClosedFormsSolveTheirEquation)
{
    // Double root at -1: K1 = x(0) = 1 and K2 = x'(0) + K1 = 1, which gives e^-t (1 + t). Integral
    // is the antiderivative without a constant, so it starts at -2, not 0.
    CSecondOrderGeneralSolution doubled(1, 2, 1);
    ASSERT_TRUE(doubled.SetInitialConditions(1, 0));
    EXPECT_FLOAT_EQ(doubled.m_K1, 1.0f);
    EXPECT_FLOAT_EQ(doubled.m_K2, 1.0f);
    for (float t : {0.0f, 0.5f, 2.0f}) {
        EXPECT_NEAR(doubled.Value(t), std::exp(-t) * (1 + t), 1e-5f);
        EXPECT_NEAR(doubled.Integral(t), -std::exp(-t) * (2 + t), 1e-5f);
    }
    // Two real roots, a complex pair and a double root: x'' , x' and x satisfy the equation, the integral's
    // slope is the value, and the start conditions hold.
    const float coefficients[][3] = {{10, 5000, 20000}, {1, 0.5f, 4}, {2, 4, 2}};
    for (const auto& c : coefficients) {
        CSecondOrderGeneralSolution s(c[0], c[1], c[2]);
        ASSERT_TRUE(s.SetInitialConditions(0.3f, -0.2f));
        EXPECT_NEAR(s.Value(0), 0.3f, 1e-5f);
        EXPECT_NEAR(s.Derivative(0), -0.2f, 1e-4f);
        for (float t : {0.01f, 0.1f, 0.7f}) {
            const float residual = c[0] * s.SecondDerivative(t) + c[1] * s.Derivative(t) + c[2] * s.Value(t);
            EXPECT_NEAR(residual / (std::fabs(c[1]) + std::fabs(c[2])), 0.0f, 1e-4f) << c[0] << " " << t;
            const float h = 1e-3f;
            EXPECT_NEAR((s.Integral(t + h) - s.Integral(t - h)) / (2 * h), s.Value(t), 2e-3f) << c[0] << " " << t;
        }
    }
}

namespace {

CWheelModel TestWheel()
{
    CWheelModel wheel;
    wheel.m_Hub = {0, 0, 0};
    // Extension counts along this direction, so positive is downwards and a compressed suspension
    // is negative.
    wheel.m_SuspensionDir = {0, 0, -1};
    wheel.m_SuspensionLength = 0.4f;
    wheel.m_Radius = 0.3f;
    wheel.m_Inertia = 0.45f;
    return wheel;
}

} // namespace

TEST(WheelTest, FreeSuspensionSettlesOverdampedUnderTheWheelsWeight)
{
    TContactBody t;
    t.body.m_ContactObject = nullptr;
    CWheel wheel;
    wheel.Init(&t.body, 0.0f, 0.0f, TestWheel());
    const float expected = 10.0f * 9.8f / 20000.0f;
    float previous = 0.0f;
    for (int i = 0; i < 60; ++i) {
        wheel.UpdateSuspension(0.033f);
        // Closes the step; m_Extension is read after it. From rest the value may only climb
        // towards 98 / 20000 = 0.0049 and not pass it, which is what overdamped means here.
        wheel.EndMove(nullptr, nullptr);
        EXPECT_GE(wheel.m_Extension, previous - 1e-7f) << i;
        EXPECT_LE(wheel.m_Extension, expected + 1e-6f) << i;
        previous = wheel.m_Extension;
    }
    EXPECT_NEAR(wheel.m_Extension, 0.0049f, 1e-4f);
}

TEST(WheelTest, GroundAboveTheTravelWarnsAndTorquesSpinFreeWheelsOneWay)
{
    TContactBody t;
    t.body.m_ContactObject = nullptr;
    CWheel wheel;
    wheel.Init(&t.body, 0.0f, 0.0f, TestWheel());
    // The hub is at the body's centre (z 0.5): a ground plane at z 1 lies above the whole travel.
    {
        CDebugCapture capture;
        wheel.m_PredictedExtension = 0.0f;
        // With the ground above the travel no extension fits, so the call warns and puts the
        // extension at the full length, 0.4.
        wheel.SetGroundContact({0, 0, 1}, {0, 0, 1}, &Concrete());
        EXPECT_EQ(capture.Count("CWheel: Warning - body may have interpenetrated!\n"), 1);
        EXPECT_FLOAT_EQ(wheel.m_PredictedExtension, 0.4f);
    }
    // Ground 0.1 below the hub: the wheel centre sits radius + 0.01 over it.
    wheel.m_PredictedExtension = -0.4f;
    // The wheel centre goes to 0.4 + 0.3 + 0.01 = 0.71, which is 0.21 above the hub at 0.5, so the
    // extension is -0.21.
    wheel.SetGroundContact({0, 0, 0.4f}, {0, 0, 1}, &Concrete());
    EXPECT_NEAR(wheel.m_PredictedExtension, 0.1f - 0.31f, 1e-5f);
    // In the air a braking torque does nothing, a driving one spins the wheel up.
    const float dt = 0.033f;
    wheel.ApplyTorque(-50.0f, dt);
    EXPECT_EQ(wheel.m_Spin, 0.0f);
    wheel.ApplyTorque(50.0f, dt);
    EXPECT_FLOAT_EQ(wheel.m_Spin, 50.0f / 0.45f * dt);
    wheel.SetLocked(true);
    EXPECT_EQ(wheel.m_Spin, 0.0f);
}

TEST(WheelTest, ASlidingTyreAtOneMetreASecondSidewaysPushesWithHalfItsFriction)
{
    TContactBody t;
    t.body.m_ContactObject = nullptr;
    CWheel wheel;
    wheel.Init(&t.body, 0.0f, 0.0f, TestWheel());
    CTouched ground;
    // A contact object marks the wheel as touching; the load and the sliding state are also set by
    // hand, in place of a suspension step.
    wheel.m_ContactObject = &ground;
    wheel.m_Contact.normal = {0, 0, 1};
    wheel.m_Contact.point = {0, 0, 0};
    wheel.m_GroundMaterial = &Concrete();
    wheel.m_SuspensionForce = {0, 0, 1000};
    wheel.m_Gripping = false;
    // Rolling direction Y x n = +x, sideways n x forward = +y; sliding sideways at 1 and rolling without slip.
    wheel.m_GroundVelocity = {0, 1, 0};
    t.body.m_State.ClearForces();
    wheel.ApplyTireForces(0.033f);
    const float mu = MixDynamicFriction(wheel.m_Model.m_Parameters.slideMaterial, Concrete());
    // The tyre pushes against the slide, hence the minus sign, with half of friction times the
    // load of 1000 at this speed. No slip along x means no force there.
    EXPECT_NEAR(t.body.m_State.m_Force.y, -0.5f * mu * 1000.0f, 1e-2f);
    EXPECT_NEAR(t.body.m_State.m_Force.x, 0.0f, 1e-3f);
}
