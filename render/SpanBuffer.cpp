// Span buffer storage; the insertion itself is inline in the header.
#include "render/SpanBuffer.h"

#include <algorithm>
#include <limits>

void CSpanBuffer::Reset()
{
    // Rows and cells change only where records are written (every write takes a record first), so with none
    // taken since the last reset there is nothing to clear: a present and the clear after it reset twice a frame.
    if (m_Free == m_Capacity)
        return;
    const bool cellsTouched = m_KeepCells;
    // Each row's state alone: its index is read only where the bits say a record starts.
    for (size_t at = 0; at < m_RowData.size(); at += m_RowWords)
        std::fill_n(m_RowData.begin() + static_cast<ptrdiff_t>(at), m_StateWords, 0u);
    m_Free = m_Capacity;
    m_NextBlock = 1;
    if (cellsTouched)
        ResetCells();
}

void CSpanBuffer::ResetCells() { std::copy(m_FreshCells.begin(), m_FreshCells.end(), m_Cells.begin()); }

void CSpanBuffer::Resize(int32_t rows, int32_t columns)
{
    rows = std::max(rows, 0);
    columns = std::max(columns, 0);
    m_RowCount = rows;
    m_IndexColumns = std::max(columns, 1);
    const size_t bitWords = ((static_cast<size_t>(m_IndexColumns) + 63) >> 6) * 2;
    m_StateWords = (ROW_BITS + bitWords + 3) & ~size_t{3};
    m_RowWords = (m_StateWords + static_cast<size_t>(m_IndexColumns) + 3) & ~size_t{3};
    m_RowData.assign(static_cast<size_t>(rows) * m_RowWords, 0u);
    const size_t capacity = static_cast<size_t>(rows) * static_cast<size_t>(columns) / 3;
    // The capacity only grows: a smaller frame keeps the records it had.
    if (static_cast<size_t>(m_Capacity) < capacity)
        m_Capacity = static_cast<int32_t>(capacity);
    // Every row may hold one partly used block, so the blocks of all used records never need more than this
    // (and place 0, never used).
    const size_t records =
        (static_cast<size_t>(m_Capacity) / BLOCK + static_cast<size_t>(rows) + 1) * static_cast<size_t>(BLOCK) + 1;
    if (m_Capacity > 0 && m_Pool.size() < records)
        m_Pool.assign(records, TSpanRecord{});
    if (!m_Pool.empty())
        m_Pool[0] = TSpanRecord{SPAN_COLUMN_MAX, SPAN_COLUMN_MAX, 0.0f, 0.0f, 0.0f, 0};
    m_Free = m_Capacity;
    m_NextBlock = 1;
    m_CellColumns = (m_IndexColumns + (1 << CELL_SHIFT) - 1) >> CELL_SHIFT;
    const size_t cellRows = static_cast<size_t>((rows + (1 << CELL_SHIFT) - 1) >> CELL_SHIFT);
    m_FreshCells.assign(cellRows * static_cast<size_t>(m_CellColumns),
                        TCell{0, std::numeric_limits<float>::infinity()});
    m_Cells = m_FreshCells;
    m_KeepCells = true;
}

void CSpanBuffer::InsertSpan(int32_t row, int32_t start, int32_t end, float startW, float endW, float slope, bool write,
                             TSpanSink sink, void* context)
{
    Insert(row, start, end, startW, endW, slope, write,
           [sink, context](int32_t x0, int32_t x1) { sink(context, x0, x1); });
}
