// The player's own skier: a small rigid body in units per second, pushed, steered and braked by the command the
// play layer gives it every tick, with its loop and one-shot sounds, its snow spray and its animation.
#include "people/Skier.h"

#include "core/Quaternion.h"
#include "core/Random.h"
#include "core/ResourceLibrary.h"
#include "core/SoundCueTable.h"
#include "core/SoundMan.h"
#include "core/WorldServices.h"
#include "terrain/QuadBucket.h"
#include "world/ResortModel.h"
#include "world/ResortStats.h"
#include "world/SkierSettings.h"

#include <algorithm>
#include <cmath>

namespace {

// The four mode rows (pushing, skiing, braking, fallen).
constexpr TPlayerSkiMode MODES[PLAYER_MODE_COUNT] = {
    {40.0f, 0.0f, 0.0f, 5.0f, 1.0f, 8.0f, 1.5f, 5.0f, 5.0f},
    {5.0f, -0.2f, -0.4f, 8.0f, 3.0f, 8.0f, 2.5f, 0.1f, 5.0f},
    {0.0f, -1.5f, -1.5f, 4.0f, 2.0f, 2.0f, 2.0f, 2.0f, 4.0f},
    {0.0f, -4.0f, -1.0f, 5.0f, 0.0f, 0.0f, 0.0f, 3.0f, 3.0f},
};
// Per second squared, unlike the guests' speeds per tick; each use must be multiplied by dt.
constexpr float GRAVITY = -12.0f;
// The body aligns to ground up to this tilt from its up axis, or to any ground flatter than the normal's z below.
constexpr float MAX_ALIGN_ANGLE = 1.0470928f;
// The z of a unit normal on ground tilted about 45 degrees; flatter ground has a larger z.
constexpr float ALIGN_ANY_NORMAL_Z = 0.707f;
// Radians per second. In the air it is multiplied by the factor below, giving 0.8.
constexpr float ALIGN_RATE = 2.0f;
constexpr float AIRBORNE_ALIGN_FACTOR = 0.4f;
// At or below this speed the direction of motion says too little to turn the body by.
constexpr float MIN_ALIGN_SPEED = 0.3f;

// Push and switch thresholds of the mode changes (units per second, the forward axis's z).
constexpr float SLOW_SPEED = 5.0f;
// Pushing goes on while the forward axis rises at least this much, yet it begins only above the
// steeper value below. The gap keeps the mode from flickering on uneven ground.
constexpr float PUSH_UPHILL_Z = 0.1f;
constexpr float TURN_TO_PUSH_Z = 0.2f;
// A fall also needs a speed above SLOW_SPEED, so a skier can creep past a trunk without going
// down.
constexpr float TREE_CRASH_DISTANCE = 2.0f;
constexpr float TREE_DRAG_FACTOR = 3.0f;
constexpr float FALLEN_SECONDS = 3.0f;
// Height above the ground plane from which the body is in the air.
constexpr float TAKE_OFF_HEIGHT = 1.0f;
// The pushing direction follows the ground unless the frame's forward is this far off it (about 25 degrees).
constexpr float PUSH_ALONG_GROUND_COS = 0.9f;

// Volumes here are offsets below full loudness: 0 is the loudest, as in PlayerLoopVolume.
constexpr int32_t JUMP_VOLUME = -1500;
constexpr int32_t POLE_TURN_VOLUME = -1500;
constexpr float STRAIGHT_SECONDS = 1.0f;
constexpr float POLE_SPEED = 6.0f;
constexpr float POLE_UPHILL_SPEED = 10.0f;
// The chance for each tick, not for each second, so its effect depends on the tick rate.
constexpr float POLE_CHANCE = 0.022f;
constexpr float GLIDE_MEDIUM_SPEED = 12.0f;
constexpr float GLIDE_FAST_SPEED = 18.0f;
constexpr float WILD_FALL_SPEED = 10.0f;
// Skidding counts far more than running straight: 2.5 units per second across the skis already
// gives full spray, while straight ahead it takes about 33.
constexpr float SPRAY_ACROSS = 0.4f;
constexpr float SPRAY_ALONG = 0.03f;
constexpr float SPRAY_LIGHT = 1.4f;

// An explored guest's stay (ticks).
constexpr int32_t PLAYER_SKIER_VISIT_TICKS = 4800;

// The order must follow the PLAYER_SOUND numbers, because the ids found for these names are later
// looked up by those numbers.
const char* const SOUND_NAMES[PLAYER_SOUND_COUNT] = {
    "data/sounds/skiing/skiingloop.wav", "data/sounds/skiing/turn.wav", "data/sounds/skiing/walkinsnowloop.wav",
    "data/sounds/skiing/crash*.wav",     "data/sounds/skiing/jump.wav",
};
// Looked up when player control starts; one player skier at a time.
int32_t g_SoundIds[PLAYER_SOUND_COUNT] = {-1, -1, -1, -1, -1};

// Cells the body cannot enter: buildings and lift stations stand on the ground the skier would pass through.
constexpr uint32_t CF_SOLID_FOR_SKIER = CF_OBJECT | CF_LIFT_STATION;

// std::clamp would hand a NaN on, and from the input it would spread into the velocity and the
// position.
float Clamp1(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f); }

