// The guest as the resort model sees it: the fields and operations that the tick, the cells and the facilities
// use. How guests decide and move is built on top of this by the guest simulation.
#pragma once

#include "world/CorvaneElement.h"

#include <cstdint>

class CSkiLogicLayer;

constexpr int32_t SKIER_KIND_SKIER = 0;
constexpr int32_t SKIER_KIND_SNOWBOARDER = 1;
constexpr int32_t SKIER_MOTION_FALLEN = 3;
constexpr int32_t SKIER_RECORD_VERSION = 1;

constexpr int32_t TOP_LEVEL_SKIER_LEAVING_PARK = 20;
constexpr int32_t TOP_LEVEL_AQUIRE_OBJECT_DELETE = 21;
constexpr int32_t TOP_LEVEL_LODGING_DELETE = 22;
constexpr int32_t TOP_LEVEL_SKIER_GOING_TO_JUMP = 23;
constexpr int32_t TOP_LEVEL_GOD_LET_YOU_GO = 24;
constexpr int32_t TOP_LEVEL_SASQUATCH_ABDUCTION = 25;
constexpr int32_t TOP_LEVEL_SKIER_BEGINNING_USER_CONTROL = 26;

class CSkierStateMachine
{
public:
    void SetState(int32_t topState, int32_t propelState, bool resetSubState);
    void SetSubState(int32_t subState, bool resetPropulsion);

    int32_t m_TopState = 0;
    int32_t m_PropelState = 0;
    int32_t m_SubState = 0;
    int32_t m_PreviousSubState = 0;
    int32_t m_SubStateTicks = 0;
    int32_t m_SubStateState = 0;
    bool m_PropulsionReset = false;
};

// The guest's values, averaged over all guests every tick for the resort statistics.
class CSkierStats
{
public:
    int32_t GetUsedStructure() const { return m_UsedStructure; }

    float m_Hunger = 0.0f;
    float m_Energy = 1.0f;
    float m_Injury = 0.0f;
    float m_Warmth = 1.0f;
    float m_Boredom = 0.0f;
    float m_SafetyConcern = 0.0f;
    float m_Cash = 0.0f;
    float m_Bladder = 0.0f;
    float m_Satisfaction = 1.0f;
    float m_PriceTolerance = 0.0f;
    int32_t m_Ability = 0;
    int32_t m_UsedStructure = 0;
};

class CSkierAnimation
{
public:
    void SetAnimation(int32_t index, int32_t mode, int32_t firstFrame, int32_t lastFrame)
    {
        m_AnimationIndex = index;
        m_Mode = mode;
        m_FirstFrame = firstFrame;
        m_LastFrame = lastFrame;
    }

    int32_t m_AnimationIndex = 0;
    int32_t m_Mode = 0;
    int32_t m_FirstFrame = -1;
    int32_t m_LastFrame = -1;
};

class CSkier : public CCorvaneElement
{
public:
    CSkier();

    // The guest's record in a saved game. This holds what the resort model keeps of a guest (the element base
    // block, motion, state, values and targets); the guest simulation extends it with its own version.
    bool Write(CByteWriter& file, CSkiLogicLayer* layer) override;
    bool Read(CByteReader& file, CSkiLogicLayer* layer) override;

    // The guest's per-tick operation; false when the guest is finished and must be deleted.
    virtual bool UpdateGuest(CSkiLogicLayer* layer, float dt);
    CCorvaneElement* GetTargetElement(CSkiLogicLayer* layer) const;
    TVector3 GetFacing() const;
    void LeavePark();
    void FallOffLift(int32_t liftId);

    int32_t m_Kind = SKIER_KIND_SKIER;
    float m_Speed = 0.0f;
    bool m_KnockedDown = false;
    int32_t m_MotionState = 0;
    bool m_Buried = false;
    bool m_PlayerGuest = false;
    int32_t m_LineSpot = 0;
    int32_t m_TargetId = 0;
    int32_t m_SecondTargetId = 0;
    int32_t m_FellFromLiftId = 0;
    int32_t m_LiftId = 0;
    CSkierStateMachine m_StateMachine;
    CSkierStats m_Stats;
    CSkierAnimation m_Animation;
};

// The guest the player has selected (its route is coloured in the overhead view) and the guest shown in the
// guest dialog; the logic layer clears them when the guest goes.
extern CSkier* SelectedSkier;
extern CSkier* DialogSkier;

// The numbers of the next "Boarder #" and of the next "Skier #" / "Angel #" guest names (kept in saved games).
extern int32_t BoarderNameCounter;
extern int32_t SkierNameCounter;

// Once per simulation tick: decides at random, from the resort's arrival rate, whether a guest arrives, and if
// so creates and registers it.
void SpawnArrivingSkier(CSkiLogicLayer* layer, float dt);
