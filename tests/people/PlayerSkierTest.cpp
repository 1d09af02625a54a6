// The player's own skier: its control modes from scripted commands, pushing, steering, friction, take-off and
// landing, the loop volume, the animation it chooses, and what happens at trees, buildings, lifts and the map's edge.
#include "core/InputMan.h"
#include "core/Random.h"
#include "core/TickLength.h"
#include "people/Skier.h"
#include "platform/Keyboard.h"
#include "play/CorvaneLayer.h"
#include "scene/AnimSequence.h"
#include "terrain/QuadBucket.h"
#include "tests/world/WorldFixture.h"
#include "world/SkiWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

// The tests that work results out by hand use their own step of 0.1 s. The tick counts elsewhere
// assume a tick of at least 1/32 s, because braking builds 2 rad/s of turn at 2 rad/s^2 within 32
// ticks.
constexpr float DT = TICK_SECONDS;

// Every skier slot as a group and its 20-frame track; the falls, the leans, the pole push, the landing and the
// tricks play once (the control waits for their ends), the rest loop.
CAnimSequenceList MakeSequences()
{
    CAnimSequenceList list;
    for (int32_t i = 0; i < SKIER_ANIMATION_SLOTS; ++i) {
        // Slots without a name get neither a group nor a track, so no case below may start from
        // one of them.
        if (!SKIER_ANIMATION_NAMES[i])
            continue;
        CAnimSequence group;
        group.m_Name = SKIER_ANIMATION_NAMES[i];
        group.m_Kind = ANIM_KIND_GROUP;
        list.Add(group);
        CAnimSequence track;
        track.m_Name = std::string(SKIER_ANIMATION_NAMES[i]) + "_track";
        const bool once = i == 3 || i == 22 || i == 26 || i == 28 || i == 53 || i == 52 || (i >= 30 && i <= 33) ||
                          (i >= 40 && i <= 51);
        track.m_Mode = once ? ANIM_MODE_ONCE : ANIM_MODE_LOOP;
        // Each track has its own 20 frames, so slot 3 covers 60 to 79 and no two slots overlap.
        // Frames in the cases count from the start of the track, which makes 19 the last one.
        track.m_StartFrame = 20 * i;
        track.m_Length = 20;
        list.Add(track);
    }
    return list;
}

const CAnimSequenceList& Sequences()
{
    // Skiers and the people meshes hold pointers to this list, so it has to outlive every fixture.
    // It is built on first use and then shared by all tests.
    static const CAnimSequenceList list = MakeSequences();
    return list;
}

// A skier without a resort: flat ground at z = 0 under it, its frame level along +x.
struct TBareSkier
{
    // The frame's axes are forward, left and up, in that order. With forwardZ 0 the up axis is (0,
    // 0, 1); with 0.3 the forward axis becomes (0.958, 0, 0.287) and up tips back to (-0.287, 0,
    // 0.958). Left stays +y, which is why a right turn shows later as a negative y in the forward
    // axis.
    TBareSkier(int32_t mode, float forwardZ = 0.0f)
    {
        s.m_ControlMode = mode;
        TVector3 forward(1.0f, 0.0f, forwardZ);
        forward.Normalize();
        s.m_Frame.Set(forward, TVector3(0, 1, 0), Cross(forward, TVector3(0, 1, 0)), TVector3());
        s.m_Animation.SetNames(&SKIER_ANIMATION_NAMES);
        s.m_Animation.SetSequenceList(&Sequences());
    }
    CSkier s;
};

// Sound and volume must match in the same cue. Only the first m_CueCount entries are read, because
// those after them are not part of the current queue.
bool HasCue(const CSkier& s, int32_t sound, int32_t volume)
{
    for (int32_t i = 0; i < s.m_CueCount; ++i)
        if (s.m_Cues[i].sound == sound && s.m_Cues[i].volume == volume)
            return true;
    return false;
}

