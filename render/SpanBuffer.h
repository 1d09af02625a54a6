// Visibility for the software back end: per frame row, the spans drawn so far with their reciprocal depth.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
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
    void Resize(int32_t rows, int32_t columns);
    // Hands the visible pieces of [start, end) on row to sink; with write they also become recorded spans.
    void InsertSpan(int32_t row, int32_t start, int32_t end, float startW, float endW, float slope, bool write,
                    TSpanSink sink, void* context);
    // The same with any callable sink(x0, x1): the pipeline's row loop has it inlined.
    template <typename TSink>
    void Insert(int32_t row, int32_t start, int32_t end, float startW, float endW, float slope, bool write,
                TSink&& sink);

    int32_t GetRows() const { return m_RowCount; }
    int32_t GetUsed() const { return m_Used; }
    int32_t GetCapacity() const { return m_Capacity; }
    // The first record of a row (null for none) and the one after a record (null after the last).
    const TSpanRecord* GetRow(int32_t row) const { return At(RowData(row)[ROW_HEAD]); }
    const TSpanRecord* Next(const TSpanRecord* record) const { return At(record->next); }
    void* GetPool() { return m_Capacity == 0 ? nullptr : m_Pool.data(); }

private:
    // Records are named by their place in the pool; place 0 is never handed out, so 0 means none and a cleared
    // index is empty. The record at place 0 starts and ends at the last column a record can hold: a walk that
    // reaches it finds it past every span without asking for the end of the row first.
    // A row's state: its first record, its current block of the pool [next, end), then one bit per index entry
    // in 32-bit words, padded to 16 bytes: the states of neighbouring rows, which a triangle walks in turn, share
    // cache lines.
    static constexpr size_t ROW_HEAD = 0, ROW_NEXT = 1, ROW_END = 2, ROW_BITS = 3;
    uint32_t* RowData(int32_t row) { return m_RowData.data() + static_cast<size_t>(row) * m_RowWords; }
    const uint32_t* RowData(int32_t row) const { return m_RowData.data() + static_cast<size_t>(row) * m_RowWords; }
    // Records per block. A row's records come from its own blocks, so walking a row stays within a few cache
    // lines instead of jumping through records of every row drawn since.
    static constexpr uint32_t BLOCK = 16;
    // Columns per entry of the row index: entry k holds a record starting at or before column k * 8 (the last
    // one made over that column; 0 when none covered it), so a walk starts a few records before the new span
    // instead of at the row's head. Records never change their start and are never unlinked, so an entry stays a
    // valid place to start from for the rest of the frame.
    static constexpr int32_t INDEX_SHIFT = 3;

    const TSpanRecord* At(uint32_t place) const { return place == 0 ? nullptr : m_Pool.data() + place; }
    // Makes the record at place the index entry of every column k * 8 it covers, and marks those entries set.
    void IndexRecord(uint32_t* index, uint32_t* bits, const TSpanRecord& rec, uint32_t place) const
    {
        const int32_t k0 = rec.start <= 0 ? 0 : ((rec.start - 1) >> INDEX_SHIFT) + 1;
        const int32_t last = rec.end <= 0 ? -1 : std::min((rec.end - 1) >> INDEX_SHIFT, m_IndexPerRow - 1);
        if (k0 > last)
            return;
        for (int32_t k = k0; k <= last; ++k)
            index[k] = place;
        for (int32_t w = k0 >> 5; w <= last >> 5; ++w) {
            const int32_t lo = std::max(k0 - w * 32, 0);
            const int32_t hi = std::min(last - w * 32, 31);
            bits[w] |= (~uint32_t{0} >> (31 - hi)) & (~uint32_t{0} << lo);
        }
    }
    // The place in the row's index of the nearest set entry at or before k; -1 when none is set.
    static int32_t SetEntryAtOrBefore(const uint32_t* bits, int32_t k)
    {
        int32_t w = k >> 5;
        uint32_t b = bits[w] & (~uint32_t{0} >> (31 - (k & 31)));
        while (b == 0 && w > 0)
            b = bits[--w];
        return b == 0 ? -1 : w * 32 + 31 - std::countl_zero(b);
    }

    // The place of a fresh record of the row, 0 when the pool is used up.
    uint32_t NewRecord(uint32_t* rowData)
    {
        if (m_Used >= m_Capacity)
            return 0;
        ++m_Used;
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

    // m_RowWords words per row (see RowData), m_BitWordsPerRow of them bits: they let set entries be found
    // without reading the empty ones before them (a new row's first spans would otherwise read back over most of
    // the row).
    std::vector<uint32_t> m_RowData;
    size_t m_RowWords = 0;
    // m_IndexPerRow entries per row (see INDEX_SHIFT).
    std::vector<uint32_t> m_Index;
    int32_t m_IndexPerRow = 0;
    int32_t m_BitWordsPerRow = 0;
    // The records of all rows, in blocks after the unused place 0; m_Capacity of them may be in use.
    std::vector<TSpanRecord> m_Pool;
    int32_t m_RowCount = 0;
    int32_t m_Capacity = 0;
    int32_t m_Used = 0;
    uint32_t m_NextBlock = 1; // the first place of the next free block
};

