// How a guest moves: free skiing and walking with the slope physics, the shuffle in a queue, and the run over a
// jump. The state machine calls one of the three movers every tick and decides what arriving means.
#include "people/SkierMotion.h"

#include "core/Random.h"
#include "people/GuestHooks.h"
#include "people/Skier.h"
#include "terrain/QuadBucket.h"
#include "world/ResortModel.h"
#include "world/ResortStats.h"
#include "world/SkierSettings.h"

#include <algorithm>
#include <cmath>

// Angle, cos, sin, friction cos(a / 3), top speed (25 mph level to 90 mph sheer), its square, and the
// acceleration 0.327 sin(a + 10 degrees).
const TSlopeRow SlopeTable[SLOPE_ROWS] = {
    {0.0f, 1.00000f, 0.00000f, 1.00000f, 0.370370f, 0.137174f, 0.056784f},
    {5.0f, 0.99619f, 0.08716f, 0.99958f, 0.423852f, 0.179650f, 0.084634f},
    {10.0f, 0.98481f, 0.17365f, 0.99831f, 0.477333f, 0.227847f, 0.111841f},
    {15.0f, 0.96593f, 0.25882f, 0.99619f, 0.530815f, 0.281764f, 0.138197f},
    {20.0f, 0.93969f, 0.34202f, 0.99324f, 0.584296f, 0.341402f, 0.163500f},
    {25.0f, 0.90631f, 0.42262f, 0.98944f, 0.637926f, 0.406949f, 0.187561f},
    {30.0f, 0.86603f, 0.50000f, 0.98481f, 0.691407f, 0.478044f, 0.210192f},
    {35.0f, 0.81915f, 0.57358f, 0.97934f, 0.744889f, 0.554859f, 0.231225f},
    {40.0f, 0.76604f, 0.64279f, 0.97304f, 0.798370f, 0.637395f, 0.250495f},
    {45.0f, 0.70711f, 0.70711f, 0.96593f, 0.851852f, 0.725652f, 0.267862f},
    {50.0f, 0.64279f, 0.76604f, 0.95799f, 0.905333f, 0.819628f, 0.283192f},
    {55.0f, 0.57358f, 0.81915f, 0.94924f, 0.958815f, 0.919326f, 0.296363f},
    {60.0f, 0.50000f, 0.86603f, 0.93969f, 1.012296f, 1.024744f, 0.307279f},
    {65.0f, 0.42262f, 0.90631f, 0.92935f, 1.065778f, 1.135882f, 0.315859f},
    {70.0f, 0.34202f, 0.93969f, 0.91822f, 1.119407f, 1.253073f, 0.322033f},
    {75.0f, 0.25882f, 0.96593f, 0.90631f, 1.172889f, 1.375668f, 0.325754f},
    {80.0f, 0.17365f, 0.98481f, 0.89363f, 1.226370f, 1.503984f, 0.327000f},
    {85.0f, 0.08716f, 0.99619f, 0.88020f, 1.279852f, 1.638021f, 0.325754f},
    {90.0f, 0.00000f, 1.00000f, 0.86603f, 1.333333f, 1.777778f, 0.322033f},
};

// Only the size of the slope counts here, so the same climb and descent share a row. A slope of
// 0.2 passes the rows with sines 0, 0.08716 and 0.17365 and stops at 0.25882, index 3, the 15
// degree row. A NaN fails every comparison and ends at the last row.
int32_t GetSlopeBinIndex(float s)
{
    const float a = std::fabs(s);
    for (int32_t i = 0; i < SLOPE_ROWS; ++i)
        if (a <= SlopeTable[i].sine)
            return i;
    return SLOPE_ROWS - 1;
}

// The row ignores the sign of s, so the caller must say through accelerate whether the guest is
// going down. From speed 0.2 on a slope of 0.1 the 10 degree row gives (0.2 + 0.111841) * 0.99831,
// about 0.311, well below its top speed of 0.477333.
float SlopeStep(float speed, float s, bool accelerate)
{
    const TSlopeRow& row = SlopeTable[GetSlopeBinIndex(s)];
    // Coasting has no cap, so a speed above the row's top only decays. The level row's friction is
    // 1, so a coasting guest on exactly level ground keeps its speed.
    if (!accelerate)
        return speed * row.friction;
    return std::min((speed + row.acceleration) * row.friction, row.topSpeed);
}