TVector3 Normalised(TVector3 v)
{
    v.Normalize();
    return v;
}

// v turned about the unit axis k by angle (counter-clockwise seen from the axis's tip).
TVector3 Rotated(const TVector3& v, const TVector3& k, float angle)
{
    // Rodrigues' formula. With k up, v along +x and a quarter turn, the first and last terms
    // vanish and the cross product gives +y. A k that isn't of unit length would distort the
    // result.
    const float c = std::cos(angle), s = std::sin(angle);
    return v * c + Cross(k, v) * s + k * (Dot(k, v) * (1.0f - c));
}

float AngleBetween(const TVector3& a, const TVector3& b)
{
    const float la = a.Length(), lb = b.Length();
    // A zero vector has no direction, so the angle counts as 0 instead of dividing by zero.
    if (la <= 0.0f || lb <= 0.0f)
        return 0.0f;
    // Rounding can push the quotient slightly past 1, where acos gives a NaN; the clamp prevents
    // that.
    return std::acos(std::clamp(Dot(a, b) / (la * lb), -1.0f, 1.0f));
}

// Relies on the flight animations being numbered in one unbroken run, as does the random pick of a
// trick further down.
bool IsFlight(int32_t animation) { return animation >= SKIER_ANIM_DAFFY && animation <= SKIER_ANIM_THREE_SIXTY; }

// These are the four falls ChoosePlayerAnimation picks from; it uses this test to leave a fall
// that is already showing alone.
bool IsFall(int32_t animation)
{
    return animation == SKIER_ANIM_FACE_PLANT || animation == SKIER_ANIM_CRASH2 || animation == SKIER_ANIM_CRASH3 ||
           animation == SKIER_ANIM_YARD_SALE;
}

bool HasTree(const CQuadBucket* cell) { return cell && cell->m_TreeKind > 0; }

} // namespace

const TPlayerSkiMode& PlayerSkiMode(int32_t mode)
{
    // A mode outside the table reads the skiing row, so callers need no range check.
    return MODES[mode >= 0 && mode < PLAYER_MODE_COUNT ? mode : PLAYER_MODE_SKIING];
}

int32_t PlayerLoopVolume(int32_t mode, const TVector3& velocity, bool airborne)
{
    // Walking has one loudness whatever the speed, and this is tested before the airborne case.
    if (mode == PLAYER_MODE_PUSHING)
        return 0;
    if (airborne)
        return PLAYER_SOUND_SILENT;
    const float ax = std::fabs(velocity.x), ay = std::fabs(velocity.y), az = std::fabs(velocity.z);
    // The speed is estimated as the largest part plus a quarter of the others. The loop reaches
    // full loudness at about 20 units per second when skiing and at about 5 in the other modes.
    const float largest = std::max({ax, ay, az});
    const float rest = ax + ay + az - largest;
    const float v = mode == PLAYER_MODE_SKIING ? 0.05f * largest + 0.0125f * rest : 0.2f * largest + 0.05f * rest;
    // Written this way round so that a NaN also ends in silence and doesn't reach the cast below.
    if (!(v > 0.0f))
        return PLAYER_SOUND_SILENT;
    if (v > 1.0f)
        return 0;
    // Maps 0 to 1 onto -3000 to 0. Skiing at (8, 4, 0) gives 0.4 + 0.05 = 0.45 and so about -1650.
    return static_cast<int32_t>(3000.0f * v - 3000.0f);
}

// Builds a guest with its own purse, adds it to the resort and leaves it hanging in the player's
// hand. It returns null when there is no resort to join or the layer refuses the guest.
CSkier* CreatePlayerSkier(CResortModel* layer)
{
    if (!layer || !layer->GetStats())
        return nullptr;
    const TSkierSettings& t = GetSkierSettings();
    auto* skier = new CSkier();
    InitArrivingSkier(layer, *skier);
    CSkierStats& s = skier->m_Stats;
    s.m_NeedsRentals = false;
    skier->m_VisitTicks = PLAYER_SKIER_VISIT_TICKS;
    // Spread evenly around the normal starting cash by half the variance each way: 100 with a
    // variance of 40 gives 80 to 120.
    s.m_Cash = GameRandFraction() * t.normalVarianceCash - 0.5f * t.normalVarianceCash + t.normalStartingCash;
    s.m_StartingCash = s.m_Cash;
    s.m_PriceTolerance = 0.1f + 0.9f * GameRandFraction();
    skier->m_StateMachine.SetState(TOP_LEVEL_SKIER_SPAWNING, 0, true);
    if (!layer->AddSkier(skier)) {
        // A refused guest still belongs to this function, so it is deleted here; once accepted, it
        // must not be.
        delete skier;
        return nullptr;
    }
    layer->UpdateElementCell(skier);
    skier->LeaveAllLines(layer);
    // The guest is switched to the held state only after it has joined the layer and left any
    // lines, so that nothing still counts it as waiting.
    skier->m_StateMachine.SetState(TOP_LEVEL_SKIER_IN_THE_HANDS_OF_GOD, 0, true);
    layer->SetHeldElement(skier);
    CSoundCueTable* table = GetSoundCueTable();
    CSoundMan* sound = GetSoundMan();
    // The sound is optional: without a cue table, a known cue or a sound system the guest is
    // created all the same.
    if (const int32_t id = table ? table->GetCue(CUE_PICKUP_SKIER) : -1; sound && id >= 0)
        sound->Play(id, false, false, 0);
    skier->m_Animation.SetAnimation(SKIER_ANIM_FLAIL);
    // From here on SelfPropel refuses to move this guest, and losing control of it makes it leave
    // the park.
    skier->m_PlayerGuest = true;
    return skier;
}

