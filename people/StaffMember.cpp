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
