// The least of the staff member that the resort model needs.
#include "people/StaffMember.h"

#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/DebugPrintf.h"
#include "world/SkiLogicLayer.h"

CStaffMember::CStaffMember(int32_t staffType) : m_StaffType(staffType) { m_ClassId = CLASS_ID_STAFF; }

TVector3 CStaffMember::GetFacing() const
{
    if (m_Working)
        return m_Direction;
    return {m_Direction.x, m_Direction.y, 0.0f};
}

CCorvaneElement* CStaffMember::GetTarget(CSkiLogicLayer* layer) const
{
    return m_TargetId != 0 && layer ? layer->FindAny(m_TargetId) : nullptr;
}

CStaffMember* CreateStaffMember(int32_t staffType)
{
    if (staffType < STAFF_TYPE_FIRST || staffType > STAFF_TYPE_LAST)
        return nullptr;
    return new CStaffMember(staffType);
}

bool CStaffMember::Write(CByteWriter& file, CSkiLogicLayer* layer)
{
    file.WriteI32(STAFF_RECORD_VERSION);
    WriteBaseBlock(file, layer);
    file.WriteF32(m_Position.x);
    file.WriteF32(m_Position.y);
    file.WriteF32(m_Position.z);
    file.WriteI32(m_HomeBuildingId);
    file.WriteI32(m_TargetId);
    file.WriteBool(m_Quit);
    file.WriteBool(m_Working);
    file.WriteI32(m_StateMachine.m_State);
    file.WriteI32(m_StateMachine.m_SubState);
    file.WriteF32(m_StateMachine.m_Timer);
    return true;
}

bool CStaffMember::Read(CByteReader& file, CSkiLogicLayer* layer)
{
    const int32_t version = file.ReadI32();
    if (!file.IsOk())
        return false;
    if (version != STAFF_RECORD_VERSION) {
        DebugPrintf("CStaffMember::Read: unknown staff record version %d\n", version);
        file.Fail();
        return false;
    }
    if (!ReadBaseBlock(file, layer))
        return false;
    m_Position.x = file.ReadF32();
    m_Position.y = file.ReadF32();
    m_Position.z = file.ReadF32();
    m_HomeBuildingId = file.ReadI32();
    m_TargetId = file.ReadI32();
    m_Quit = file.ReadBool();
    m_Working = file.ReadBool();
    m_StateMachine.m_State = file.ReadI32();
    m_StateMachine.m_SubState = file.ReadI32();
    m_StateMachine.m_Timer = file.ReadF32();
    if (!file.IsOk() || m_ClassId != CLASS_ID_STAFF) {
        file.Fail();
        return false;
    }
    return true;
}