// Only stores the input; UpdatePlayerControl reads it on the next tick. The values stay in force
// until another command replaces them.
void CSkier::SetPlayerCommand(const TPlayerSkierCommand& command)
{
    m_SteerInput = Clamp1(command.steer);
    m_PushInput = Clamp1(command.push);
    m_TrickButton = command.trick;
}

// Sets the body upright and at rest at the guest's position. It runs when control starts and
// whenever something else has moved the guest, so no old speed or tilt carries over.
void CSkier::ResetPlayerBody()
{
    TVector3 forward = m_Direction;
    forward.z = 0.0f;
    // A guest facing straight up or down has no level direction left, so it is turned to +x.
    if (!forward.Normalize())
        forward.Set(1.0f, 0.0f, 0.0f);
    // The axes are forward, left and up. Forward (1, 0, 0) gives left (0, 1, 0), which keeps the
    // frame right-handed, as the cross products below expect.
    m_Frame.Set(forward, TVector3(-forward.y, forward.x, 0.0f), TVector3(0.0f, 0.0f, 1.0f), m_Position);
    // The body and the guest must hold the same position after every tick; a difference is taken
    // as a move from outside.
    m_BodyPosition = m_Position;
    m_PlayerFacing = forward;
    m_Velocity = TVector3();
    m_YawRate = 0.0f;
    m_Airborne = false;
}

void CSkier::BeginPlayerControl(CResortModel* layer)
{
    LeaveAllLines(layer);
    ResetPlayerBody();
    m_ControlMode = PLAYER_MODE_SKIING;
    m_ModeTime = 0.0f;
    m_StraightTime = 0.0f;
    m_Animation.SetAnimation(SKIER_ANIM_SNOW_PLOW);
    m_SprayMayBeBound = true;
    // The emitter is created only if none is bound, so taking control a second time reuses the
    // first.
    if (!m_Spray.IsBound())
        m_Spray.CreateIfKnown(SKIER_SPRAY_PSYS, nullptr, m_Frame, 0.0f);
    IWorldServices* world = GetWorldServices();
    CResourceLibrary* library = world ? world->GetResourceLibrary() : nullptr;
    // The ids are looked up anew each time. A missing library or file leaves -1, which the playing
    // code passes over in silence.
    for (int32_t i = 0; i < PLAYER_SOUND_COUNT; ++i)
        g_SoundIds[i] = library ? library->Find(SOUND_NAMES[i]) : -1;
    // The follow camera jumps straight to the skier, so control starts at once.
    m_StateMachine.SetState(TOP_LEVEL_SKIER_UNDER_USER_CONTROL, 0, true);
}

// Describes the ground as a flat plane through one point below the body. The plane is taken once
// per tick, before the move, and the later steps of that tick all measure against it.
void CSkier::TakeGroundUnderBody()
{
    TVector3 normal(0.0f, 0.0f, 1.0f);
    const float height = m_Layer ? m_Layer->GetHeightAt(m_BodyPosition.x, m_BodyPosition.y, &normal, false) : 0.0f;
    // A broken normal or height would spoil the whole body state, so level ground takes its place.
    if (!normal.Normalize() || !std::isfinite(height))
        normal.Set(0.0f, 0.0f, 1.0f);
    // Without a usable height the plane goes through the body itself, which then counts as
    // touching the ground.
    m_GroundPoint.Set(m_BodyPosition.x, m_BodyPosition.y, std::isfinite(height) ? height : m_BodyPosition.z);
    m_GroundNormal = normal;
}

