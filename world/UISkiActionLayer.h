// An interface layer that carries a ski element: the element dialogs are these, found again by their element id.
#pragma once

#include "core/UIActionLayer.h"

#include <cstdint>

class CGameWorld;

class CUISkiActionLayer : public CUIActionLayer
{
public:
    // The id of the element the dialog shows (the dialog's own element id).
    virtual int32_t GetDialogElementId() const = 0;
    // Hidden dialogs stay on the layer stack without drawing or taking input; a closed one leaves it.
    virtual void Hide() { m_Active = 0; }
    virtual void Show() { m_Active = 1; }
    virtual void Close() { m_Flags |= OBJECT_PENDING_DELETE; }
};

// The first layer of the world's stack, bottom up, that carries the element id, or none: stored dialog ids are
// looked up through this before use, so that a dialog that has gone is noticed. A dialog already closed (on its
// way off the stack) counts as gone.
CUISkiActionLayer* FindDialogById(CGameWorld* world, int32_t elementId);
CUISkiActionLayer* FindDialogById(int32_t elementId);