template <typename TSink>
inline void CSpanBuffer::Insert(int32_t row, int32_t start, int32_t end, float startW, float endW, float slope,
                                bool write, TSink&& sink)
{
    // Per overlap the nearer span takes the whole overlap. The depths stay measured from the given start; only the
    // columns are cut to what a record holds.
    const int32_t first = std::max(start, SPAN_COLUMN_MIN);
    const int32_t last = std::min(end, SPAN_COLUMN_MAX);
    if (row < 0 || row >= m_RowCount || last <= first)
        return;
    if (m_Capacity - m_Used < SPAN_POOL_RESERVE)
        return;
    // std::max and std::min of the two ends, as NewInFront compared them.
    const float newMax = startW < endW ? endW : startW;
    const float newMin = endW < startW ? endW : startW;

    TSpanRecord* const pool = m_Pool.data();
    uint32_t* const rowData = RowData(row);
    uint32_t* const bits = rowData + ROW_BITS;
    uint32_t* const index = m_Index.data() + static_cast<size_t>(row) * static_cast<size_t>(m_IndexPerRow);
    // A piece [a, b) of the new span as a record linked in front of the record at place before.
    auto makePiece = [&](int32_t a, int32_t b, uint32_t before) __attribute__((always_inline)) -> uint32_t {
        const uint32_t place = NewRecord(rowData);
        if (place == 0)
            return 0;
        TSpanRecord& p = pool[place];
        p.start = static_cast<int16_t>(a);
        p.end = static_cast<int16_t>(b);
        p.startW = startW + slope * static_cast<float>(a - start);
        p.endW = startW + slope * static_cast<float>(b - start);
        p.slope = slope;
        p.next = before;
        IndexRecord(index, bits, p, place);
        return place;
    };
    // What lies of a record from column from on, as a record linked in front of the place after.
    auto makeRest = [&](const TSpanRecord& rec, int32_t from, uint32_t after) __attribute__((always_inline)) -> uint32_t {
        const uint32_t place = NewRecord(rowData);
        if (place == 0)
            return 0;
        TSpanRecord& r = pool[place];
        r.start = static_cast<int16_t>(from);
        r.end = rec.end;
        r.startW = ValueAt(rec, static_cast<float>(from));
        r.endW = rec.endW;
        r.slope = rec.slope;
        r.next = after;
        IndexRecord(index, bits, r, place);
        return place;
    };

    uint32_t* link = rowData + ROW_HEAD;
    uint32_t curPlace = *link;
    // Starts never change and records stay linked, so the walk may begin at any record starting at or before the
    // new span: the nearest set entry of the row index at or before it.
    if (first >= 0) {
        const int32_t k = SetEntryAtOrBefore(bits, std::min(first >> INDEX_SHIFT, m_IndexPerRow - 1));
        if (k >= 0) {
            const uint32_t from = index[k];
            // Nothing of the new span can lie before it, so nothing is ever linked in front of it.
            curPlace = from;
            link = nullptr;
        }
    }
    // (Place 0 ends past first.)
    while (pool[curPlace].end <= first) {
        link = &pool[curPlace].next;
        curPlace = *link;
    }

    int32_t pos = first;
    while (pos < last) {
        // (Place 0 starts at or past last.)
        if (pool[curPlace].start >= last) {
            // The rest lies over no record.
            if (write) {
                const uint32_t p = makePiece(pos, last, curPlace);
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
                const uint32_t p = makePiece(pos, cur->start, curPlace);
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
            cur->start = static_cast<int16_t>(pos);
            cur->end = static_cast<int16_t>(overlapEnd);
            cur->startW = startW + slope * static_cast<float>(pos - start);
            cur->endW = startW + slope * static_cast<float>(overlapEnd - start);
            cur->slope = slope;
            cur->next = after;
        } else {
            piece = makePiece(pos, overlapEnd, 0);
            if (piece == 0)
                break;
            if (overlapEnd < cur->end) {
                const uint32_t rest = makeRest(*cur, overlapEnd, after);
                if (rest == 0)
                    break;
                after = rest;
            }
            cur->end = static_cast<int16_t>(pos);
            cur->endW = ValueAt(*cur, static_cast<float>(pos));
            pool[piece].next = after;
            cur->next = piece;
        }
        sink(pos, overlapEnd);
        pos = overlapEnd;
        link = &pool[piece].next;
        curPlace = *link;
    }
}