bool CSkier::UpdateUnderPlayerControl(CResortModel* layer, float dt)
{
    // Only the guest the world follows is skied; one left in this state (a loaded game) is let go.
    if (!layer || layer->Play().GetControlledGuest() != m_ElementId) {
        // The loop has to end here, since no later tick of player control would stop it.
        StopPlayerSounds();
        // A guest made for the player has nothing to go back to and leaves the park; an ordinary
        // one is handed back to the state machine.
        if (m_PlayerGuest)
            LeavePark();
        else
            m_StateMachine.SetState(TOP_LEVEL_GOD_LET_YOU_GO, 0, true);
        return true;
    }
    // Something else moved the guest (the map's edge puts it back in the corner): the body follows.
    if (m_Position != m_BodyPosition)
        ResetPlayerBody();
    // Cues are gathered during the steps below and played at the end, so the list must start empty
    // each tick.
    m_CueCount = 0;
    // The order matters: control pushes along the ground normal found here, the motion uses the
    // velocity and mode that control leaves, and the animation is chosen from the final mode and
    // airborne state.
    TakeGroundUnderBody();
    UpdatePlayerControl(dt);
    IntegratePlayerMotion(dt);
    ChoosePlayerAnimation(dt);
    // The sounds leave the tick: nothing here waits on them.
    CSoundMan* sound = GetSoundMan();
    if (!sound)
        return true;
    // The voice is started again when the loop changes and also when it has ended by itself; a
    // loop that failed to start is tried again next tick.
    if (m_LoopSound != m_PlayingLoop || !sound->IsPlaying(m_SoundVoice)) {
        if (m_SoundVoice >= 0)
            sound->Stop(m_SoundVoice);
        const int32_t id = m_LoopSound >= 0 ? g_SoundIds[m_LoopSound] : -1;
        m_SoundVoice = id >= 0 ? sound->Play(id, false, true, m_LoopVolume) : -1;
        m_PlayingLoop = m_LoopSound;
    }
    // A mere change of loudness adjusts the playing voice, because restarting it each tick would
    // make the loop stutter.
    if (TPlayingRecord* playing = m_SoundVoice >= 0 ? sound->GetPlaying(m_SoundVoice) : nullptr;
        playing && playing->volumeOffset != m_LoopVolume) {
        playing->volumeOffset = m_LoopVolume;
        sound->UpdateSource(playing);
    }
    for (int32_t i = 0; i < m_CueCount; ++i)
        if (const int32_t id = g_SoundIds[m_Cues[i].sound]; id >= 0)
            sound->Play(id, false, false, m_Cues[i].volume);
    return true;
}

void CSkier::StopPlayerSounds()
{
    // Only the loop's voice is remembered, so one-shot sounds already playing run to their end.
    if (CSoundMan* sound = GetSoundMan(); sound && m_SoundVoice >= 0)
        sound->Stop(m_SoundVoice);
    m_SoundVoice = -1;
    m_PlayingLoop = PLAYER_SOUND_NONE;
    m_LoopSound = PLAYER_SOUND_NONE;
}

namespace {

// A cue beyond the limit is dropped, which keeps the fixed list from being overrun.
void AddCue(TPlayerSkierCue* cues, int32_t& count, int32_t sound, int32_t volume)
{
    if (count < MAX_PLAYER_SOUND_CUES)
        cues[count++] = {sound, volume};
}

} // namespace

