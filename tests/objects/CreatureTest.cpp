// Creatures: the control inputs and the movement table, the animation state machine and its frames, walking,
// jumping, landing and sliding on the skirmish ground, collecting a pickup on the way, the AI steering, and the
// motion record through the codec with the bytes a peer must not send.
#include "objects/Creature.h"
#include "objects/CombatMessages.h"
#include "objects/ItemType.h"
#include "objects/PickupItem.h"
#include "physics/RigidBodyModel.h"
#include "scene/AnimSequence.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "tests/DebugCapture.h"
#include "tests/objects/CombatTestWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

using combattest::CCombatWorld;
using combattest::TICK;

// Exercises CCreature on the skirmish ground, partly by setting fields and calling single steps,
// and partly by pressing actions and ticking the world. Input events set the input fields;
// ReadControls turns these and the mode into a move velocity; UpdateAnimationState picks a state
// from that velocity, and the tick moves the body. The single-step tests run no tick in between,
// so nothing overwrites the fields they set. The last test passes one creature's messages to a
// second one and then alters bytes to see what is clamped, skipped or refused.
constexpr float DIAGONAL = 0.70710678f;

class CreatureTest : public ::testing::Test
{
protected:
    CreatureTest()
    {
        // A constructor cannot use ASSERT, so a failed setup is reported here and the test body
        // still runs.
        EXPECT_TRUE(m_Scene.Ok()) << m_Scene.m_Error;
        EXPECT_TRUE(m_Scene.LoadGround()) << m_Scene.m_Error;
        // Well past the start, so that "the last jump" (-1) is long ago.
        m_Scene.m_World->m_WorldClock = 100.0;
    }

    // A creature of player A standing with its feet at the point, facing heading.
    CCreature* AddCreature(const TVector3& feet, float heading = 0.0f)
    {
        auto* creature = new CCreature();
        COrientation frame;
        // The x axis points along the heading and the y axis to its left, so heading 0 faces +x
        // and pi faces -x.
        frame.m_XAxis = TVector3(std::cos(heading), std::sin(heading), 0.0f);
        frame.m_YAxis = TVector3(-std::sin(heading), std::cos(heading), 0.0f);
        frame.m_Position = feet;
        EXPECT_TRUE(creature->Init(m_Scene.m_CreatureMesh, frame));
        // The owner decides the creature's team and is set before the world sees the creature.
        creature->SetOwner(m_Scene.m_PlayerA->m_Id);
        m_Scene.m_World->AddObject(creature, -1);
        return creature;
    }

    // Ticks until the creature stands (at most two seconds).
    void Settle(CCreature* creature)
    {
        // Air time 0 alone does not show that the creature has met the ground, so a contact is
        // asked for as well. The limit of 60 ticks keeps a creature that never lands from hanging
        // the test.
        for (int i = 0; i < 60 && !(creature->m_AirTime == 0.0f && creature->m_ContactObject); ++i)
            m_Scene.Tick();
        // ASSERT in a helper leaves only the helper; the calling test goes on after a failure.
        ASSERT_EQ(creature->m_AirTime, 0.0f);
    }

    static void Press(CCreature* c, int32_t action) { c->HandleInput(TInputEvent{action, 0, 0, 1}); }
    // A release is the same action with its sign turned and the last field 0, not a press with a
    // zero value.
    static void Release(CCreature* c, int32_t action) { c->HandleInput(TInputEvent{-action, 0, 0, 0}); }

    // Declared before the scene, so it also captures what the scene prints while it is built and
    // torn down.
    CDebugCapture m_Capture;
    CCombatWorld m_Scene;
};

TEST_F(CreatureTest, InitStandsTheBodyOnItsFeetWithTheMeshSequences)
{
    CCreature* creature = AddCreature(TVector3(10, 10, 0), 1.0f);
    EXPECT_NEAR(creature->m_State.m_Frame.m_Position.z, 0.9f, 1e-4f) << "the centre sits 0.9 m above the feet";
    // Init recovers the heading from the frame's x axis.
    EXPECT_NEAR(creature->m_Heading, 1.0f, 1e-5f);
    EXPECT_TRUE(creature->m_State.m_RotationLocked);
    // With all sphere centres on the vertical axis, turning on the spot leaves the collision shape
    // where it was and cannot push it into a wall.
    for (int32_t i = 0; i < creature->m_Model->m_SphereTree.m_ChildCount; ++i) {
        EXPECT_EQ(creature->m_Model->m_SphereTree.m_Children[i].m_Centre.x, 0.0f);
        EXPECT_EQ(creature->m_Model->m_SphereTree.m_Children[i].m_Centre.y, 0.0f);
    }
    for (int32_t state : {1, 2, 11, 13, 14, 15, 16, 17, 18, 19, 20, 32, 33, 41, 42}) {
        ASSERT_NE(creature->m_Animations[state], nullptr) << state;
        EXPECT_EQ(creature->m_Animations[state]->m_Id, state);
    }
    // Both ends of the table are empty, so code that looks a state up must expect null.
    EXPECT_EQ(creature->m_Animations[0], nullptr);
    EXPECT_EQ(creature->m_Animations[49], nullptr);
    EXPECT_EQ(creature->m_SecondaryInfos.size(), 1u);
    EXPECT_EQ(creature->m_SecondaryInfos[0]->kind, COLLISION_INFO_PICKUP_COLLECTOR);
    COrientation eye;
    creature->GetViewFrame(eye);
    // The eye is 1.65 above the feet, thus 0.75 above the body's centre.
    EXPECT_NEAR(eye.m_Position.z, 1.65f, 0.01f);

    // Anything but a body model is refused.
    CCreature other;
    // Three ways to fail: a mesh that makes no body, no mesh at all, and an id the library does
    // not hold. None may leave the creature half initialised.
    EXPECT_FALSE(other.Init(m_Scene.m_PickupMesh, COrientation()));
    EXPECT_FALSE(other.Init(-1, COrientation()));
    EXPECT_FALSE(other.Init(999, COrientation()));
    EXPECT_FALSE(other.IsInitialised());
}

