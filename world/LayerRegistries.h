// The element registries of the resort model: what a level load replaces or restores as a whole (CLayerBackup).
#pragma once

#include "world/IdRegistry.h"

#include <cstdint>

class CCorvaneElement;
class CSkier;
class CStaffMember;

constexpr int32_t REGISTRY_BUCKETS = 100;

// The element registries by id, the resort entrance and the element in the player's hand; the layer owns them all.
struct TLayerRegistries
{
    // Walked in id order wherever they are walked.
    CIdRegistry<CCorvaneElement> m_PlacedElements;
    CIdRegistry<CSkier> m_Skiers;
    CIdRegistry<CStaffMember> m_Staff;
    CIdRegistry<CCorvaneElement> m_Equipment;
    CCorvaneElement* m_Entrance = nullptr;
    int32_t m_EntranceWidth = 0;
    CCorvaneElement* m_HeldElement = nullptr;

    // Empty registries with their usual bucket count.
    void ReserveRegistries();
};
