// The span rows shared by the two run-length image formats. A coded row is a list of spans, each a head (a kind byte,
// then for most kinds a little-endian u16 pixel count) and its data bytes, closed by an end byte. A coding says how
// long a head is and what its span's data holds:
//     static constexpr uint8_t END_KIND, SKIP_KIND; // the end byte, the kind of transparent spans
//     static size_t DecodeHead(const uint8_t* p, size_t available, TRunSpan& s);
// DecodeHead reads the head at p (at least one byte there, available bytes in all), fills s and returns the head's
// length: 0 for an end byte, RUN_HEAD_CUT when the head is longer than available. The walkers here do the rest:
// validation of rows from a file, the row table, the walks of drawing and the pixel queries over validated rows,
// the content bounds, the copy into a fresh data section, and the row writer of the coders.
#pragma once

#include "core/ByteReader.h"
#include "core/DebugPrintf.h"
#include "render/Image.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

struct TRunSpan
{
    uint8_t kind = 0;
    int32_t count = 0; // pixels
    const uint8_t* data = nullptr;
    size_t dataBytes = 0;
    // Alpha codes in the data, each at most 31: the first at alphaAt, then every alphaStep bytes (0: none).
    uint8_t alphaAt = 0, alphaStep = 0;
};

constexpr size_t RUN_HEAD_CUT = SIZE_MAX;

inline uint16_t ReadLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The next span of a validated row (no bounds); false at the row's end.
template <class Coding>
inline bool NextRunSpan(const uint8_t*& p, TRunSpan& span)
{
    if (Coding::DecodeHead(p, SIZE_MAX, span) == 0)
        return false;
    p = span.data + span.dataBytes;
    return true;
}

// Walks a row from a file: its length up to and including the end byte, or 0 when it runs past available bytes,
// past width pixels or carries an alpha code above 31. pixels (when given) gets the covered width.
template <class Coding>
size_t MeasureRunRow(const uint8_t* row, size_t available, int32_t width, int32_t* pixels)
{
    size_t at = 0;
    int64_t covered = 0;
    for (;;) {
        if (at >= available)
            return 0;
        TRunSpan s;
        const size_t head = Coding::DecodeHead(row + at, available - at, s);
        if (head == RUN_HEAD_CUT)
            return 0;
        if (head == 0) {
            if (pixels)
                *pixels = static_cast<int32_t>(covered);
            return at + 1;
        }
        at += head;
        if (available - at < s.dataBytes)
            return 0;
        if (s.alphaStep)
            for (size_t i = s.alphaAt; i < s.dataBytes; i += s.alphaStep)
                if (row[at + i] > 31)
                    return 0;
        at += s.dataBytes;
        covered += s.count;
        if (covered > width)
            return 0;
    }
}

// Reads the table of height row offsets at tableAt and validates the row at each; who names the image in the
// debug line that says what is wrong. With separateRows, no row may share bytes with the header, the row table or
// another row: each row is checked alone, so an image that changes its rows in place (pixel format, gamma) would
// otherwise rewrite bytes another row was checked with.
template <class Coding>
bool ReadRunRowTable(const std::vector<uint8_t>& file, size_t tableAt, int32_t width, int32_t height,
                     std::vector<uint32_t>& offsets, const char* who, bool separateRows = false)
{
    CByteReader r(file);
    r.Seek(tableAt);
    if (!r.CanRead(static_cast<uint64_t>(height), 4)) {
        DebugPrintf("%s: row table past the end of the file\n", who);
        return false;
    }
    const size_t size = file.size();
    const size_t tableEnd = tableAt + 4 * static_cast<size_t>(height);
    std::vector<std::pair<uint32_t, size_t>> extents;
    offsets.resize(static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t offset = r.ReadU32();
        const size_t length =
            offset >= size ? 0 : MeasureRunRow<Coding>(file.data() + offset, size - offset, width, nullptr);
        if (length == 0) {
            DebugPrintf("%s: row %d is corrupt\n", who, y);
            return false;
        }
        if (separateRows && offset < tableEnd) {
            DebugPrintf("%s: row %d overlaps the header or the row table\n", who, y);
            return false;
        }
        offsets[static_cast<size_t>(y)] = offset;
        if (separateRows)
            extents.emplace_back(offset, length);
    }
    std::sort(extents.begin(), extents.end());
    for (size_t i = 1; i < extents.size(); ++i) {
        if (extents[i].first < extents[i - 1].first + extents[i - 1].second) {
            DebugPrintf("%s: rows overlap at offset %u\n", who, extents[i].first);
            return false;
        }
    }
    return true;
}

// op(span, first) for every span of a validated row; first is the span's first column.
template <class Coding, class Op>
inline void ForEachRunSpan(const uint8_t* p, Op&& op)
{
    int32_t pos = 0;
    TRunSpan s;
    while (NextRunSpan<Coding>(p, s)) {
        op(static_cast<const TRunSpan&>(s), pos);
        pos += s.count;
    }
}

