// The ski UI layer: its destructor is the key function that keeps the class's tables in one object file.
#include "ui/kit/UISkiActionLayer.h"

CUISkiActionLayer::~CUISkiActionLayer() = default;
