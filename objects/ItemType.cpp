// The item type registry.
#include "objects/ItemType.h"

#include "core/DebugPrintf.h"
#include "net/GameObjectFactory.h"

#include <vector>

namespace {

constexpr size_t MAX_ITEM_TYPES = 256;

std::vector<std::unique_ptr<CItemType>>& Registry()
{
    static std::vector<std::unique_ptr<CItemType>> registry;
    return registry;
}

} // namespace

int32_t RegisterItemType(std::unique_ptr<CItemType> type)
{
    auto& registry = Registry();
    if (!type || registry.size() >= MAX_ITEM_TYPES) {
        DebugPrintf("ItemTypes: item type refused, %u registered\n", static_cast<unsigned>(registry.size()));
        return -1;
    }
    // The world clears the registry when it nukes its objects; it reaches us through the session layer.
    SetItemTypeClearer(&ClearItemTypes);
    registry.push_back(std::move(type));
    return static_cast<int32_t>(registry.size() - 1);
}

CItemType* GetItemType(int32_t index)
{
    auto& registry = Registry();
    if (index < 0 || static_cast<size_t>(index) >= registry.size())
        return nullptr;
    return registry[static_cast<size_t>(index)].get();
}

int32_t GetItemTypeCount() { return static_cast<int32_t>(Registry().size()); }

void ClearItemTypes() { Registry().clear(); }
