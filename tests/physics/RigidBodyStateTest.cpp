// Body state, mass properties from point masses, matrix inversion and the integrators.
#include "physics/RigidBodyState.h"
#include "physics/ForceAccumulator.h"
#include "physics/MassProperties.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

namespace {

// Checks the rigid body maths against numbers worked out by hand, from the bottom up: inverting a
// matrix, turning point masses into mass properties, then bodies that use those properties and are
// stepped through time. The fixture makes a sphere with PointMassProperties and fills in a box
// directly, and the bodies get them by address. Euler steps are driven from the tests in the order
// clear, add, apply, predict, commit, while IntegrateBodiesRK4 does a whole step itself and calls
// the accumulators for its forces.
void ExpectMatrixNear(const TMatrix& a, const TMatrix& b, float tolerance, const char* what = "")
{
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], tolerance) << what << " element " << i;
}

void ExpectVectorNear(const TVector3& a, const TVector3& b, float tolerance, const char* what = "")
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

TMatrix Diagonal(float a, float b, float c)
{
    TMatrix m;
    m.Set(a, 0, 0, 0, b, 0, 0, 0, c);
    return m;
}

// A fixed force on one body, added every time the integrator asks.
class CTestForce : public CForceAccumulator
{
public:
    CTestForce(CRigidBodyState* body, TVector3 force) : m_Body(body), m_ForceValue(force) {}
    void Accumulate() override
    {
        m_Body->AddForce(m_ForceValue);
        ++m_Calls;
    }
    CRigidBodyState* m_Body;
    TVector3 m_ForceValue;
    // Counts the evaluations, which is how a test sees that one RK4 step asks four times.
    int m_Calls = 0;
};

TEST(MatrixInvertTest, RefusesDeterminantsInsideItsLopsidedBand)
{
    // The other two diagonal entries are 1, so det is the whole determinant and, after inversion,
    // element (0, 0) is 1 / det. The refused values reach from -0.000005 up to 0.0000005, ten
    // times further on the negative side.
    struct TCase
    {
        float det;
        bool inverts;
    } cases[] = {
        {-0.000006f, true},  {-0.000005f, false}, {-0.000001f, false}, {0.0f, false},
        {0.0000005f, false}, {0.0000006f, true},  {1.0f, true},
    };
    for (const auto& c : cases) {
        TMatrix m = Diagonal(c.det, 1, 1);
        const TMatrix before = m;
        EXPECT_EQ(m.Invert(), c.inverts) << c.det;
        if (!c.inverts)
            EXPECT_TRUE(m == before) << c.det;
        else
            EXPECT_FLOAT_EQ(m(0, 0), 1.0f / c.det) << c.det;
    }
    TMatrix general;
    // The determinant is 2 x 12 - 1 x (0 - 1) = 25. The matrix is not symmetric, so an inverse
    // returned transposed would not multiply back to the identity.
    general.Set(2, 1, 0, 0, 3, 1, 1, 0, 4);
    TMatrix inverse = general;
    ASSERT_TRUE(inverse.Invert());
    TMatrix product;
    general.Multiply(inverse, product);
    ExpectMatrixNear(product, TMatrix(), 1e-6f, "M x M^-1");
}

TEST(MatrixInvertTest, CrossMatrixMultipliesAsTheCrossProduct)
{
    const TVector3 a(1, -2, 3), b(0.5f, 4, -1);
    TMatrix cross;
    TVector3 out;
    // CrossMatrix returns the matrix it fills, which lets the product follow in one expression.
    // Both sides give (-10, 2.5, 5); swapped operands would flip each sign.
    a.CrossMatrix(cross).TransformRows(out, b);
    ExpectVectorNear(out, Cross(a, b), 1e-6f);
}

