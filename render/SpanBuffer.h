// Visibility for the software back end: per frame row, the spans drawn so far with their reciprocal depth.
#pragma once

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

    int32_t GetRows() const { return static_cast<int32_t>(m_Heads.size()); }
    int32_t GetUsed() const { return m_Used; }
    int32_t GetCapacity() const { return static_cast<int32_t>(m_Pool.size()); }
    const TSpanRecord* GetRow(int32_t row) const { return m_Heads[static_cast<size_t>(row)]; }
    void* GetPool() { return m_Pool.empty() ? nullptr : m_Pool.data(); }

private:
    TSpanRecord* NewRecord();

    std::vector<TSpanRecord*> m_Heads;
    // Per row, a record at or left of the last insertion: submissions run mostly left to right, so the walk
    // starts there instead of at the row's first record. Records are never unlinked within a frame.
    std::vector<TSpanRecord*> m_Hints;
    std::vector<TSpanRecord> m_Pool;
    int32_t m_Used = 0;
};
