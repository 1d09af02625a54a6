// The layer's own code is world/'s.
#include "world/SkiLogicLayer.h"

int32_t CSkiLogicLayer::Sum(int32_t a, int32_t b) const { return a + b + m_Hidden; }