TEST_F(CreatureTest, InputsMakeTheMoveVelocityOfTheModeAndDiagonalsAreNormalised)
{
    CCreature* creature = AddCreature(TVector3(10, 10, 0));
    struct TCase
    {
        float forward, side;
        int32_t mode;
        float moveForward, moveSide;
    };
    // Speeds by mode: 0 has 8 forward, 6 back, 7 sideways; 1 has 13, 8 and 8; 2 has 3 back and
    // sideways; 3 moves only sideways, at 6. The side velocity has the opposite sign of the input,
    // since +y is to the left. Inputs longer than 1 are shortened to 1, so (1, 1) gives 8 x 0.7071
    // forward; (0.6, 0.6) has length 0.85 and stays as it is, giving 4.8 and -4.2.
    const TCase cases[] = {
        {1, 1, 0, 8 * DIAGONAL, -7 * DIAGONAL},
        {1, 0, 0, 8, 0},
        {-1, 0, 0, -6, 0},
        {0, 1, 0, 0, -7},
        {1, 0, 1, 13, 0},
        {-1, -1, 1, -8 * DIAGONAL, 8 * DIAGONAL},
        {0, 1, 2, 0, -3},
        {-1, 0, 2, -3, 0},
        {1, 0, 3, 0, 0},
        {0, -1, 3, 0, 6},
        {0.5f, 0, 0, 4, 0},
        {0.6f, 0.6f, 0, 0.6f * 8, -0.6f * 7},
    };
    for (const TCase& c : cases) {
        creature->m_ForwardInput = c.forward;
        creature->m_SideInput = c.side;
        creature->m_Mode = c.mode;
        creature->ReadControls(TICK);
        EXPECT_NEAR(creature->m_MoveForward, c.moveForward, 1e-4f) << c.forward << " " << c.side << " " << c.mode;
        EXPECT_NEAR(creature->m_MoveSide, c.moveSide, 1e-4f) << c.forward << " " << c.side << " " << c.mode;
    }
    // Turning: 8 rad/s at full input, the heading wrapped into 0..2 pi and the body frame level.
    creature->m_TurnInput = 1.0f;
    creature->ReadControls(0.1f);
    // Positive turn input lowers the heading: 0 - 8 x 0.1 = -0.8, which wraps to about 5.483.
    EXPECT_NEAR(creature->m_Heading, 2.0f * 3.14159265f - 0.8f, 1e-4f);
    EXPECT_NEAR(creature->m_State.m_Frame.m_XAxis.x, std::cos(creature->m_Heading), 1e-5f);
    EXPECT_EQ(creature->m_State.m_Frame.m_ZAxis, TVector3(0, 0, 1));
    creature->m_PitchInput = 1.0f;
    // The turn input is still 1, so the heading keeps moving here too; only the pitch is checked.
    creature->ReadControls(1.0f);
    EXPECT_FLOAT_EQ(creature->m_Pitch, 1.0f);
}

TEST_F(CreatureTest, ActionEventsSetAndClearTheInputs)
{
    CCreature* c = AddCreature(TVector3(10, 10, 0));
    Press(c, 19);
    EXPECT_EQ(c->m_ForwardInput, 1.0f);
    // Forward and back share one field, so the later press wins. A release clears the field only
    // while it still holds that key's direction.
    Press(c, 20);
    EXPECT_EQ(c->m_ForwardInput, -1.0f);
    Release(c, 19); // forward is no longer held that way
    EXPECT_EQ(c->m_ForwardInput, -1.0f);
    Release(c, 20);
    EXPECT_EQ(c->m_ForwardInput, 0.0f);
    Press(c, 21);
    EXPECT_EQ(c->m_SideInput, -1.0f);
    // Action 22 was never pressed, and its release must not cancel the held 21.
    Release(c, 22);
    EXPECT_EQ(c->m_SideInput, -1.0f);
    Release(c, 21);
    EXPECT_EQ(c->m_SideInput, 0.0f);
    struct TMode
    {
        int32_t action, mode;
    };
    for (const TMode& m : {TMode{37, 3}, TMode{38, 2}, TMode{39, 1}}) {
        Press(c, m.action);
        EXPECT_EQ(c->m_Mode, m.mode);
        // Releases 38 while 37 is held, and 37 in the two other cases, so the key released is
        // never the one that set the mode.
        Release(c, m.action == 37 ? 38 : 37); // another mode's key leaves it
        EXPECT_EQ(c->m_Mode, m.mode);
        Release(c, m.action);
        EXPECT_EQ(c->m_Mode, 0);
    }
    Press(c, 31);
    EXPECT_TRUE(c->m_JumpRequest);
    // Letting go before any tick has run withdraws the request, so no jump follows.
    Release(c, 31);
    EXPECT_FALSE(c->m_JumpRequest);
    Press(c, 42);
    EXPECT_TRUE(c->m_UseHeld);
    Release(c, 42);
    EXPECT_FALSE(c->m_UseHeld);
}

