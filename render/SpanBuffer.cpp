// Span insertion: per overlap the nearer span takes the whole overlap.
#include "render/SpanBuffer.h"

#include <algorithm>

void CSpanBuffer::Reset()
{
    std::fill(m_Heads.begin(), m_Heads.end(), nullptr);
    std::fill(m_Hints.begin(), m_Hints.end(), nullptr);
    m_Used = 0;
}

void CSpanBuffer::Resize(int32_t rows, int32_t columns)
{
    rows = std::max(rows, 0);
    columns = std::max(columns, 0);
    m_Heads.assign(static_cast<size_t>(rows), nullptr);
    m_Hints.assign(static_cast<size_t>(rows), nullptr);
    const size_t capacity = static_cast<size_t>(rows) * static_cast<size_t>(columns) / 3;
    if (m_Pool.size() < capacity)
        m_Pool.assign(capacity, TSpanRecord{});
    m_Used = 0;
}

TSpanRecord* CSpanBuffer::NewRecord()
{
    if (m_Used >= static_cast<int32_t>(m_Pool.size()))
        return nullptr;
    return &m_Pool[static_cast<size_t>(m_Used++)];
}

namespace {

float ValueAt(const TSpanRecord& r, float x) { return r.startW + r.slope * (x - static_cast<float>(r.start)); }

// Whether the new span is in front of the recorded one over their overlap [o0, o1).
bool NewInFront(const TSpanRecord& rec, float newStartW, float newEndW, float newSlope, int32_t newStart, int32_t o0,
                int32_t o1)
{
    const float rMax = std::max(rec.startW, rec.endW), rMin = std::min(rec.startW, rec.endW);
    const float nMax = std::max(newStartW, newEndW), nMin = std::min(newStartW, newEndW);
    if (rMax < nMin)
        return true;
    if (nMax < rMin)
        return false;
    const float m = static_cast<float>(o0 + o1) * 0.5f;
    const float rv = ValueAt(rec, m);
    const float nv = newStartW + newSlope * (m - static_cast<float>(newStart));
    return nv > rv;
}

} // namespace

void CSpanBuffer::InsertSpan(int32_t row, int32_t start, int32_t end, float startW, float endW, float slope,
                             bool write, TSpanSink sink, void* context)
{
    if (row < 0 || row >= static_cast<int32_t>(m_Heads.size()) || end <= start)
        return;
    if (static_cast<int32_t>(m_Pool.size()) - m_Used < SPAN_POOL_RESERVE)
        return;

    // A piece of the new span as a record.
    auto makePiece = [&](int32_t a, int32_t b) -> TSpanRecord* {
        TSpanRecord* p = NewRecord();
        if (!p)
            return nullptr;
        p->start = a;
        p->end = b;
        p->startW = startW + slope * static_cast<float>(a - start);
        p->endW = startW + slope * static_cast<float>(b - start);
        p->slope = slope;
        p->next = nullptr;
        return p;
    };

    TSpanRecord** link = &m_Heads[static_cast<size_t>(row)];
    TSpanRecord* cur = *link;
    TSpanRecord* hint = m_Hints[static_cast<size_t>(row)];
    // The record just before the new span: the next span of the same area (the other half of a quad) usually
    // starts after it.
    TSpanRecord* before = nullptr;
    if (hint && hint->start <= start) {
        // Nothing of the new span can lie before the hint, so nothing is ever linked in front of it.
        cur = hint;
        link = nullptr;
        before = hint;
    }
    TSpanRecord* last = nullptr;
    while (cur && cur->end <= start) {
        before = cur;
        last = cur;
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
                last = p;
            }
            sink(context, pos, end);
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
                last = p;
            }
            sink(context, pos, cur->start);
            pos = cur->start;
        }
        const int32_t overlapEnd = std::min(end, cur->end);
        if (!NewInFront(*cur, startW, endW, slope, start, pos, overlapEnd)) {
            pos = overlapEnd;
            last = cur;
            link = &cur->next;
            cur = cur->next;
            continue;
        }
        if (!write) {
            sink(context, pos, overlapEnd);
            pos = overlapEnd;
            last = cur;
            link = &cur->next;
            cur = cur->next;
            continue;
        }
        // The new span takes [pos, overlapEnd) of the record; the record keeps what lies outside it.
        TSpanRecord* piece;
        TSpanRecord* after = cur->next;
        if (pos == cur->start) {
            if (overlapEnd < cur->end) {
                TSpanRecord* rest = NewRecord();
                if (!rest)
                    break;
                rest->start = overlapEnd;
                rest->end = cur->end;
                rest->startW = ValueAt(*cur, static_cast<float>(overlapEnd));
                rest->endW = cur->endW;
                rest->slope = cur->slope;
                rest->next = after;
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
                TSpanRecord* rest = NewRecord();
                if (!rest)
                    break;
                rest->start = overlapEnd;
                rest->end = cur->end;
                rest->startW = ValueAt(*cur, static_cast<float>(overlapEnd));
                rest->endW = cur->endW;
                rest->slope = cur->slope;
                rest->next = after;
                after = rest;
            }
            cur->end = pos;
            cur->endW = ValueAt(*cur, static_cast<float>(pos));
            piece->next = after;
            cur->next = piece;
        }
        sink(context, pos, overlapEnd);
        pos = overlapEnd;
        last = piece;
        link = &piece->next;
        cur = piece->next;
    }
    if (last)
        m_Hints[static_cast<size_t>(row)] = before ? before : m_Heads[static_cast<size_t>(row)];
}
