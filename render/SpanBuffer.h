// Visibility for the software back end: per frame row, the spans drawn so far with their reciprocal depth.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

// One recorded span: columns [start, end) and 1/w at both ends (larger is nearer). 16-bit columns and a 32-bit
// pool place in place of a pointer make a record 20 bytes: the walks are bound by the loads of records, so more of
// them fit the caches.
struct TSpanRecord
{
    int16_t start;
    int16_t end;
    float startW;
    float endW;
    float slope;   // d(1/w)/dx
    uint32_t next; // the next record of the row as its place in the pool; 0 for none
};
static_assert(sizeof(TSpanRecord) == 20, "span records are 20 bytes");

// Receives every visible piece [x0, x1) of a span on the row under test.
using TSpanSink = void (*)(void* context, int32_t x0, int32_t x1);

// Spans are dropped once fewer than this many records are free, so one insertion never runs out half way.
constexpr int32_t SPAN_POOL_RESERVE = 20;
// The columns a record can hold; spans are recorded and tested only within them.
constexpr int32_t SPAN_COLUMN_MIN = -32768;
constexpr int32_t SPAN_COLUMN_MAX = 32767;

class CSpanBuffer
{
public:
    void Reset();
    // Whether the coarse view of the records IsHidden answers from is kept (it is unless told otherwise). Keeping
    // it costs a little on every record written, and pays only where much lies hidden; it can be switched only
    // while nothing is recorded (after a reset), as it must have seen every record.
    void KeepCoarseView(bool keep)
    {
        if (m_Free == m_Capacity)
            m_KeepCells = keep;
    }
    bool KeepsCoarseView() const { return m_KeepCells; }
    void Resize(int32_t rows, int32_t columns);
    // Hands the visible pieces of [start, end) on row to sink; with write they also become recorded spans.
    void InsertSpan(int32_t row, int32_t start, int32_t end, float startW, float endW, float slope, bool write,
                    TSpanSink sink, void* context);
    // The same with any callable sink(x0, x1): the pipeline's row loop has it inlined.
    template <typename TSink>
    void Insert(int32_t row, int32_t start, int32_t end, float startW, float endW, float slope, bool write,
                TSink&& sink)
    {
        if (m_KeepCells)
            InsertAs<false, true>(row, start, end, startW, endW, slope, write, sink);
        else
            InsertAs<false, false>(row, start, end, startW, endW, slope, write, sink);
    }
    // Insert for a span its caller has made sure lies inside the buffer: 0 <= row < GetRows() and
    // 0 <= start < end <= GetColumns(), with GetColumns() <= SPAN_COLUMN_MAX. The pipeline knows that for a whole
    // triangle, and saves the checks and cuts on every one of its spans.
    template <typename TSink>
    void InsertWithin(int32_t row, int32_t start, int32_t end, float startW, float endW, float slope, bool write,
                      TSink&& sink)
    {
        if (m_KeepCells)
            InsertAs<true, true>(row, start, end, startW, endW, slope, write, sink);
        else
            InsertAs<true, false>(row, start, end, startW, endW, slope, write, sink);
    }
    // InsertWithin for a caller that has asked whether the coarse view is kept (KEPT is KeepsCoarseView()): the
    // pipeline asks once a triangle instead of once a span.
    template <bool KEPT, typename TSink>
    __attribute__((always_inline)) void InsertWithinAs(int32_t row, int32_t start, int32_t end, float startW,
                                                       float endW, float slope, bool write, TSink&& sink)
    {
        InsertAs<true, KEPT>(row, start, end, startW, endW, slope, write, sink);
    }