TEST_F(CreatureTest, TheAnimationStateFollowsTheMovementTable)
{
    CCreature* c = AddCreature(TVector3(10, 10, 0));
    // No tick has run, so the creature is put on the ground by hand; CanJump then holds and the
    // ground part of the table applies.
    c->m_AirTime = 0.0f;
    c->m_FallHeight = 0.0f;
    ASSERT_TRUE(c->CanJump());
    struct TCase
    {
        int32_t mode;
        float forward, side, turn;
        int32_t from, to;
    };
    // Columns are mode, forward, side, turn, then the old and the expected state. The side here is
    // a velocity, so a positive one means left. When both directions are present the larger
    // decides and a tie goes to the side: (4, 4) gives 4, (5, -4) gives 2. The turning cases have
    // no movement.
    const TCase cases[] = {
        {0, 0, 0, 0, 2, 1},
        {0, 8, 0, 0, 1, 2},
        {1, 13, 0, 0, 1, 6},
        {2, 4, 0, 0, 1, 8},
        {0, 0, 7, 0, 1, 4},
        {2, 0, 3, 0, 1, 10},
        {0, 0, -7, 0, 1, 5},
        {2, 0, -3, 0, 1, 11},
        {0, -6, 0, 0, 1, 3},
        {1, -8, 0, 0, 1, 7},
        {2, -3, 0, 0, 1, 9},
        {0, 0, 0, 1, 1, 41},
        {1, 0, 0, -1, 1, 42},
        {0, 4, 4, 0, 1, 4},
        {0, 5, -4, 0, 1, 2},
        {1, 0, 0, 0, 6, 1},
        // Crawling: entered from anywhere, dodges by the side, back to 17 when the mode goes.
        {3, 0, 0, 0, 1, 13},
        {3, 0, 6, 0, 14, 15},
        {3, 0, -6, 0, 14, 16},
        {3, 0, 0, 0, 16, 14},
        {0, 0, 0, 0, 14, 17},
        {0, 0, 0, 0, 13, 17},
    };
    for (const TCase& c2 : cases) {
        c->m_Mode = c2.mode;
        c->m_MoveForward = c2.forward;
        c->m_MoveSide = c2.side;
        c->m_TurnInput = c2.turn;
        c->m_AnimState = c2.from;
        c->m_AnimTime = 5.0f; // every sequence has run out
        c->UpdateAnimationState();
        EXPECT_EQ(c->m_AnimState, c2.to) << "mode " << c2.mode << " from " << c2.from;
    }
    // Idle and turn states start over; a change of gait keeps the time.
    c->m_Mode = 0;
    c->m_MoveForward = 8.0f;
    c->m_MoveSide = 0.0f;
    c->m_TurnInput = 0.0f;
    c->m_AnimState = 6;
    c->m_AnimTime = 0.3f;
    c->UpdateAnimationState();
    EXPECT_EQ(c->m_AnimState, 2);
    // From 6 to 2 the legs go on from where they were; starting over would make the creature
    // stumble at each change of speed.
    EXPECT_FLOAT_EQ(c->m_AnimTime, 0.3f);
    c->m_MoveForward = 0.0f;
    c->UpdateAnimationState();
    EXPECT_EQ(c->m_AnimState, 1);
    EXPECT_FLOAT_EQ(c->m_AnimTime, 0.0f);

    // Held states: crawl entry, landing and the actions play to their end first.
    struct THeld
    {
        int32_t mode, state;
        float forward;
    };
    for (const THeld& h :
         {THeld{3, 13, 0.0f}, THeld{0, 20, 0.0f}, THeld{0, 17, 0.0f}, THeld{0, 32, 8.0f}, THeld{0, 33, 0.0f}}) {
        // The crawl entry needs mode 3 here, because in mode 0 state 13 leads on to 17. State 32
        // is tried with forward speed, so an action holds even while the creature moves.
        c->m_Mode = h.mode;
        c->m_MoveForward = h.forward;
        c->m_AnimState = h.state;
        c->m_AnimTime = 0.0f;
        c->UpdateAnimationState();
        EXPECT_EQ(c->m_AnimState, h.state) << h.state;
        // A time equal to the duration already counts as finished.
        c->m_AnimTime = c->m_Animations[h.state]->m_Duration;
        c->UpdateAnimationState();
        EXPECT_NE(c->m_AnimState, h.state) << h.state;
    }

    // In the air: rising while going up, rising plays out into falling, falling stays; back down, landing.
    c->m_Mode = 0;
    c->m_MoveForward = 0.0f;
    // One second in the air and one metre fallen are past what CanJump tolerates, so the creature
    // counts as airborne.
    c->m_AirTime = 1.0f;
    c->m_FallHeight = 1.0f;
    ASSERT_FALSE(c->CanJump());
    c->m_State.m_Velocity = TVector3(0, 0, 2);
    c->m_AnimState = 2;
    c->UpdateAnimationState();
    EXPECT_EQ(c->m_AnimState, CREATURE_STATE_RISING);
    // UpdateAnimationState does not advance the time itself, so a second call with nothing changed
    // has to stay in the same state.
    c->UpdateAnimationState();
    EXPECT_EQ(c->m_AnimState, CREATURE_STATE_RISING);
    c->m_AnimTime = 1.0f;
    c->UpdateAnimationState();
    EXPECT_EQ(c->m_AnimState, CREATURE_STATE_FALLING);
    // Falling has no end by time; a long drop stays in it until the ground is met.
    c->m_AnimTime = 10.0f;
    c->UpdateAnimationState();
    EXPECT_EQ(c->m_AnimState, CREATURE_STATE_FALLING);
    // Going down from the start, as off a ledge, skips the rising state.
    c->m_State.m_Velocity = TVector3(0, 0, -2);
    c->m_AnimState = 1;
    c->UpdateAnimationState();
    EXPECT_EQ(c->m_AnimState, CREATURE_STATE_FALLING);
    // Only the air time is set back; the fall height is still 1 and the landing follows all the
    // same.
    c->m_AirTime = 0.0f;
    c->UpdateAnimationState();
    EXPECT_EQ(c->m_AnimState, CREATURE_STATE_LANDING);
    EXPECT_FLOAT_EQ(c->m_AnimTime, 0.0f);
}

