// A staff member as the resort model sees it: type, state, home building and target, and quitting.
#pragma once

#include "people/GuestStates.h"
#include "world/CorvaneElement.h"

#include <cstdint>

class CSkiLogicLayer;

constexpr int32_t STAFF_TYPE_SASQUATCH = 3;
constexpr int32_t STAFF_TYPE_FIRST = 1;
constexpr int32_t STAFF_TYPE_LAST = 14;
constexpr int32_t STAFF_RECORD_VERSION = 1;

class CStaffStateMachine
{
public:
    void SetSubState(int32_t subState, bool resetTimer)
    {
        m_SubState = subState;
        if (resetTimer)
            m_Timer = 0.0f;
    }

    int32_t m_State = STAFF_STATE_READY;
    int32_t m_SubState = 0;
    float m_Timer = 0.0f;
};

class CStaffMember : public CCorvaneElement
{
public:
    explicit CStaffMember(int32_t staffType);

    // The staff record of a saved game (the staff type is stored before it by the saved game). This holds what
    // the resort model keeps of a member; the staff kinds extend it with their own versions.
    bool Write(CByteWriter& file, CSkiLogicLayer* layer) override;
    bool Read(CByteReader& file, CSkiLogicLayer* layer) override;

    // Staff stay until they quit; the work of each kind is the staff simulation's.
    bool Tick(CSkiLogicLayer* layer) override { return !m_Removed && !m_Quit; }
    TVector3 GetFacing() const;
    CCorvaneElement* GetTarget(CSkiLogicLayer* layer) const;
    // Where the member works on a facility (the path planner asks it when a member heads for a lift); the
    // kinds give their own, the base takes the element's position.
    virtual void GetWorkPoint(TVector3& out, CCorvaneElement* element) const
    {
        out = element ? *element->GetPosition() : m_Position;
    }
    void SetHomeBuilding(int32_t id) { m_HomeBuildingId = id; }
    void Quit() { m_Quit = true; }

    int32_t m_StaffType = 0;
    int32_t m_HomeBuildingId = 0;
    int32_t m_TargetId = 0;
    bool m_Quit = false;
    bool m_Working = false;
    CStaffStateMachine m_StateMachine;
};

// A new staff member of type 1..14, or null for another number.
CStaffMember* CreateStaffMember(int32_t staffType);