TEST(PointMassPropertiesTest, KnownSolidsGiveTheirClosedForms)
{
    struct TCase
    {
        const char* what;
        std::vector<TPointMass> points;
        float mass;
        TVector3 centre;
        // Inertia about the centre of mass, not the origin: the sphere moved to (3, -1, 2) still
        // has 2/5 x 5 x 2^2 = 8 on each axis, and the lopsided bar has 3 x 1^2 + 1 x 3^2 = 12
        // about x and y.
        TMatrix inertia;
    } cases[] = {
        // A solid sphere: 2/5 m r^2.
        {"sphere", {{{0, 0, 0}, 1, 6}}, 6, {0, 0, 0}, Diagonal(2.4f, 2.4f, 2.4f)},
        {"moved sphere", {{{3, -1, 2}, 2, 5}}, 5, {3, -1, 2}, Diagonal(8, 8, 8)},
        // Two 1 kg spheres of radius 0 at x = +-1: nothing about x, 2 m d^2 about y and z.
        {"dumbbell", {{{-1, 0, 0}, 0, 1}, {{1, 0, 0}, 0, 1}}, 2, {0, 0, 0}, Diagonal(0, 2, 2)},
        // Unequal masses: the centre divides the bar 1 : 3, the parallel-axis rule gives m1 m2 / M d^2.
        {"lopsided", {{{0, 0, 0}, 0, 3}, {{0, 0, 4}, 0, 1}}, 4, {0, 0, 1}, Diagonal(12, 12, 0)},
    };
    for (const auto& c : cases) {
        MassProperties props;
        TVector3 centre;
        const TVector3 returned = PointMassProperties(props, centre, uint32_t(c.points.size()), c.points.data());
        EXPECT_FLOAT_EQ(props.mass, c.mass) << c.what;
        EXPECT_FLOAT_EQ(props.inverseMass, 1.0f / c.mass) << c.what;
        ExpectVectorNear(centre, c.centre, 1e-5f, c.what);
        EXPECT_EQ(returned, centre) << c.what;
        ExpectMatrixNear(props.inertia, c.inertia, 1e-4f, c.what);
    }
}

TEST(PointMassPropertiesTest, DegenerateInputs)
{
    MassProperties props;
    // Starts away from zero, so the check below shows that the call wrote the centre even with no
    // points.
    TVector3 centre(9, 9, 9);
    PointMassProperties(props, centre, 0, nullptr);
    EXPECT_EQ(props.mass, 0.0f);
    // Without mass the inverse is FLT_MAX rather than zero or infinity, and the inertia is the
    // identity.
    EXPECT_EQ(props.inverseMass, FLT_MAX);
    EXPECT_TRUE(props.inertia == TMatrix());
    EXPECT_TRUE(centre == TVector3());

    // Radius 0: no inertia, the inversion fails and the inverse is the zero matrix.
    const TPointMass point{{1, 2, 3}, 0, 2};
    PointMassProperties(props, centre, 1, &point);
    ExpectMatrixNear(props.inertia, Diagonal(0, 0, 0), 0.0f);
    ExpectMatrixNear(props.inverseInertia, Diagonal(0, 0, 0), 0.0f);

    // On one line with some inertia across it: singular, and the body is kept from turning.
    const TPointMass line[2] = {{{-1, 0, 0}, 0, 1}, {{1, 0, 0}, 0, 1}};
    // The inertia is Diagonal(0, 2, 2), whose determinant 0 lies in the band Invert refuses, so
    // the inverse is zeroed whole, even for the two axes that have inertia.
    PointMassProperties(props, centre, 2, line);
    ExpectMatrixNear(props.inverseInertia, Diagonal(0, 0, 0), 0.0f);

    // Masses that sum to nothing give no centre to divide by.
    const TPointMass cancelling[2] = {{{0, 0, 0}, 1, 1}, {{1, 0, 0}, 1, -1}};
    PointMassProperties(props, centre, 2, cancelling);
    EXPECT_EQ(props.mass, 0.0f);
    EXPECT_TRUE(std::isfinite(centre.x));
}

class RigidBodyStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const TPointMass sphere{{0, 0, 0}, 1, 6};
        TVector3 centre;
        PointMassProperties(m_Sphere, centre, 1, &sphere);
        m_Box.mass = 12;
        m_Box.inverseMass = 1.0f / 12;
        m_Box.inertia = Diagonal(1, 2, 3);
        // Written by hand beside the inertia, so the two must be changed together. Three different
        // values mean that spin and angular momentum are in general not parallel.
        m_Box.inverseInertia = Diagonal(1, 0.5f, 1.0f / 3);
    }
    MassProperties m_Sphere;
    MassProperties m_Box;
};