// Turns the stored input into a mode, then into changes of velocity and yaw, and last into the
// loop sound and spray. The position isn't touched here; IntegratePlayerMotion moves the body
// afterwards.
void CSkier::UpdatePlayerControl(float dt)
{
    const float steer = m_SteerInput;
    const float push = m_PushInput;
    m_ModeTime += dt;
    const float speed = ApproxLength(m_Velocity);
    const TVector3& forward = m_Frame.m_XAxis;
    const bool ground = !m_Airborne;
    // Remembered so that the mode's clock can be reset only when the mode has really changed.
    const int32_t before = m_ControlMode;
    switch (m_ControlMode) {
    case PLAYER_MODE_PUSHING:
        // Letting go of the push leads through braking: with the push at exactly 0, the next tick
        // goes on to skiing.
        if (push <= 0.0f && ground)
            m_ControlMode = PLAYER_MODE_BRAKING;
        else if (!(speed <= MODES[PLAYER_MODE_PUSHING].pushSpeedLimit && forward.z >= PUSH_UPHILL_Z && ground))
            m_ControlMode = PLAYER_MODE_SKIING;
        break;
    case PLAYER_MODE_SKIING:
        // Only a negative push brakes, and only on the ground; with no push the skier stays in
        // skiing.
        if (ground && push < 0.0f) {
            m_ControlMode = PLAYER_MODE_BRAKING;
        } else if (ground && push > 0.0f && speed < SLOW_SPEED && forward.z > TURN_TO_PUSH_Z) {
            // Pushing is for getting up a slope from a near standstill; on flatter ground a
            // positive push is still applied, but with the skiing row.
            m_ControlMode = PLAYER_MODE_PUSHING;
        } else if (HasTree(m_Cell) && speed > SLOW_SPEED &&
                   ApproxLength(m_Position - m_Cell->m_TreePosition) < TREE_CRASH_DISTANCE) {
            AddCue(m_Cues, m_CueCount, PLAYER_SOUND_CRASH, 0);
            m_ControlMode = PLAYER_MODE_FALLEN;
        }
        break;
    case PLAYER_MODE_BRAKING:
        if (push >= 0.0f || m_Airborne)
            m_ControlMode = PLAYER_MODE_SKIING;
        break;
    case PLAYER_MODE_FALLEN:
        // Time alone ends a fall; no input can shorten it.
        if (m_ModeTime > FALLEN_SECONDS)
            m_ControlMode = PLAYER_MODE_SKIING;
        break;
    default: m_ControlMode = PLAYER_MODE_SKIING; break;
    }
    // Braking released keeps its time running into skiing.
    if (m_ControlMode != before && !(before == PLAYER_MODE_BRAKING && m_ControlMode == PLAYER_MODE_SKIING))
        m_ModeTime = 0.0f;
    // Read after the switch, so a change of mode already takes effect in this tick.
    const TPlayerSkiMode& row = PlayerSkiMode(m_ControlMode);

    // Pushing, on the ground only: along the ground under the skis; sliding backwards is always taken out.
    if (ground) {
        // The left axis crossed with the ground normal gives forward along the slope. The frame's
        // own forward takes over when the two differ too much, as while the body is still tilting
        // to new ground.
        TVector3 d = Normalised(Cross(m_Frame.m_YAxis, m_GroundNormal));
        if (std::fabs(Dot(forward, d)) < PUSH_ALONG_GROUND_COS)
            d = forward;
        const float m = Dot(d, m_Velocity);
        // The lower bound keeps braking from turning into moving backwards: at 2 units per second
        // a change of -3 is cut to -2 and the skier stops.
        float t = std::max(row.pushAcceleration * push * dt, -m);
        // The limit trims only the push. At 4.5 with a limit of 5, a gain of 1 becomes 0.5; a
        // skier already faster gets nothing but isn't slowed.
        if (t > 0.0f && m + t > row.pushSpeedLimit)
            t = std::max(row.pushSpeedLimit - m, 0.0f);
        m_Velocity += d * t;
    }

    // Steering: a positive yaw rate turns to the right.
    if (steer != 0.0f) {
        m_YawRate += row.steeringAcceleration * steer * dt;
    } else {
        // With no steering the yaw rate runs down to 0 and stops there; without the max and min it
        // would overshoot and swing to the other side.
        const float decay = row.steeringAcceleration * dt;
        m_YawRate = m_YawRate > 0.0f ? std::max(m_YawRate - decay, 0.0f) : std::min(m_YawRate + decay, 0.0f);
    }
    m_YawRate = std::clamp(m_YawRate, -row.yawRateLimit, row.yawRateLimit);
    // In the air the yaw rate still builds up or fades, but it turns neither the body nor its
    // path.
    if (ground && m_YawRate != 0.0f) {
        // The frame's left axis is +y of its own frame, so a right turn is a negative angle about up.
        const float angle = -m_YawRate * dt;
        // A copy, so both axes and the velocity turn about exactly the same line.
        const TVector3 up = m_Frame.m_ZAxis;
        m_Frame.m_XAxis = Normalised(Rotated(m_Frame.m_XAxis, up, angle));
        m_Frame.m_YAxis = Normalised(Rotated(m_Frame.m_YAxis, up, angle));
        // The velocity turns with the skis, so steering changes the direction of travel without
        // costing speed.
        m_Velocity = Rotated(m_Velocity, up, angle);
    }

    // The loop: walking while pushing, the skis' hiss otherwise, as loud as the speed.
    m_LoopSound = m_ControlMode == PLAYER_MODE_PUSHING ? PLAYER_SOUND_WALK_LOOP : PLAYER_SOUND_SKIING_LOOP;
    m_LoopVolume = PlayerLoopVolume(m_ControlMode, m_Velocity, m_Airborne);

    // The spray: thrown up by skidding across the skis, a little by running along them; lit as the cell is.
    if (m_Spray.IsBound()) {
        // A skid of 1 with 10 straight ahead gives 0.4 + 0.3 = 0.7 of the full spray.
        float s = SPRAY_ACROSS * std::fabs(Dot(m_Frame.m_YAxis, m_Velocity)) +
                  SPRAY_ALONG * std::fabs(Dot(m_Frame.m_XAxis, m_Velocity));
        s = m_Airborne || !std::isfinite(s) ? 0.0f : std::clamp(s, 0.0f, 1.0f);
        uint32_t colour = 0xFFFFFFFFu;
        if (m_Cell) {
            const uint32_t light = m_Cell->m_Corners[0].diffuse;
            colour = 0xFF000000u;
            // Each colour channel is brightened on its own and capped: 100 becomes 140, and 200
            // would be 280 and stays at 255. Without the cap a channel would spill into the next
            // one.
            for (int32_t shift : {16, 8, 0}) {
                const float c = static_cast<float>((light >> shift) & 0xFFu) * SPRAY_LIGHT;
                colour |= static_cast<uint32_t>(std::min(c, 255.0f)) << shift;
            }
        }
        m_Spray.m_RateScalar = s;
        m_Spray.m_EmitScalar = s;
        m_Spray.m_EmitterColor = colour;
        m_Spray.m_EmitterFrame = m_Frame;
        m_Spray.Update(dt);
    }
}