TEST_F(CreatureTest, SequencesMapTheirTimeToFramesByPlaybackMode)
{
    CCreature* c = AddCreature(TVector3(10, 10, 0));
    // Four frames starting at frame 2, at 10 frames per second, so the step is the whole part of
    // time x 10.
    CAnimSequence s;
    s.Reset();
    s.m_StartFrame = 2;
    s.m_Length = 4;
    s.m_FramesPerSecond = 10.0f;
    struct TCase
    {
        int32_t mode;
        float time;
        int32_t frame;
    };
    // The frames are counted from the start frame. At 0.95 s, step 9, ONCE stays on the last
    // frame, 3, and BACKWARDS_ONCE on 0. LOOP takes step 5 modulo 4 = 1. PING_PONG repeats after 8
    // steps, 0 1 2 3 3 2 1 0, so both end frames show twice: step 5 gives 2 and step 8 gives 0.
    // The times lie in the middle of a step, so rounding cannot tip them into the next.
    const TCase cases[] = {
        {ANIM_MODE_ONCE, 0.25f, 2},           {ANIM_MODE_ONCE, 0.95f, 3},
        {ANIM_MODE_LOOP, 0.25f, 2},           {ANIM_MODE_LOOP, 0.55f, 1},
        {ANIM_MODE_PING_PONG, 0.15f, 1},      {ANIM_MODE_PING_PONG, 0.55f, 2},
        {ANIM_MODE_PING_PONG, 0.85f, 0},      {ANIM_MODE_LOOP_BACKWARDS, 0.05f, 3},
        {ANIM_MODE_LOOP_BACKWARDS, 0.55f, 2}, {ANIM_MODE_BACKWARDS_ONCE, 0.15f, 2},
        {ANIM_MODE_BACKWARDS_ONCE, 0.95f, 0}, {7, 0.35f, 3},
    };
    for (const TCase& t : cases) {
        s.m_Mode = t.mode;
        c->m_Animations[5] = &s;
        c->SetAnimationFrame(5, t.time);
        EXPECT_EQ(c->m_MeshInstance->m_Frame, 2 + t.frame) << t.mode << " " << t.time;
    }
    // A state without a sequence leaves the frame alone.
    c->m_MeshInstance->m_Frame = 9;
    c->SetAnimationFrame(0, 0.5f);
    EXPECT_EQ(c->m_MeshInstance->m_Frame, 9);
    // The sequence lives on this test's stack, so it leaves the table before the creature could
    // reach it again.
    c->m_Animations[5] = nullptr;
}

TEST_F(CreatureTest, WalkingCrossesTheFloorAtTheModesSpeed)
{
    CCreature* c = AddCreature(TVector3(5, 10, 0));
    Settle(c);
    Press(c, 19);
    const float x0 = c->m_State.m_Frame.m_Position.x;
    m_Scene.Tick(60);
    EXPECT_NEAR(c->m_State.m_Velocity.x, 8.0f, 0.3f);
    // 60 ticks at full speed make 15.84 m. Reaching 8 m/s at an acceleration of 50 costs about
    // 0.64 m of that, well within the tolerance.
    EXPECT_NEAR(c->m_State.m_Frame.m_Position.x - x0, 60 * TICK * 8.0f, 2.0f);
    EXPECT_NEAR(c->m_State.m_Frame.m_Position.z, 0.9f, 0.05f) << "feet on the floor";
    EXPECT_EQ(c->m_AnimState, 2);
    EXPECT_EQ(c->GetTriggerValue(80), 1.0f);
    EXPECT_EQ(c->GetTriggerValue(81), 0.0f);
    // Stopping: the ground acceleration of 50 takes the speed away within a few ticks, then the idle state.
    Release(c, 19);
    // Stopping from 8 m/s at 50 takes 0.16 s, about 5 ticks, so 10 leave room for the idle state
    // to follow.
    m_Scene.Tick(10);
    EXPECT_NEAR(c->m_State.m_Velocity.Length(), 0.0f, 0.05f);
    EXPECT_EQ(c->m_AnimState, CREATURE_STATE_IDLE);
}

