// The string chart.
#include "ui/kit/StringChart.h"

#include "ui/kit/MoneyText.h"
#include "ui/kit/TrueTypeFont.h"

// Keeps a grid of texts and draws it with one font. SetSize has to make the grid first, because
// SetText drops a write outside it. The header and cell setters take indexes that do not count the
// headers and add 1 on the way to SetText, while GetCell takes raw grid indexes. Draw goes column
// by column, since only the first column may have its own width.
StringChart::StringChart(CTrueTypeFont* font, int32_t left, int32_t top, int32_t right, int32_t bottom,
                         int32_t rowHeight, int32_t columnWidth)
    : CUIElement(-1), m_Font(font), m_Left(left), m_Top(top), m_Right(right), m_Bottom(bottom),
      m_ColumnWidth(columnWidth), m_RowHeight(rowHeight), m_FirstColumnWidth(columnWidth)
{}

void StringChart::SetSize(int32_t rows, int32_t columns, int32_t rowHeight, int32_t columnWidth)
{
    if (rows < 0 || columns < 0)
        return;
    // The extra row and column hold the headers: 3 rows and 2 columns give 4 rows of 3 cells.
    // Shrinking drops the texts that fall outside.
    m_Cells.resize(static_cast<size_t>(rows) + 1);
    for (auto& row : m_Cells)
        row.resize(static_cast<size_t>(columns) + 1);
    if (rowHeight > 0)
        m_RowHeight = rowHeight;
    if (columnWidth > 0)
        m_ColumnWidth = columnWidth;
}

void StringChart::SetText(int32_t row, int32_t column, const std::string& text)
{
    if (row < 0 || column < 0 || static_cast<size_t>(row) >= m_Cells.size())
        return;
    auto& cells = m_Cells[static_cast<size_t>(row)];
    if (static_cast<size_t>(column) >= cells.size())
        return;
    cells[static_cast<size_t>(column)] = text;
}

void StringChart::SetColumnHeader(const char* text, int32_t i)
{
    if (i >= 0)
        SetText(0, i + 1, text ? text : "");
}

void StringChart::SetRowHeader(const char* text, int32_t i)
{
    if (i >= 0)
        SetText(i + 1, 0, text ? text : "");
}

// SetCell(0, 0, v) lands in m_Cells[1][1], which GetCell reads back as (1, 1).
void StringChart::SetCell(int32_t row, int32_t column, double value)
{
    if (row >= 0 && column >= 0)
        SetText(row + 1, column + 1, FormatMoney(SaturateToInt32(value), false));
}

const std::string& StringChart::GetCell(int32_t row, int32_t column) const
{
    // The result is a reference, so the out-of-range answer needs a string that outlives the call.
    static const std::string none;
    if (row < 0 || column < 0 || static_cast<size_t>(row) >= m_Cells.size())
        return none;
    const auto& cells = m_Cells[static_cast<size_t>(row)];
    return static_cast<size_t>(column) < cells.size() ? cells[static_cast<size_t>(column)] : none;
}

void StringChart::Draw(const TSurfaceView& view, int32_t ox, int32_t oy)
{
    if (m_Cells.empty() || m_Cells[0].empty() || !m_Font)
        return;
    int32_t x = ox + m_Left;
    const size_t columns = m_Cells[0].size();
    for (size_t c = 0; c < columns; ++c) {
        for (size_t r = 0; r < m_Cells.size(); ++r) {
            if (c >= m_Cells[r].size() || m_Cells[r][c].empty())
                continue;
            // m_Right and m_Bottom are still part of the chart, while the font's clip excludes its
            // right and bottom edges, hence the + 1 below.
            const int32_t y = oy + m_Top + static_cast<int32_t>(r) * m_RowHeight;
            // A long text may run on into the next cells, up to the chart's right edge.
            m_Font->DrawTextBlock(view, m_Cells[r][c].c_str(), TUIRect{x, y, ox + m_Right + 1, oy + m_Bottom + 1}, -1);
        }
        // With m_Left 10, a first column of 100 and others of 60, the columns start at 10, 110 and
        // 170.
        x += c == 0 ? m_FirstColumnWidth : m_ColumnWidth;
    }
}