// Moves the body through one step: gravity and drag, contact with the ground plane, obstacles,
// then the airborne state and the tilt. It ends by copying the body to the guest's position,
// direction and cell.
void CSkier::IntegratePlayerMotion(float dt)
{
    const TPlayerSkiMode& row = PlayerSkiMode(m_ControlMode);
    m_Velocity.z += GRAVITY * dt;
    float k = m_Airborne ? row.airDrag : row.groundDrag;
    if (HasTree(m_Cell))
        k *= TREE_DRAG_FACTOR;
    // The drag value carries its own sign, so a negative one slows the body, in proportion to its
    // speed.
    m_Velocity += m_Velocity * (k * dt);

    const TVector3& n = m_GroundNormal;
    // A trial step only: if it ends on or below the plane, the velocity is corrected before the
    // real step is taken.
    const TVector3 next = m_BodyPosition + m_Velocity * dt;
    if (Dot(next - m_GroundPoint, n) <= 0.0f) {
        m_Landed = true;
        // Friction comes before the length is measured; the other way round, the rescaling below
        // would give the lost speed back.
        ApplyGroundFriction(dt);
        // The part into the ground turns along it; the speed stays.
        const float length = m_Velocity.Length();
        // Landing with (3, 0, -4) on level ground gives (3, 0, 0), which is then stretched to the
        // old length of 5.
        m_Velocity += n * std::fabs(Dot(n, m_Velocity));
        if (m_Velocity.Normalize())
            m_Velocity *= length;
    }

    const TVector3 from = m_BodyPosition;
    m_BodyPosition += m_Velocity * dt;
    // Buildings and lift stations stop the body at their edge; hit fast, they throw the skier down.
    if (m_Layer) {
        const CQuadBucket* there = m_Layer->GetCellAtPoint(m_BodyPosition.x, m_BodyPosition.y);
        const CQuadBucket* here = m_Layer->GetCellAtPoint(from.x, from.y);
        // Only stepping from another cell into a solid one is stopped, so a body that is already
        // in such a cell can still get out.
        if (there && there != here && there->HasFlags(CF_SOLID_FOR_SKIER)) {
            if (ApproxLength(m_Velocity) > SLOW_SPEED && m_ControlMode != PLAYER_MODE_FALLEN) {
                AddCue(m_Cues, m_CueCount, PLAYER_SOUND_CRASH, 0);
                m_ControlMode = PLAYER_MODE_FALLEN;
                m_ModeTime = 0.0f;
            }
            // The whole step is taken back and the speed dropped, so the skier stands where it was
            // before the collision.
            m_BodyPosition = from;
            m_Velocity = TVector3();
        }
    }
    // The signed height over the plane; below 0 the body is lifted back out along the normal.
    const float h = Dot(m_BodyPosition - m_GroundPoint, n);
    if (h < 0.0f)
        m_BodyPosition -= n * h;
    if (h >= TAKE_OFF_HEIGHT) {
        // The jump sound belongs to the moment of leaving the ground, so it depends on the state
        // from the tick before.
        if (!m_Airborne)
            AddCue(m_Cues, m_CueCount, PLAYER_SOUND_JUMP, JUMP_VOLUME);
        m_Airborne = true;
    } else {
        // Coming down with a trick still showing is a fall. The animation is the one chosen last
        // tick, and m_Airborne must not be cleared before this test.
        if (m_Airborne && IsFlight(m_Animation.m_AnimationIndex)) {
            m_ControlMode = PLAYER_MODE_FALLEN;
            m_ModeTime = 0.0f;
            AddCue(m_Cues, m_CueCount, PLAYER_SOUND_CRASH, 0);
        }
        m_Airborne = false;
    }
    // Called after the airborne state is settled, because that decides what the body aligns to and
    // how fast.
    AlignToGround(dt);

    m_Frame.m_Position = m_BodyPosition;
    m_Position = m_BodyPosition;
    m_Direction = m_Frame.m_XAxis;
    // The facing along the ground, kept from the last time in the air or lying in the snow.
    if (!m_Airborne && m_ControlMode != PLAYER_MODE_FALLEN) {
        // The part of forward that lies in the ground plane. If nothing is left of it, the
        // previous facing stays.
        const TVector3 along = m_Frame.m_XAxis - n * Dot(m_Frame.m_XAxis, n);
        if (TVector3 f = along; f.Normalize())
            m_PlayerFacing = f;
    }
    if (m_Layer)
        m_Layer->UpdateElementCell(this);
}