    // Whether every pixel in rows [row0, row1) and columns [column0, column1) (not empty) is covered by records
    // whose 1/w is above nearest at both of their ends. A triangle whose spans lie in that rectangle and whose 1/w
    // over it (with the spans' ends) stays at or below nearest lies wholly behind them: it gives no piece and
    // records nothing, so it may be left out before it is set up.
    bool IsHidden(int32_t row0, int32_t row1, int32_t column0, int32_t column1, float nearest) const
    {
        return nearest < FarthestOver(row0, row1, column0, column1);
    }
    // A bound below the 1/w of every record over the rectangle when records cover all of its pixels; minus
    // infinity (or not a number) when they do not, or when the rectangle is empty or leaves the buffer.
    float FarthestOver(int32_t row0, int32_t row1, int32_t column0, int32_t column1) const
    {
        constexpr float NONE = -std::numeric_limits<float>::infinity();
        if (!m_KeepCells || row0 >= row1 || column0 >= column1 || row0 < 0 || column0 < 0 || row1 > m_RowCount ||
            column1 > m_IndexColumns)
            return NONE;
        constexpr int32_t SIZE = 1 << CELL_SHIFT, LOW = SIZE - 1;
        const int32_t cellColumn0 = column0 >> CELL_SHIFT, cellColumn1 = (column1 - 1) >> CELL_SHIFT;
        // The rectangle's columns in its first and last cell.
        const uint32_t leftBits = (0xFFu << (column0 & LOW)) & 0xFFu;
        const uint32_t rightBits = 0xFFu >> (LOW - ((column1 - 1) & LOW));
        const uint32_t firstBits = cellColumn0 == cellColumn1 ? leftBits & rightBits : leftBits;
        float farthest = std::numeric_limits<float>::infinity();
        // Whether the cell covers the pixels want; its bound joins the rest (a bound not a number stays).
        const auto covers = [&farthest](const TCell& cell, uint64_t want) {
            if ((cell.covered & want) != want)
                return false;
            if (!(cell.farthest >= farthest))
                farthest = cell.farthest;
            return true;
        };
        for (int32_t r = row0 >> CELL_SHIFT; r <= (row1 - 1) >> CELL_SHIFT; ++r) {
            // The rows of the rectangle inside the cell, as the low bit of each of their bytes.
            const int32_t top = std::max(row0 - (r << CELL_SHIFT), 0);
            const int32_t bottom = std::min(row1 - (r << CELL_SHIFT), SIZE);
            const uint64_t rows = (CELL_ROW_BITS >> (8 * (SIZE - (bottom - top)))) << (8 * top);
            const TCell* const cells = m_Cells.data() + static_cast<size_t>(r) * static_cast<size_t>(m_CellColumns);
            if (!covers(cells[cellColumn0], rows * firstBits))
                return NONE;
            if (cellColumn1 == cellColumn0)
                continue;
            for (int32_t c = cellColumn0 + 1; c < cellColumn1; ++c)
                if (!covers(cells[c], rows * 0xFFu))
                    return NONE;
            if (!covers(cells[cellColumn1], rows * rightBits))
                return NONE;
        }
        return farthest;
    }

    int32_t GetRows() const { return m_RowCount; }
    // The columns the row index covers: the frame's width (at least one).
    int32_t GetColumns() const { return m_IndexColumns; }
    int32_t GetUsed() const { return m_Capacity - m_Free; }
    int32_t GetCapacity() const { return m_Capacity; }
    // The first record of a row (null for none) and the one after a record (null after the last).
    const TSpanRecord* GetRow(int32_t row) const { return At(RowData(row)[ROW_HEAD]); }
    const TSpanRecord* Next(const TSpanRecord* record) const { return At(record->next); }
    void* GetPool() { return m_Capacity == 0 ? nullptr : m_Pool.data(); }

private:
    // Records are named by their place in the pool; place 0 is never handed out, so 0 means none. The record at
    // place 0 starts and ends at the last column a record can hold: a walk that reaches it finds it past every span
    // without asking for the end of the row first.
    // A row's words: its first record, its current block of the pool [next, end), then from the fifth word one bit
    // per column of the frame telling whether a record starts there, in 64-bit words, padded to 16 bytes (the
    // row's state, m_StateWords words, which a reset clears), then the row index (see IndexRecord). One place
    // for all three saves a walk working out where each one is.
    // NOTE: whether the coarse view is kept, and so told of every record written.
    template <bool WITHIN, bool NOTE, typename TSink>
    void InsertAs(int32_t row, int32_t start, int32_t end, float startW, float endW, float slope, bool write,
                  TSink& sink);