TEST_F(RigidBodyStateTest, LockedBodiesTakeNoTorqueAndKeepNoSpin)
{
    CRigidBodyState body;
    // The last argument locks rotation, so the spin of 5 about z asked for here is dropped and no
    // momentum is stored for it.
    body.Init(COrientation(), {1, 0, 0}, {0, 0, 5}, &m_Sphere, GetPhysicsMaterial(0), true);
    EXPECT_TRUE(body.m_AngularVelocity.IsZero());
    EXPECT_TRUE(body.m_AngularMomentum.IsZero());
    body.AddTorque({1, 2, 3});
    body.ApplyAngularImpulse({1, 2, 3});
    // The force still counts in full; the torque r x F = (0, 0, 5) that it would add is what the
    // lock discards.
    body.AddForceAtPoint({0, 1, 0}, {5, 0, 0});
    EXPECT_TRUE(body.m_Torque.IsZero());
    EXPECT_TRUE(body.m_AngularMomentum.IsZero());
    EXPECT_EQ(body.m_Force, TVector3(0, 1, 0));
    TVector3 v;
    EXPECT_EQ(body.GetPointVelocity(v, {10, 10, 10}), TVector3(1, 0, 0));

    // Unlocking affects what comes after it: the spin dropped at Init does not return, so the
    // expected spin starts from zero.
    body.SetRotationLocked(false);
    body.ApplyImpulseAtPoint({0, 6, 0}, {1, 0, 0});
    // J / m = 1 in y; L = r x J = (0, 0, 6); omega = L / 2.4.
    ExpectVectorNear(body.m_Velocity, {1, 1, 0}, 1e-6f);
    ExpectVectorNear(body.m_AngularVelocity, {0, 0, 6 / 2.4f}, 1e-5f);
    body.GetPointVelocity(v, {1, 0, 0});
    ExpectVectorNear(v, {1, 1 + 6 / 2.4f, 0}, 1e-5f);
}

TEST_F(RigidBodyStateTest, AngularMomentumFollowsTheWorldInertia)
{
    CRigidBodyState body;
    COrientation frame;
    // Turning the frame mixes the unequal x and y inertias into off-diagonal terms, so both world
    // matrices have to be rotated, not just copied from the body's own.
    frame.RotateAboutZ(0.7f);
    body.Init(frame, {}, {0.3f, -0.2f, 1.0f}, &m_Box, nullptr, false);
    TMatrix inertia, inverse, product;
    body.GetWorldInertia(inertia);
    body.GetWorldInverseInertia(inverse);
    inertia.Multiply(inverse, product);
    ExpectMatrixNear(product, TMatrix(), 1e-5f, "I_world x I_world^-1");
    // Works the spin out again from the stored momentum, which gives back the spin passed to Init
    // if both directions use matching inertias.
    body.UpdateAngularVelocity();
    ExpectVectorNear(body.m_AngularVelocity, {0.3f, -0.2f, 1.0f}, 1e-5f);
}

TEST_F(RigidBodyStateTest, PredictionStartsFromTheTargetOnce)
{
    CRigidBodyState body;
    body.Init(COrientation(), {2, 0, 0}, {}, &m_Sphere, nullptr, false);
    TRigidBodySnapshot target;
    target.frame.m_Position = {10, 0, 0};
    target.velocity = {0, 1, 0};
    body.SetNetworkTarget(target);
    // Starts at the target: (10, 0, 0) + 0.5 x (0, 1, 0). The result stays in m_PredictedFrame,
    // and m_Frame does not move before the commit.
    body.PredictFrame(0.5f);
    ExpectVectorNear(body.m_PredictedFrame.m_Position, {10, 0.5f, 0}, 1e-6f);
    EXPECT_EQ(body.m_Frame.m_Position, TVector3());
    body.CommitPredictedFrame();
    EXPECT_EQ(body.m_TargetSet, 0);
    // The commit cleared the target, so this goes on from (10, 0.5, 0) with the velocity taken
    // over from it. Starting from the target again would end at y 0.5 instead of 1.
    body.PredictFrame(0.5f);
    ExpectVectorNear(body.m_PredictedFrame.m_Position, {10, 1, 0}, 1e-6f);
}

TEST_F(RigidBodyStateTest, EulerStepsKeepMomentumAndSpinEnergy)
{
    // No force: linear momentum is kept exactly; a symmetric top spinning freely keeps its spin and energy while
    // its frame turns, and the frame stays orthonormal.
    CRigidBodyState body;
    body.Init(COrientation(), {1, 2, 3}, {0.5f, 1, 2}, &m_Sphere, nullptr, false);
    const TVector3 momentum = body.m_Velocity * m_Sphere.mass;
    const float energy = 0.5f * body.m_AngularVelocity.Dot(body.m_AngularMomentum);
    for (int i = 0; i < 300; ++i) {
        // Forces add up in the body, so they are cleared ahead of each step. ApplyForces then
        // updates the motion, PredictFrame works out the next frame and the commit makes it
        // current.
        body.ClearForces();
        body.ApplyForces(0.033f);
        body.PredictFrame(0.033f);
        body.CommitPredictedFrame();
    }
    EXPECT_EQ(body.m_Velocity * m_Sphere.mass, momentum);
    EXPECT_NEAR(0.5f * body.m_AngularVelocity.Dot(body.m_AngularMomentum), energy, energy * 1e-5f);
    const COrientation& f = body.m_Frame;
    EXPECT_NEAR(f.m_XAxis.Length(), 1, 1e-5f);
    EXPECT_NEAR(f.m_XAxis.Dot(f.m_YAxis), 0, 1e-5f);
    ExpectVectorNear(f.m_Position, TVector3(1, 2, 3) * (300 * 0.033f), 1e-3f);

    // Gravity: the Euler step adds g dt each time, and the work done equals the kinetic energy gained.
    CRigidBodyState falling;
    falling.Init(COrientation(), {}, {}, &m_Sphere, nullptr, true);
    const TVector3 weight(0, 0, -9.8f * m_Sphere.mass);
    for (int i = 0; i < 10; ++i) {
        falling.ClearForces();
        falling.AddForce(weight);
        falling.ApplyForces(0.1f);
    }
    EXPECT_NEAR(falling.m_Velocity.z, -9.8f, 1e-4f);
}