void CSkier::ApplyGroundFriction(float dt)
{
    const TPlayerSkiMode& row = PlayerSkiMode(m_ControlMode);
    const TVector3 along = Normalised(Cross(m_Frame.m_YAxis, m_GroundNormal));
    // This points to the right of the skis, but the sign makes no difference, since friction below
    // only shrinks the speed along the line.
    const TVector3 across = Cross(along, m_GroundNormal);
    for (const auto& [direction, friction] : {std::pair{along, row.frictionAlong}, {across, row.frictionAcross}}) {
        const float q = Dot(direction, m_Velocity);
        // Friction can stop the motion along a direction but never reverse it. With friction 5 and
        // a step of 0.1, a speed of 2 drops to 1.5 and one of -0.3 to 0.
        const float reduced = std::max(std::fabs(q) - friction * dt, 0.0f);
        m_Velocity += direction * (std::copysign(reduced, q) - q);
    }
}

// Turns the body by a limited angle toward a target frame that faces along the velocity and stands
// upright on the ground. In the air the body keeps its own up axis as the target, so mainly its
// facing follows the flight.
void CSkier::AlignToGround(float dt)
{
    if (m_Velocity.Length() <= MIN_ALIGN_SPEED)
        return;
    const TVector3 u = m_Airborne ? m_Frame.m_ZAxis : m_GroundNormal;
    // The body gives up on ground that is both steep and far from its present tilt, so a wall
    // doesn't pull it over.
    if (AngleBetween(m_Frame.m_ZAxis, u) >= MAX_ALIGN_ANGLE && u.z <= ALIGN_ANY_NORMAL_Z)
        return;
    // The left axis across the motion: up crossed with the velocity (the frame's rows are forward, left, up).
    TVector3 side = Cross(u, m_Velocity);
    if (!side.Normalize() && m_Velocity.LengthSquared() < 0.01f) {
        side = Cross(u, m_Frame.m_XAxis);
        side.Normalize();
    }
    // Moving exactly along the up axis leaves no sideways direction to build a frame from.
    if (side.IsZero())
        return;
    COrientation target;
    target.Set(Cross(side, u), side, u, m_Frame.m_Position);
    // With a step of 0.05 seconds this is 0.1 radians on the ground and 0.04 in the air.
    const float step = ALIGN_RATE * dt * (m_Airborne ? AIRBORNE_ALIGN_FACTOR : 1.0f);
    TMatrix ma, mb;
    TQuaternion qa, qb;
    qa.FromMatrix(m_Frame.GetMatrix(ma));
    qb.FromMatrix(target.GetMatrix(mb));
    // A quaternion and its negative are the same rotation, so the absolute value finds the shorter
    // way round.
    const float angle = 2.0f * std::acos(std::clamp(std::fabs(qa.Dot(qb)), 0.0f, 1.0f));
    // A difference smaller than one step is left as it is, so the fraction passed to Interpolate
    // stays at or below 1. The negated form also catches a NaN.
    if (!(angle >= step) || angle <= 0.0f)
        return;
    // Interpolate writes into m_Frame, so it needs a separate copy of the start.
    const COrientation from = m_Frame;
    m_Frame.Interpolate(from, target, step / angle);
    m_Frame.Orthonormalize();
}