namespace {

// Sits just below SPEED_8, the speed the shuffle sets. A guest going from the shuffle to poling on
// level ground therefore starts above this limit and doesn't drop straight back.
constexpr float SPEED_7 = 0.7f * SPEED_SHUFFLE;
constexpr float SPEED_8 = 8.0f * MPH;
constexpr float SPEED_9 = 9.0f * MPH;
constexpr float SPEED_14 = 14.0f * MPH;
constexpr float SPEED_15 = 15.0f * MPH;
constexpr float SPEED_20 = 20.0f * MPH;
constexpr float SPEED_30 = 30.0f * MPH;
constexpr float SIN_5_DEGREES = 0.08716f;
// The size of m_Turn above which a guest counts as turning. It steers both the choice of lean
// animation and the loss of speed in a glide.
constexpr float TURNING = 0.0086f;
// Ground on which guests take their skis off: it brings on the walk in SelfPropel and rules out
// the ski animations in ShuffleTo.
constexpr uint32_t CF_BUILDING_OR_PATH = CF_OBJECT | CF_PATH;

constexpr ESkierAnimation MOGUL_ANIMATIONS[4] = {SKIER_ANIM_SP_MOGUL_RIGHT, SKIER_ANIM_SP_MOGUL_LEFT,
                                                 SKIER_ANIM_SP_MOGUL_BACK, SKIER_ANIM_SP_MOGUL_FORWARD};
// By crash variant: the fall, and the still pose the guest gets up from.
constexpr ESkierAnimation CRASH_ANIMATIONS[4] = {SKIER_ANIM_FACE_PLANT, SKIER_ANIM_CRASH2, SKIER_ANIM_CRASH3,
                                                 SKIER_ANIM_YARD_SALE};
constexpr ESkierAnimation GET_UP_ANIMATIONS[4] = {SKIER_ANIM_FACE_PLANT_STILL, SKIER_ANIM_CRASH2_STILL,
                                                  SKIER_ANIM_CRASH3_STILL, SKIER_ANIM_YARD_SALE_STILL};
// The back scratcher stands twice, so two of the four jump variants show it.
constexpr ESkierAnimation FLIGHT_ANIMATIONS[4] = {SKIER_ANIM_DAFFY, SKIER_ANIM_SPREAD_EAGLE, SKIER_ANIM_BACK_SCRATCHER,
                                                  SKIER_ANIM_BACK_SCRATCHER};
constexpr ESkierAnimation FAST_GLIDE_ANIMATIONS[4] = {SKIER_ANIM_SP_WOBBLE_RIGHT, SKIER_ANIM_SP_WOBBLE_LEFT,
                                                      SKIER_ANIM_SP_WOBBLE_BACK, SKIER_ANIM_SP_WOBBLE_FORWARD};
// By ability level: below this speed a guest's pace on the moguls still follows the slope, above
// it the speed is left as it is.
constexpr float MOGUL_SPEED_LIMIT[4] = {10.0f * MPH, 15.0f * MPH, 20.0f * MPH, 25.0f * MPH};
// By ability level: multiplies the ordinary crash chance for each tick on the moguls. A chance of
// 0.0001 becomes 0.005 at level 0 and 0.001 at level 3.
constexpr float MOGUL_CRASH_FACTOR[4] = {50.0f, 30.0f, 20.0f, 10.0f};

// One of the two idle motions of a guest standing in line, at random.
int32_t RandomLineIdle() { return SKIER_ANIM_IN_LINE_IDLE + GameRand() % 2; }

// Squared distances spare the square root, so callers must compare the result with a squared
// radius or a squared speed.
float Distance2(const TVector3& a, const TVector3& b)
{
    const TVector3 d = a - b;
    return d.LengthSquared();
}

// The result indexes the per-level tables directly, so an ability outside the range has to be
// pulled in here first.
int32_t LevelOf(const CSkierStats& s) { return std::clamp(s.m_Ability, 0, ABILITY_LEVELS - 1); }

// The frame count of the animation slot in the guest's sequences (1 when unknown).
int32_t FramesOf(CSkier& skier, int32_t slot)
{
    // Selecting the slot is a side effect the callers rely on: the beginners' wobbles and mogul
    // moves are started by this call and by no other.
    skier.m_Animation.SetAnimation(slot);
    return skier.m_Animation.GetLength();
}

} // namespace

// Aims the guest at its next waypoint and measures how sharply that changes its course. m_Turn
// comes out as roughly the sine of the angle between the old and new headings, positive for a turn
// to the right. SelfPropel, ShuffleTo and MoveOnJump call it every few ticks, so between calls a
// guest keeps a straight line.
void CSkier::UpdateHeading()
{
    m_PreviousHeading = m_Heading;
    const TVector3 v = m_NextWaypoint - m_Position;
    float length = v.Length();
    // A guest standing exactly on its waypoint has no direction; dividing by 1 gives a zero
    // heading instead of a NaN.
    if (!(length > 0.0f))
        length = 1.0f;
    m_Heading = v * (1.0f / length);
    // The old heading turned a quarter to the right, flat on the map. From (1, 0, 0) this is (0,
    // -1, 0), so a new heading of (0, -1, 0) gives a turn of +1.
    const TVector3 p{m_PreviousHeading.y, -m_PreviousHeading.x, 0.0f};
    // A heading with no horizontal part, such as the zero heading above, has no side to turn to.
    if (p.x == 0.0f && p.y == 0.0f) {
        m_Turn = 0.0f;
    } else {
        const float ax = std::fabs(p.x), ay = std::fabs(p.y);
        // A cheap estimate of the length of p without a square root: the larger part plus a
        // quarter of the smaller.
        float m = std::max(ax, ay) + 0.25f * std::min(ax, ay);
        if (m == 0.0f)
            m = 1.0f;
        m_Turn = p.Dot(m_Heading) / m;
    }
    // This restarts the count that the movers compare with 5 or 3 before they aim again.
    m_StateMachine.m_SubStateTicks = 0;
}