TEST_F(CreatureTest, AJumpRisesFallsAndLandsAndARequestInTheAirWaits)
{
    CCreature* c = AddCreature(TVector3(10, 10, 0));
    Settle(c);
    // Lets the creature come fully to rest, since its height is the baseline for every check
    // below.
    m_Scene.Tick(15);
    const float ground = c->m_State.m_Frame.m_Position.z;
    Press(c, 31);
    m_Scene.Tick();
    // The tick that starts the jump uses up the request.
    EXPECT_FALSE(c->m_JumpRequest);
    // One tick of gravity takes about 0.32 off the 6.5, which the tolerance allows for.
    EXPECT_NEAR(c->m_State.m_Velocity.z, 6.5f, 0.5f);
    EXPECT_EQ(c->GetTriggerValue(83), 1.0f);
    float top = ground;
    bool rose = false, fell = false;
    int ticks = 0;
    const float landing = c->m_LandingTime;
    // The landing time changes only on touching down, so it ends the loop; the cap of 120 ticks,
    // about 4 s, stops a creature that never does.
    while (ticks < 120 && c->m_LandingTime == landing) {
        m_Scene.Tick();
        ++ticks;
        top = std::max(top, c->m_State.m_Frame.m_Position.z);
        rose |= c->m_AnimState == CREATURE_STATE_RISING;
        fell |= c->m_AnimState == CREATURE_STATE_FALLING;
    }
    // 6.5 m/s against 9.8 m/s^2: about 2.1 m up and 1.3 s in the air.
    EXPECT_NEAR(top - ground, 6.5f * 6.5f / (2 * 9.8f), 0.35f);
    // 13 / 9.8 is about 1.33 s, or some 40 ticks.
    EXPECT_NEAR(ticks * TICK, 2 * 6.5f / 9.8f, 0.2f);
    EXPECT_TRUE(rose);
    EXPECT_TRUE(fell);
    EXPECT_NE(c->m_LandingTime, landing);
    m_Scene.Tick();
    EXPECT_EQ(c->m_AnimState, CREATURE_STATE_LANDING);
    EXPECT_EQ(c->GetTriggerValue(84), 1.0f);

    // Asked again while airborne, the jump waits for the ground.
    Press(c, 31);
    m_Scene.Tick();
    // The first press was used up by the tick above, so this one is made in the air.
    Press(c, 31);
    m_Scene.Tick(10);
    // After 11 ticks, 0.363 s, the creature is about 1.7 m up, far from any contact that could
    // satisfy the request.
    EXPECT_TRUE(c->m_JumpRequest);
    EXPECT_GT(c->m_State.m_Frame.m_Position.z, ground + 0.5f);
    int waited = 0;
    while (c->m_JumpRequest && waited < 120) {
        m_Scene.Tick();
        ++waited;
    }
    EXPECT_FALSE(c->m_JumpRequest);
    // The request goes in the tick of the new jump, when the creature has risen about 0.2 m at
    // most; a jump made in mid-air would show a greater height.
    EXPECT_LT(c->m_State.m_Frame.m_Position.z, ground + 0.5f) << "jumped again from the ground";
}

TEST_F(CreatureTest, FallingOffALedgeLandsAndSteppingDownDoesNot)
{
    struct TCase
    {
        float y;
        float drop;
        bool lands;
    };
    // The ledge over y 20..30 is 1 m high, the step over y 34..40 0.3 m.
    for (const TCase& t : {TCase{25.0f, 1.0f, true}, TCase{37.0f, 0.3f, false}}) {
        CCreature* c = AddCreature(TVector3(27.0f, t.y, t.drop));
        Settle(c);
        m_Scene.Tick(10);
        // Read after settling, so that a landing from the initial placement is not taken for the
        // one under test.
        const float landing = c->m_LandingTime;
        Press(c, 19);
        // Off the edge the creature first sinks slowly (the ground's hold lasts until it has been in the air and
        // fallen 0.2 m), then falls freely.
        for (int i = 0; i < 75; ++i)
            m_Scene.Tick();
        // Past x = 30, where the raised ground ends, so the creature has really left it.
        EXPECT_GT(c->m_State.m_Frame.m_Position.x, 31.0f);
        EXPECT_NEAR(c->m_State.m_Frame.m_Position.z, 0.9f, 0.1f) << t.drop;
        // The 0.3 m step still brings the creature down to the floor, but must not be recorded as
        // a landing.
        EXPECT_EQ(c->m_LandingTime != landing, t.lands) << t.drop;
        // Removed before the next case, so the two creatures never share the ground.
        c->MarkDeleted();
        m_Scene.Tick();
    }
}

