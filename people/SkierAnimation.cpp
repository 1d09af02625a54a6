// Guest animation: the slot name tables, starting, stepping and the end tests of a sequence.
#include "people/SkierAnimation.h"

#include "core/StringUtil.h"
#include "core/TickLength.h"

#include <cmath>
#include <string_view>

// Skiers (slots 61 to 63 are named by staff tables only).
TAnimationNames SKIER_ANIMATION_NAMES = {
    "GlideSlow",
    "GlideMedium",
    "GlideFast",
    "DoublePole",
    "SkiWalk",
    "SnowPlow",
    "Crashed",
    "InLineIdle",
    "InLineIdle2",
    "InLineStepForward",
    "Flail",
    "FlailNoSkis",
    "WalkNoSkis",
    "WalkCarrySkis",
    "flail",
    "flail",
    "flail",
    "ADV_Mogul",
    "SP_MogulRight",
    "SP_MogulLeft",
    "SP_MogulBack",
    "SP_MogulForward",
    "FacePlant",
    "FacePlantStill",
    "Death",
    "S_Turns",
    "Crash2",
    "Crash2Still",
    "Crash3",
    "Crash3Still",
    "Daffy",
    "SpreadEagle",
    "BackScratcher",
    "ThreeSixty",
    "flail",
    "SP_WobbleRight",
    "SP_WobbleLeft",
    "SP_WobbleBack",
    "SP_WobbleForward",
    "SP_Glide",
    "SP_LeanInRight",
    "SP_LeanRight",
    "SP_LeanOutRight",
    "SP_LeanInLeft",
    "SP_LeanLeft",
    "SP_LeanOutLeft",
    "ADV_LeanInLeft",
    "ADV_LeanLeft",
    "ADV_LeanOutLeft",
    "ADV_LeanInRight",
    "ADV_LeanRight",
    "ADV_LeanOutRight",
    "Land",
    "YardSale",
    "YardSaleStill",
    "IdleCarrySkis",
    "IdleNoSkis",
    "Ride",
    "Yell",
    "GlideFast",
    "S_Turn_hold",
};

// Ski patrol and ski instructor companions: the skier motions with their own repair motion.
TAnimationNames SKI_PATROL_ANIMATION_NAMES = {
    "GlideSlow",
    "GlideMedium",
    "GlideFast",
    "DoublePole",
    "SkiWalk",
    "SnowPlow",
    "Crashed",
    "InLineIdle",
    "InLineIdle2",
    "InLineStepForward",
    "Flail",
    "FlailNoSkis",
    "WalkNoSkis",
    "WalkCarrySkis",
    "flail",
    "flail",
    "Fix",
    "ADV_Mogul",
    "SP_MogulRight",
    "SP_MogulLeft",
    "SP_MogulBack",
    "SP_MogulForward",
    "FacePlant",
    "FacePlantStill",
    "Death",
    "S_Turns",
    "Crash2",
    "Crash2Still",
    "Crash3",
    "Crash3Still",
    "Daffy",
    "SpreadEagle",
    "BackScratcher",
    "ThreeSixty",
    "flail",
    "SP_WobbleRight",
    "SP_WobbleLeft",
    "SP_WobbleBack",
    "SP_WobbleForward",
    "SP_Glide",
    "SP_LeanInRight",
    "SP_LeanRight",
    "SP_LeanOutRight",
    "SP_LeanInLeft",
    "SP_LeanLeft",
    "SP_LeanOutLeft",
    "ADV_LeanInLeft",
    "ADV_LeanLeft",
    "ADV_LeanOutLeft",
    "ADV_LeanInRight",
    "ADV_LeanRight",
    "ADV_LeanOutRight",
    "Land",
    "YardSale",
    "YardSaleStill",
    "IdleCarrySkis",
    "IdleNoSkis",
    "Ride",
    "Yell",
    "GlideFast",
    "S_Turn_hold",
};