namespace {

// The glide animation of the level from the current one, the turn and the speed.
int32_t NextGlideAnimation(int32_t level, int32_t current, float turn, float speed, bool finished)
{
    // Each lean runs through lean in, hold and lean out. The in and out parts play to their end;
    // the hold lasts until the turn stops or changes sign. Small turns below the threshold count
    // as straight, which keeps a guest from swaying at every slight change of course.
    const bool turning = std::fabs(turn) > TURNING;
    const bool right = turning && turn > 0.0f;
    const bool left = turning && !right;
    // Level 1 has its own set of leans, and the levels above share the second set. Level 0 doesn't
    // come here from SelfPropel, which picks its glides itself.
    if (level == 1) {
        switch (current) {
        case SKIER_ANIM_SP_GLIDE:
            return right ? SKIER_ANIM_SP_LEAN_IN_LEFT : (left ? SKIER_ANIM_SP_LEAN_IN_RIGHT : SKIER_ANIM_SP_GLIDE);
        case SKIER_ANIM_SP_LEAN_IN_RIGHT: return finished ? SKIER_ANIM_SP_LEAN_RIGHT : SKIER_ANIM_SP_LEAN_IN_RIGHT;
        case SKIER_ANIM_SP_LEAN_RIGHT:
            return (!turning || right) ? SKIER_ANIM_SP_LEAN_OUT_RIGHT : SKIER_ANIM_SP_LEAN_RIGHT;
        case SKIER_ANIM_SP_LEAN_OUT_RIGHT:
        case SKIER_ANIM_SP_LEAN_OUT_LEFT: return finished ? SKIER_ANIM_SP_GLIDE : current;
        case SKIER_ANIM_SP_LEAN_IN_LEFT: return finished ? SKIER_ANIM_SP_LEAN_LEFT : SKIER_ANIM_SP_LEAN_IN_LEFT;
        case SKIER_ANIM_SP_LEAN_LEFT: return (!turning || left) ? SKIER_ANIM_SP_LEAN_OUT_LEFT : SKIER_ANIM_SP_LEAN_LEFT;
        // Anything outside the cycle, such as poling or a fall, enters it at the plain glide.
        default: return SKIER_ANIM_SP_GLIDE;
        }
    }
    const int32_t fastest = level == 3 ? SKIER_ANIM_S_TURNS : SKIER_ANIM_GLIDE_FAST;
    switch (current) {
    case SKIER_ANIM_GLIDE_SLOW:
    case SKIER_ANIM_GLIDE_MEDIUM:
    case SKIER_ANIM_GLIDE_FAST:
    case SKIER_ANIM_S_TURNS:
        // S turns belong to level 3, so a guest of another level found in them is brought back
        // into its own cycle.
        if (current == SKIER_ANIM_S_TURNS && level != 3)
            return SKIER_ANIM_GLIDE_MEDIUM;
        if (right)
            return SKIER_ANIM_ADV_LEAN_IN_LEFT;
        if (left)
            return SKIER_ANIM_ADV_LEAN_IN_RIGHT;
        // While going straight the speed picks the glide anew on every call: above 30 mph the
        // fastest, above 20 mph the medium one, otherwise the slow one.
        return speed > SPEED_30 ? fastest : (speed > SPEED_20 ? SKIER_ANIM_GLIDE_MEDIUM : SKIER_ANIM_GLIDE_SLOW);
    case SKIER_ANIM_ADV_LEAN_IN_LEFT: return finished ? SKIER_ANIM_ADV_LEAN_LEFT : SKIER_ANIM_ADV_LEAN_IN_LEFT;
    case SKIER_ANIM_ADV_LEAN_LEFT: return (!turning || left) ? SKIER_ANIM_ADV_LEAN_OUT_LEFT : SKIER_ANIM_ADV_LEAN_LEFT;
    case SKIER_ANIM_ADV_LEAN_OUT_LEFT:
    case SKIER_ANIM_ADV_LEAN_OUT_RIGHT: return finished ? SKIER_ANIM_GLIDE_MEDIUM : current;
    case SKIER_ANIM_ADV_LEAN_IN_RIGHT: return finished ? SKIER_ANIM_ADV_LEAN_RIGHT : SKIER_ANIM_ADV_LEAN_IN_RIGHT;
    case SKIER_ANIM_ADV_LEAN_RIGHT:
        return (!turning || right) ? SKIER_ANIM_ADV_LEAN_OUT_RIGHT : SKIER_ANIM_ADV_LEAN_RIGHT;
    default: return SKIER_ANIM_GLIDE_MEDIUM;
    }
}

} // namespace

