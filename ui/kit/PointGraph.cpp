// The point graph.
#include "ui/kit/PointGraph.h"

#include "render/Image.h"
#include "render/LineDraw.h"
#include "ui/kit/MoneyText.h"

#include <algorithm>
#include <cmath>

// Draws a series of (x, value) pairs as a chain of line segments. AddPoint keeps m_Points sorted
// by x, and Draw relies on that order when it joins neighbours, so code that fills the public
// vector directly must keep it sorted. PointPosition applies the scales, the rectangle and the
// drawing offset.
PointGraph::PointGraph(int32_t left, int32_t top, int32_t right, int32_t bottom)
    : CUIElement(-1), m_Left(left), m_Top(top), m_Right(right), m_Bottom(bottom)
{}

void PointGraph::AddPoint(int32_t x, int32_t value)
{
    const auto at = std::upper_bound(m_Points.begin(), m_Points.end(), x,
                                     [](int32_t px, const std::pair<int32_t, int32_t>& p) { return px < p.first; });
    m_Points.insert(at, {x, value});
}

// The test is also false for NaN, which therefore gives 1.0 too.
void PointGraph::SetVerticalScale(float s) { m_VerticalScale = s > 0.0f ? s : 1.0f; }

void PointGraph::SetHorizontalScale(float s) { m_HorizontalScale = s > 0.0f ? s : 1.0f; }

void PointGraph::PointPosition(size_t i, int32_t ox, int32_t oy, int32_t& x, int32_t& y) const
{
    // Values at the int32 limits times a scale leave the int32 range: such a point lies far off the target and the
    // line clipper takes it from there.
    const auto& p = m_Points[i];
    const double px = static_cast<double>(ox) + m_Left + std::trunc(double(p.first) * m_HorizontalScale);
    // Negated because y grows downwards: value 30 at scale 0.5 with a bottom of 100 and oy of 10
    // lands at 95.
    const double py = static_cast<double>(oy) + m_Bottom + std::trunc(-double(p.second) * m_VerticalScale);
    x = SaturateToInt32(px);
    y = SaturateToInt32(py);
}

void PointGraph::Draw(const TSurfaceView& view, int32_t ox, int32_t oy)
{
    if (!view.bits || m_Points.size() < 2)
        return;
    int32_t x0 = 0, y0 = 0;
    PointPosition(0, ox, oy, x0, y0);
    for (size_t i = 1; i < m_Points.size(); ++i) {
        int32_t x1 = 0, y1 = 0;
        PointPosition(i, ox, oy, x1, y1);
        // Other depths draw nothing.
        if (view.bitsPerPixel == 15 || view.bitsPerPixel == 16)
            DrawLine16(view, x0, y0, x1, y1, 0);
        else if (view.bitsPerPixel == 32)
            DrawLine32(reinterpret_cast<uint32_t*>(view.bits), view.width, view.height, view.pitch, x0, y0, x1, y1, 0);
        x0 = x1;
        y0 = y1;
    }
}
