// The least of the staff member that the resort model needs.
#include "people/StaffMember.h"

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

namespace {

template <typename TArchive>
bool SerializeStaff(TArchive& ar, TArchived<TArchive, CStaffMember>& s, TArchived<TArchive, CSkiLogicLayer>* layer)
{
    if (!CCorvaneElement::SerializeMoverPrologue(ar, s, layer, STAFF_RECORD_VERSION, CLASS_ID_STAFF,
                                                 "CStaffMember::Read", "staff record"))
        return false;
    ar.I32(s.m_HomeBuildingId);
    ar.I32(s.m_TargetId);
    ar.Bool(s.m_Quit);
    ar.Bool(s.m_Working);
    ar.I32(s.m_StateMachine.m_State);
    ar.I32(s.m_StateMachine.m_SubState);
    ar.F32(s.m_StateMachine.m_Timer);
    return ar.Ok();
}

} // namespace

bool CStaffMember::Write(CByteWriter& file, CSkiLogicLayer* layer)
{
    CSaveArchive ar(file);
    return SerializeStaff(ar, *this, layer);
}

bool CStaffMember::Read(CByteReader& file, CSkiLogicLayer* layer)
{
    CLoadArchive ar(file);
    return SerializeStaff(ar, *this, layer);
}