// One tick of free movement. It first settles which way of moving applies, from the ground and the
// distance to the target, then runs that state's case, puts the guest on the ground and finally
// checks for arrival. It returns true only within arriveRadius of m_TargetPoint; false also covers
// a guest that couldn't move or has just been removed.
bool CSkier::SelfPropel(CResortModel* layer, float arriveRadius, bool followPath)
{
    CSkierStateMachine& m = m_StateMachine;
    // The player's own guest is moved elsewhere, and one waiting at the front of a jump must stand
    // still.
    if (m_PlayerGuest || m.m_SubState == JUMP_VISIT_AT_FRONT || !layer)
        return false;
    const TSkierSettings& t = GetSkierSettings();
    const int32_t level = LevelOf(m_Stats);
    // Above an injury of 0.8, the limit at which the crash case makes a guest a wounded one, the
    // heading is no longer corrected.
    if (m_Stats.m_Injury <= 0.8f && m.m_SubStateTicks >= 5)
        UpdateHeading();
    if (m_Kind == SKIER_KIND_ANGEL && m.m_PropelState != SELF_PROPEL_DEAD)
        m.SetPropelState(SELF_PROPEL_DEAD);
    // The cell's flags decide between skiing, moguls and walking, so a guest without a cell is
    // given one first, and without one nothing below can run.
    if (!m_Cell)
        layer->UpdateElementCell(this);
    CQuadBucket* cell = m_Cell;
    if (!cell)
        return false;
    // The heading has unit length, so this samples the ground one unit ahead at most, and s is the
    // drop over that stretch. At height 10.0 with 9.8 ahead, s is 0.2 and positive, meaning
    // downhill.
    const float ahead = layer->GetHeightAt(m_Position.x + m_Heading.x, m_Position.y + m_Heading.y, nullptr, false);
    const float s = m_Position.z - ahead;
    const bool guestKind = m_Kind == SKIER_KIND_SKIER || m_Kind == SKIER_KIND_SNOWBOARDER;
    if (cell->HasFlags(CF_MOGULS) && guestKind && m.m_PropelState != SELF_PROPEL_MOGALS && s > 0.0f) {
        // The two lower levels start with a random mogul move whose length goes into the counter;
        // the others keep a single animation and need no counter.
        if (level <= 1) {
            m_Speed = SPEED_9;
            const int32_t animation = MOGUL_ANIMATIONS[GameRand() % 4];
            m_Animation.SetAnimation(animation);
            m.SetPropelState(SELF_PROPEL_MOGALS);
            m.m_PropelCounter = m_Animation.GetLength();
        } else {
            m_Speed = SPEED_15;
            m_Animation.SetAnimation(SKIER_ANIM_ADV_MOGUL);
            m.SetPropelState(SELF_PROPEL_MOGALS);
        }
    } else if (cell->HasFlags(CF_BUILDING_OR_PATH) && m_Stats.m_Injury < 1.0f && m.m_PropelState != SELF_PROPEL_WALK) {
        // The walk case looks at the same flags to choose the speed and whether the skis are
        // carried, so it also covers leaving the path again.
        m.SetPropelState(SELF_PROPEL_WALK);
    }
    // Taken before the move, so stepTowardTarget compares this tick's step with the distance the
    // guest still has to go.
    const float d2 = Distance2(m_Position, m_NextWaypoint);
    const float r2 = arriveRadius * arriveRadius;
    // This measures to the final target, not to the next waypoint: only there does the guest come
    // to a stop.
    const bool near = Distance2(m_Position, m_TargetPoint) < r2;
    if (near && m.m_PropelState != SELF_PROPEL_STARTING)
        m.SetPropelState(SELF_PROPEL_STARTING);

    // A step longer than the distance left lands on the waypoint instead of passing it. With speed
    // 0.3 and 0.2 to go, 0.09 is more than 0.04 and the guest snaps to the point.
    auto stepTowardTarget = [&] {
        if (m_Speed * m_Speed > d2)
            m_Position = m_NextWaypoint;
        else
            m_Position += m_Heading * m_Speed;
    };
    // This one can run past the waypoint; the next UpdateHeading turns the guest back to it.
    auto moveAlongHeading = [&] { m_Position += m_Heading * m_Speed; };
    // Consuming the flag here makes one knock cause one fall. It runs after the state's own
    // decisions, so a knock overrides them.
    auto knockedDownTest = [&] {
        if (m_KnockedDown) {
            m_KnockedDown = false;
            m.SetPropelState(SELF_PROPEL_CRASHING);
        }
    };
    const bool onPath = cell->HasFlags(CF_BUILDING_OR_PATH);
    switch (m.m_PropelState) {
    // The standing state, entered on arrival and after getting up. The guest keeps facing its
    // waypoint, and as soon as the target is out of reach again it walks off.
    case SELF_PROPEL_STARTING:
        if (m_Stats.m_NeedsRentals)
            m_Animation.SetAnimation(SKIER_ANIM_IDLE_NO_SKIS);
        else if (onPath)
            m_Animation.SetAnimation(SKIER_ANIM_IDLE_CARRY_SKIS);
        else if (m_Animation.m_AnimationIndex != SKIER_ANIM_IN_LINE_IDLE &&
                 m_Animation.m_AnimationIndex != SKIER_ANIM_IN_LINE_IDLE2)
            m_Animation.SetAnimation(RandomLineIdle());
        UpdateHeading();
        m_Speed = 0.0f;
        if (!near) {
            m.SetPropelState(SELF_PROPEL_WALK);
            // Off the paths this gives 15 ticks of ski walking before the walk case hands over to
            // poling; on a path the count doesn't run.
            m.m_PropelCounter = 15;
        }
        break;
    case SELF_PROPEL_DBL_POLE:
        m_Animation.SetAnimation(SKIER_ANIM_DOUBLE_POLE, m.m_PropelCounter <= 0);
        // Poling gains speed only on a real descent; on level ground or uphill the guest coasts,
        // while the glide also gains on the level.
        m_Speed = SlopeStep(m_Speed, s, s > 0.0f);
        // A guest that is slow and not going down can't pole any further and shuffles. From 8 mph
        // on the gentlest climbing row, with friction 0.99958, that takes about 318 ticks.
        if (m_Speed <= SPEED_7 && s <= 0.0f) {
            m.SetPropelState(SELF_PROPEL_SHUFFLE);
        } else if (m_Speed > SPEED_20) {
            // The change to gliding waits for the end of a pole stroke and for a slope above 5
            // degrees. Until then the speed is held at 20 mph, which is also the speed the glide
            // begins with.
            if (s > SIN_5_DEGREES && m.m_PropelCounter <= 0)
                m.SetPropelState(SELF_PROPEL_GLIDE_SETUP);
            m_Speed = SPEED_20;
        }
        moveAlongHeading();
        // The count runs from 30 down to 0 and starts over, so the flag given to SetAnimation
        // above is true once in 31 ticks. After a change of state the count is left alone.
        if (m.m_PropelState == SELF_PROPEL_DBL_POLE)
            m.m_PropelCounter = m.m_PropelCounter > 0 ? m.m_PropelCounter - 1 : 30;
        knockedDownTest();
        break;
    case SELF_PROPEL_SHUFFLE:
        m_Animation.SetAnimation(SKIER_ANIM_SKI_WALK);
        // Level ground is enough to go back to poling; only a climb keeps the guest shuffling.
        if (s >= 0.0f)
            m.SetPropelState(SELF_PROPEL_DBL_POLE);
        m_Speed = SPEED_8;
        stepTowardTarget();
        break;
    case SELF_PROPEL_CRASH:
        ++m.m_PropelCounter;
        // The fall plays out in full before anything is decided, and the guest goes on sliding
        // meanwhile.
        if (m_Animation.IsFinished()) {
            // Only a roll within the injury chance replaces m_Injury; otherwise an earlier value
            // stands and still counts in the test below.
            if (GameRandFraction() <= t.levels[level].probabilityInjury)
                m_Stats.m_Injury = GameRandFraction();
            // The same variant picked the fall, so the still pose matches how the guest came down.
            m_Animation.SetAnimation(GET_UP_ANIMATIONS[m_CrashVariant & 3]);
            if (m_Stats.m_Injury > 0.8f) {
                m.SetPropelState(SELF_PROPEL_INJURED);
                m.SetState(TOP_LEVEL_SKIER_WOUNDED, 0, true);
            } else {
                // Guests who aren't badly hurt lie still for 60 to 99 ticks before they stand.
                m.SetPropelState(SELF_PROPEL_GETTING_UP);
                m.m_PropelCounter = 60 + GameRand() % 40;
            }
        }
        // The slide loses two percent each tick, so about half the speed is gone after 34 ticks.
        m_Speed *= 0.98f;
        moveAlongHeading();
        break;
    case SELF_PROPEL_GLIDE:
    case SELF_PROPEL_GLIDE_SETUP: {
        m_Speed = SlopeStep(m_Speed, s, s >= 0.0f);
        // Turning scrubs off speed, but only above what the level is comfortable with. A turn of
        // 0.3 takes 0.04 units per tick, which is 2.7 mph.
        if (std::fabs(m_Turn) > TURNING && m_Speed > COMFORT_SPEED[level])
            m_Speed -= 0.13333334f * std::fabs(m_Turn);
        stepTowardTarget();
        if (level == 0) {
            if (m_Speed > SPEED_15) {
                // A beginner above 15 mph wobbles. Each random wobble is kept for twice its frame
                // count before another is drawn, since a new draw each tick would never let one
                // play.
                if (m.m_PropelCounter <= 0) {
                    const int32_t animation = FAST_GLIDE_ANIMATIONS[GameRand() % 4];
                    m.m_PropelCounter = 2 * FramesOf(*this, animation);
                }
                --m.m_PropelCounter;
            } else {
                m_Animation.SetAnimation(SKIER_ANIM_SP_GLIDE);
            }
        } else {
            m_Animation.SetAnimation(
                NextGlideAnimation(level, m_Animation.m_AnimationIndex, m_Turn, m_Speed, m_Animation.IsFinished()));
        }
        // The crash roll.
        if (m_Speed < 0.5f * SPEED_20) {
            m.SetPropelState(SELF_PROPEL_DBL_POLE);
        } else if (m_Kind != SKIER_KIND_SKI_PATROL) {
            // This roll is made every tick above the comfort speed, so the chance of a fall adds
            // up the longer a guest goes too fast.
            if (m_Speed > COMFORT_SPEED[level] && GameRandFraction() <= t.levels[level].probabilityCrash)
                m.SetPropelState(SELF_PROPEL_CRASHING);
        }
        // Ski patrol neither rolls for a crash here nor is knocked down while gliding.
        if (m_Kind != SKIER_KIND_SKI_PATROL)
            knockedDownTest();
        break;
    }
    case SELF_PROPEL_WALK:
        if (m_Stats.m_NeedsRentals) {
            m_Animation.SetAnimation(SKIER_ANIM_WALK_NO_SKIS);
            m_Speed = SPEED_14;
            moveAlongHeading();
        } else {
            if (onPath) {
                m_Animation.SetAnimation(SKIER_ANIM_WALK_CARRY_SKIS);
                m_Speed = SPEED_14;
            } else {
                m_Animation.SetAnimation(SKIER_ANIM_SKI_WALK);
                m_Speed = SPEED_SHUFFLE;
                // With a count of 0 or less, as when a guest steps off a path, one tick of ski
                // walking is enough before poling.
                if (--m.m_PropelCounter <= 0)
                    m.SetPropelState(SELF_PROPEL_DBL_POLE);
            }
            stepTowardTarget();
        }
        break;
    case SELF_PROPEL_CRASHING:
        // A state of a single tick without movement: it fixes the variant that both the fall and
        // the later still pose use.
        m_CrashVariant = GameRand() % 4;
        m_Animation.SetAnimation(CRASH_ANIMATIONS[m_CrashVariant]);
        m.SetPropelState(SELF_PROPEL_CRASH);
        m.m_PropelCounter = 0;
        break;
    case SELF_PROPEL_MOGALS: {
        // Off the mogul field the guest poles on from the next tick; the break skips this tick's
        // move.
        if (!cell->HasFlags(CF_MOGULS)) {
            m.SetPropelState(SELF_PROPEL_DBL_POLE);
            break;
        }
        if (level <= 1) {
            if (m.m_PropelCounter <= 0) {
                const int32_t animation = MOGUL_ANIMATIONS[GameRand() % 4];
                m.m_PropelCounter = 2 * FramesOf(*this, animation);
            }
            --m.m_PropelCounter;
        }
        // The slope scales the speed instead of adding to it, so the starting speed given on entry
        // matters. A drop of 0.4 adds 5 percent in a tick, and a climb takes speed away.
        if (m_Speed < MOGUL_SPEED_LIMIT[level])
            m_Speed *= 1.0f + 0.125f * s;
        const bool instructor = m_Kind == SKIER_KIND_SKI_INSTRUCTOR || m_Kind == SKIER_KIND_BOARD_INSTRUCTOR;
        const bool rolls = m_Kind != SKIER_KIND_SKI_PATROL && !(instructor && level != 1);
        if (rolls && GameRandFraction() <= t.levels[level].probabilityCrash * MOGUL_CRASH_FACTOR[level])
            m.SetPropelState(SELF_PROPEL_CRASHING);
        moveAlongHeading();
        knockedDownTest();
        break;
    }
    case SELF_PROPEL_DEAD:
        // The guest rises by 0.33 each tick while the count lasts, which is why this state is left
        // out of settling on the ground below.
        if (m.m_PropelCounter > 0) {
            m_Position.z += 0.33f;
            --m.m_PropelCounter;
        } else {
            if (CResortStats* resort = layer->GetStats()) {
                resort->AddNews(3);
                if (GameRandFraction() < 0.3f) {
                    resort->AddNews(17);
                    // A tenth of the cash, held between 0 and 10000: 50000 in hand costs 5000,
                    // 200000 costs 10000, and a resort in debt pays nothing.
                    const float fees = static_cast<float>(std::clamp(0.1 * resort->m_Cash, 0.0, 10000.0));
                    resort->Spend(fees, 8, true);
                }
            }
            layer->RemoveElementFromCells(this);
            Remove();
            // The guest has been removed, so the settling and path steps below must not run for
            // it.
            return false;
        }
        break;
    case SELF_PROPEL_JUMP_START:
        m_JumpVariant = GameRand() % 4;
        m_Animation.SetAnimation(FLIGHT_ANIMATIONS[m_JumpVariant]);
        break;
    case SELF_PROPEL_JUMP_LANDING:
        // The crash chance per tick is multiplied by 100 for the single landing roll: 0.002
        // becomes 0.2, and from 0.01 upwards it covers every fraction up to 1.
        if (t.levels[level].probabilityCrash * 100.0f < GameRandFraction())
            m.SetPropelState(SELF_PROPEL_GLIDE_SETUP);
        else
            m.SetPropelState(SELF_PROPEL_CRASHING);
        break;
    case SELF_PROPEL_GETTING_UP:
        m_Speed = 0.0f;
        if (--m.m_PropelCounter <= 0)
            m.SetPropelState(SELF_PROPEL_STARTING);
        break;
    default: break;
    }
    if (m.m_PropelState != SELF_PROPEL_DEAD)
        layer->SettleOnGround(this);
    // Measured again after the move, so a guest that came within reach on this tick arrives at
    // once. Clearing the route keeps leftover points from leading the next trip astray.
    if (Distance2(m_Position, m_TargetPoint) < r2) {
        m_Path.m_Points.clear();
        m_NextWaypoint = m_TargetPoint;
        return true;
    }
    if (followPath && Distance2(m_Position, m_NextWaypoint) < r2) {
        // The target is looked up at each waypoint because it may have been removed on the way;
        // the guest then has to choose anew.
        CCorvaneElement* target = GetTargetElement(layer);
        if (!target || target->IsRemoved()) {
            m.SetState(TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO, 0, true);
            return false;
        }
        // Refreshed before planning, so that a new route and the fallback below both lead to the
        // current point.
        RefreshTargetPoint(layer, target);
        if (m_Path.m_Points.empty())
            PlanPathToTarget(layer);
        if (!m_Path.m_Points.empty()) {
            // The route is stored backwards, with the next point at the end, so taking a point
            // costs nothing. Without any route the guest heads straight for the target.
            m_NextWaypoint = m_Path.m_Points.back();
            m_Path.m_Points.pop_back();
        } else {
            m_NextWaypoint = m_TargetPoint;
        }
    }
    return false;
}

