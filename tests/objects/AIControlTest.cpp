// The control interface of drivable objects: its defaults, MoveBy in terms of SteerTowards, the controller it owns,
// and a controller that drives a simple object to a point through the interface alone.
#include "objects/AIControlInterface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Checks the control interface through one object that overrides nothing and one that moves as a
// point. A controller handed to SetController runs from UpdateController and calls SteerTowards,
// which only stores a velocity; Advance then turns that velocity into motion, so a tick is an
// update followed by an advance. The object owns its controller, while the controller holds a
// plain reference back to the object. Deletion is seen through a flag outside the controller,
// which therefore has to outlive it.
class CBareObject : public CAIControlInterface
{};

// An object that moves straight at its steering target at throttle x 10 units per second and stops inside the
// arrival radius.
class CPointMover : public CAIControlInterface
{
public:
    const COrientation* GetFrame() override { return &m_Frame; }
    TVector3& GetVelocity(TVector3& out) override
    {
        out = m_Velocity;
        return out;
    }
    void SteerTowards(const TVector3& target, uint32_t flags, float throttle, float arrivalRadius) override
    {
        ++m_Steers;
        m_LastTarget = target;
        m_LastFlags = flags;
        m_LastRadius = arrivalRadius;
        const TVector3 d = target - m_Frame.m_Position;
        const float distance = d.Length();
        // The arrival test comes first, which also keeps a zero distance out of the division.
        // Otherwise the offset is scaled to length 10 x throttle: from the origin to (20, 10, 0)
        // the distance is about 22.36, giving about (8.94, 4.47, 0) at throttle 1.
        m_Velocity = distance <= arrivalRadius ? TVector3() : d * (10.0f * throttle / distance);
    }
    void Stop() override { m_Velocity = TVector3(); }
    void Advance(float dt) { m_Frame.m_Position = m_Frame.m_Position + m_Velocity * dt; }

    COrientation m_Frame;
    TVector3 m_Velocity;
    TVector3 m_LastTarget;
    uint32_t m_LastFlags = 0;
    float m_LastRadius = 0.0f;
    int m_Steers = 0;
};

// Drives its object to a goal and stops it there.
class CGoToController : public CAIController
{
public:
    CGoToController(CAIControlInterface& object, const TVector3& goal, bool* deleted)
        : m_Object(object), m_Goal(goal), m_Deleted(deleted)
    {}
    ~CGoToController() override
    {
        // The flag is optional, so null means nobody is watching.
        if (m_Deleted)
            *m_Deleted = true;
    }
    void Update(float dt) override
    {
        // Steers anew on each update; the stop within 0.5 comes from SteerTowards itself, not from
        // a call to Stop.
        m_Object.SteerTowards(m_Goal, 0, 1.0f, 0.5f);
        ++m_Updates;
    }
    CAIControlInterface& m_Object;
    TVector3 m_Goal;
    bool* m_Deleted;
    int m_Updates = 0;
};

TEST(AIControlInterface, DefaultsAnswerNothing)
{
    CBareObject object;
    EXPECT_EQ(object.GetInventory(), nullptr);
    EXPECT_EQ(object.GetFrame(), nullptr);
    EXPECT_EQ(object.GetTeamId(), -1);
    EXPECT_EQ(object.GetGameObject(), nullptr);
    EXPECT_EQ(object.GetHealth(), 0.0f);
    EXPECT_EQ(object.GetRadius(), 0.0f);
    TVector3 v(1, 2, 3);
    // The vector starts non-zero, so a default that handed it back untouched would fail.
    EXPECT_TRUE(object.GetVelocity(v).IsZero());
    EXPECT_FALSE(object.IsInActionA());
    EXPECT_FALSE(object.IsInActionB());
    EXPECT_FALSE(object.IsBusy());
    EXPECT_FALSE(object.UseItemAt(0, TVector3()));
    EXPECT_EQ(object.GetController(), nullptr);
    object.UpdateController(0.033f); // no controller: nothing to run
    // GetFrame answers null here, so MoveBy has no position to add the offset to and must simply
    // return.
    object.MoveBy(TVector3(1, 0, 0), 0, 1.0f);
}

TEST(AIControlInterface, MoveBySteersAtTheOffsetFromTheObjectWithASmallArrivalRadius)
{
    CPointMover mover;
    mover.m_Frame.m_Position = TVector3(5, 5, 0);
    mover.MoveBy(TVector3(1, -2, 3), STEER_BOOST, 0.5f);
    EXPECT_EQ(mover.m_Steers, 1);
    EXPECT_EQ(mover.m_LastTarget, TVector3(6, 3, 3));
    EXPECT_EQ(mover.m_LastFlags, STEER_BOOST);
    EXPECT_FLOAT_EQ(mover.m_LastRadius, MOVE_BY_ARRIVAL_RADIUS);
}

TEST(AIControlInterface, TheOwnedControllerDrivesTheObjectToAPointAndDiesWithIt)
{
    bool deleted = false;
    {
        CPointMover mover;
        auto controller = std::make_unique<CGoToController>(mover, TVector3(20, 10, 0), &deleted);
        // Taken before the move, which empties the unique_ptr; it is valid only until the
        // controller is replaced.
        CGoToController* raw = controller.get();
        mover.SetController(std::move(controller));
        ASSERT_EQ(mover.GetController(), raw);
        // 200 ticks are 6.6 s, while the trip needs about 67 ticks. A step of 0.33 is shorter than
        // the radius of 0.5, so the mover cannot jump over its goal.
        for (int tick = 0; tick < 200; ++tick) {
            mover.UpdateController(0.033f);
            mover.Advance(0.033f);
        }
        EXPECT_EQ(raw->m_Updates, 200);
        const TVector3 left = TVector3(20, 10, 0) - mover.m_Frame.m_Position;
        EXPECT_LE(left.Length(), 0.5f) << "arrived";
        TVector3 v;
        EXPECT_TRUE(mover.GetVelocity(v).IsZero()) << "and stopped";
        EXPECT_FALSE(deleted);

        // A new controller replaces (and deletes) the old one.
        bool secondDeleted = false;
        // The new controller is built before the old one is deleted, so each needs its own flag.
        // After this call raw dangles.
        mover.SetController(std::make_unique<CGoToController>(mover, TVector3(), &secondDeleted));
        EXPECT_TRUE(deleted);
        deleted = false;
        (void)secondDeleted;
        mover.SetController(nullptr);
        EXPECT_TRUE(secondDeleted);
        mover.SetController(std::make_unique<CGoToController>(mover, TVector3(), &deleted));
    }
    EXPECT_TRUE(deleted) << "the interface's destructor deletes its controller";
}

} // namespace
