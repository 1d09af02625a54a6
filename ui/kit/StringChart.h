// A table of texts: row 0 holds the column headers, column 0 the row headers, the other cells money values.
#pragma once

#include "ui/kit/UIElement.h"

#include <cstdint>
#include <string>
#include <vector>

class CTrueTypeFont;

class StringChart : public CUIElement
{
public:
    // The first column is as wide as the others until the owner changes it.
    StringChart(CTrueTypeFont* font, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t rowHeight,
                int32_t columnWidth);

    void Draw(const TSurfaceView& view, int32_t ox, int32_t oy) override;
    void OnMouse(int32_t x, int32_t y, bool down) override {}
    void OnKey(int32_t virtualKey, int32_t character) override {}
    void Update(float milliseconds) override {}

    // rows + 1 rows of columns + 1 cells, keeping existing texts; sizes of 0 or below keep the old ones.
    void SetSize(int32_t rows, int32_t columns, int32_t rowHeight, int32_t columnWidth);
    void SetColumnHeader(const char* text, int32_t i);
    void SetRowHeader(const char* text, int32_t i);
    // The value as money text, not abbreviated.
    void SetCell(int32_t row, int32_t column, double value);
    const std::string& GetCell(int32_t row, int32_t column) const;

    std::vector<std::vector<std::string>> m_Cells;
    CTrueTypeFont* m_Font = nullptr;
    int32_t m_Left = 0, m_Top = 0, m_Right = 0, m_Bottom = 0;
    int32_t m_ColumnWidth = 0;
    int32_t m_RowHeight = 0;
    int32_t m_FirstColumnWidth = 0;

private:
    void SetText(int32_t row, int32_t column, const std::string& text);
};
