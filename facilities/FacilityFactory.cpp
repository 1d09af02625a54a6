#include "facilities/FacilityFactory.h"

#include "facilities/Lift.h"
#include "people/StaffMember.h"
#include "world/SkiLogicLayer.h"

#include <memory>

int32_t CFacilityElementFactory::GroupOf(const CCorvaneElement& element) const
{
    if (const auto* lift = dynamic_cast<const CLift*>(&element)) {
        switch (lift->m_Kind) {
        case LIFT_KIND_ROPE_TOW: return ELEMENT_GROUP_ROPE_TOWS;
        case LIFT_KIND_GONDOLA: return ELEMENT_GROUP_GONDOLAS;
        default: return ELEMENT_GROUP_CHAIR_LIFTS;
        }
    }
    return m_Next ? m_Next->GroupOf(element) : CElementFactory::GroupOf(element);
}

CCorvaneElement* CFacilityElementFactory::Create(int32_t group, CSkiLogicLayer& layer) const
{
    switch (group) {
    case ELEMENT_GROUP_CHAIR_LIFTS: return CreateLiftOfKind(LIFT_KIND_CHAIR);
    case ELEMENT_GROUP_ROPE_TOWS: return CreateLiftOfKind(LIFT_KIND_ROPE_TOW);
    case ELEMENT_GROUP_GONDOLAS: return CreateLiftOfKind(LIFT_KIND_GONDOLA);
    default: return m_Next ? m_Next->Create(group, layer) : nullptr;
    }
}

void CFacilityElementFactory::ResolveReferences(CCorvaneElement& element, CSkiLogicLayer& layer) const
{
    if (auto* lift = dynamic_cast<CLift*>(&element)) {
        lift->m_Stats.m_Repairer = lift->m_Stats.m_RepairerId ? layer.FindStaff(lift->m_Stats.m_RepairerId) : nullptr;
        return;
    }
    if (m_Next)
        m_Next->ResolveReferences(element, layer);
}

void InstallFacilityFactory()
{
    static std::unique_ptr<CFacilityElementFactory> factory;
    if (factory)
        return;
    const CElementFactory* current = &GetElementFactory();
    factory = std::make_unique<CFacilityElementFactory>(current);
    SetElementFactory(factory.get());
}