// Picks the animation from the mode first, then from the airborne state, and only then from the
// cycle of glides and leans. It runs last in the tick, because it reads the results of both
// earlier steps.
void CSkier::ChoosePlayerAnimation(float dt)
{
    CSkierAnimation& a = m_Animation;
    const int32_t current = a.m_AnimationIndex;
    const float speed = ApproxLength(m_Velocity);
    const float w = m_YawRate;
    switch (m_ControlMode) {
    case PLAYER_MODE_PUSHING: a.SetAnimation(SKIER_ANIM_SKI_WALK); return;
    case PLAYER_MODE_BRAKING: a.SetAnimation(SKIER_ANIM_SNOW_PLOW); return;
    case PLAYER_MODE_FALLEN: {
        // A fall in progress is kept, as a new random one each tick would keep restarting it.
        if (IsFall(current))
            return;
        static constexpr int32_t FALLS[4] = {SKIER_ANIM_FACE_PLANT, SKIER_ANIM_CRASH2, SKIER_ANIM_CRASH3,
                                             SKIER_ANIM_YARD_SALE};
        // The yard sale is the fourth entry and is drawn only above 10 units per second.
        a.SetAnimation(FALLS[speed > WILD_FALL_SPEED ? GameRand() % 4 : GameRand() % 3], true);
        return;
    }
    default: break;
    }
    if (m_Airborne) {
        // A trick plays to its last frame and then returns to the plain flight pose, from which
        // the button can start another.
        if (IsFlight(current)) {
            if (a.IsAtLastFrame())
                a.SetAnimation(SKIER_ANIM_GLIDE_FAST_59);
        } else if (current == SKIER_ANIM_GLIDE_FAST_59) {
            // The flight pose has to be showing already, so the button does nothing on the first
            // tick in the air.
            if (m_TrickButton)
                a.SetAnimation(SKIER_ANIM_DAFFY + GameRand() % 4);
        } else {
            a.SetAnimation(SKIER_ANIM_GLIDE_FAST_59);
        }
        return;
    }
    const auto turnSound = [this](int32_t volume) { AddCue(m_Cues, m_CueCount, PLAYER_SOUND_TURN, volume); };
    // Hands over the current frame as well, so a lean broken off halfway reverses from where it is
    // instead of jumping to its start.
    const auto switchAtFrame = [&a](int32_t index) { a.SetAnimation(index, true, a.m_Frame); };
    switch (current) {
    case SKIER_ANIM_GLIDE_SLOW:
    case SKIER_ANIM_GLIDE_MEDIUM:
    case SKIER_ANIM_GLIDE_FAST:
    case SKIER_ANIM_S_TURN_HOLD:
        m_StraightTime += dt;
        // Under 6 units per second every push poles. From 6 to 10 it takes a climb or the small
        // chance each tick.
        if (m_PushInput > 0.0f && (speed < POLE_SPEED || (speed < POLE_UPHILL_SPEED &&
                                                          (m_Velocity.z > 0.0f || GameRandFraction() < POLE_CHANCE)))) {
            a.SetAnimation(SKIER_ANIM_DOUBLE_POLE);
            turnSound(POLE_TURN_VOLUME);
        } else if (w > 0.0f) {
            a.SetAnimation(SKIER_ANIM_ADV_LEAN_IN_RIGHT);
        } else if (w < 0.0f) {
            a.SetAnimation(SKIER_ANIM_ADV_LEAN_IN_LEFT);
        } else if (m_StraightTime > STRAIGHT_SECONDS) {
            a.SetAnimation(speed >= GLIDE_FAST_SPEED     ? SKIER_ANIM_GLIDE_FAST
                           : speed >= GLIDE_MEDIUM_SPEED ? SKIER_ANIM_GLIDE_MEDIUM
                                                         : SKIER_ANIM_GLIDE_SLOW);
        }
        break;
    case SKIER_ANIM_DOUBLE_POLE:
    case SKIER_ANIM_LAND:
        if (a.IsFinished())
            a.SetAnimation(SKIER_ANIM_GLIDE_MEDIUM);
        break;
    case SKIER_ANIM_ADV_LEAN_IN_LEFT:
        // Releasing the steering counts like steering the other way: the lean ends as soon as the
        // yaw rate is no longer negative.
        if (w >= 0.0f) {
            switchAtFrame(SKIER_ANIM_ADV_LEAN_OUT_LEFT);
        } else if (a.IsFinished()) {
            a.SetAnimation(SKIER_ANIM_ADV_LEAN_LEFT);
            // The turn is heard once, when the lean is complete, and not on each tick it is held.
            turnSound(0);
        }
        break;
    case SKIER_ANIM_ADV_LEAN_LEFT:
        if (w >= 0.0f)
            a.SetAnimation(SKIER_ANIM_ADV_LEAN_OUT_LEFT);
        break;
    case SKIER_ANIM_ADV_LEAN_OUT_LEFT:
        if (w < 0.0f) {
            switchAtFrame(SKIER_ANIM_ADV_LEAN_IN_LEFT);
        } else if (a.IsFinished()) {
            a.SetAnimation(SKIER_ANIM_S_TURN_HOLD);
            // Restarts the second of straight running that must pass before a glide is chosen by
            // speed.
            m_StraightTime = 0.0f;
        }
        break;
    case SKIER_ANIM_ADV_LEAN_IN_RIGHT:
        if (w <= 0.0f) {
            switchAtFrame(SKIER_ANIM_ADV_LEAN_OUT_RIGHT);
        } else if (a.IsFinished()) {
            a.SetAnimation(SKIER_ANIM_ADV_LEAN_RIGHT);
            turnSound(0);
        }
        break;
    case SKIER_ANIM_ADV_LEAN_RIGHT:
        if (w <= 0.0f)
            a.SetAnimation(SKIER_ANIM_ADV_LEAN_OUT_RIGHT);
        break;
    case SKIER_ANIM_ADV_LEAN_OUT_RIGHT:
        if (w > 0.0f) {
            switchAtFrame(SKIER_ANIM_ADV_LEAN_IN_RIGHT);
        } else if (a.IsFinished()) {
            a.SetAnimation(SKIER_ANIM_S_TURN_HOLD);
            m_StraightTime = 0.0f;
        }
        break;
    // The flight pose still showing on the ground means the skier has just come down; the landing
    // then plays out and passes into the medium glide.
    case SKIER_ANIM_GLIDE_FAST_59: a.SetAnimation(SKIER_ANIM_LAND); break;
    // This also brings the skier back from the snow plow, the ski walk and a fall once their modes
    // have ended.
    default: a.SetAnimation(SKIER_ANIM_GLIDE_MEDIUM); break;
    }
}