    // The coarse view of the records for IsHidden: per cell of 8 by 8 pixels, which of its pixels records cover
    // (a bit per pixel, a byte per row; records are never removed, so a covered pixel stays covered) and the
    // smallest 1/w at an end of any record written over it this frame: every record's ends are noted as they are
    // written, so none of the cell's records has an end below it.
    struct TCell
    {
        uint64_t covered;
        float farthest;
    };
    static constexpr int32_t CELL_SHIFT = 3;
    static constexpr uint64_t CELL_ROW_BITS = 0x0101010101010101ull;
    void ResetCells();
    // The cells of a row's band, and the row's byte in them.
    struct TCellRow
    {
        TCell* cells;
        int32_t shift;
    };
    TCellRow CellRowOf(int32_t row)
    {
        return TCellRow{m_Cells.data() + static_cast<size_t>(row >> CELL_SHIFT) * static_cast<size_t>(m_CellColumns),
                        8 * (row & ((1 << CELL_SHIFT) - 1))};
    }
    // Notes a record [a, b) of the row with 1/w from w0 to w1; newlyCovered when it lies over no record. Records
    // may reach past the frame's columns unless INSIDE says they do not. Without NOTE (the view is not kept),
    // nothing.
    template <bool INSIDE, bool NOTE>
    void NoteRecord(const TCellRow& at, int32_t a, int32_t b, float w0, float w1, bool newlyCovered)
    {
        if constexpr (!NOTE)
            return;
        if constexpr (!INSIDE) {
            a = a < 0 ? 0 : a;
            b = b > m_IndexColumns ? m_IndexColumns : b;
            if (a >= b)
                return;
        }
        // As the walk's quick test takes a record's smaller end.
        const float bound = w1 < w0 ? w1 : w0;
        constexpr int32_t LOW = (1 << CELL_SHIFT) - 1;
        TCell* const first = at.cells + (a >> CELL_SHIFT);
        TCell* const last = at.cells + ((b - 1) >> CELL_SHIFT);
        // The record's columns in the first and the last cell.
        const uint32_t fromA = 0xFFu << (a & LOW);
        const uint32_t toB = 0xFFu >> (LOW - ((b - 1) & LOW));
        if (first == last) {
            if (newlyCovered)
                first->covered |= uint64_t{fromA & toB} << at.shift;
            // (A bound that is not a number stays, and keeps the cell from ever hiding anything.)
            if (!(bound >= first->farthest))
                first->farthest = bound;
            return;
        }
        if (newlyCovered) {
            first->covered |= uint64_t{fromA & 0xFFu} << at.shift;
            last->covered |= uint64_t{toB} << at.shift;
            for (TCell* cell = first + 1; cell < last; ++cell)
                cell->covered |= uint64_t{0xFF} << at.shift;
        }
        for (TCell* cell = first; cell <= last; ++cell)
            if (!(bound >= cell->farthest))
                cell->farthest = bound;
    }

    static constexpr size_t ROW_HEAD = 0, ROW_NEXT = 1, ROW_END = 2, ROW_BITS = 4;
    uint32_t* RowData(int32_t row) { return m_RowData.data() + static_cast<size_t>(row) * m_RowWords; }
    const uint32_t* RowData(int32_t row) const { return m_RowData.data() + static_cast<size_t>(row) * m_RowWords; }
    // Records per block. A row's records come from its own blocks, so walking a row stays within a few cache
    // lines instead of jumping through records of every row drawn since.
    static constexpr uint32_t BLOCK = 16;