// Snowboarders and snowboard instructors.
TAnimationNames BOARDER_ANIMATION_NAMES = {
    "Boarder_GlideSlow",
    "Boarder_GlideMedium",
    "Boarder_GlideFast",
    "Boarder_Skate",
    "Boarder_InLineStepForward",
    "Boarder_SnowPlow",
    "Boarder_Crashed",
    "Boarder_InLineIdle",
    "Boarder_InLineIdle2",
    "Boarder_InLineStepForward",
    "Boarder_Flail",
    "Boarder_FlailNoSkis",
    "Boarder_WalkNoSkis",
    "Boarder_WalkCarrySkis",
    "flail",
    "flail",
    "flail",
    "Boarder_ADV_Mogul",
    "Boarder_FR_MogulRight",
    "Boarder_FR_MogulLeft",
    "Boarder_FR_MogulBack",
    "Boarder_FR_MogulForward",
    "Boarder_FacePlant",
    "Boarder_FacePlantStill",
    "Boarder_Death",
    "Boarder_S_Turns",
    "Boarder_Crash2",
    "Boarder_Crash2Still",
    "Boarder_Crash3",
    "Boarder_Crash3Still",
    "Boarder_Method",
    "Boarder_NoseGrab",
    "Boarder_TailGrab",
    "Boarder_ThreeSixty",
    "flail",
    "Boarder_FR_WobbleRight",
    "Boarder_FR_WobbleLeft",
    "Boarder_FR_WobbleBack",
    "Boarder_FR_WobbleForward",
    "Boarder_Heel_Glide",
    "Boarder_LeanInLeft",
    "Boarder_LeanLeft",
    "Boarder_LeanOutLeft",
    "Boarder_LeanInRight",
    "Boarder_LeanRight",
    "Boarder_LeanOutRight",
    "Boarder_LeanInLeft",
    "Boarder_LeanLeft",
    "Boarder_LeanOutLeft",
    "Boarder_LeanInRight",
    "Boarder_LeanRight",
    "Boarder_LeanOutRight",
    "Boarder_Land",
    "Boarder_Crash2",
    "Boarder_Crash2Still",
    "Boarder_IdleCarrySkis",
    "Boarder_IdleNoSkis",
    "Ride",
    "Yell",
    "Boarder_GlideFast",
    "Boarder_S_Turn_hold",
};

// Seven runs of eight and five more fill slots 0 to 60. The array has 64 slots, so the last three
// are null and SetAnimation turns a request for them into SKIER_ANIM_NONE.
TAnimationNames ANGEL_ANIMATION_NAMES = {
#define FLY8 "fly", "fly", "fly", "fly", "fly", "fly", "fly", "fly"
    FLY8, FLY8, FLY8, FLY8, FLY8, FLY8, FLY8, "fly", "fly", "fly", "fly", "fly",
#undef FLY8
};

namespace {

// Mesh data with no rate or no frames would give endless frame times and negative frames: a rate of 0 or less
// counts as 30 frames per second.
float FrameTicksFor(const CAnimSequence& s)
{
    // The test is "greater than 0" rather than "not 0", so a negative rate and a NaN also take the
    // fallback.
    const float fps = s.m_FramesPerSecond > 0.0f ? s.m_FramesPerSecond : 30.0f;
    // A rate of 20 gives 50 ms a frame and the fallback about 33.3 ms, then scaled to ticks. The
    // result is a float, so a frame need not last a whole number of ticks.
    return (1000.0f / fps) * ANIMATION_TICKS_PER_MS;
}

// The list's record of that name, found without making a string of the slot's name: guests change motion many
// times a tick. Names of another length are passed over here, without the call.
const CAnimSequence* FindSequence(const CAnimSequenceList& list, std::string_view name)
{
    const size_t length = name.size();
    for (const CAnimSequence& s : list.m_Sequences)
        if (s.m_Name.size() == length && EqualsNoCase(s.m_Name, name))
            return &s;
    // Null tells SetAnimation to leave m_Sequence alone, so the guest keeps the timing it already
    // had.
    return nullptr;
}

// Everything of the record but its name, which the guest never reads and which would cost an allocation whenever
// a longer name followed a shorter one.
void CopyTiming(CAnimSequence& to, const CAnimSequence& from)
{
    // The copy goes field by field to leave m_Name out, so a timing field added to CAnimSequence
    // has to be added here as well or guests keep a stale value.
    to.m_Id = from.m_Id;
    to.m_Kind = from.m_Kind;
    to.m_Mode = from.m_Mode;
    to.m_StartFrame = from.m_StartFrame;
    to.m_Length = from.m_Length;
    to.m_FramesPerSecond = from.m_FramesPerSecond;
    to.m_Duration = from.m_Duration;
    to.m_InverseDuration = from.m_InverseDuration;
    to.m_Extra = from.m_Extra;
    to.m_List = from.m_List;
    to.m_Index = from.m_Index;
}

} // namespace

