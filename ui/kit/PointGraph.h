// A history graph: points (x, value) joined by black lines, the origin at the rectangle's bottom-left corner.
#pragma once

#include "ui/kit/UIElement.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class PointGraph : public CUIElement
{
public:
    PointGraph(int32_t left, int32_t top, int32_t right, int32_t bottom);

    void Draw(const TSurfaceView& view, int32_t ox, int32_t oy) override;
    void OnMouse(int32_t x, int32_t y, bool down) override {}
    void OnKey(int32_t virtualKey, int32_t character) override {}
    void Update(float milliseconds) override {}

    // Inserted before the first point with a greater x (after points with the same x).
    void AddPoint(int32_t x, int32_t value);
    void Clear() { m_Points.clear(); }
    // 1.0 for s of 0 or below.
    void SetVerticalScale(float s);
    void SetHorizontalScale(float s);
    // Where a point is drawn for the offset (ox, oy).
    void PointPosition(size_t i, int32_t ox, int32_t oy, int32_t& x, int32_t& y) const;

    std::vector<std::pair<int32_t, int32_t>> m_Points;
    int32_t m_Left = 0, m_Top = 0, m_Right = 0, m_Bottom = 0;
    float m_VerticalScale = 1.0f;
    float m_HorizontalScale = 1.0f;
};