// op(span, first, a, b) for every span of a validated row that reaches into columns x..end-1; a..b-1 are the
// columns it covers there, first its own first column.
template <class Coding, class Op>
inline void ForRunSpansInRange(const uint8_t* p, int32_t x, int32_t end, Op&& op)
{
    int32_t pos = 0;
    TRunSpan s;
    while (pos < end && NextRunSpan<Coding>(p, s)) {
        const int32_t first = pos;
        pos += s.count;
        if (pos > x)
            op(static_cast<const TRunSpan&>(s), first, std::max(first, x), std::min(pos, end));
    }
}

// The span of a validated row that covers column x; false when the row ends before it.
template <class Coding>
inline bool FindRunSpanAt(const uint8_t* p, int32_t x, TRunSpan& span)
{
    int32_t pos = 0;
    while (NextRunSpan<Coding>(p, span)) {
        if (x >= pos && x < pos + span.count)
            return true;
        pos += span.count;
    }
    return false;
}

// The bounds an image file stores: for coded rows the box of every span but the skips, from the first row that
// does not end at once; the whole image for raw rows; all zero without data or spans.
template <class Coding>
TImageRect RunRowsBounds(const std::vector<uint8_t>& file, const std::vector<uint32_t>& rowOffsets, bool coded,
                         int32_t width, int32_t height)
{
    if (file.empty())
        return TImageRect{0, 0, 0, 0};
    if (!coded)
        return TImageRect{0, 0, width - 1, height - 1};
    int32_t top = -1;
    for (int32_t y = 0; y < height; ++y)
        if (file[rowOffsets[static_cast<size_t>(y)]] != Coding::END_KIND) {
            top = y;
            break;
        }
    if (top < 0)
        return TImageRect{0, 0, 0, 0};
    int32_t left = INT32_MAX, right = INT32_MIN, bottom = -1;
    for (int32_t y = top; y < height; ++y)
        ForEachRunSpan<Coding>(file.data() + rowOffsets[static_cast<size_t>(y)], [&](const TRunSpan& s, int32_t first) {
            if (s.kind == Coding::SKIP_KIND)
                return;
            left = std::min(left, first);
            right = std::max(right, first + s.count - 1);
            bottom = y;
        });
    if (bottom < 0)
        return TImageRect{0, 0, 0, 0};
    return TImageRect{left, top, right, bottom};
}

// A data section for validated rows: the table of row offsets (each counted from base, where the section will
// start in the file), then every row's bytes up to its end byte, in row order.
template <class Coding>
std::vector<uint8_t> PackRunRows(const std::vector<uint8_t>& file, const std::vector<uint32_t>& rowOffsets,
                                 int32_t width, size_t base)
{
    std::vector<uint8_t> data(4 * rowOffsets.size());
    for (size_t y = 0; y < rowOffsets.size(); ++y) {
        const uint32_t offset = static_cast<uint32_t>(base + data.size());
        memcpy(data.data() + 4 * y, &offset, 4);
        const uint8_t* row = file.data() + rowOffsets[y];
        const size_t length = MeasureRunRow<Coding>(row, file.size() - rowOffsets[y], width, nullptr);
        data.insert(data.end(), row, row + length);
    }
    return data;
}

// Appends the spans of one row that a coder builds pixel by pixel. A long span's u16 count and a short span's
// count (added to its kind byte) are written when the span closes.
class CRunRowWriter
{
public:
    explicit CRunRowWriter(std::vector<uint8_t>& out) : m_Out(out), m_Start(out.size()) {}

    // The kind of the open span, -1 before the first; and its pixels so far.
    int32_t Kind() const { return m_Kind; }
    int32_t Count() const { return m_Count; }

    // Closes the open span and starts one of kind.
    void Open(int32_t kind, bool shortForm)
    {
        Close();
        m_Kind = kind;
        m_Short = shortForm;
        m_Count = 0;
        m_Head = m_Out.size();
        m_Out.push_back(static_cast<uint8_t>(kind));
        if (!shortForm) {
            m_Out.push_back(0);
            m_Out.push_back(0);
        }
    }
    void Push(uint8_t b) { m_Out.push_back(b); }
    void AddPixel() { ++m_Count; }

    // Closes the row with endByte; a trailing skip is dropped, its kind byte becoming the end byte. Returns the
    // bytes the row took.
    size_t Finish(int32_t skipKind, uint8_t endByte)
    {
        if (m_Kind == skipKind) {
            m_Out.resize(m_Head + 1);
            m_Out[m_Head] = endByte;
        } else {
            Close();
            m_Out.push_back(endByte);
        }
        return m_Out.size() - m_Start;
    }

private:
    void Close()
    {
        if (m_Kind < 0)
            return;
        if (m_Short) {
            m_Out[m_Head] = static_cast<uint8_t>(m_Kind + m_Count);
        } else {
            m_Out[m_Head + 1] = static_cast<uint8_t>(m_Count & 0xff);
            m_Out[m_Head + 2] = static_cast<uint8_t>(m_Count >> 8);
        }
    }

    std::vector<uint8_t>& m_Out;
    size_t m_Start;
    size_t m_Head = 0;
    int32_t m_Kind = -1;
    int32_t m_Count = 0;
    bool m_Short = false;
};
