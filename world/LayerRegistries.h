// The element registries of a logic layer: what a level load replaces or restores as a whole (CLayerBackup).
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

class CCorvaneElement;
class CSkier;
class CStaffMember;

constexpr int32_t REGISTRY_BUCKETS = 100;

// The element registries by id, the resort entrance and the element in the player's hand; the layer owns them all.
struct TLayerRegistries
{
    std::unordered_map<int32_t, CCorvaneElement*> m_PlacedElements;
    std::unordered_map<int32_t, CSkier*> m_Skiers;
    std::unordered_map<int32_t, CStaffMember*> m_Staff;
    std::unordered_map<int32_t, CCorvaneElement*> m_Equipment;
    CCorvaneElement* m_Entrance = nullptr;
    int32_t m_EntranceWidth = 0;
    CCorvaneElement* m_HeldElement = nullptr;
    // The map nodes of departed guests, handed to arriving ones so a steady flow of guests allocates no nodes.
    std::vector<std::unordered_map<int32_t, CSkier*>::node_type> m_SpareSkierNodes;

    // Empty registries with their usual bucket count.
    void ReserveRegistries();
};
