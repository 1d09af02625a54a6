// The view and selection anchor that level files and saved games carry; a load replaces it and CLayerBackup
// restores it as a whole.
#pragma once

#include <cstdint>

struct TLayerSavedView
{
    int32_t m_SelFirstColumn = 0, m_SelFirstRow = 0;
    int32_t m_ScreenOriginX = 0, m_ScreenOriginY = 0;
    int32_t m_SelectionState = 0;
    double m_PickFx = 0.0, m_PickFy = 0.0;
    bool m_ShowGrid = false;
};
