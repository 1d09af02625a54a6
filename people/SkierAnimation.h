// One named animation sequence of a person's mesh at a time, stepped once per simulation tick.
#pragma once

#include "people/GuestStates.h"
#include "scene/AnimSequence.h"

#include <cstdint>

constexpr int32_t SKIER_ANIMATION_SLOTS = 64;
constexpr size_t SKIER_ANIMATION_RECORD_BYTES = 20;

// Slot names by kind of person: one index means one motion, each mesh supplies its own sequence for it.
using TAnimationNames = const char* const[SKIER_ANIMATION_SLOTS];
extern TAnimationNames SKIER_ANIMATION_NAMES;
extern TAnimationNames SKI_PATROL_ANIMATION_NAMES;
extern TAnimationNames BOARDER_ANIMATION_NAMES;
extern TAnimationNames ANGEL_ANIMATION_NAMES;

class CSkierAnimation
{
public:
    CSkierAnimation() { m_Sequence.Reset(); }

    void SetNames(const TAnimationNames* names) { m_Names = names; }
    void SetSequenceList(const CAnimSequenceList* list) { m_SequenceList = list; }
    const CAnimSequenceList* GetSequenceList() const { return m_SequenceList; }
    // index -1 stops; an index outside the table counts as -1. Without restart the running index goes on; start
    // frame -1 starts where the mode says; mode -1 keeps the sequence's mode.
    void SetAnimation(int32_t index, bool restart = false, int32_t startFrame = -1, int32_t mode = -1);
    // Timing read from a file: the frame is the time over the frame length, converted to an integer each tick, so
    // both must stay in ranges whose quotient fits one; timing outside them starts the animation over.
    void MendLoadedTiming();
    void Advance();
    // The frame's place in the mesh's whole frame timeline.
    float GetFramePosition() const { return static_cast<float>(m_Frame + m_Sequence.m_StartFrame); }
    // A play-once sequence (forwards or backwards) that has reached its end.
    bool IsFinished() const;
    bool IsAtLastFrame() const;
    int32_t GetLength() const { return m_Sequence.m_Length > 0 ? m_Sequence.m_Length : 1; }

    // The frame counters every tick advances come before the sequence, whose name leads it.
    int32_t m_AnimationIndex = SKIER_ANIM_NONE;
    float m_Time = 0.0f;
    float m_FrameTicks = 1.0f;
    int32_t m_Frame = 0;
    float m_Direction = 1.0f;

private:
    const TAnimationNames* m_Names = nullptr;
    const CAnimSequenceList* m_SequenceList = nullptr;

public:
    // The timing of the playing motion; its name is not copied (the mesh's list holds it).
    CAnimSequence m_Sequence;
};