// Works in a fixed order: settle the index, look up the timing, derive the ticks per frame from
// it, then place the frame and the time. Both placements need the new length and tick count, so
// the copy must come first.
void CSkierAnimation::SetAnimation(int32_t index, bool restart, int32_t startFrame, int32_t mode)
{
    // The index >= 0 test keeps -1 from reaching the name table. With no table set, or a null name
    // in the slot, the request becomes a stop.
    if (index < SKIER_ANIM_NONE || index >= SKIER_ANIMATION_SLOTS || (index >= 0 && (!m_Names || !(*m_Names)[index])))
        index = SKIER_ANIM_NONE;
    // Lets a caller ask for the same motion tick after tick without throwing it back to its first
    // frame. A start frame or mode passed along is ignored too.
    if (!restart && index == m_AnimationIndex)
        return;
    // Returns before the index is stored, so the same request made once a list is set is not
    // mistaken for a motion already running.
    if (!m_SequenceList)
        return;
    m_AnimationIndex = index;
    // A stop changes the index alone. The frame and the sequence stay, so GetFramePosition goes on
    // giving the last pose.
    if (index == SKIER_ANIM_NONE)
        return;
    // A name hits a group record; its first track (the record after it) holds the timing.
    if (const CAnimSequence* found = FindSequence(*m_SequenceList, (*m_Names)[index])) {
        // The bound matters when the group is the last record of the list: there is no track after
        // it to read.
        if (found->m_Kind == ANIM_KIND_GROUP && found->m_Index + 1 < m_SequenceList->GetCount())
            CopyTiming(m_Sequence, m_SequenceList->m_Sequences[found->m_Index + 1]);
    }
    m_FrameTicks = FrameTicksFor(m_Sequence);
    const int32_t length = GetLength();
    if (startFrame >= 0) {
        // GetLength is at least 1, so the frame never falls below 0. With a length of 10, a start
        // frame of 12 becomes 9.
        m_Frame = startFrame < length ? startFrame : length - 1;
        // Advance works the frame out from the time, so the time has to be set to match or the
        // next tick would jump elsewhere.
        m_Time = static_cast<float>(m_Frame) * m_FrameTicks;
    } else if (m_Sequence.m_Mode == ANIM_MODE_BACKWARDS_ONCE) {
        // Starts on the last frame and counts down: 10 frames of 4 ticks start at frame 9, time
        // 36, and the next tick gives 35 / 4, frame 8.
        m_Direction = -1.0f;
        m_Frame = length - 1;
        m_Time = static_cast<float>(length - 1) * m_FrameTicks;
    } else {
        m_Time = 0.0f;
        m_Frame = 0;
        m_Direction = 1.0f;
    }
    // Applied last, so the start above follows the mode m_Sequence already held and the override
    // governs how the end is treated. It changes the guest's copy, not the mesh's list.
    if (mode != -1)
        m_Sequence.m_Mode = mode;
}