// Each case runs one control tick from a prepared state, so the expected mode is the result of a
// single decision. The expected numbers are 0 pushing, 1 skiing, 2 braking and 3 fallen.
TEST(PlayerSkierControl, ModeChangesFollowTheCommandSpeedSlopeAndTime)
{
    // The three speeds sit around the limit of 5. A skier at 1 may start pushing uphill, one at
    // exactly 5 may not, and one at 6 that is already pushing changes to skiing.
    const TVector3 STILL, SLOW(1, 0, 0), AT_FIVE(5, 0, 0), FAST(6, 0, 0);
    // Forward z 0.3 gives a forward axis 0.287 up: facing uphill.
    const struct
    {
        const char* name;
        int32_t mode;
        bool airborne;
        TVector3 velocity;
        float forwardZ;
        float push;
        // The tick is added before the mode looks at its clock. That is why 2.98 is enough to get
        // up after a fall: with the tick it passes 3 s, while 2.9 does not.
        float modeTime;
        int32_t expected;
    } cases[] = {
        {"Up and Down together give no push: braking", PLAYER_MODE_PUSHING, false, STILL, 0.3f, 0.0f, 1, 2},
        {"Down while pushing brakes", PLAYER_MODE_PUSHING, false, STILL, 0.3f, -1.0f, 1, 2},
        {"pushing slowly uphill goes on", PLAYER_MODE_PUSHING, false, SLOW, 0.3f, 1.0f, 1, 0},
        {"pushing faster than 5 skis", PLAYER_MODE_PUSHING, false, FAST, 0.3f, 1.0f, 1, 1},
        {"pushing on the flat skis", PLAYER_MODE_PUSHING, false, SLOW, 0.0f, 1.0f, 1, 1},
        {"pushing in the air skis", PLAYER_MODE_PUSHING, true, SLOW, 0.3f, 1.0f, 1, 1},
        {"no push in the air skis", PLAYER_MODE_PUSHING, true, SLOW, 0.3f, 0.0f, 1, 1},
        {"Down while skiing brakes", PLAYER_MODE_SKIING, false, FAST, 0.0f, -1.0f, 1, 2},
        {"Down in the air does not brake", PLAYER_MODE_SKIING, true, FAST, 0.0f, -1.0f, 1, 1},
        {"Up slowly uphill pushes", PLAYER_MODE_SKIING, false, SLOW, 0.3f, 1.0f, 1, 0},
        {"Up at 5 uphill keeps skiing", PLAYER_MODE_SKIING, false, AT_FIVE, 0.3f, 1.0f, 1, 1},
        {"Up on the flat keeps skiing", PLAYER_MODE_SKIING, false, SLOW, 0.0f, 1.0f, 1, 1},
        {"Down released skis on", PLAYER_MODE_BRAKING, false, SLOW, 0.0f, 0.0f, 1, 1},
        {"braking in the air skis", PLAYER_MODE_BRAKING, true, SLOW, 0.0f, -1.0f, 1, 1},
        {"Down held brakes on", PLAYER_MODE_BRAKING, false, SLOW, 0.0f, -1.0f, 1, 2},
        {"fallen under 3 s stays down", PLAYER_MODE_FALLEN, false, STILL, 0.0f, 1.0f, 2.9f, 3},
        {"fallen over 3 s gets up", PLAYER_MODE_FALLEN, false, STILL, 0.0f, 1.0f, 2.98f, 1},
        {"a mode outside the table skis", 7, false, STILL, 0.0f, 0.0f, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBareSkier b(c.mode, c.forwardZ);
        b.s.m_Airborne = c.airborne;
        b.s.m_Velocity = c.velocity;
        b.s.m_ModeTime = c.modeTime;
        // The command has to be in place before the control runs, since the mode is chosen from
        // the stored push and not from the keys.
        b.s.SetPlayerCommand({0.0f, c.push, false});
        b.s.UpdatePlayerControl(DT);
        EXPECT_EQ(b.s.m_ControlMode, c.expected);
        // Every change but braking to skiing starts the mode's clock again.
        const bool runsOn = c.expected == c.mode || (c.mode == PLAYER_MODE_BRAKING && c.expected == 1);
        // Braking to skiing keeps the clock, so a start of 1 ends at 1 + DT. A skier who gets up
        // after 2.98 s ends at 0, and so does one whose mode was outside the table.
        EXPECT_FLOAT_EQ(b.s.m_ModeTime, runsOn ? c.modeTime + DT : 0.0f);
    }
}

// The control alone is tested here, with no ground friction or gravity, so the speeds come out
// exact. A full push adds 40 units/s per second in pushing mode, which is 4 in one step. The sum
// is raised to 0 if still negative and held at the mode's limit, 5 for pushing and 8 for skiing.
// From -2 a full push gives 2; from -3 a push of 0.1 would leave -2.6, so the result is 0.
TEST(PlayerSkierControl, PushingIsLimitedByTheModeAndAlwaysCancelsSlidingBack)
{
    constexpr float STEP = 0.1f;
    const struct
    {
        const char* name;
        int32_t mode;
        // The pushing cases need a rising frame, because on the flat the control would change them
        // to skiing and another limit would apply.
        float forwardZ;
        bool airborne;
        // This is the speed along world +x. A value below 0 means sliding backward, since the
        // frame faces +x.
        float along;
        float push;
        float expected;
    } cases[] = {
        {"a push from rest", PLAYER_MODE_PUSHING, 0.3f, false, 0.0f, 1.0f, 4.0f},
        {"a push stops at the pushing limit", PLAYER_MODE_PUSHING, 0.3f, false, 3.0f, 1.0f, 5.0f},
        {"sliding back is taken out first", PLAYER_MODE_PUSHING, 0.3f, false, -2.0f, 1.0f, 2.0f},
        {"a weak push still stops sliding back", PLAYER_MODE_PUSHING, 0.3f, false, -3.0f, 0.1f, 0.0f},
        {"a skating push up to the skiing limit", PLAYER_MODE_SKIING, 0.0f, false, 7.9f, 1.0f, 8.0f},
        {"no push above the limit, and no brake", PLAYER_MODE_SKIING, 0.0f, false, 9.0f, 1.0f, 9.0f},
        {"no key: sliding back stops", PLAYER_MODE_SKIING, 0.0f, false, -3.0f, 0.0f, 0.0f},
        {"braking: sliding back stops", PLAYER_MODE_BRAKING, 0.0f, false, -2.0f, -1.0f, 0.0f},
        {"braking pushes nothing", PLAYER_MODE_BRAKING, 0.0f, false, 3.0f, -1.0f, 3.0f},
        {"fallen: sliding back stops", PLAYER_MODE_FALLEN, 0.0f, false, -1.0f, 1.0f, 0.0f},
        {"in the air nothing pushes", PLAYER_MODE_SKIING, 0.0f, true, -3.0f, 1.0f, -3.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBareSkier b(c.mode, c.forwardZ);
        b.s.m_Airborne = c.airborne;
        b.s.m_Velocity.Set(c.along, 0.0f, 0.0f);
        b.s.SetPlayerCommand({0.0f, c.push, false});
        b.s.UpdatePlayerControl(STEP);
        // A mode change would swap the acceleration and limit under test, so a case that drifts
        // into another mode stops here instead of failing on a confusing speed.
        ASSERT_EQ(b.s.m_ControlMode, c.mode);
        EXPECT_NEAR(b.s.m_Velocity.x, c.expected, 1e-5f);
        // At a forward axis 0.287 up the push still acts level, so no upward speed may appear. The
        // steeper frame below behaves differently.
        EXPECT_FLOAT_EQ(b.s.m_Velocity.z, 0.0f);
    }
    // A frame tilted well off the ground pushes along its own forward axis.
    TBareSkier steep(PLAYER_MODE_PUSHING, 1.0f);
    steep.s.SetPlayerCommand({0.0f, 1.0f, false});
    steep.s.UpdatePlayerControl(STEP);
    // A forward of (1, 0, 1) normalizes to 0.707 in x and z, so the same gain of 4 splits into
    // about 2.83 each way.
    EXPECT_NEAR(steep.s.m_Velocity.x, 4.0f * std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(steep.s.m_Velocity.z, 4.0f * std::sqrt(0.5f), 1e-5f);
}

// A positive yaw rate is a right turn. The control moves the rate toward the command at the mode's
// acceleration, then turns both the frame and the velocity by it, unless the skier is in the air.
TEST(PlayerSkierControl, SteeringTurnsRightWithRightHeldUpToTheModesLimitAndDecaysToExactlyZero)
{
    // Long enough for the rate to reach the limit at the mode's steering acceleration (8, 8, 2, 0 rad/s^2).
    const struct
    {
        int32_t mode;
        // Each push is the one that keeps its mode alive: pushing needs something above 0 or it
        // brakes, and braking needs Down held. The 0.01 keeps the pushing skier far below the
        // speed of 5 at which it would change to skiing.
        float push;
        float forwardZ;
        float limit;
        // Braking gets 32 ticks because it gains only 2 rad/s^2, a quarter of the rate in pushing
        // and skiing. A fallen skier has no steering acceleration, so its rate stays 0 however
        // long the key is held.
        int32_t ticks;
    } cases[] = {{PLAYER_MODE_PUSHING, 0.01f, 0.3f, 1.5f, 8},
                 {PLAYER_MODE_SKIING, 0.0f, 0.0f, 2.5f, 12},
                 {PLAYER_MODE_BRAKING, -1.0f, 0.0f, 2.0f, 32},
                 {PLAYER_MODE_FALLEN, 0.0f, 0.0f, 0.0f, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        TBareSkier b(c.mode, c.forwardZ);
        b.s.SetPlayerCommand({1.0f, c.push, false});
        for (int32_t t = 0; t < c.ticks; ++t)
            b.s.UpdatePlayerControl(DT);
        ASSERT_EQ(b.s.m_ControlMode, c.mode);
        EXPECT_FLOAT_EQ(b.s.m_YawRate, c.limit);
        // Seen from above, the skier has turned clockwise (its left axis is +y).
        if (c.limit > 0.0f) {
            EXPECT_LT(b.s.m_Frame.m_XAxis.y, -0.1f);
        }
    }
    TBareSkier b(PLAYER_MODE_SKIING);
    // Speed is needed here to show that the velocity follows the turn. A skier at rest has no
    // direction of motion to compare.
    b.s.m_Velocity.Set(3.0f, 0.0f, 0.0f);
    b.s.SetPlayerCommand({-1.0f, 0.0f, false});
    for (int32_t t = 0; t < 12; ++t)
        b.s.UpdatePlayerControl(DT);
    EXPECT_FLOAT_EQ(b.s.m_YawRate, -2.5f);
    EXPECT_GT(b.s.m_Frame.m_XAxis.y, 0.1f) << "Left turns to the left";
    // The motion turns with the skis.
    TVector3 v = b.s.m_Velocity;
    // Normalize works in place, so it is given a copy; otherwise the skier itself would go on with
    // a speed of 1.
    ASSERT_TRUE(v.Normalize());
    EXPECT_GT(Dot(v, b.s.m_Frame.m_XAxis), 0.9999f);
    // Both keys cancel; the rate then falls by 8 rad/s per second and stops at 0, not past it.
    b.s.SetPlayerCommand({0.0f, 0.0f, false});
    int32_t ticks = 0;
    // The bound makes a rate that swings around 0 without reaching it fail the test instead of
    // hanging it.
    while (b.s.m_YawRate != 0.0f && ticks < 100) {
        b.s.UpdatePlayerControl(DT);
        ++ticks;
    }
    EXPECT_EQ(b.s.m_YawRate, 0.0f);
    // Losing 2.5 rad/s at 8 rad/s^2 takes 0.3125 s, rounded up to whole ticks. The last tick
    // usually has less left than a full step, so the rate must be cut to 0 there.
    EXPECT_EQ(ticks, static_cast<int32_t>(std::ceil(2.5f / (8.0f * DT))));
    // In the air the skier does not turn, though the rate builds.
    TBareSkier air(PLAYER_MODE_SKIING);
    air.s.m_Airborne = true;
    air.s.SetPlayerCommand({1.0f, 0.0f, false});
    air.s.UpdatePlayerControl(DT);
    // The rate is kept in the air even though it has no effect on the frame, so a key held before
    // landing already has a turn built up when the skis touch the snow.
    EXPECT_GT(air.s.m_YawRate, 0.0f);
    EXPECT_EQ(air.s.m_Frame.m_XAxis, TVector3(1, 0, 0));
}

// The stored input must lie in -1 to 1, because steering and pushing multiply by it. Fractions
// pass unchanged, so a device with finer steps than a key keeps them. NaN needs its own treatment:
// it fails every comparison, and it has to end as 0, which is the same as no key.
TEST(PlayerSkierControl, CommandsFromAnyDeviceAreCutToTheKeysRange)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float steer, push, steerWanted, pushWanted;
    } cases[] = {
        {1e30f, -1e30f, 1.0f, -1.0f}, {-inf, inf, -1.0f, 1.0f}, {nan, nan, 0.0f, 0.0f}, {0.25f, -0.5f, 0.25f, -0.5f}};
    for (const auto& c : cases) {
        CSkier s;
        s.SetPlayerCommand({c.steer, c.push, true});
        EXPECT_EQ(s.m_SteerInput, c.steerWanted);
        EXPECT_EQ(s.m_PushInput, c.pushWanted);
        EXPECT_TRUE(s.m_TrickButton);
    }
}

TEST(PlayerSkierControl, TheKeysGiveTheCommand)
{
    const struct
    {
        std::vector<int> keys;
        float steer, push;
        bool trick;
    } cases[] = {{{}, 0, 0, false},
                 {{VK_LEFT}, -1, 0, false},
                 {{VK_RIGHT, VK_UP}, 1, 1, false},
                 {{VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN}, 0, 0, false},
                 {{VK_DOWN, VK_CONTROL}, 0, -1, true}};
    for (const auto& c : cases) {
        // A new key state for each case keeps keys pressed in an earlier case from leaking into
        // this one.
        CInputMan keys;
        for (int vk : c.keys)
            keys.SetKeyState(vk, true);
        // Opposite keys add up to 0, so with all four arrows held the command is the same as with
        // none. Exact comparison is fine because the results are whole numbers.
        const TPlayerSkierCommand command = ReadPlayerSkierKeys(keys);
        EXPECT_EQ(command.steer, c.steer);
        EXPECT_EQ(command.push, c.push);
        EXPECT_EQ(command.trick, c.trick);
    }
}

// Friction takes a fixed amount of speed per second, separately along and across the skis, and
// stops at 0. Skiing loses 0.1 along and 5 across per second, so in one step (10, 3) becomes
// (9.99, 2.5). Braking takes 2 along, which turns 10 into 9.8, and a fall takes 3.
TEST(PlayerSkierControl, FrictionSlowsAlongAndAcrossTheSkisWithoutReversing)
{
    constexpr float STEP = 0.1f;
    const struct
    {
        int32_t mode;
        TVector3 velocity;
        // The second row mirrors the first with both signs turned, so a subtraction that ignored
        // the sign would speed the skier up and fail. In the last rows less speed is left than a
        // step takes, and the result has to be 0 and not a small speed the other way.
        TVector3 expected;
    } cases[] = {
        {PLAYER_MODE_SKIING, {10.0f, 3.0f, 0.0f}, {9.99f, 2.5f, 0.0f}},
        {PLAYER_MODE_SKIING, {-10.0f, -3.0f, 0.0f}, {-9.99f, -2.5f, 0.0f}},
        {PLAYER_MODE_BRAKING, {10.0f, 0.2f, 0.0f}, {9.8f, 0.0f, 0.0f}},
        {PLAYER_MODE_FALLEN, {1.0f, -0.1f, 0.0f}, {0.7f, 0.0f, 0.0f}},
        {PLAYER_MODE_PUSHING, {0.3f, 0.3f, 0.0f}, {0.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        TBareSkier b(c.mode);
        b.s.m_Velocity = c.velocity;
        b.s.ApplyGroundFriction(STEP);
        EXPECT_NEAR(b.s.m_Velocity.x, c.expected.x, 1e-5f) << c.mode;
        EXPECT_NEAR(b.s.m_Velocity.y, c.expected.y, 1e-5f) << c.mode;
        EXPECT_NEAR(b.s.m_Velocity.z, c.expected.z, 1e-5f) << c.mode;
    }
}

// With no resort the ground is the plane z = 0, so z is also the height above ground. The one-unit
// margin keeps small bumps from counting as jumps. A body less than a unit up lands even before it
// touches: 0.3 falling at 3 is on the ground in the same tick.
TEST(PlayerSkierControl, OnlyOneUnitAboveTheGroundIsInTheAirAndATrickLandingFalls)
{
    const struct
    {
        const char* name;
        float z;
        float vz;
        bool airborne;
        // Landing looks at the animation to tell a glide from a trick. Slot 59 is the glide in the
        // air and lands on the skis; slot 32 is an unfinished trick and turns the mode to fallen
        // with a crash.
        int32_t animation;
        bool airborneAfter;
        int32_t cue;
        int32_t cueVolume;
        int32_t mode;
    } cases[] = {
        {"resting just under a unit up", 0.99f, 0.0f, false, 1, false, PLAYER_SOUND_NONE, 0, 1},
        {"rising past a unit takes off", 1.2f, 0.0f, false, 1, true, PLAYER_SOUND_JUMP, -1500, 1},
        {"in the air stays there silently", 2.0f, 0.0f, true, 59, true, PLAYER_SOUND_NONE, 0, 1},
        {"a glide lands", 0.3f, -3.0f, true, 59, false, PLAYER_SOUND_NONE, 0, 1},
        {"a trick lands in a fall", 0.3f, -3.0f, true, 32, false, PLAYER_SOUND_CRASH, 0, 3},
        {"a body under the ground is lifted onto it", -0.5f, 0.0f, false, 1, false, PLAYER_SOUND_NONE, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBareSkier b(PLAYER_MODE_SKIING);
        b.s.m_BodyPosition.Set(0.0f, 0.0f, c.z);
        b.s.m_Velocity.Set(0.0f, 0.0f, c.vz);
        b.s.m_Airborne = c.airborne;
        // The index is written directly, without starting the animation, because landing depends
        // on which one is current and not on its frame.
        b.s.m_Animation.m_AnimationIndex = c.animation;
        b.s.IntegratePlayerMotion(DT);
        EXPECT_EQ(b.s.m_Airborne, c.airborneAfter);
        EXPECT_EQ(b.s.m_ControlMode, c.mode);
        EXPECT_EQ(b.s.m_CueCount, c.cue == PLAYER_SOUND_NONE ? 0 : 1);
        if (c.cue != PLAYER_SOUND_NONE) {
            EXPECT_TRUE(HasCue(b.s, c.cue, c.cueVolume));
        }
        EXPECT_GE(b.s.m_BodyPosition.z, 0.0f) << "never under the ground plane";
        // The body is what the motion moves, and the drawn position has to be copied from it in
        // the same tick, including after the lift out of the ground.
        EXPECT_EQ(b.s.m_Position, b.s.m_BodyPosition);
    }
}

// For skiing, 10 gives -1500 and 20 gives 0. On the line through these points -2100 stands for a
// speed of 6, yet (4, -4, 4) has a length of 6.93, which would give about -1961. The volume
// therefore rests on an estimate of the speed, and using the exact length would change the sound.
// Standing still is a separate case at -10000, where the line would give -3000. The walking loop
// does not depend on speed.
TEST(PlayerSkierControl, TheLoopFollowsTheSpeedAndIsSilentAtRestAndInTheAir)
{
    const struct
    {
        int32_t mode;
        TVector3 velocity;
        bool airborne;
        int32_t volume;
    } cases[] = {
        {PLAYER_MODE_SKIING, {0, 0, 0}, false, -10000}, {PLAYER_MODE_SKIING, {10, 0, 0}, false, -1500},
        {PLAYER_MODE_SKIING, {4, -4, 4}, false, -2100}, {PLAYER_MODE_SKIING, {20, 0, 0}, false, 0},
        {PLAYER_MODE_SKIING, {30, 0, 0}, false, 0},     {PLAYER_MODE_SKIING, {30, 0, 0}, true, -10000},
        {PLAYER_MODE_BRAKING, {2, 0, 0}, false, -1800}, {PLAYER_MODE_FALLEN, {5, 4, 0}, false, 0},
        {PLAYER_MODE_FALLEN, {0, 0, 0}, false, -10000}, {PLAYER_MODE_PUSHING, {0, 0, 0}, false, 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(PlayerLoopVolume(c.mode, c.velocity, c.airborne), c.volume, 1)
            << c.mode << " " << c.velocity.x << (c.airborne ? " in the air" : "");
    // The control keeps the loop of the mode going at that volume.
    TBareSkier walker(PLAYER_MODE_PUSHING, 0.3f);
    walker.s.SetPlayerCommand({0.0f, 1.0f, false});
    walker.s.UpdatePlayerControl(DT);
    EXPECT_EQ(walker.s.m_LoopSound, PLAYER_SOUND_WALK_LOOP);
    TBareSkier skier(PLAYER_MODE_SKIING);
    skier.s.m_Velocity.Set(10.0f, 0.0f, 0.0f);
    skier.s.UpdatePlayerControl(DT);
    EXPECT_EQ(skier.s.m_LoopSound, PLAYER_SOUND_SKIING_LOOP);
    // The volume is compared using the velocity after the tick, the one the control left behind.
    EXPECT_EQ(skier.s.m_LoopVolume, PlayerLoopVolume(PLAYER_MODE_SKIING, skier.s.m_Velocity, false));
}

// Each case sets the state the choice reads and runs ChoosePlayerAnimation alone. Leans run in
// three stages: 46, 47, 48 to the left and 49, 50, 51 to the right, each side for leaning in, held
// and leaning out, and then slot 60. Straightening in either of the first two stages goes straight
// to leaning out.
TEST(PlayerSkierControl, TheAnimationFollowsTheModeTheTurnAndTheAir)
{
    constexpr int32_t LAST = 19;
    // Falls and tricks are picked at random, so a case accepts a whole set. Slot 53 is the one
    // fall kept for higher speeds: it may appear at 12 but not at 3.
    const std::set<int32_t> ANY_FALL{22, 26, 28, 53}, TAME_FALL{22, 26, 28}, TRICKS{30, 31, 32, 33};
    const struct
    {
        const char* name;
        int32_t mode;
        bool airborne;
        int32_t current;
        int32_t frame;
        float yaw;
        float push;
        TVector3 velocity;
        bool trick;
        // Seconds gone without turning. The gliding pose is chosen by speed only after a full
        // second, so 0.5 leaves slot 60 in place even at 20, while 1.0 plus this tick is enough to
        // change it.
        float straight;
        std::set<int32_t> expected;
        // Real volumes are 0 or below, which leaves 1 free to mean no cue. The turn sound comes at
        // full volume when a lean is completed and at -1500 with a pole push.
        int32_t turnCue; // volume of the turn sound, 1 for none
    } cases[] = {
        {"pushing walks", 0, false, 1, 0, 0, 1, {}, false, 0, {4}, 1},
        {"braking ploughs", 2, false, 1, 0, 0, -1, {}, false, 0, {5}, 1},
        {"a fast fall may be any", 3, false, 1, 0, 0, 0, {12, 0, 0}, false, 0, ANY_FALL, 1},
        {"a slow fall is a tame one", 3, false, 1, 0, 0, 0, {3, 0, 0}, false, 0, TAME_FALL, 1},
        {"a fall plays on", 3, false, 26, 5, 0, 0, {12, 0, 0}, false, 0, {26}, 1},
        {"straight and fast after a second", 1, false, 0, 0, 0, 0, {20, 0, 0}, false, 1.0f, {2}, 1},
        {"straight and medium after a second", 1, false, 60, 0, 0, 0, {13, 0, 0}, false, 1.0f, {1}, 1},
        {"straight and slow after a second", 1, false, 1, 0, 0, 0, {3, 0, 0}, false, 1.0f, {0}, 1},
        {"straight under a second holds", 1, false, 60, 0, 0, 0, {20, 0, 0}, false, 0.5f, {60}, 1},
        {"turning right leans in right", 1, false, 0, 0, 0.5f, 0, {20, 0, 0}, false, 0, {49}, 1},
        {"turning left leans in left", 1, false, 0, 0, -0.5f, 0, {20, 0, 0}, false, 0, {46}, 1},
        {"a push when slow poles", 1, false, 0, 0, 0, 1, {3, 0, 0}, false, 0, {3}, -1500},
        {"a push climbing at 8 poles", 1, false, 0, 0, 0, 1, {7, 0, 1}, false, 0, {3}, -1500},
        {"a push at 12 does not pole", 1, false, 0, 0, 0, 1, {12, 0, 0}, false, 2.0f, {1}, 1},
        {"a pole push ends in a glide", 1, false, 3, LAST, 0, 0, {8, 0, 0}, false, 0, {1}, 1},
        {"a landing ends in a glide", 1, false, 52, LAST, 0, 0, {8, 0, 0}, false, 0, {1}, 1},
        {"leaning left straightened leans out", 1, false, 46, 5, 0, 0, {8, 0, 0}, false, 0, {48}, 1},
        {"leaning in left done leans left", 1, false, 46, LAST, -1, 0, {8, 0, 0}, false, 0, {47}, 0},
        {"leaning left straightened", 1, false, 47, 5, 0, 0, {8, 0, 0}, false, 0, {48}, 1},
        {"leaning out left turned back in", 1, false, 48, 5, -1, 0, {8, 0, 0}, false, 0, {46}, 1},
        {"leaning out left done holds", 1, false, 48, LAST, 0, 0, {8, 0, 0}, false, 0, {60}, 1},
        {"leaning right straightened leans out", 1, false, 49, 5, 0, 0, {8, 0, 0}, false, 0, {51}, 1},
        {"leaning in right done leans right", 1, false, 49, LAST, 1, 0, {8, 0, 0}, false, 0, {50}, 0},
        {"leaning right straightened", 1, false, 50, 5, -1, 0, {8, 0, 0}, false, 0, {51}, 1},
        {"leaning out right turned back in", 1, false, 51, 5, 1, 0, {8, 0, 0}, false, 0, {49}, 1},
        {"leaning out right done holds", 1, false, 51, LAST, 0, 0, {8, 0, 0}, false, 0, {60}, 1},
        {"down from the air lands", 1, false, 59, 0, 0, 0, {8, 0, 0}, false, 0, {52}, 1},
        {"anything else glides", 1, false, 7, 0, 0, 0, {8, 0, 0}, false, 0, {1}, 1},
        {"taking off glides in the air", 1, true, 1, 0, 0, 0, {8, 0, 0}, false, 0, {59}, 1},
        {"Ctrl in the air does a trick", 1, true, 59, 0, 0, 0, {8, 0, 0}, true, 0, TRICKS, 1},
        {"no Ctrl in the air glides on", 1, true, 59, 0, 0, 0, {8, 0, 0}, false, 0, {59}, 1},
        {"a trick done glides again", 1, true, 31, LAST, 0, 0, {8, 0, 0}, true, 0, {59}, 1},
        {"a trick goes on", 1, true, 31, 5, 0, 0, {8, 0, 0}, true, 0, {31}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBareSkier b(c.mode);
        b.s.m_Airborne = c.airborne;
        b.s.m_Animation.SetAnimation(c.current, true, c.frame);
        // If the starting animation had not been accepted, the case would test the change from
        // some other slot and could pass by chance.
        ASSERT_EQ(b.s.m_Animation.m_AnimationIndex, c.current);
        // The steering input below is 0 in every case, so a lean can come from nothing but this
        // rate. The lean therefore follows the actual turn, including the time it takes to die
        // away after the key is released.
        b.s.m_YawRate = c.yaw;
        b.s.m_Velocity = c.velocity;
        b.s.m_StraightTime = c.straight;
        b.s.SetPlayerCommand({0.0f, c.push, c.trick});
        b.s.ChoosePlayerAnimation(DT);
        EXPECT_TRUE(c.expected.count(b.s.m_Animation.m_AnimationIndex)) << b.s.m_Animation.m_AnimationIndex;
        if (c.turnCue != 1) {
            EXPECT_TRUE(HasCue(b.s, PLAYER_SOUND_TURN, c.turnCue));
        } else {
            EXPECT_EQ(b.s.m_CueCount, 0);
        }
    }
    // A switch of lean keeps the frame the old one had reached.
    TBareSkier b(PLAYER_MODE_SKIING);
    b.s.m_Animation.SetAnimation(SKIER_ANIM_ADV_LEAN_IN_RIGHT, true, 7);
    b.s.m_YawRate = -1.0f;
    // The yaw is to the left while the skier leans in to the right, so the lean has to be undone
    // before one to the left can begin.
    b.s.ChoosePlayerAnimation(DT);
    EXPECT_EQ(b.s.m_Animation.m_AnimationIndex, SKIER_ANIM_ADV_LEAN_OUT_RIGHT);
    EXPECT_EQ(b.s.m_Animation.m_Frame, 7);
}

// ---- In a resort ---------------------------------------------------------------------------------------------------

class PlayerSkierResortTest : public ::testing::Test
{
protected:
    // 40 x 40 cells falling 3 units per cell along +x.
    PlayerSkierResortTest()
        : m_Heights(MakeHeights(41, [](int32_t c, int32_t) { return 400.0 - 3.0 * c; })), m_Resort(41, &m_Heights)
    {
        // The sequences are set per mesh slot and shared by all people, so they must be in place
        // before the first skier is made. The destructor clears them again so that later tests do
        // not inherit them.
        for (int32_t slot = 0; slot < PEOPLE_MESHES; ++slot)
            SetPeopleMeshSequences(slot, &Sequences());
        // Cells start without buildings, lifts or trees, so whatever stops or throws a skier was
        // put there by the test itself.
        for (CQuadBucket& cell : L().Cells())
            cell.m_Flags = 0;
    }
    ~PlayerSkierResortTest() override
    {
        for (int32_t slot = 0; slot < PEOPLE_MESHES; ++slot)
            SetPeopleMeshSequences(slot, nullptr);
    }
    CResortModel& L() { return m_Resort.Layer(); }
    TVector3 Ground(float x, float y) { return TVector3(x, y, L().GetHeightAt(x, y, nullptr, false)); }
    // The player's skier at a point, facing along the direction, under control from this tick.
    CSkier* Player(float x, float y, const TVector3& direction = TVector3(1, 0, 0))
    {
        auto* s = new CSkier();
        // Init takes coordinates measured from the grid's corner, while the position set next is
        // in world units.
        s->Init(&L(), x - GRID_ORIGIN, y - GRID_ORIGIN, false);
        s->m_Position = Ground(x, y);
        s->m_Direction = direction;
        s->m_PlayerGuest = true;
        // The checks in here are EXPECT because ASSERT returns without a value and cannot be used
        // in a function that returns a pointer.
        EXPECT_TRUE(L().AddSkier(s));
        L().UpdateElementCell(s);
        // The follow must be set before the update, since a guest under control that the world
        // does not follow is let go.
        L().Play().SetControlledGuest(s->GetElementId());
        s->m_StateMachine.SetState(TOP_LEVEL_SKIER_BEGINNING_USER_CONTROL, 0, true);
        EXPECT_TRUE(s->UpdateGuest(&L(), DT));
        EXPECT_EQ(s->m_StateMachine.m_TopState, TOP_LEVEL_SKIER_UNDER_USER_CONTROL);
        return s;
    }
    // n ticks with the command held; the body is never found deeper under the ground than depth.
    void Ticks(CSkier* s, int32_t n, const TPlayerSkierCommand& command = {}, float depth = 0.01f)
    {
        for (int32_t i = 0; i < n; ++i) {
            s->SetPlayerCommand(command);
            ASSERT_TRUE(s->UpdateGuest(&L(), DT));
            const float ground = L().GetHeightAt(s->m_Position.x, s->m_Position.y, nullptr, false);
            ASSERT_GE(s->m_Position.z, ground - depth) << "tick " << i;
        }
    }
    // Must stay declared before m_Resort. Members are initialized in order of declaration, and the
    // resort receives a pointer to these heights in its constructor.
    std::vector<double> m_Heights;
    CTestResort m_Resort;
};

TEST_F(PlayerSkierResortTest, StartingControlStillsTheGuestAndAimsItsFrame)
{
    // The direction is neither level nor of unit length. Normalizing it as it is would give a y of
    // 0.970, so the check for 1 shows that the height part is dropped first and the frame starts
    // upright.
    CSkier* s = Player(1100.0f, 1200.0f, TVector3(0, 2, 0.5f));
    EXPECT_EQ(s->m_ControlMode, PLAYER_MODE_SKIING);
    EXPECT_NEAR(s->m_Frame.m_XAxis.y, 1.0f, 1e-5f);
    EXPECT_NEAR(s->m_Frame.m_ZAxis.z, 1.0f, 1e-5f);
    EXPECT_EQ(s->m_Animation.m_AnimationIndex, SKIER_ANIM_SNOW_PLOW);
}

TEST_F(PlayerSkierResortTest, LeftAloneItSkisDownTheFallLineOnTheGroundAndLeansWithIt)
{
    CSkier* s = Player(1100.0f, 1200.0f, TVector3(1, 0, 0));
    const TVector3 start = s->m_Position;
    ASSERT_NO_FATAL_FAILURE(Ticks(s, 90));
    EXPECT_GT(s->m_Position.x - start.x, 10.0f) << "downhill is +x";
    EXPECT_NEAR(s->m_Position.y, start.y, 0.5f);
    EXPECT_FALSE(s->m_Airborne);
    EXPECT_GT(s->m_Velocity.x, 5.0f);
    // The body stands on the slope: its up axis tips toward the fall line as the ground's normal does.
    TVector3 normal;
    // Passing a vector makes the height lookup return the slope as well. It is brought to unit
    // length before the comparison, so the dot product is the cosine of the angle between the body
    // and the ground.
    L().GetHeightAt(s->m_Position.x, s->m_Position.y, &normal, false);
    normal.Normalize();
    EXPECT_GT(Dot(s->m_Frame.m_ZAxis, normal), 0.99f);
    EXPECT_GT(s->GetFacing().x, 0.9f);
    EXPECT_EQ(s->m_Direction, s->m_Frame.m_XAxis);
}

TEST_F(PlayerSkierResortTest, HeldArrowsSteerAcrossTheSlopeAndDownBrakes)
{
    CSkier* s = Player(1100.0f, 1200.0f, TVector3(1, 0, 0));
    ASSERT_NO_FATAL_FAILURE(Ticks(s, 30));
    const float y = s->m_Position.y;
    ASSERT_NO_FATAL_FAILURE(Ticks(s, 20, {1.0f, 0.0f, false}));
    EXPECT_LT(s->m_Position.y, y - 1.0f) << "Right turns toward -y when skiing along +x";
    // The pause lets the turn run out before braking is measured. A rate of 2.5 rad/s needs 0.3125
    // s to fall to 0, which is less than 15 ticks.
    ASSERT_NO_FATAL_FAILURE(Ticks(s, 15));
    const float before = s->m_Velocity.Length();
    ASSERT_NO_FATAL_FAILURE(Ticks(s, 30, {0.0f, -1.0f, false}));
    EXPECT_EQ(s->m_ControlMode, PLAYER_MODE_BRAKING);
    EXPECT_LT(s->m_Velocity.Length(), before);
}

TEST_F(PlayerSkierResortTest, ATreeCloseByAtSpeedThrowsTheSkierDownForThreeSeconds)
{
    CSkier* s = Player(1100.0f, 1200.0f, TVector3(1, 0, 0));
    CQuadBucket* cell = L().GetCellAtPoint(1100.0f, 1200.0f);
    ASSERT_NE(cell, nullptr);
    cell->m_TreeKind = 3;
    cell->m_TreePosition = s->m_Position + TVector3(1.0f, 0.0f, 0.0f);
    s->m_Velocity.Set(8.0f, 0.0f, 0.0f);
    // Player() has already run a tick, so the body is set back to the position the tree was
    // measured from. The motion starts from the body and not from m_Position.
    s->m_BodyPosition = s->m_Position;
    ASSERT_NO_FATAL_FAILURE(Ticks(s, 1));
    EXPECT_EQ(s->m_ControlMode, PLAYER_MODE_FALLEN);
    EXPECT_TRUE(HasCue(*s, PLAYER_SOUND_CRASH, 0));
    EXPECT_TRUE(s->m_Animation.m_AnimationIndex == 22 || s->m_Animation.m_AnimationIndex == 26 ||
                s->m_Animation.m_AnimationIndex == 28 || s->m_Animation.m_AnimationIndex == 53);
    // These ticks and the three after them enclose the 3 s limit: after 88 the skier is still
    // down, after 91 it is up. By then it has no speed left to be thrown again by the tree beside
    // it.
    ASSERT_NO_FATAL_FAILURE(Ticks(s, 88));
    EXPECT_EQ(s->m_ControlMode, PLAYER_MODE_FALLEN);
    ASSERT_NO_FATAL_FAILURE(Ticks(s, 3));
    EXPECT_EQ(s->m_ControlMode, PLAYER_MODE_SKIING);
    // Slowly past a tree nothing happens.
    CSkier* slow = Player(1300.0f, 1100.0f, TVector3(0, 1, 0));
    CQuadBucket* other = L().GetCellAtPoint(1300.0f, 1100.0f);
    other->m_TreeKind = 3;
    // The tree stands exactly where the skier is, so distance cannot be what spares it; the low
    // speed does.
    other->m_TreePosition = slow->m_Position;
    ASSERT_NO_FATAL_FAILURE(Ticks(slow, 1));
    EXPECT_EQ(slow->m_ControlMode, PLAYER_MODE_SKIING);
}

TEST_F(PlayerSkierResortTest, BuildingsAndLiftStationsStopTheSkierAndLiftLinesDoNot)
{
    const struct
    {
        const char* name;
        uint32_t flags;
        float speed;
        bool passes;
        bool falls;
    } cases[] = {
        {"a building hit fast", CF_OBJECT, 9.0f, false, true},
        {"a building reached slowly", CF_OBJECT, 2.0f, false, false},
        {"a lift station", CF_LIFT_STATION, 9.0f, false, true},
        {"under a lift line", CF_LIFT_LINE | CF_RESTRICTED, 9.0f, true, false},
        {"trees without a tree close by", CF_TREES, 9.0f, true, false},
    };
    float y = 1055.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The steps of 30 keep the cases apart, so the cell marked for one skier is not in the way
        // of the next. Starting at 1085, each skier stands in the middle of its cell with the
        // border to the next one 5 units ahead.
        y += 30.0f;
        // Skiing along the slope (+y) toward the next cell.
        CSkier* s = Player(1205.0f, y, TVector3(0, 1, 0));
        CQuadBucket* next = L().GetCellAtPoint(1205.0f, y + 10.0f);
        ASSERT_NE(next, nullptr);
        next->m_Flags = c.flags;
        s->m_Velocity.Set(0.0f, c.speed, 0.0f);
        s->m_BodyPosition = s->m_Position;
        bool fell = false, entered = false;
        for (int32_t t = 0; t < 45; ++t) {
            ASSERT_NO_FATAL_FAILURE(Ticks(s, 1));
            // Both results are collected over all ticks. A skier who passes may have left the
            // marked cell again by the end, so its last cell alone would not show that it went in.
            fell = fell || s->m_ControlMode == PLAYER_MODE_FALLEN;
            entered = entered || s->m_Cell == next;
        }
        EXPECT_EQ(entered, c.passes);
        // The border lies at y + 5, so a stopped skier must still be short of it. For a building
        // this holds at 2 units/s as well as at 9; the speed decides only whether it falls.
        EXPECT_EQ(s->m_Position.y > y + 5.0f, c.passes);
        EXPECT_EQ(fell, c.falls);
        EXPECT_EQ(s->m_StateMachine.m_TopState, TOP_LEVEL_SKIER_UNDER_USER_CONTROL);
    }
}

TEST_F(PlayerSkierResortTest, OverTheMapsEdgeTheSkierIsPutBackInTheCornerStandingStill)
{
    // Near the uphill edge, skiing off it.
    CSkier* s = Player(1001.0f, 1200.0f, TVector3(-1, 0, 0));
    // At 60 units/s one tick covers more than the single unit to the edge, so the skier leaves the
    // map in the next update.
    s->m_Velocity.Set(-60.0f, 0.0f, 0.0f);
    s->m_BodyPosition = s->m_Position;
    ASSERT_TRUE(s->UpdateGuest(&L(), DT));
    EXPECT_EQ(s->m_StateMachine.m_TopState, TOP_LEVEL_SKIER_UNDER_USER_CONTROL);
    EXPECT_FLOAT_EQ(s->m_Position.x, 1020.0f);
    EXPECT_FLOAT_EQ(s->m_Position.y, 1020.0f);
    // Without the reset the old 60 units/s would carry the skier out again from the corner. The
    // body has to move too, or the next tick would start from the place outside.
    EXPECT_EQ(s->m_Velocity, TVector3());
    EXPECT_EQ(s->m_BodyPosition, s->m_Position);
    // It skis on from there.
    ASSERT_NO_FATAL_FAILURE(Ticks(s, 30));
    EXPECT_GT(s->m_Position.x, 1021.0f);
}

TEST_F(PlayerSkierResortTest, HugeCommandsOnRoughGroundNeverPushTheBodyThroughIt)
{
    // Bumps of 8 units on every other cell, and the arrows held hard in turn.
    for (int32_t c = 0; c < 41; ++c)
        for (int32_t r = 0; r < 41; ++r)
            m_Heights[static_cast<size_t>(c) * 41 + r] = 400.0 - 3.0 * c + ((c + r) % 2 ? 8.0 : 0.0);
    ASSERT_TRUE(m_Resort.PlayLayer().SetHeightGrid(41, 41, m_Heights));
    // The terrain is built again from the new heights before the skier is made, because its
    // starting height is read from it.
    m_Resort.PlayLayer().BuildTerrain(false);
    CSkier* s = Player(1150.0f, 1200.0f, TVector3(1, 0, 0));
    for (int32_t round = 0; round < 6; ++round) {
        const float sign = round % 2 ? -1.0f : 1.0f;
        // One tick's step over a changing slope may end under the next triangle; the next tick stands it on it.
        ASSERT_NO_FATAL_FAILURE(Ticks(s, 30, {sign * 1e30f, 1e30f, true}, 1.5f));
        // The NaN ends as no steering and -1e30 as a full brake, so the rounds alternate between
        // hard pushing with turns and braking, for 300 ticks in all.
        ASSERT_NO_FATAL_FAILURE(Ticks(s, 20, {std::numeric_limits<float>::quiet_NaN(), -1e30f, false}, 1.5f));
    }
    EXPECT_TRUE(std::isfinite(s->m_Velocity.x) && std::isfinite(s->m_Velocity.y) && std::isfinite(s->m_Velocity.z));
}

TEST_F(PlayerSkierResortTest, AGuestLeftInControlWithoutTheFollowViewIsLetGo)
{
    // As after loading a game saved while skiing: the world follows nobody.
    CSkier* own = Player(1100.0f, 1200.0f);
    CSkier* guest = Player(1100.0f, 1300.0f);
    // The two skiers differ in this flag alone. An ordinary guest goes back to the resort, while
    // the player's own has no life there to return to and leaves it.
    guest->m_PlayerGuest = false;
    L().Play().SetControlledGuest(0);
    ASSERT_TRUE(guest->UpdateGuest(&L(), DT));
    EXPECT_EQ(guest->m_StateMachine.m_TopState, TOP_LEVEL_GOD_LET_YOU_GO);
    ASSERT_TRUE(own->UpdateGuest(&L(), DT));
    // A false result from the update is how a guest reports that it is leaving. The update before
    // it still returns true, so letting go takes one tick and leaving happens on the next.
    EXPECT_FALSE(own->UpdateGuest(&L(), DT)) << "the player's own skier leaves";
}

TEST_F(PlayerSkierResortTest, TheExploredSkierComesIntoTheHandAndItsDropStartsControl)
{
    const int32_t guests = L().GetGuestCount();
    CSkier* s = CreatePlayerSkier(&L());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(L().GetHeldElement(), s);
    EXPECT_TRUE(s->m_PlayerGuest);
    EXPECT_FALSE(s->m_Stats.m_NeedsRentals);
    EXPECT_EQ(s->m_VisitTicks, 4800);
    EXPECT_EQ(s->m_StateMachine.m_TopState, TOP_LEVEL_SKIER_IN_THE_HANDS_OF_GOD);
    EXPECT_EQ(s->m_Animation.m_AnimationIndex, SKIER_ANIM_FLAIL);
    // The skier can be found by its id while it is still held, before it has been dropped
    // anywhere.
    EXPECT_EQ(L().FindAnySkier(s->GetElementId()), s);
    EXPECT_GE(L().GetGuestCount(), guests);
    // Dropped on open snow.
    s->PlaceAt(&L(), 150.0f, 200.0f);
    // This call works out whether the spot is allowed, so it has to come after the move and before
    // the commit.
    s->UpdatePlacement(&L());
    ASSERT_TRUE(s->m_CanDrop);
    ASSERT_TRUE(s->Commit(&L()));
    // The drop asks for the follow view, which takes the skier under control (no cameras here, so no view opens).
    EXPECT_EQ(L().Play().GetControlledGuest(), s->GetElementId());
    EXPECT_EQ(s->m_StateMachine.m_TopState, TOP_LEVEL_SKIER_BEGINNING_USER_CONTROL);
    // The drop only asks for control. As with the skiers made by Player(), the next update
    // completes the change.
    ASSERT_TRUE(s->UpdateGuest(&L(), DT));
    EXPECT_EQ(s->m_StateMachine.m_TopState, TOP_LEVEL_SKIER_UNDER_USER_CONTROL);
    ASSERT_NO_FATAL_FAILURE(Ticks(s, 30));
    EXPECT_EQ(s->m_StateMachine.m_TopState, TOP_LEVEL_SKIER_UNDER_USER_CONTROL);
}

} // namespace
