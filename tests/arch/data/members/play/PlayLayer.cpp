// A member of the layer defined outside world/, among uses of its static members that are none.
#include "world/SkiLogicLayer.h"

void RegisterScreens() { CSkiLogicLayer::LevelScreens().createHud = nullptr; }

int32_t CSkiLogicLayer::Sum(int32_t a, int32_t b) const { return a + b + m_Hidden; }

int32_t CResortModel::Twice() const { return 2 * m_Count; }
