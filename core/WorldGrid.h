// Where the terrain grid lies in the world: cell (0, 0) starts at world (GRID_ORIGIN, GRID_ORIGIN), a cell is
// CELL_SIZE units square, and a vertex of height h stands at z = h + GRID_ORIGIN.
#pragma once

constexpr float GRID_ORIGIN = 1000.0f;
constexpr float CELL_SIZE = 10.0f;
constexpr float HALF_CELL = CELL_SIZE / 2.0f;
