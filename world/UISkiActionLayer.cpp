// The ski UI layer and the dialog look-up by element id.
#include "world/UISkiActionLayer.h"

#include "hub/GameWorld.h"

// The look-up searches the world's current layers afresh on each call and remembers nothing.
CUISkiActionLayer::~CUISkiActionLayer() = default;

CUISkiActionLayer* FindDialogById(CGameWorld* world, int32_t elementId)
{
    // Layers without an element report 0, so looking for 0 would otherwise match the first of
    // them.
    if (!world || elementId == 0)
        return nullptr;
    for (CGameActionLayer* layer : world->GetLayers()) {
        auto* dialog = dynamic_cast<CUISkiActionLayer*>(layer);
        if (dialog && !dialog->IsPendingDelete() && dialog->GetDialogElementId() == elementId)
            return dialog;
    }
    return nullptr;
}

CUISkiActionLayer* FindDialogById(int32_t elementId) { return FindDialogById(GetGameWorld(), elementId); }