// Moves the time one tick in the current direction, derives the frame from it, then applies the
// mode at the ends. At 4 ticks a frame, times 0 to 3 show frame 0 and time 4 shows frame 1.
void CSkierAnimation::Advance()
{
    if (m_AnimationIndex == SKIER_ANIM_NONE)
        return;
    // Keeps the division below from meeting a zero or negative frame length.
    const float ticks = m_FrameTicks > 0.0f ? m_FrameTicks : 1.0f;
    m_Time += m_Direction;
    // The cast rounds towards zero, so time -1 at 4 ticks still gives frame 0. That is why the
    // lower end is tested on the time as well as on the frame.
    m_Frame = static_cast<int32_t>(std::trunc(m_Time) / ticks);
    const int32_t length = GetLength();
    if (m_Frame >= length) {
        if (m_Sequence.m_Mode == ANIM_MODE_ONCE) {
            m_Frame = length - 1;
            // Pulls the time back to the start of the last frame so that it cannot grow without
            // end. With 10 frames of 4 ticks, time 40 returns to 36 and the frame stays 9.
            m_Time = static_cast<float>(m_Frame) * ticks;
        } else if (m_Sequence.m_Mode == ANIM_MODE_PING_PONG) {
            m_Frame = length - 1;
            m_Time = static_cast<float>(m_Frame) * ticks;
            // Turning on the last frame, not past it, keeps the frame inside the sequence while
            // the time starts to count down.
            m_Direction = -m_Direction;
        } else {
            // The remaining modes start again from the first frame.
            m_Frame = 0;
            m_Time = 0.0f;
        }
    } else if (m_Frame < 0 || m_Time < 0.0f) {
        // Running backwards holds the first frame (the mesh has nothing before it).
        m_Frame = 0;
        m_Time = 0.0f;
    }
}

bool CSkierAnimation::IsFinished() const
{
    if (m_AnimationIndex < 0 || m_AnimationIndex >= SKIER_ANIMATION_SLOTS)
        return false;
    if (m_Sequence.m_Mode != ANIM_MODE_ONCE && m_Sequence.m_Mode != ANIM_MODE_BACKWARDS_ONCE)
        return false;
    // Reads the raw length, not GetLength: an empty sequence would otherwise count as one frame
    // and be finished at once.
    if (m_Sequence.m_Length <= 0)
        return false;
    // Backwards, the end is the first frame.
    if (m_Sequence.m_Mode == ANIM_MODE_BACKWARDS_ONCE && m_Direction < 0.0f)
        return m_Frame <= 0;
    // True from the first tick of the last frame, not after that frame has been shown in full:
    // with a length of 10, as soon as the frame is 9.
    return m_Frame >= m_Sequence.m_Length - 1;
}

bool CSkierAnimation::IsAtLastFrame() const
{
    // Unlike IsFinished this ignores mode and direction, so a looping motion passes it on each
    // round, and an empty sequence, counted as one frame, passes it at frame 0.
    return m_AnimationIndex >= 0 && m_AnimationIndex < SKIER_ANIMATION_SLOTS && m_Frame >= GetLength() - 1;
}

void CSkierAnimation::MendLoadedTiming()
{
    constexpr float MIN_FRAME_TICKS = 0.001f, MAX_ANIMATION_TICKS = 1.0e6f;
    // The comparisons are written as negated ranges because a NaN fails each of them and so is
    // caught. The largest quotient let through is 1.0e6 / 0.001 = 1.0e9, which fits a 32-bit frame
    // number.
    if (!(m_FrameTicks >= MIN_FRAME_TICKS && m_FrameTicks <= MAX_ANIMATION_TICKS) ||
        !(std::fabs(m_Time) <= MAX_ANIMATION_TICKS) || m_Frame < 0 || !(m_Direction == 1.0f || m_Direction == -1.0f)) {
        // All four are reset together, to the values a new animation has, since the frame, the
        // time and the frame length depend on each other.
        m_Time = 0.0f;
        m_FrameTicks = 1.0f;
        m_Frame = 0;
        m_Direction = 1.0f;
    }
}
