// The random mountain: recursive midpoint displacement over the two triangles that cover a square height field,
// from nine control heights. The logic layer turns the field into its terrain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// How far a midpoint may move for an edge of a given length: 1 grows a little faster than the length, 2 in
// proportion to it (the random-map dialog's), 3 with its logarithm.
constexpr int32_t DISPLACEMENT_GENTLE_POWER = 1;
constexpr int32_t DISPLACEMENT_LINEAR = 2;
constexpr int32_t DISPLACEMENT_LOGARITHMIC = 3;
constexpr int32_t RANDOM_CONTROL_HEIGHTS = 9;
// Edges shorter than this (half a cell) are not split further.
constexpr double MIN_SUBDIVIDED_EDGE = 5.0;
constexpr double HEIGHT_UNSET = -1.0;

// One corner of a triangle: x runs along the field's rows (the row index is x / 10), y along its columns.
struct THeightPoint
{
    double x = 0.0;
    double y = 0.0;
    double height = 0.0;
};

class CRandomHeightField
{
public:
    // (cells + 1) x (cells + 1) values H[column][row], every one unset.
    explicit CRandomHeightField(int32_t cells);

    int32_t Cells() const { return m_Cells; }
    double& At(int32_t column, int32_t row) { return m_Heights[Index(column, row)]; }
    double At(int32_t column, int32_t row) const { return m_Heights[Index(column, row)]; }
    // Column-major, as the logic layer's height grid.
    const std::vector<double>& Heights() const { return m_Heights; }

    // The nine control heights at the corners, edge midpoints and centre, turned by the map orientation (0..3).
    void PlaceControlHeights(const double heights[RANDOM_CONTROL_HEIGHTS], int32_t orientation);
    // The triangle of vertices i + j < (cells + 1) / 4 at corner (0, 0), where the entrance stands, keeps the
    // corner's height.
    void FlattenEntranceCorner();
    // Both halves of the square, subdivided from the four corner values.
    void Generate(int32_t curve, double roughness);
    // One recursion step on a triangle (and its four sub-triangles). Curves outside 1..3 displace nothing.
    void Subdivide(const THeightPoint& p0, const THeightPoint& p1, const THeightPoint& p2, int32_t curve,
                   double roughness);

    // The largest displacement of a midpoint on an edge of the given 3-D length.
    static double Displacement(int32_t curve, double roughness, double length);
    // Where a control value of orientation 0 at (column, row) lies under orientation k.
    static void Orient(int32_t cells, int32_t orientation, int32_t& column, int32_t& row);

private:
    size_t Index(int32_t column, int32_t row) const
    {
        return static_cast<size_t>(column) * static_cast<size_t>(m_Cells + 1) + static_cast<size_t>(row);
    }
    // The midpoint takes the value already stored where it falls, or stores its own (never below 0).
    void SettleMidpoint(THeightPoint& midpoint);

    int32_t m_Cells;
    std::vector<double> m_Heights;
};
