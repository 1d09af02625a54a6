// The ski patroller's record: it mirrors its companion guest, which does the patrol's work.
#include "people/SkiPatrol.h"

#include "core/DebugPrintf.h"
#include "people/GuestFacilities.h"
#include "people/Skier.h"
#include "people/StaffHiring.h"
#include "world/ResortModel.h"

int32_t CSkiPatrol::NameCounter = 0;

CSkiPatrol::CSkiPatrol() : CStaffMember(STAFF_TYPE_SKI_PATROL)
{
    m_OnSkis = true;
    m_PreviewFrame = SKI_PATROL_PREVIEW_FRAME;
    m_SecondTargetId = -1;
}

void CSkiPatrol::Init(CResortModel* layer, float x, float y, bool loading)
{
    // The counter only ever rises: names of patrollers who left are not given again.
    InitKind(layer, x, y, loading, PEOPLE_MESH_SKI_PATROL, &SKI_PATROL_ANIMATION_NAMES, "Ski Patrol", NameCounter);
}

bool CSkiPatrol::Read(CByteReader& file, CResortModel* layer)
{
    if (!CStaffMember::Read(file, layer))
        return false;
    // Guests load before staff: a companion link that names no patrol guest leaves the patroller without one, and
    // its first tick lets it go.
    if (layer && !GetCompanion(layer))
        DebugPrintf("CSkiPatrol::Read: companion %d of %s is no patrol guest\n", GetCompanionId(), GetName().c_str());
    return true;
}

void CSkiPatrol::SetCompanion(const CSkier* companion)
{
    m_SecondTargetId = companion ? companion->GetElementId() : -1;
}

CSkier* CSkiPatrol::GetCompanion(const CResortModel* layer) const
{
    CSkier* companion = layer && GetCompanionId() > 0 ? layer->FindAnySkier(GetCompanionId()) : nullptr;
    return companion && !companion->IsRemoved() && companion->m_Kind == SKIER_KIND_SKI_PATROL ? companion : nullptr;
}

bool CSkiPatrol::Tick(CResortModel* layer)
{
    m_Layer = layer;
    CSkier* companion = GetCompanion(layer);
    if (m_Removed || !companion) {
        // The building may hire again once its patroller has gone.
        ClearPath(false);
        return false;
    }
    m_Animation.Advance();
    m_Animation.SetAnimation(companion->m_Animation.m_AnimationIndex);
    m_Position = companion->m_Position;
    m_Direction = companion->m_Direction;
    if (layer)
        layer->UpdateElementCell(this);
    return true;
}

void CSkiPatrol::PlaceAt(CResortModel* layer, float x, float y)
{
    CStaffMember::PlaceAt(layer, x, y);
    CarryCompanion(layer, GetCompanion(layer));
}

std::string CSkiPatrol::GetStatusText(int32_t line) const { return CompanionStatusText(GetCompanion(m_Layer), line); }

void CSkiPatrol::Quit()
{
    if (CSkier* companion = GetCompanion(m_Layer))
        companion->LeavePark();
}

void CSkiPatrol::SetHome(int32_t id)
{
    m_HomeId = id;
    if (CSkier* companion = GetCompanion(m_Layer))
        companion->m_Stats.m_EmployerId = id;
}

float CSkiPatrol::GetWagePerTick(const CResortModel* layer) const { return WagePerTick(GetStaffWages().patrol, layer); }
