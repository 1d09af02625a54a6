// A screen that writes the layer's saved values through the whole record.
void Reset(CSkiLogicLayer& layer) { layer.SavedValues().m_DayPhase = 0; }