TEST_F(CreatureTest, SteepGroundSlidesTheCreatureDown)
{
    // The mound at (45, 45) rises 6 m over a radius of 3: its sides are far too steep to stand on.
    CCreature* c = AddCreature(TVector3(46.2f, 45.0f, 3.8f));
    const float z0 = c->m_State.m_Frame.m_Position.z;
    bool steep = false;
    for (int i = 0; i < 60; ++i) {
        m_Scene.Tick();
        // Collected over all ticks, because the flag need not last once the creature has reached
        // the flat floor.
        steep |= c->m_Steep;
    }
    EXPECT_TRUE(steep);
    EXPECT_LT(c->m_State.m_Frame.m_Position.z, z0 - 2.0f);
    // It began 1.2 m from the mound's axis, so more than 2 m means that it slid outward and did
    // not sink through the mound.
    EXPECT_GT(std::hypot(c->m_State.m_Frame.m_Position.x - 45.0f, c->m_State.m_Frame.m_Position.y - 45.0f), 2.0f);
}

TEST_F(CreatureTest, AWalkingCreatureCollectsAPickupInItsWay)
{
    // Item types are shared by the whole process. Clearing them first makes the new type index 0,
    // and clearing them at the end keeps it out of other tests.
    ClearItemTypes();
    auto type = std::make_unique<CItemType>();
    type->m_PickupMesh = m_Scene.m_PickupMesh;
    type->m_PickupRadius = 0.5f;
    type->m_MaximumCount = 50;
    RegisterItemType(std::move(type));
    auto* pickup = new CPickupItem();
    COrientation at;
    at.m_Position = TVector3(12, 10, 0.6f);
    // Places 7 items of type 0, below the type's maximum of 50, so all of them fit into the
    // inventory.
    pickup->Place(at, 0, 7, true);
    pickup->m_Mode = 1;
    // Long enough that the pickup cannot be back before the check about a second later.
    pickup->m_RespawnDelay = 100.0f;
    m_Scene.m_World->AddObject(pickup, -1);
    CCreature* c = AddCreature(TVector3(8, 10, 0));
    Settle(c);
    Press(c, 19);
    // The pickup is 4 m ahead; 30 ticks at 8 m/s cover over 7 m even with the run-up.
    m_Scene.Tick(30);
    EXPECT_EQ(c->m_Inventory.GetCount(0), 7);
    EXPECT_TRUE(pickup->m_PickedUp);
    ClearItemTypes();
}

TEST_F(CreatureTest, TheDeadLookBackFromTheDeathViewAndStopInFrontOfTheGround)
{
    // Facing west beside the steep mound, so that the death view behind and above the head lies inside it.
    CCreature* open = AddCreature(TVector3(10, 10, 0), 3.14159265f);
    CCreature* walled = AddCreature(TVector3(41.2f, 45, 0), 3.14159265f);
    Settle(open);
    Settle(walled);
    COrientation eye;
    // Taken while the creature lives, as the point from which the death view's distance is
    // measured.
    open->GetViewFrame(eye);
    // The death view node sits that far from the eye's frame.
    const CMesh* mesh = open->m_MeshInstance->m_Mesh;
    const float full =
        mesh->m_Nodes[size_t(mesh->FindNodeIndex(CREATURE_NODE_DEATH_VIEW))].m_Transform.m_Position.Length();
    // The node lies 2.5 m behind and 2.5 m above the feet, so 1.6 m above the centre: the distance
    // is about 2.97 m.
    EXPECT_NEAR(full, std::hypot(2.5f, 2.5f - 0.9f), 1e-4f);
    struct TCase
    {
        float elapsed, share;
    };
    for (const TCase& c : {TCase{0.0f, 0.0f}, TCase{0.5f, 0.5f}, TCase{2.0f, 1.0f}}) {
        // Without this the creature would stay destroyed from the round before and would not die
        // again.
        open->m_Damage = 0.0f;
        open->ApplyDamage(200.0f);
        // Moves the moment of death into the past instead of ticking. The view travels for one
        // second: half of the distance after 0.5 s, the whole from 1 s on.
        open->m_DeathTime = float(m_Scene.m_World->m_WorldClock) - c.elapsed;
        COrientation view;
        open->GetViewFrame(view);
        EXPECT_NEAR((view.m_Position - eye.m_Position).Length(), full * c.share, 0.05f) << c.elapsed;
        if (c.share == 1.0f) {
            EXPECT_GT(view.m_Position.x, eye.m_Position.x + 1.0f) << "behind a creature that faces west";
            EXPECT_GT(view.m_Position.z, eye.m_Position.z + 0.5f);
        }
    }
    COrientation wallEye, wallView;
    walled->GetViewFrame(wallEye);
    walled->ApplyDamage(200.0f);
    walled->m_DeathTime = float(m_Scene.m_World->m_WorldClock) - 2.0f;
    walled->GetViewFrame(wallView);
    // Open ground would give the full distance; the mound has to stop the view at least half a
    // metre short of it.
    EXPECT_LT((wallView.m_Position - wallEye.m_Position).Length(), full - 0.5f);
}