// Moves a guest toward its spot in a line and returns true while it stands within one unit of it.
// The first call in another way of moving only turns the guest and switches to the shuffle; the
// steps begin on the next call.
bool CSkier::ShuffleTo(CResortModel* layer, float speed)
{
    CSkierStateMachine& m = m_StateMachine;
    if (!layer)
        return false;
    if (m.m_SubStateTicks >= 3)
        UpdateHeading();
    if (!m_Cell)
        layer->UpdateElementCell(this);
    // Skis stay on only in a lift or jump line on snow; on paths and building ground, or for other
    // errands, the guest is shown on foot.
    const bool inLine =
        !(m_Cell && m_Cell->HasFlags(CF_BUILDING_OR_PATH)) &&
        (m.m_TopState == TOP_LEVEL_SKIER_GOING_TO_LIFT || m.m_TopState == TOP_LEVEL_SKIER_GOING_TO_JUMP);
    const int32_t walk =
        inLine ? SKIER_ANIM_SKI_WALK : (m_Stats.m_NeedsRentals ? SKIER_ANIM_WALK_NO_SKIS : SKIER_ANIM_WALK_CARRY_SKIS);
    const float d2 = Distance2(m_Position, m_NextWaypoint);
    if (d2 > 1.0f) {
        if (m.m_PropelState == SELF_PROPEL_SHUFFLE) {
            m_Speed = speed;
            m_Animation.SetAnimation(walk);
            if (m_Speed * m_Speed > d2)
                m_Position = m_NextWaypoint;
            else
                m_Position += m_Heading * m_Speed;
        } else if (!IsCrashPropel(m.m_PropelState)) {
            // Any other way of moving (a guest that poled or walked up to its queue) starts the shuffle, so that
            // no guest stands still short of its spot.
            UpdateHeading();
            m_Speed = 0.0f;
            m.SetPropelState(SELF_PROPEL_SHUFFLE);
            m_Animation.SetAnimation(walk);
        }
        // A guest in the middle of a crash takes no step above, but is still kept on the ground
        // and reported as not yet there.
        layer->SettleOnGround(this);
        return false;
    }
    // A new idle is picked every 30 ticks. The counter is shared with the other ways of moving, so
    // a rest left from one of them delays the first pick.
    if (m.m_PropelCounter <= 0) {
        if (inLine)
            m_Animation.SetAnimation(RandomLineIdle());
        else
            m_Animation.SetAnimation(m_Stats.m_NeedsRentals ? SKIER_ANIM_IDLE_NO_SKIS : SKIER_ANIM_IDLE_CARRY_SKIS);
        m.m_PropelCounter = 30;
    }
    --m.m_PropelCounter;
    return true;
}