    const TSpanRecord* At(uint32_t place) const { return place == 0 ? nullptr : m_Pool.data() + place; }
    // The row index holds, for every column of the frame where a record starts, that record: the nearest start at
    // or before the new span's first column is the record covering that column or else the last one before it.
    // Records never change their start and are never unlinked, so an entry stays right for the rest of the frame.
    // Entries are read only where the row's bits say a record starts, so a reset clears the bits alone.
    void IndexRecord(uint32_t* index, uint32_t* bits, int32_t start, uint32_t place) const
    {
        if (start < 0 || start >= m_IndexColumns)
            return;
        index[start] = place;
        uint32_t* const word = bits + 2 * (start >> 6);
        StoreBits(word, LoadBits(word) | uint64_t{1} << (start & 63));
    }
    // The bit words sit in the rows' 32-bit state.
    static uint64_t LoadBits(const uint32_t* at)
    {
        uint64_t b;
        std::memcpy(&b, at, sizeof(b));
        return b;
    }
    static void StoreBits(uint32_t* at, uint64_t b) { std::memcpy(at, &b, sizeof(b)); }
    // The nearest column at or before c where a record starts; -1 when there is none.
    static int32_t StartAtOrBefore(const uint32_t* bits, int32_t c)
    {
        // (c is never negative.)
        size_t w = static_cast<uint32_t>(c) >> 6;
        // Shifted so that column c is the top bit.
        uint64_t b = LoadBits(bits + 2 * w) << (63 - (c & 63));
        int32_t top = c;
        while (b == 0) {
            if (w == 0)
                return -1;
            --w;
            b = LoadBits(bits + 2 * w);
            top = static_cast<int32_t>(w) * 64 + 63;
        }
        return top - std::countl_zero(b);
    }

    // The place of a fresh record of the row, 0 when the pool is used up.
    uint32_t NewRecord(uint32_t* rowData)
    {
        if (m_Free == 0)
            return 0;
        --m_Free;
        if (rowData[ROW_NEXT] == rowData[ROW_END]) {
            // Enough blocks exist for every row to hold a partly used one besides the capacity.
            rowData[ROW_NEXT] = m_NextBlock;
            rowData[ROW_END] = m_NextBlock + BLOCK;
            m_NextBlock += BLOCK;
        }
        return rowData[ROW_NEXT]++;
    }

    static float ValueAt(const TSpanRecord& r, float x)
    {
        return r.startW + r.slope * (x - static_cast<float>(r.start));
    }
    // Whether the new span is in front of the recorded one over their overlap [o0, o1).
    static bool NewInFront(const TSpanRecord& rec, float newMin, float newMax, float newStartW, float newSlope,
                           int32_t newStart, int32_t o0, int32_t o1)
    {
        // The two quick answers exclude each other; the new span lying wholly behind is by far the more common
        // (most of a scene's spans are hidden), so it is asked first.
        const float rMin = rec.endW < rec.startW ? rec.endW : rec.startW;
        if (newMax < rMin)
            return false;
        const float rMax = rec.startW < rec.endW ? rec.endW : rec.startW;
        if (rMax < newMin)
            return true;
        const float m = static_cast<float>(o0 + o1) * 0.5f;
        const float rv = ValueAt(rec, m);
        const float nv = newStartW + newSlope * (m - static_cast<float>(newStart));
        return nv > rv;
    }

    // m_RowWords words per row (see RowData); their index holds an entry for each of the m_IndexColumns columns
    // of the frame (at least one).
    std::vector<uint32_t> m_RowData;
    size_t m_RowWords = 0;
    size_t m_StateWords = 0;
    int32_t m_IndexColumns = 0;
    std::vector<TCell> m_Cells;
    std::vector<TCell> m_FreshCells; // the cells of an empty frame
    bool m_KeepCells = true;
    int32_t m_CellColumns = 0;
    // The records of all rows, in blocks after the unused place 0; m_Capacity of them may be in use.
    std::vector<TSpanRecord> m_Pool;
    int32_t m_RowCount = 0;
    int32_t m_Capacity = 0;
    int32_t m_Free = 0;       // what is left of the capacity: the one number each span asks
    uint32_t m_NextBlock = 1; // the first place of the next free block
};

