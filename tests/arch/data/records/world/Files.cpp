// The level files may fill the record whole.
void Load(CSkiLogicLayer& layer) { layer.SavedValues().m_DayPhase = 0; }
