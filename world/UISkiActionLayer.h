// The UI layer of the ski game's own screens and dialogs. A layer that carries a ski element (an element dialog)
// names it by its element id, so that stored dialog ids can be found again on the layer stack.
#pragma once

#include "hub/UIActionLayer.h"

#include <cstdint>

class CGameWorld;

class CUISkiActionLayer : public CUIActionLayer
{
public:
    CUISkiActionLayer() = default;
    ~CUISkiActionLayer() override;

    // The id of the element the layer carries; 0 for a layer that carries none (no look-up finds it).
    virtual int32_t GetDialogElementId() const { return 0; }
    // Hidden layers stay on the layer stack without drawing or taking input; a closed one leaves it.
    virtual void Hide() { m_Active = 0; }
    virtual void Show() { m_Active = 1; }
    virtual void Close() { MarkDeleted(); }
};

// The first layer of the world's stack, bottom up, that carries the element id, or none: stored dialog ids are
// looked up through this before use, so that a dialog that has gone is noticed. A dialog already closed (on its
// way off the stack) counts as gone.
CUISkiActionLayer* FindDialogById(CGameWorld* world, int32_t elementId);
CUISkiActionLayer* FindDialogById(int32_t elementId);