template <bool WITHIN, bool NOTE, typename TSink>
__attribute__((always_inline)) inline void CSpanBuffer::InsertAs(int32_t row, int32_t start, int32_t end, float startW,
                                                                 float endW, float slope, bool write, TSink& sink)
{
    // Per overlap the nearer span takes the whole overlap. The depths stay measured from the given start; only the
    // columns are cut to what a record holds.
    const int32_t first = WITHIN ? start : std::max(start, SPAN_COLUMN_MIN);
    const int32_t last = WITHIN ? end : std::min(end, SPAN_COLUMN_MAX);
    if constexpr (WITHIN) {
        if (row < 0 || row >= m_RowCount || first < 0 || last <= first || last > m_IndexColumns)
            __builtin_unreachable();
    } else if (row < 0 || row >= m_RowCount || last <= first) {
        return;
    }
    if (m_Free < SPAN_POOL_RESERVE)
        return;
    // std::max of the two ends, as NewInFront compared them (and std::min below).
    const float newMax = startW < endW ? endW : startW;

    TSpanRecord* const pool = m_Pool.data();
    uint32_t* const rowData = RowData(row);
    uint32_t* const bits = rowData + ROW_BITS;
    uint32_t* const index = rowData + m_StateWords;
    // Records keep their starts and stay linked, so the walk may begin at any record starting at or before the
    // new span: the nearest one, found through the row index.
    int32_t k = -1;
    if (WITHIN) {
        k = StartAtOrBefore(bits, first);
    } else if (first >= 0) {
        int32_t c = first;
        if (c >= m_IndexColumns) [[unlikely]]
            c = m_IndexColumns - 1;
        k = StartAtOrBefore(bits, c);
    }
    uint32_t* link;
    uint32_t curPlace;
    if (k >= 0) {
        // Nothing of the new span can lie before it, so nothing is ever linked in front of it.
        curPlace = index[k];
        link = nullptr;
    } else {
        link = rowData + ROW_HEAD;
        curPlace = *link;
    }
    // (Place 0 ends past first.)
    while (pool[curPlace].end <= first) {
        link = &pool[curPlace].next;
        curPlace = *link;
    }

    int32_t pos = first;
    // Most spans lie wholly behind what is drawn: while the records met take up the span from where it has got to
    // and the first of NewInFront's quick answers puts them in front, the walk needs nothing else.
    for (;;) {
        const TSpanRecord& rec = pool[curPlace];
        if (rec.start > pos)
            break;
        const float rMin = rec.endW < rec.startW ? rec.endW : rec.startW;
        if (!(newMax < rMin))
            break;
        if (rec.end >= last)
            return;
        pos = rec.end;
        link = &pool[curPlace].next;
        curPlace = rec.next;
    }
    // The rest writes records: the coarse view's cells of the row are found only now.
    const TCellRow cellRow = NOTE ? CellRowOf(row) : TCellRow{nullptr, 0};
    // A piece [a, b) of the new span as a record linked in front of the record at place before.
    auto makePiece = [&](int32_t a, int32_t b, uint32_t before, bool gap) __attribute__((always_inline))->uint32_t
    {
        const uint32_t place = NewRecord(rowData);
        if (place == 0)
            return 0;
        TSpanRecord& p = pool[place];
        // The ends go to the coarse view from registers: read back after the index's bit store (which may alias
        // anything), they waited on the forwarding of their own store.
        const float wa = startW + slope * static_cast<float>(a - start);
        const float wb = startW + slope * static_cast<float>(b - start);
        p.start = static_cast<int16_t>(a);
        p.end = static_cast<int16_t>(b);
        p.startW = wa;
        p.endW = wb;
        p.slope = slope;
        p.next = before;
        IndexRecord(index, bits, a, place);
        NoteRecord<WITHIN, NOTE>(cellRow, a, b, wa, wb, gap);
        return place;
    };
    // What lies of a record from column from on, as a record linked in front of the place after.
    auto makeRest = [&](const TSpanRecord& rec, int32_t from, uint32_t after) __attribute__((always_inline))->uint32_t
    {
        const uint32_t place = NewRecord(rowData);
        if (place == 0)
            return 0;
        TSpanRecord& r = pool[place];
        // (The coarse view is told from registers, as in makePiece.)
        const int32_t restEnd = rec.end;
        const float wFrom = ValueAt(rec, static_cast<float>(from)), wEnd = rec.endW;
        r.start = static_cast<int16_t>(from);
        r.end = static_cast<int16_t>(restEnd);
        r.startW = wFrom;
        r.endW = wEnd;
        r.slope = rec.slope;
        r.next = after;
        IndexRecord(index, bits, from, place);
        NoteRecord<false, NOTE>(cellRow, from, restEnd, wFrom, wEnd, false);
        return place;
    };

    // The next most common: what is left lies before the next record.
    if (pool[curPlace].start >= last) {
        if (write) {
            const uint32_t p = makePiece(pos, last, curPlace, true);
            if (p == 0)
                return;
            *link = p;
        }
        sink(pos, last);
        return;
    }
    const float newMin = endW < startW ? endW : startW;
    while (pos < last) {
        // (Place 0 starts at or past last.)
        if (pool[curPlace].start >= last) {
            // The rest lies over no record.
            if (write) {
                const uint32_t p = makePiece(pos, last, curPlace, true);
                if (p == 0)
                    break;
                *link = p;
            }
            sink(pos, last);
            break;
        }
        TSpanRecord* cur = pool + curPlace;
        if (cur->start > pos) {
            // The gap before the record.
            if (write) {
                const uint32_t p = makePiece(pos, cur->start, curPlace, true);
                if (p == 0)
                    break;
                *link = p;
                link = &pool[p].next;
            }
            sink(pos, cur->start);
            pos = cur->start;
        }
        const int32_t overlapEnd = last < cur->end ? last : cur->end;
        if (!NewInFront(*cur, newMin, newMax, startW, slope, start, pos, overlapEnd)) {
            pos = overlapEnd;
            link = &cur->next;
            curPlace = cur->next;
            continue;
        }
        if (!write) {
            sink(pos, overlapEnd);
            pos = overlapEnd;
            link = &cur->next;
            curPlace = cur->next;
            continue;
        }
        // The new span takes [pos, overlapEnd) of the record; the record keeps what lies outside it.
        uint32_t piece;
        uint32_t after = cur->next;
        if (pos == cur->start) {
            if (overlapEnd < cur->end) {
                const uint32_t rest = makeRest(*cur, overlapEnd, after);
                if (rest == 0)
                    break;
                after = rest;
            }
            piece = curPlace;
            const float wa = startW + slope * static_cast<float>(pos - start);
            const float wb = startW + slope * static_cast<float>(overlapEnd - start);
            cur->start = static_cast<int16_t>(pos);
            cur->end = static_cast<int16_t>(overlapEnd);
            cur->startW = wa;
            cur->endW = wb;
            cur->slope = slope;
            cur->next = after;
            NoteRecord<WITHIN, NOTE>(cellRow, pos, overlapEnd, wa, wb, false);
        } else {
            piece = makePiece(pos, overlapEnd, 0, false);
            if (piece == 0)
                break;
            if (overlapEnd < cur->end) {
                const uint32_t rest = makeRest(*cur, overlapEnd, after);
                if (rest == 0)
                    break;
                after = rest;
            }
            const float wPos = ValueAt(*cur, static_cast<float>(pos));
            cur->end = static_cast<int16_t>(pos);
            cur->endW = wPos;
            NoteRecord<false, NOTE>(cellRow, cur->start, pos, cur->startW, wPos, false);
            pool[piece].next = after;
            cur->next = piece;
        }
        sink(pos, overlapEnd);
        pos = overlapEnd;
        link = &pool[piece].next;
        curPlace = *link;
    }
}