// Moves a guest along one leg of a jump visit. The visit's substate sets the way of moving, and
// the second switch carries it out. It returns true, without a step, once the waypoint is within
// step, leaving it to the caller to set the next leg.
bool CSkier::MoveOnJump(CResortModel* layer, float step)
{
    CSkierStateMachine& m = m_StateMachine;
    if (!layer)
        return false;
    if (m.m_SubStateTicks >= 3)
        UpdateHeading();
    if (Distance2(m_Position, m_NextWaypoint) <= step * step)
        return true;
    switch (m.m_SubState) {
    case JUMP_VISIT_START:
        // The count is set only on entering the state; setting it every tick would keep the guest
        // poling all the way to the ramp.
        if (m.m_PropelState != SELF_PROPEL_JUMP_APROACH_RAMP) {
            m.SetPropelState(SELF_PROPEL_JUMP_APROACH_RAMP);
            m.m_PropelCounter = 45;
        }
        // Drawn afresh on every tick of the run-up, so the trick shown in the air is the last one
        // drawn before take-off.
        m_JumpVariant = GameRand() % 4;
        break;
    case JUMP_VISIT_APPROACH:
        if (m.m_PropelState != SELF_PROPEL_JUMP_ON_RAMP)
            m.SetPropelState(SELF_PROPEL_JUMP_ON_RAMP);
        m_JumpVariant = GameRand() % 4;
        break;
    case JUMP_VISIT_COURSE:
        if (m.m_PropelState != SELF_PROPEL_JUMP_JUMPING) {
            m.SetPropelState(SELF_PROPEL_JUMP_JUMPING);
            m.m_PropelCounter = 10;
        }
        break;
    case JUMP_VISIT_LANDING:
        if (m.m_PropelState != SELF_PROPEL_JUMP_LANDING)
            m.SetPropelState(SELF_PROPEL_JUMP_LANDING);
        break;
    default: break;
    }
    switch (m.m_PropelState) {
    case SELF_PROPEL_STARTING:
        UpdateHeading();
        m_Speed = 0.0f;
        m.SetPropelState(SELF_PROPEL_JUMP_APROACH_RAMP);
        m_Animation.SetAnimation(SKIER_ANIM_GLIDE_SLOW);
        m.m_PropelCounter = 45;
        break;
    case SELF_PROPEL_JUMP_APROACH_RAMP:
        // 45 ticks of poling at 32.5 mph cover up to about 21.7 units, then the guest glides at
        // the full 50 mph.
        if (m.m_PropelCounter > 0) {
            --m.m_PropelCounter;
            m_Animation.SetAnimation(SKIER_ANIM_DOUBLE_POLE);
            m_Speed = 0.65f * SPEED_JUMP;
        } else {
            m_Animation.SetAnimation(SKIER_ANIM_GLIDE_MEDIUM);
            m_Speed = SPEED_JUMP;
        }
        // On the ground only the horizontal heading is used and the height is read from the
        // terrain.
        m_Position.x += m_Heading.x * m_Speed;
        m_Position.y += m_Heading.y * m_Speed;
        m_Position.z = layer->GetHeightAt(m_Position.x, m_Position.y, nullptr, false);
        break;
    case SELF_PROPEL_JUMP_ON_RAMP:
        m_Animation.SetAnimation(SKIER_ANIM_GLIDE_FAST);
        m_Speed = SPEED_JUMP;
        // On the ramp and in flight the guest follows the full heading, height included, because
        // it is above the terrain there.
        m_Position += m_Heading * m_Speed;
        break;
    case SELF_PROPEL_JUMP_JUMPING:
        m_Speed = SPEED_JUMP;
        m_Position += m_Heading * m_Speed;
        if (m.m_PropelCounter < 0) {
            m_Animation.SetAnimation(SKIER_ANIM_GLIDE_FAST);
        } else {
            ++m.m_PropelCounter;
            m_Animation.SetAnimation(FLIGHT_ANIMATIONS[m_JumpVariant & 3]);
        }
        break;
    case SELF_PROPEL_JUMP_LANDING:
        m_Animation.SetAnimation(SKIER_ANIM_GLIDE_MEDIUM);
        m_Speed = SPEED_JUMP;
        m_Position.x += m_Heading.x * m_Speed;
        m_Position.y += m_Heading.y * m_Speed;
        m_Position.z = layer->GetHeightAt(m_Position.x, m_Position.y, nullptr, false);
        break;
    default: break;
    }
    // Nothing above settles the guest on the ground, so its cell has to be brought up to date
    // here.
    layer->UpdateElementCell(this);
    return false;
}
