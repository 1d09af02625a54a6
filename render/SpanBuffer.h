// Visibility for the software back end: per frame row, the spans drawn so far with their reciprocal depth.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// One recorded span: columns [start, end) and 1/w at both ends (larger is nearer).
struct TSpanRecord
{
    int32_t start;
    int32_t end;
    float startW;
    float endW;
    float slope; // d(1/w)/dx
    TSpanRecord* next;
};

// Receives every visible piece [x0, x1) of a span on the row under test.
using TSpanSink = void (*)(void* context, int32_t x0, int32_t x1);

// Spans are dropped once fewer than this many records are free, so one insertion never runs out half way.
constexpr int32_t SPAN_POOL_RESERVE = 20;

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
    const TSpanRecord* GetRow(int32_t row) const { return m_Rows[static_cast<size_t>(row)].head; }
    void* GetPool() { return m_Capacity == 0 ? nullptr : m_Pool.data(); }

private:
    struct TRow
    {
        TSpanRecord* head;
        // The row's current block of the pool: [next, end).
        TSpanRecord* next;
        TSpanRecord* end;
    };
    // Records per block. A row's records come from its own blocks, so walking a row stays within a few cache
    // lines instead of jumping through records of every row drawn since.
    static constexpr int32_t BLOCK = 16;
    // Columns per entry of the row index: entry k holds a record starting at or before column k * 16 (the last
    // one made over that column; null when none covered it), so a walk starts a few records before the new span
    // instead of at the row's head. Records never change their start and are never unlinked, so an entry stays a
    // valid place to start from for the rest of the frame.
    static constexpr int32_t INDEX_SHIFT = 4;

    // Makes rec the index entry of every column k * 16 it covers.
    void IndexRecord(TSpanRecord** index, const TSpanRecord* rec)
    {
        int32_t k = rec->start <= 0 ? 0 : ((rec->start - 1) >> INDEX_SHIFT) + 1;
        const int32_t last = rec->end <= 0 ? -1 : std::min((rec->end - 1) >> INDEX_SHIFT, m_IndexPerRow - 1);
        for (; k <= last; ++k)
            index[k] = const_cast<TSpanRecord*>(rec);
    }

    TSpanRecord* NewRecord(TRow& rowState)
    {
        if (m_Used >= m_Capacity)
            return nullptr;
        ++m_Used;
        if (rowState.next == rowState.end) {
            // Enough blocks exist for every row to hold a partly used one besides the capacity.
            rowState.next = m_Pool.data() + m_NextBlock;
            rowState.end = rowState.next + BLOCK;
            m_NextBlock += BLOCK;
        }
        return rowState.next++;
    }
    static float ValueAt(const TSpanRecord& r, float x)
    {
        return r.startW + r.slope * (x - static_cast<float>(r.start));
    }
    // Whether the new span is in front of the recorded one over their overlap [o0, o1).
    static bool NewInFront(const TSpanRecord& rec, float newMin, float newMax, float newStartW, float newSlope,
                           int32_t newStart, int32_t o0, int32_t o1)
    {
        const float rMax = rec.startW < rec.endW ? rec.endW : rec.startW;
        const float rMin = rec.endW < rec.startW ? rec.endW : rec.startW;
        if (rMax < newMin)
            return true;
        if (newMax < rMin)
            return false;
        const float m = static_cast<float>(o0 + o1) * 0.5f;
        const float rv = ValueAt(rec, m);
        const float nv = newStartW + newSlope * (m - static_cast<float>(newStart));
        return nv > rv;
    }

    std::vector<TRow> m_Rows;
    // m_IndexPerRow entries per row (see INDEX_SHIFT).
    std::vector<TSpanRecord*> m_Index;
    int32_t m_IndexPerRow = 0;
    // The records of all rows, in blocks; m_Capacity of them may be in use.
    std::vector<TSpanRecord> m_Pool;
    int32_t m_RowCount = 0;
    int32_t m_Capacity = 0;
    int32_t m_Used = 0;
    size_t m_NextBlock = 0; // index of the first record of the next free block
};

