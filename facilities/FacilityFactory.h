// Plugs the facility classes into saved games: which group a lift is saved in, the lift a record is read into,
// and the references a lift's record names by id.
#pragma once

#include "world/ElementFactory.h"

class CFacilityElementFactory : public CElementFactory
{
public:
    // Groups and records that are not the facilities' go to next (the element-base factory when none).
    explicit CFacilityElementFactory(const CElementFactory* next) : m_Next(next) {}

    int32_t GroupOf(const CCorvaneElement& element) const override;
    CCorvaneElement* Create(int32_t group, CResortModel& layer) const override;
    void ResolveReferences(CCorvaneElement& element, CResortModel& layer) const override;

private:
    const CElementFactory* m_Next;
};

// Installs the facility factory in front of the one installed now (once; later calls change nothing).
void InstallFacilityFactory();