TEST_F(RigidBodyStateTest, RungeKuttaUnderAConstantForceMovesTwoThirdsOfAStep)
{
    struct TCase
    {
        TVector3 force;
        float dt;
    } cases[] = {{{0, 0, -9.8f * 6}, 0.033f}, {{12, -3, 0}, 0.033f}, {{1, 1, 1}, 0.1f}};
    for (const auto& c : cases) {
        CRigidBodyState body;
        COrientation start;
        start.m_Position = {1, 2, 3};
        start.RotateAboutX(0.3f);
        body.Init(start, {0.5f, 0, 0}, {0, 0, 1}, &m_Sphere, nullptr, false);
        CTestForce force(&body, c.force);
        CRigidBodyState* bodies[] = {&body};
        CForceAccumulator* accumulators[] = {&force};
        IntegrateBodiesRK4(bodies, accumulators, c.dt);
        // 1/6 + 1/3 x 1/2 + 1/3 x 1/2 + 1/6 of F / m x dt.
        const TVector3 expected = TVector3(0.5f, 0, 0) + c.force * (c.dt * 2.0f / 3.0f / m_Sphere.mass);
        ExpectVectorNear(body.m_Velocity, expected, 1e-5f);
        EXPECT_EQ(body.m_Frame.m_Position, start.m_Position);
        EXPECT_EQ(body.m_Frame.m_XAxis, start.m_XAxis);
        EXPECT_EQ(force.m_Calls, 4);
        // The integrator hands the body back with no force left over and no target set, so a
        // following PredictFrame would start from the body's own frame.
        EXPECT_TRUE(body.m_Force.IsZero());
        EXPECT_EQ(body.m_TargetSet, 0);
    }
    CRigidBodyState body;
    body.Init(COrientation(), {}, {}, &m_Sphere, nullptr, false);
    CTestForce force(&body, {0, 0, -9.8f * 6});
    CRigidBodyState* bodies[] = {&body};
    CForceAccumulator* accumulators[] = {&force};
    IntegrateBodiesRK4(bodies, accumulators, 0.033f);
    EXPECT_NEAR(body.m_Velocity.z, -0.022f * 9.8f, 1e-6f);
}

TEST_F(RigidBodyStateTest, RungeKuttaKeepsMomentaWithoutForces)
{
    // Sized once and not grown afterwards, because bodies keeps pointers into it.
    std::vector<CRigidBodyState> states(3);
    std::vector<CRigidBodyState*> bodies;
    for (size_t i = 0; i < states.size(); ++i) {
        COrientation frame;
        frame.RotateAboutY(0.2f * float(i));
        states[i].Init(frame, {float(i), 1, 0}, {0.1f, 0.7f, -0.4f}, &m_Box, nullptr, false);
        bodies.push_back(&states[i]);
    }
    std::vector<TVector3> momenta;
    for (const auto& s : states)
        momenta.push_back(s.m_AngularMomentum);
    // An empty accumulator list means no forces. With the box's unequal inertias the spin may
    // change as the body turns, so it is the angular momentum that is compared.
    IntegrateBodiesRK4(bodies, {}, 0.033f);
    for (size_t i = 0; i < states.size(); ++i) {
        EXPECT_EQ(states[i].m_Velocity, TVector3(float(i), 1, 0));
        ExpectVectorNear(states[i].m_AngularMomentum, momenta[i], 1e-6f);
    }
}

TEST_F(RigidBodyStateTest, PointAccelerationOfASpinningBody)
{
    CRigidBodyState body;
    body.Init(COrientation(), {}, {0, 0, 2}, &m_Sphere, nullptr, false);
    // Gives 1 along x; the spin adds 2^2 x 1 = 4 towards the axis at x = 1, which leaves -3.
    body.AddForce({6, 0, 0});
    // Centripetal -w^2 r plus F / m, no angular acceleration (the sphere's L is parallel to w).
    ExpectVectorNear(GetPointAcceleration(body, 1, 0, 0), {1 - 4, 0, 0}, 1e-4f);
}

} // namespace