TEST_F(CreatureTest, AiSteeringTurnsIntoInputs)
{
    CCreature* c = AddCreature(TVector3(10, 10, 0));
    c->SteerTowards(TVector3(20, 10, 0.9f), 0, 1.0f, 0.5f);
    EXPECT_NEAR(c->m_ForwardInput, 1.0f, 1e-4f);
    EXPECT_NEAR(c->m_SideInput, 0.0f, 1e-4f);
    c->SteerTowards(TVector3(10, 15, 0.9f), 0, 1.0f, 0.5f);
    // The target is 5 m away but the input is 1, so inputs give the direction times the throttle
    // and do not grow with distance.
    EXPECT_NEAR(c->m_SideInput, -1.0f, 1e-4f) << "a point to the left (+y) is side input -1";
    c->SteerTowards(TVector3(10.1f, 10, 0.9f), 0, 1.0f, 0.5f);
    EXPECT_EQ(c->m_ForwardInput, 0.0f) << "arrived";
    c->TurnTowards(TVector3(10, 20, 0.9f));
    // The point is a quarter turn to the left, and left is negative because positive input lowers
    // the heading.
    EXPECT_NEAR(c->m_TurnInput, -0.5f, 1e-4f);
    c->MoveBy(TVector3(0, -1, 0), 0, 0.5f);
    // To the right is positive, and the throttle of 0.5 becomes the size of the input.
    EXPECT_NEAR(c->m_SideInput, 0.5f, 1e-4f);
    c->Stop();
    EXPECT_EQ(c->m_ForwardInput, 0.0f);
    EXPECT_EQ(c->m_TurnInput, 0.0f);
    c->StartActionA();
    EXPECT_TRUE(c->IsInActionA());
    c->SetMoveModeA();
    c->StartActionB();
    EXPECT_FALSE(c->IsInActionB()) << "no action while crawling";
    EXPECT_EQ(c->GetInventory(), &c->m_Inventory);
    EXPECT_EQ(c->GetTeamId(), m_Scene.TeamId(1));
    EXPECT_FLOAT_EQ(c->GetHealth(), 1.0f);
}