template <typename TSink>
inline void CSpanBuffer::Insert(int32_t row, int32_t start, int32_t end, float startW, float endW, float slope,
                                bool write, TSink&& sink)
{
    // Per overlap the nearer span takes the whole overlap.
    if (row < 0 || row >= m_RowCount || end <= start)
        return;
    if (m_Capacity - m_Used < SPAN_POOL_RESERVE)
        return;
    // std::max and std::min of the two ends, as NewInFront compared them.
    const float newMax = startW < endW ? endW : startW;
    const float newMin = endW < startW ? endW : startW;

    TRow& rowState = m_Rows[static_cast<size_t>(row)];
    TSpanRecord** const index = m_Index.data() + static_cast<size_t>(row) * static_cast<size_t>(m_IndexPerRow);
    // A piece of the new span as a record.
    auto makePiece = [&](int32_t a, int32_t b) -> TSpanRecord* {
        TSpanRecord* p = NewRecord(rowState);
        if (!p)
            return nullptr;
        p->start = a;
        p->end = b;
        p->startW = startW + slope * static_cast<float>(a - start);
        p->endW = startW + slope * static_cast<float>(b - start);
        p->slope = slope;
        p->next = nullptr;
        IndexRecord(index, p);
        return p;
    };

    TSpanRecord** link = &rowState.head;
    TSpanRecord* cur = *link;
    // Starts never change and records stay linked, so the walk may begin at any record starting at or before the
    // new span: the row index's entry at or before it (entries over columns no record covered are empty).
    if (start >= 0) {
        TSpanRecord* from = nullptr;
        for (int32_t k = std::min(start >> INDEX_SHIFT, m_IndexPerRow - 1); k >= 0 && !from; --k)
            from = index[k];
        if (from) {
            // Nothing of the new span can lie before it, so nothing is ever linked in front of it.
            cur = from;
            link = nullptr;
        }
    }
    while (cur && cur->end <= start) {
        link = &cur->next;
        cur = cur->next;
    }

    int32_t pos = start;
    while (pos < end) {
        if (!cur || cur->start >= end) {
            // The rest lies over no record.
            if (write) {
                TSpanRecord* p = makePiece(pos, end);
                if (!p)
                    break;
                p->next = cur;
                *link = p;
            }
            sink(pos, end);
            break;
        }
        if (cur->start > pos) {
            // The gap before the record.
            if (write) {
                TSpanRecord* p = makePiece(pos, cur->start);
                if (!p)
                    break;
                p->next = cur;
                *link = p;
                link = &p->next;
            }
            sink(pos, cur->start);
            pos = cur->start;
        }
        const int32_t overlapEnd = end < cur->end ? end : cur->end;
        if (!NewInFront(*cur, newMin, newMax, startW, slope, start, pos, overlapEnd)) {
            pos = overlapEnd;
            link = &cur->next;
            cur = cur->next;
            continue;
        }
        if (!write) {
            sink(pos, overlapEnd);
            pos = overlapEnd;
            link = &cur->next;
            cur = cur->next;
            continue;
        }
        // The new span takes [pos, overlapEnd) of the record; the record keeps what lies outside it.
        TSpanRecord* piece;
        TSpanRecord* after = cur->next;
        if (pos == cur->start) {
            if (overlapEnd < cur->end) {
                TSpanRecord* rest = NewRecord(rowState);
                if (!rest)
                    break;
                rest->start = overlapEnd;
                rest->end = cur->end;
                rest->startW = ValueAt(*cur, static_cast<float>(overlapEnd));
                rest->endW = cur->endW;
                rest->slope = cur->slope;
                rest->next = after;
                IndexRecord(index, rest);
                after = rest;
            }
            piece = cur;
            piece->start = pos;
            piece->end = overlapEnd;
            piece->startW = startW + slope * static_cast<float>(pos - start);
            piece->endW = startW + slope * static_cast<float>(overlapEnd - start);
            piece->slope = slope;
            piece->next = after;
        } else {
            piece = makePiece(pos, overlapEnd);
            if (!piece)
                break;
            if (overlapEnd < cur->end) {
                TSpanRecord* rest = NewRecord(rowState);
                if (!rest)
                    break;
                rest->start = overlapEnd;
                rest->end = cur->end;
                rest->startW = ValueAt(*cur, static_cast<float>(overlapEnd));
                rest->endW = cur->endW;
                rest->slope = cur->slope;
                rest->next = after;
                IndexRecord(index, rest);
                after = rest;
            }
            cur->end = pos;
            cur->endW = ValueAt(*cur, static_cast<float>(pos));
            piece->next = after;
            cur->next = piece;
        }
        sink(pos, overlapEnd);
        pos = overlapEnd;
        link = &piece->next;
        cur = piece->next;
    }
}
