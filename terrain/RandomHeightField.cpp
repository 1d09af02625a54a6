/*
 * Fills a square grid of heights by splitting two triangles again and again, each new midpoint
 * taking the mean of its edge's ends plus a random shift. Stored values win over new ones: a
 * negative entry counts as unset, and the first midpoint to reach a vertex fixes it for later
 * ones. PlaceControlHeights must therefore run first, then FlattenEntranceCorner, which copies the
 * value at (0, 0), and Generate last.
 */
#include "terrain/RandomHeightField.h"

#include "core/MathUtil.h"

#include <algorithm>
#include <cmath>

// The size of m_Heights is computed from m_Cells, so m_Cells must stay declared before it.
CRandomHeightField::CRandomHeightField(int32_t cells)
    : m_Cells(std::max(cells, 1)),
      m_Heights(static_cast<size_t>(m_Cells + 1) * static_cast<size_t>(m_Cells + 1), HEIGHT_UNSET)
{}

void CRandomHeightField::Orient(int32_t cells, int32_t orientation, int32_t& column, int32_t& row)
{
    // Brings negative orientations into 0..3 as well: -1 becomes 3.
    const int32_t turns = ((orientation % 4) + 4) % 4;
    for (int32_t i = 0; i < turns; ++i) {
        // One quarter turn: with 8 cells, (8, 8) goes to (8, 0) and from there to (0, 0).
        const int32_t c = column;
        column = row;
        row = cells - c;
    }
}

void CRandomHeightField::PlaceControlHeights(const double heights[RANDOM_CONTROL_HEIGHTS], int32_t orientation)
{
    const int32_t n = m_Cells;
    const int32_t h = n / 2;
    const int32_t points[RANDOM_CONTROL_HEIGHTS][2] = {{n, n}, {h, n}, {0, n}, {n, h}, {n, 0},
                                                       {h, h}, {0, h}, {0, 0}, {h, 0}};
    for (int32_t i = 0; i < RANDOM_CONTROL_HEIGHTS; ++i) {
        int32_t column = points[i][0];
        int32_t row = points[i][1];
        Orient(n, orientation, column, row);
        At(column, row) = heights[i];
    }
}

void CRandomHeightField::FlattenEntranceCorner()
{
    const int32_t m = (m_Cells + 1) / 4;
    const double corner = At(0, 0);
    for (int32_t i = 0; i < m; ++i)
        for (int32_t j = 0; j < m - i; ++j)
            At(i, j) = corner;
}

void CRandomHeightField::Generate(int32_t curve, double roughness)
{
    const int32_t n = m_Cells;
    const double s = static_cast<double>(n + 1) * 10.0;
    Subdivide({-1.0, -1.0, At(0, 0)}, {-1.0, s, At(n, 0)}, {s, -1.0, At(0, n)}, curve, roughness);
    // This triangle shares the diagonal from (n, 0) to (0, n) with the first and picks up the
    // heights already stored there, so the halves meet.
    Subdivide({s, s, At(n, n)}, {-1.0, s, At(n, 0)}, {s, -1.0, At(0, n)}, curve, roughness);
}

double CRandomHeightField::Displacement(int32_t curve, double roughness, double length)
{
    switch (curve) {
    case DISPLACEMENT_GENTLE_POWER: return std::pow(length, 1.2) * (1.0 / 15.0) * 0.5;
    // Length 100 and roughness 50 give 20.
    case DISPLACEMENT_LINEAR: return 0.4 * length * roughness * 0.01;
    case DISPLACEMENT_LOGARITHMIC: return length > 0.0 ? std::log10(length) * roughness * 0.1 : 0.0;
    default: return 0.0;
    }
}

void CRandomHeightField::SettleMidpoint(THeightPoint& midpoint)
{
    // Truncation first, then the cell size; points a little outside the square land on its border.
    const int32_t column = std::clamp(static_cast<int32_t>(midpoint.y) / 10, 0, m_Cells);
    const int32_t row = std::clamp(static_cast<int32_t>(midpoint.x) / 10, 0, m_Cells);
    double& stored = At(column, row);
    // Stored heights stop at 0, because a negative one would read as unset and be replaced by the
    // next midpoint.
    if (stored < 0.0)
        stored = midpoint.height > 0.0 ? midpoint.height : 0.0;
    else
        midpoint.height = stored;
}

void CRandomHeightField::Subdivide(const THeightPoint& p0, const THeightPoint& p1, const THeightPoint& p2,
                                   int32_t curve, double roughness)
{
    const THeightPoint* ends[3][2] = {{&p0, &p1}, {&p1, &p2}, {&p0, &p2}};
    THeightPoint mid[3];
    for (int32_t e = 0; e < 3; ++e) {
        const THeightPoint& a = *ends[e][0];
        const THeightPoint& b = *ends[e][1];
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        const double flat = std::sqrt(dx * dx + dy * dy);
        // One short edge ends the branch before any midpoint is stored, which is why settling
        // waits until the loop is done.
        if (flat < MIN_SUBDIVIDED_EDGE)
            return;
        const double dz = b.height - a.height;
        const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
        mid[e] = {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5, (a.height + b.height) * 0.5};
        mid[e].height += RandomSymmetric(Displacement(curve, roughness, length));
    }
    for (THeightPoint& m : mid)
        SettleMidpoint(m);
    const THeightPoint& m01 = mid[0];
    const THeightPoint& m12 = mid[1];
    const THeightPoint& m02 = mid[2];
    // Each sub-triangle has edges half as long in plan, so the recursion ends. Their order decides
    // which midpoint reaches a vertex first.
    Subdivide(p0, m01, m02, curve, roughness);
    Subdivide(m02, m12, p2, curve, roughness);
    Subdivide(m01, m12, m02, curve, roughness);
    Subdivide(m01, p1, m12, curve, roughness);
}