TEST_F(CreatureTest, StateMessagesRoundTripAndPeerBytesAreClampedOrRefused)
{
    CCreature* c = AddCreature(TVector3(10, 12, 0), 2.0f);
    Settle(c);
    c->m_Mode = 2;
    c->m_AnimState = 8;
    c->m_AnimTime = 1.25f;
    c->m_ForwardInput = 0.5f;
    c->m_SideInput = -1.0f;
    c->m_State.m_Velocity = TVector3(1.5f, -2.25f, 0.5f);
    c->m_Damage = 12.5f;
    TMessageHeader* message = c->GetStateMessage(true);
    ASSERT_NE(message, nullptr);
    ASSERT_EQ(message->size, int32_t(CREATURE_STATE_SIZE));
    const auto* bytes = reinterpret_cast<const uint8_t*>(message);
    EXPECT_EQ(bytes[13], STATE_OBJECT_CREATURE);
    // The motion record starts at byte 22 of this message: position first, heading at +18, mode at
    // +20, animation state at +21.
    EXPECT_EQ(bytes[22 + 20], 2);
    EXPECT_EQ(bytes[22 + 21], 8);
    int16_t heading = 0;
    std::memcpy(&heading, bytes + 22 + 18, 2);
    // The heading travels as a 16-bit number of thousandths of a radian, which is why the copy is
    // compared only to 1e-3.
    EXPECT_EQ(heading, 2000);
    const std::vector<uint8_t> good(bytes, bytes + message->size);

    // The bytes are taken by value, so whatever HandleMessage does to them leaves the caller's
    // message as it was.
    auto receive = [](std::vector<uint8_t> wire, CCreature& into) {
        return into.HandleMessage(0, reinterpret_cast<TMessageHeader*>(wire.data()));
    };
    // A fresh creature for the id: it builds itself from the message, away from the original.
    std::vector<uint8_t> moved = good;
    const float x = 30.0f;
    // The record's first float is x. At 30 the copy stands clear of the original at 10, which
    // would otherwise block it.
    std::memcpy(moved.data() + 22, &x, 4);
    auto* copy = new CCreature();
    ASSERT_TRUE(receive(moved, *copy));
    m_Scene.m_World->AddObject(copy, -1);
    EXPECT_TRUE(copy->IsInitialised());
    EXPECT_EQ(copy->m_MeshId, m_Scene.m_CreatureMesh);
    EXPECT_EQ(copy->m_OwnerId, m_Scene.m_PlayerA->m_Id);
    EXPECT_NEAR(copy->m_State.m_Frame.m_Position.x, 30.0f, 1e-5f);
    EXPECT_NEAR(copy->m_State.m_Frame.m_Position.y, 12.0f, 1e-5f);
    EXPECT_NEAR(copy->m_Heading, 2.0f, 1e-3f);
    EXPECT_EQ(copy->m_Mode, 2);
    EXPECT_EQ(copy->m_AnimState, 8);
    EXPECT_NEAR(copy->m_AnimTime, 1.25f, 0.01f);
    EXPECT_NEAR(copy->m_ForwardInput, 0.5f, 1e-3f);
    EXPECT_NEAR(copy->m_SideInput, -1.0f, 1e-3f);
    EXPECT_NEAR((copy->m_State.m_Velocity - TVector3(1.5f, -2.25f, 0.5f)).Length(), 0.0f, 0.01f);
    EXPECT_NEAR(copy->m_Damage, 12.5f, 0.01f);

    // The motion record's bytes: a state above 49 and a mode above 3 are held to the tables.
    struct TByte
    {
        size_t offset;
        uint8_t value;
        int32_t mode, state;
    };
    // Byte 43 is the state and byte 42 the mode. 200 and 50 are held to 49, and 9 and 255 to mode
    // 3; the field that was not altered keeps its sent value.
    for (const TByte& b : {TByte{43, 200, 2, 49}, TByte{43, 50, 2, 49}, TByte{43, 49, 2, 49}, TByte{42, 9, 3, 8},
                           TByte{42, 255, 3, 8}}) {
        std::vector<uint8_t> wire = moved;
        wire[b.offset] = b.value;
        ASSERT_TRUE(receive(wire, *copy));
        EXPECT_EQ(copy->m_Mode, b.mode) << b.offset << " " << int(b.value);
        EXPECT_EQ(copy->m_AnimState, b.state) << b.offset << " " << int(b.value);
    }
    // Positions outside the world, or not numbers, are refused with a line; the rest of the record is taken.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float bad : {-1.0f, 10001.0f, nan, std::numeric_limits<float>::infinity()}) {
        std::vector<uint8_t> wire = moved;
        // Overwrites z, the third float, with a value below the range, one above it, and two that
        // are not finite.
        std::memcpy(wire.data() + 22 + 8, &bad, 4);
        wire[43] = 3;
        const TVector3 before = copy->m_State.m_Frame.m_Position;
        // The message still counts as handled although its position is dropped. State 3 arriving
        // shows that the rest was applied.
        ASSERT_TRUE(receive(wire, *copy));
        EXPECT_EQ(copy->m_State.m_Frame.m_Position, before);
        EXPECT_EQ(copy->m_AnimState, 3);
    }
    // One line for each of the four bad values.
    EXPECT_EQ(m_Capture.Count("CCreature: Error In Position Update!"), 4);
    // A place the body cannot stand (inside the original) is left for later.
    std::vector<uint8_t> inside = good;
    // The unmoved message puts the copy where the original stands; it is accepted, but the
    // position is not taken.
    ASSERT_TRUE(receive(inside, *copy));
    EXPECT_EQ(m_Capture.Count("Warning: Inconsistency in position - cannot update right now.\n"), 1);

    // A fresh creature is not made from a mesh that makes no body, nor from a position outside the world.
    for (int32_t mesh : {m_Scene.m_PickupMesh, -1, 12345}) {
        std::vector<uint8_t> wire = moved;
        // The mesh id sits in the four bytes just before the motion record.
        std::memcpy(wire.data() + 18, &mesh, 4);
        CCreature fresh;
        EXPECT_FALSE(receive(wire, fresh)) << mesh;
        EXPECT_FALSE(fresh.IsInitialised());
    }
    std::vector<uint8_t> shortWire(good.begin(), good.end() - 1);
    // Byte 0 carries the size and is lowered with the cut, so the header agrees with the buffer
    // and the refusal comes from the length being wrong for this message.
    shortWire[0] = uint8_t(shortWire.size());
    CCreature fresh;
    EXPECT_FALSE(receive(shortWire, fresh));

    // The control state (5) carries the record alone; the controller update (4) the damage, whose crossing of
    // the maximum destroys the creature once.
    TMessageHeader* control = c->GetControlStateMessage();
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(control->size, int32_t(CREATURE_CONTROL_STATE_SIZE));
    std::vector<uint8_t> controlWire(reinterpret_cast<uint8_t*>(control),
                                     reinterpret_cast<uint8_t*>(control) + control->size);
    // Here the record starts at byte 13, so the state is byte 34; 99 is held to 49 as before.
    controlWire[13 + 21] = 99;
    ASSERT_TRUE(receive(controlWire, *copy));
    EXPECT_EQ(copy->m_AnimState, 49);
    // Set directly, so the sender itself is not destroyed by it; the receiver has to notice the
    // crossing from 12.5 to 150.
    c->m_Damage = 150.0f;
    TMessageHeader* update = c->GetControllerUpdateMessage();
    ASSERT_NE(update, nullptr);
    ASSERT_EQ(update->size, int32_t(CREATURE_CONTROLLER_UPDATE_SIZE));
    std::vector<uint8_t> updateWire(reinterpret_cast<uint8_t*>(update),
                                    reinterpret_cast<uint8_t*>(update) + update->size);
    ASSERT_TRUE(receive(updateWire, *copy));
    EXPECT_TRUE(copy->IsDestroyed());
    // The receiver stamps the death with the world's clock, from which the death view is timed.
    EXPECT_FLOAT_EQ(copy->m_DeathTime, float(m_Scene.m_World->m_WorldClock));
    std::vector<uint8_t> unknown = updateWire;
    unknown[8] = 9;
    // The same update was accepted a moment ago; changing byte 8 to 9 is enough to have it
    // refused.
    EXPECT_FALSE(receive(unknown, *copy));
}

} // namespace
