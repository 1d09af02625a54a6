// Resorts for the path, route and maneuver tests: a flat or tilted grid whose cells carry no flags, so that every
// step cost a test expects comes only from what the test puts there.
#pragma once

#include "people/SkiNav.h"
#include "people/Skier.h"
#include "terrain/QuadBucket.h"
#include "tests/world/WorldFixture.h"
#include "world/ResortModel.h"

#include <memory>

// size vertices a side (size - 1 cells); height of vertex (c, r) = slopeX * c + slopeY * r + 50.
class CPathResort
{
public:
    explicit CPathResort(int32_t size, double slopeX = 0.0, double slopeY = 0.0)
    {
        const std::vector<double> heights =
            MakeHeights(size, [&](int32_t c, int32_t r) { return 50.0 + slopeX * c + slopeY * r; });
        m_Resort = std::make_unique<CTestResort>(size, &heights);
        for (CQuadBucket& cell : Layer().Cells()) {
            cell.m_Flags = 0;
            cell.m_SnowWear = 0.0f;
        }
    }

    CResortModel& Layer() { return m_Resort->Layer(); }
    CCorvaneLayer& PlayLayer() { return m_Resort->PlayLayer(); }
    CQuadBucket& Cell(int32_t column, int32_t row) { return *Layer().GetCellAt(column, row); }
    // The centre of a cell in world coordinates (z = the ground there).
    TVector3 Centre(int32_t column, int32_t row) { return Cell(column, row).m_Centre; }
    TVector3 Inside(int32_t column, int32_t row, float dx = 3.0f, float dy = 4.0f)
    {
        const float x = GRID_ORIGIN + static_cast<float>(column) * Layer().GetCellSize() + dx;
        const float y = GRID_ORIGIN + static_cast<float>(row) * Layer().GetCellSize() + dy;
        return TVector3(x, y, Layer().GetHeightAt(x, y, nullptr, false));
    }

    // A guest of the level at a point (registered, so the layer deletes it).
    CSkier* AddGuest(const TVector3& at, int32_t ability, bool walks)
    {
        auto* s = new CSkier();
        s->Init(&Layer(), at.x - GRID_ORIGIN, at.y - GRID_ORIGIN, false);
        s->m_Position = at;
        s->m_Stats.m_Ability = ability;
        s->m_Stats.m_NeedsRentals = walks;
        Layer().AddSkier(s);
        Layer().UpdateElementCell(s);
        return s;
    }

private:
    std::unique_ptr<CTestResort> m_Resort;
};

// The cell a path point lies in.
inline const CQuadBucket* CellOf(CResortModel& L, const TVector3& p) { return L.GetCellAtPoint(p.x, p.y); }
