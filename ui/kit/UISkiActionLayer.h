// The UI layer of the ski game's own screens and dialogs (no members of its own beyond the UI layer's).
#pragma once

#include "core/UIActionLayer.h"

class CUISkiActionLayer : public CUIActionLayer
{
public:
    CUISkiActionLayer() = default;
    ~CUISkiActionLayer() override;
};
