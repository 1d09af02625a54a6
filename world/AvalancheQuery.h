// What avalanche control reads and changes of the avalanche-prone slopes: the prone cells with their danger, the
// most dangerous of them, and the shelling that makes a slope safe. Everything goes through the logic layer's
// avalanche manager; a layer without terrain or prone cells gives empty answers.
#pragma once

#include <cstdint>
#include <vector>

class CResortModel;

// A danger above this makes a cell count as dangerous (the share the statistics show).
constexpr float DANGEROUS_SLOPE = 1.0f;
// Shelling sets the danger of the 7 x 7 cells around its target to (dx^2 + dy^2) x this.
constexpr int32_t SHELLING_REACH = 3;
constexpr float SHELLING_DANGER_STEP = 0.01f;

struct TProneCell
{
    int32_t m_Column = -1;
    int32_t m_Row = -1;
    float m_Danger = 0.0f;
};

// The prone cells as the last rebuild found them, row by row, columns ascending.
std::vector<TProneCell> ListProneCells(const CResortModel& layer);
// The prone cell with the highest danger (the first in row-major order among equals); false without prone cells
// or when no danger is above 0.
bool FindMostDangerousProneCell(const CResortModel& layer, TProneCell& out);
// The danger of the cell at (column, row); 0 outside the grid.
float GetSlideDanger(const CResortModel& layer, int32_t column, int32_t row);
// The share of prone cells whose danger is above DANGEROUS_SLOPE (0 without prone cells).
float GetDangerShare(const CResortModel& layer);
// Shelling at (column, row): each cell of the 7 x 7 block around it inside the grid gets the danger
// (dx^2 + dy^2) x SHELLING_DANGER_STEP, so the target itself is safe and the ring three cells out barely.
void ShellProneSlope(CResortModel& layer, int32_t column, int32_t row);
// The resort statistics' word for a danger share: "High" above two thirds, "Medium" above one third, else "Low".
const char* AvalancheDangerLabel(float share);
// True while a released avalanche slides.
bool IsAvalancheSliding(const CResortModel& layer);
