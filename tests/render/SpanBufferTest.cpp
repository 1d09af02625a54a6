// Span buffer: visibility per overlap, recording, splitting and the pool reserve.
#include "render/SpanBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace {

using TPieces = std::vector<std::pair<int32_t, int32_t>>;

// A repeatable sequence of 15-bit numbers (the classic linear-congruential step), so each test sees the same spans.
struct TSequence
{
    uint32_t seed;
    uint32_t operator()()
    {
        seed = seed * 214013u + 2531011u;
        return (seed >> 16) & 0x7FFF;
    }
};

void Collect(void* context, int32_t x0, int32_t x1) { static_cast<TPieces*>(context)->push_back({x0, x1}); }

TPieces Insert(CSpanBuffer& b, int32_t row, int32_t x0, int32_t x1, float w0, float w1, bool write)
{
    TPieces pieces;
    const float slope = x1 > x0 ? (w1 - w0) / static_cast<float>(x1 - x0) : 0.0f;
    b.InsertSpan(row, x0, x1, w0, w1, slope, write, &Collect, &pieces);
    return pieces;
}

// The recorded spans of a row as (start, end) pairs, checking that they are ordered and disjoint.
TPieces Row(const CSpanBuffer& b, int32_t row)
{
    TPieces out;
    int32_t last = -1000000;
    for (const TSpanRecord* r = b.GetRow(row); r; r = b.Next(r)) {
        EXPECT_LT(r->start, r->end);
        EXPECT_GE(r->start, last);
        last = r->end;
        out.push_back({r->start, r->end});
    }
    return out;
}

TPieces Merge(TPieces p)
{
    TPieces out;
    for (const auto& x : p) {
        if (!out.empty() && out.back().second == x.first)
            out.back().second = x.second;
        else
            out.push_back(x);
    }
    return out;
}

} // namespace

TEST(SpanBuffer, VisibilityAgainstOneRecordedSpan)
{
    struct TCase
    {
        const char* name;
        int32_t x0, x1;
        float w0, w1;
        TPieces drawn;
        TPieces recorded; // after the insertion (write on)
    };
    // The recorded span is [10, 30) at 1/w 0.5.
    const TCase cases[] = {
        {"behind", 12, 28, 0.25f, 0.25f, {}, {{10, 30}}},
        {"in front, inside", 12, 28, 0.75f, 0.75f, {{12, 28}}, {{10, 12}, {12, 28}, {28, 30}}},
        {"in front, covering", 5, 40, 0.75f, 0.75f, {{5, 10}, {10, 30}, {30, 40}}, {{5, 10}, {10, 30}, {30, 40}}},
        {"behind, overhanging both ends", 0, 50, 0.25f, 0.25f, {{0, 10}, {30, 50}}, {{0, 10}, {10, 30}, {30, 50}}},
        {"equal depth keeps the first", 10, 30, 0.5f, 0.5f, {}, {{10, 30}}},
        {"in front over its start", 0, 20, 0.75f, 0.75f, {{0, 10}, {10, 20}}, {{0, 10}, {10, 20}, {20, 30}}},
        {"in front over its end", 20, 40, 0.75f, 0.75f, {{20, 30}, {30, 40}}, {{10, 20}, {20, 30}, {30, 40}}},
        {"disjoint after", 30, 35, 0.1f, 0.1f, {{30, 35}}, {{10, 30}, {30, 35}}},
        {"disjoint before", 2, 10, 0.1f, 0.1f, {{2, 10}}, {{2, 10}, {10, 30}}},
        {"empty", 20, 20, 0.9f, 0.9f, {}, {{10, 30}}},
        {"inverted", 25, 15, 0.9f, 0.9f, {}, {{10, 30}}},
        // Crossing depths: decided at the middle of the overlap [10, 30), where the new span is at 0.6.
        {"crossing, nearer at the middle", 10, 30, 0.3f, 0.9f, {{10, 30}}, {{10, 30}}},
        {"crossing, farther at the middle", 10, 30, 0.2f, 0.6f, {}, {{10, 30}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        CSpanBuffer b;
        b.Resize(4, 64);
        EXPECT_EQ(Insert(b, 1, 10, 30, 0.5f, 0.5f, true), (TPieces{{10, 30}}));
        EXPECT_EQ(Insert(b, 1, c.x0, c.x1, c.w0, c.w1, true), c.drawn);
        EXPECT_EQ(Row(b, 1), c.recorded);
        EXPECT_EQ(Row(b, 0), TPieces{});
    }
}

TEST(SpanBuffer, TestOnlyDrawsAgainAndRecordsNothing)
{
    CSpanBuffer b;
    b.Resize(2, 64);
    EXPECT_EQ(Insert(b, 0, 5, 20, 0.5f, 0.5f, false), (TPieces{{5, 20}}));
    EXPECT_EQ(Insert(b, 0, 5, 20, 0.5f, 0.5f, false), (TPieces{{5, 20}}));
    EXPECT_EQ(Row(b, 0), TPieces{});
    EXPECT_EQ(b.GetUsed(), 0);
    // Against a recorded span, test-only draws only the visible parts.
    Insert(b, 0, 10, 15, 0.9f, 0.9f, true);
    EXPECT_EQ(Insert(b, 0, 5, 20, 0.5f, 0.5f, false), (TPieces{{5, 10}, {15, 20}}));
    EXPECT_EQ(Row(b, 0), (TPieces{{10, 15}}));
}

TEST(SpanBuffer, SplitPartsKeepTheirSlope)
{
    CSpanBuffer b;
    b.Resize(1, 100);
    // A sloped far span, then a near one in its middle.
    Insert(b, 0, 0, 40, 0.1f, 0.5f, true);
    Insert(b, 0, 10, 20, 0.9f, 0.9f, true);
    const TSpanRecord* r = b.GetRow(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->start, 0);
    EXPECT_EQ(r->end, 10);
    EXPECT_NEAR(r->endW, 0.2f, 1e-6f);
    r = b.Next(r);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->start, 10);
    EXPECT_FLOAT_EQ(r->startW, 0.9f);
    r = b.Next(r);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->start, 20);
    EXPECT_EQ(r->end, 40);
    EXPECT_NEAR(r->startW, 0.3f, 1e-6f);
    EXPECT_NEAR(r->endW, 0.5f, 1e-6f);
    EXPECT_EQ(b.Next(r), nullptr);
    // A span between the two depths is seen only where the near one is not.
    EXPECT_EQ(Insert(b, 0, 0, 40, 0.6f, 0.6f, true), (TPieces{{0, 10}, {20, 40}}));
}

TEST(SpanBuffer, EveryColumnBelongsToTheNearestSpanDrawnSoFar)
{
    // Random-looking flat spans on one row against a per-column reference.
    CSpanBuffer b;
    b.Resize(64, 128); // room for every record of the row
    std::vector<float> depth(128, 0.0f);
    TSequence next{12345};
    for (int i = 0; i < 300; ++i) {
        const int32_t x0 = static_cast<int32_t>(next() % 120);
        const int32_t x1 = x0 + 1 + static_cast<int32_t>(next() % 30);
        const int32_t end = x1 > 128 ? 128 : x1;
        const float w = static_cast<float>(next() % 1000 + 1) / 1000.0f;
        const TPieces drawn = Insert(b, 0, x0, end, w, w, true);
        TPieces expected;
        for (int32_t x = x0; x < end; ++x)
            if (w > depth[static_cast<size_t>(x)]) {
                if (!expected.empty() && expected.back().second == x)
                    expected.back().second = x + 1;
                else
                    expected.push_back({x, x + 1});
                depth[static_cast<size_t>(x)] = w;
            }
        ASSERT_EQ(Merge(drawn), expected) << "span " << i;
        Row(b, 0);
    }
}

// The rule written out plainly: each row a sorted array of records walked from its first one, every overlap taken
// whole by the nearer span (compared at the overlap's middle unless their ranges of 1/w do not meet).
class CPlainSpanRows
{
public:
    struct TRecord
    {
        int32_t start, end;
        float startW, endW, slope;
    };
    explicit CPlainSpanRows(int32_t rows) : m_Rows(static_cast<size_t>(rows)) {}
    TPieces Insert(int32_t row, int32_t start, int32_t end, float startW, float endW, float slope, bool write)
    {
        std::vector<TRecord>& recs = m_Rows[static_cast<size_t>(row)];
        const float newMax = startW < endW ? endW : startW, newMin = endW < startW ? endW : startW;
        auto piece = [&](int32_t a, int32_t b) {
            return TRecord{a, b, startW + slope * static_cast<float>(a - start),
                           startW + slope * static_cast<float>(b - start), slope};
        };
        auto valueAt = [](const TRecord& r, float x) { return r.startW + r.slope * (x - static_cast<float>(r.start)); };
        auto inFront = [&](const TRecord& r, int32_t o0, int32_t o1) {
            const float rMax = r.startW < r.endW ? r.endW : r.startW, rMin = r.endW < r.startW ? r.endW : r.startW;
            if (rMax < newMin)
                return true;
            if (newMax < rMin)
                return false;
            const float m = static_cast<float>(o0 + o1) * 0.5f;
            return startW + slope * (m - static_cast<float>(start)) > valueAt(r, m);
        };
        TPieces drawn;
        std::vector<TRecord> out;
        size_t i = 0;
        while (i < recs.size() && recs[i].end <= start)
            out.push_back(recs[i++]);
        int32_t pos = start;
        while (pos < end) {
            if (i == recs.size() || recs[i].start >= end) {
                if (write)
                    out.push_back(piece(pos, end));
                drawn.push_back({pos, end});
                break;
            }
            const TRecord cur = recs[i];
            if (cur.start > pos) {
                if (write)
                    out.push_back(piece(pos, cur.start));
                drawn.push_back({pos, cur.start});
                pos = cur.start;
            }
            const int32_t overlapEnd = end < cur.end ? end : cur.end;
            if (!inFront(cur, pos, overlapEnd) || !write) {
                if (inFront(cur, pos, overlapEnd))
                    drawn.push_back({pos, overlapEnd});
                out.push_back(cur);
                ++i;
                pos = overlapEnd;
                continue;
            }
            if (pos > cur.start)
                out.push_back(TRecord{cur.start, pos, cur.startW, valueAt(cur, static_cast<float>(pos)), cur.slope});
            out.push_back(piece(pos, overlapEnd));
            if (overlapEnd < cur.end)
                out.push_back(
                    TRecord{overlapEnd, cur.end, valueAt(cur, static_cast<float>(overlapEnd)), cur.endW, cur.slope});
            drawn.push_back({pos, overlapEnd});
            ++i;
            pos = overlapEnd;
        }
        out.insert(out.end(), recs.begin() + static_cast<ptrdiff_t>(i), recs.end());
        recs.swap(out);
        return drawn;
    }
    const std::vector<TRecord>& Row(int32_t row) const { return m_Rows[static_cast<size_t>(row)]; }

private:
    std::vector<std::vector<TRecord>> m_Rows;
};

TEST(SpanBuffer, ShortcutsIntoLongRowsGiveWhatAWalkFromTheRowStartGives)
{
    // Thousands of sloped spans of every width over a few full-width rows, drawn and tested, in an order that
    // jumps about as the triangles of a scene do: the buffer's walks start at remembered records and at its row
    // index, and must see and record exactly what a walk from each row's first record does. The widths take the
    // row index over one and over several words of its bits, and a reset half way must forget them. The last case
    // also draws past the frame's last column, where the row index has no entries.
    struct TCase
    {
        int32_t width;
        int32_t rows;
        int32_t overhang; // columns past the frame a span may reach
    };
    for (const TCase c : {TCase{640, 6, 0}, TCase{1900, 3, 0}, TCase{100, 8, 0}, TCase{100, 4, 200}}) {
        SCOPED_TRACE(c.width);
        SCOPED_TRACE(c.overhang);
        CSpanBuffer b;
        b.Resize(64, c.width);
        TSequence next{2024};
        int32_t longest = 0;
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1)
                b.Reset();
            CPlainSpanRows plain(c.rows);
            for (int i = 0; i < 4000; ++i) {
                const int32_t row = static_cast<int32_t>(next() % static_cast<uint32_t>(c.rows));
                const int32_t width =
                    next() % 8 == 0 ? 1 + static_cast<int32_t>(next() % 300) : 1 + static_cast<int32_t>(next() % 12);
                // Runs of neighbouring spans, as a mesh's triangles come, broken by jumps; a few begin left of
                // the first column.
                const int32_t x0 = static_cast<int32_t>(next() % static_cast<uint32_t>(c.width + c.overhang + 20)) - 20;
                const int32_t x1 = std::min(x0 + width, c.width + c.overhang);
                if (x1 <= 0)
                    continue;
                const float w0 = static_cast<float>(next() % 1000 + 1) / 1000.0f;
                const float w1 = static_cast<float>(next() % 1000 + 1) / 1000.0f;
                const float slope = (w1 - w0) / static_cast<float>(x1 - x0);
                const bool write = next() % 5 != 0;
                TPieces drawn;
                b.InsertSpan(row, x0, x1, w0, w1, slope, write, &Collect, &drawn);
                ASSERT_EQ(drawn, plain.Insert(row, x0, x1, w0, w1, slope, write)) << "span " << i;
                if (i % 97 == 0 || i == 3999) {
                    const auto& expected = plain.Row(row);
                    size_t k = 0;
                    for (const TSpanRecord* r = b.GetRow(row); r; r = b.Next(r), ++k) {
                        ASSERT_LT(k, expected.size()) << "span " << i;
                        EXPECT_EQ(r->start, expected[k].start);
                        EXPECT_EQ(r->end, expected[k].end);
                        EXPECT_EQ(r->startW, expected[k].startW);
                        EXPECT_EQ(r->endW, expected[k].endW);
                        EXPECT_EQ(r->slope, expected[k].slope);
                    }
                    EXPECT_EQ(k, expected.size()) << "span " << i;
                    // Every record made is linked into its row: none is lost when a record is reused or split.
                    size_t total = 0;
                    for (int32_t y = 0; y < c.rows; ++y)
                        total += plain.Row(y).size();
                    EXPECT_EQ(static_cast<size_t>(b.GetUsed()), total) << "span " << i;
                    longest = std::max(longest, static_cast<int32_t>(k));
                }
            }
            ASSERT_LT(b.GetUsed() + SPAN_POOL_RESERVE, b.GetCapacity()) << "no span may have been dropped";
        }
        EXPECT_GT(longest, std::min(150, c.width / 4))
            << "the rows should have grown long enough to need the shortcuts";
    }
}

TEST(SpanBuffer, PoolReserveAndReset)
{
    CSpanBuffer b;
    b.Resize(3, 30); // 30 records
    EXPECT_EQ(b.GetCapacity(), 30);
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(Insert(b, 0, i * 3, i * 3 + 2, 0.5f, 0.5f, true).size(), 1u);
    EXPECT_EQ(b.GetUsed(), 10);
    // Exactly 20 free: still taken.
    EXPECT_EQ(Insert(b, 2, 0, 10, 0.5f, 0.5f, true), (TPieces{{0, 10}}));
    // Fewer than 20 free records: the span is dropped, not drawn.
    EXPECT_EQ(Insert(b, 1, 0, 10, 0.5f, 0.5f, true), TPieces{});
    EXPECT_EQ(Insert(b, 1, 0, 10, 0.5f, 0.5f, false), TPieces{});
    b.Reset();
    EXPECT_EQ(b.GetUsed(), 0);
    EXPECT_EQ(Row(b, 0), TPieces{});
    EXPECT_EQ(Insert(b, 1, 0, 10, 0.5f, 0.5f, true), (TPieces{{0, 10}}));
    // Out-of-range rows are ignored.
    EXPECT_EQ(Insert(b, 3, 0, 10, 0.5f, 0.5f, true), TPieces{});
    EXPECT_EQ(Insert(b, -1, 0, 10, 0.5f, 0.5f, true), TPieces{});
}

// A reset with nothing recorded since the last one has nothing to clear (spans tested without writing take no
// record); one after records were written clears their rows, bits and coarse view however many empty resets came
// in between.
TEST(SpanBuffer, ResetsWithNothingRecordedBetweenThem)
{
    CSpanBuffer b;
    b.Resize(16, 64);
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        for (int32_t row = 0; row < 16; ++row)
            EXPECT_EQ(Insert(b, row, 0, 64, 0.5f, 0.5f, true), (TPieces{{0, 64}}));
        EXPECT_TRUE(b.IsHidden(0, 16, 0, 64, 0.25f));
        b.Reset();
        b.Reset();
        EXPECT_EQ(b.GetUsed(), 0);
        EXPECT_FALSE(b.IsHidden(0, 16, 0, 64, 0.25f));
        // Tested without a write: drawn, but nothing recorded, and the next reset has nothing to clear.
        EXPECT_EQ(Insert(b, 3, 10, 20, 0.75f, 0.75f, false), (TPieces{{10, 20}}));
        EXPECT_EQ(b.GetUsed(), 0);
        EXPECT_EQ(Row(b, 3), TPieces{});
        b.Reset();
        // After the empty frame a span is cut by nothing but what this frame records.
        EXPECT_EQ(Insert(b, 5, 0, 32, 0.5f, 0.5f, true), (TPieces{{0, 32}}));
        EXPECT_EQ(Insert(b, 5, 8, 24, 0.25f, 0.25f, true), TPieces{});
        EXPECT_EQ(Insert(b, 6, 8, 24, 0.25f, 0.25f, true), (TPieces{{8, 24}}));
        EXPECT_EQ(Row(b, 5), (TPieces{{0, 32}}));
        b.Reset();
    }
}

TEST(SpanBuffer, SpansAreCutToTheColumnsARecordHolds)
{
    CSpanBuffer b;
    b.Resize(2, 64);
    // Past the last column a record holds nothing is tested or recorded; what is inside is.
    EXPECT_EQ(Insert(b, 0, 30000, 40000, 0.5f, 0.5f, true), (TPieces{{30000, SPAN_COLUMN_MAX}}));
    EXPECT_EQ(Row(b, 0), (TPieces{{30000, SPAN_COLUMN_MAX}}));
    EXPECT_EQ(Insert(b, 0, 32000, 33000, 0.25f, 0.25f, true), TPieces{});
    EXPECT_EQ(Insert(b, 0, 32000, 33000, 0.75f, 0.75f, false), (TPieces{{32000, SPAN_COLUMN_MAX}}));
    EXPECT_EQ(Insert(b, 0, SPAN_COLUMN_MAX, 40000, 0.75f, 0.75f, true), TPieces{});

    // Before the first one likewise, with the depths still measured from the span's own start.
    const float slope = 0.5f / 40000.0f;
    EXPECT_EQ(Insert(b, 1, -40000, 0, 0.25f, 0.75f, true), (TPieces{{SPAN_COLUMN_MIN, 0}}));
    const TSpanRecord* r = b.GetRow(1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->start, SPAN_COLUMN_MIN);
    EXPECT_EQ(r->end, 0);
    EXPECT_EQ(r->startW, 0.25f + slope * static_cast<float>(SPAN_COLUMN_MIN + 40000));
    EXPECT_EQ(r->endW, 0.25f + slope * 40000.0f);
    EXPECT_EQ(b.Next(r), nullptr);
    EXPECT_EQ(Insert(b, 1, -50000, SPAN_COLUMN_MIN, 0.9f, 0.9f, true), TPieces{});
}

TEST(SpanBuffer, WalksFindTheRowsEndAfterThePoolGrows)
{
    // Walks stop at the row's end without asking for it: a pool made again by a larger frame must stop them too,
    // whether a span runs past the row's last record, starts inside it or lands on a row never drawn.
    CSpanBuffer b;
    b.Resize(2, 64);
    EXPECT_EQ(Insert(b, 0, 0, 4, 0.5f, 0.5f, true), (TPieces{{0, 4}}));
    b.Resize(40, 640);
    ASSERT_GT(b.GetCapacity(), 1000);
    EXPECT_EQ(Insert(b, 0, 100, 110, 0.5f, 0.5f, true), (TPieces{{100, 110}}));
    EXPECT_EQ(Merge(Insert(b, 0, 90, 130, 0.75f, 0.75f, true)), (TPieces{{90, 130}}));
    EXPECT_EQ(Insert(b, 0, 125, 200, 0.25f, 0.25f, true), (TPieces{{130, 200}}));
    EXPECT_EQ(Insert(b, 0, 195, 210, 0.25f, 0.25f, false), (TPieces{{200, 210}}));
    EXPECT_EQ(Merge(Row(b, 0)), (TPieces{{90, 200}}));
    EXPECT_EQ(Insert(b, 39, 600, 640, 0.5f, 0.5f, true), (TPieces{{600, 640}}));
    EXPECT_EQ(Row(b, 39), (TPieces{{600, 640}}));
    b.Reset();
    EXPECT_EQ(Insert(b, 0, 0, 640, 0.5f, 0.5f, true), (TPieces{{0, 640}}));
    EXPECT_EQ(Insert(b, 0, 639, 640, 0.25f, 0.25f, true), TPieces{});
}

TEST(SpanBuffer, InsertWithinGivesWhatTheCheckedInsertGives)
{
    // The insert that leaves the bounds checks to its caller must see and record exactly what the checked one does
    // for spans inside the buffer: sloped spans of every width, tested and drawn, up to both edges of the row, over
    // one and over several words of the row index's bits.
    struct TCase
    {
        int32_t width;
        int32_t rows;
    };
    for (const TCase c : {TCase{64, 3}, TCase{640, 5}, TCase{1900, 2}}) {
        SCOPED_TRACE(c.width);
        CSpanBuffer checked, within;
        checked.Resize(c.rows, c.width);
        within.Resize(c.rows, c.width);
        ASSERT_EQ(within.GetColumns(), c.width);
        TSequence next{77};
        int32_t reachedEdges = 0;
        for (int i = 0; i < 3000; ++i) {
            const int32_t row = static_cast<int32_t>(next() % static_cast<uint32_t>(c.rows));
            const int32_t width =
                next() % 6 == 0 ? 1 + static_cast<int32_t>(next() % 200) : 1 + static_cast<int32_t>(next() % 10);
            const int32_t x0 = next() % 10 == 0 ? 0 : static_cast<int32_t>(next() % static_cast<uint32_t>(c.width));
            const int32_t x1 = std::min(x0 + width, c.width);
            if (x1 <= x0)
                continue;
            reachedEdges += (x0 == 0) + (x1 == c.width);
            const float w0 = static_cast<float>(next() % 1000 + 1) / 1000.0f;
            const float w1 = static_cast<float>(next() % 1000 + 1) / 1000.0f;
            const float slope = (w1 - w0) / static_cast<float>(x1 - x0);
            const bool write = next() % 4 != 0;
            TPieces expected, drawn;
            checked.Insert(row, x0, x1, w0, w1, slope, write, [&expected](int32_t a, int32_t b) {
                expected.push_back({a, b});
            });
            within.InsertWithin(row, x0, x1, w0, w1, slope, write, [&drawn](int32_t a, int32_t b) {
                drawn.push_back({a, b});
            });
            ASSERT_EQ(drawn, expected) << "span " << i;
        }
        EXPECT_GT(reachedEdges, 100);
        EXPECT_EQ(within.GetUsed(), checked.GetUsed());
        for (int32_t y = 0; y < c.rows; ++y) {
            const TSpanRecord* r = checked.GetRow(y);
            const TSpanRecord* q = within.GetRow(y);
            for (; r && q; r = checked.Next(r), q = within.Next(q)) {
                EXPECT_EQ(q->start, r->start);
                EXPECT_EQ(q->end, r->end);
                EXPECT_EQ(q->startW, r->startW);
                EXPECT_EQ(q->endW, r->endW);
                EXPECT_EQ(q->slope, r->slope);
            }
            EXPECT_EQ(r == nullptr, q == nullptr) << "row " << y;
        }
    }
}

TEST(SpanBuffer, HiddenRectanglesAreCoveredWhollyByFartherRecords)
{
    CSpanBuffer b;
    b.Resize(16, 24);
    // Rows 0-7, columns 0-15 covered at 1/w 0.5 by level spans; rows 0-7, columns 16-23 at 0.5 except one pixel.
    for (int32_t row = 0; row < 8; ++row) {
        Insert(b, row, 0, 16, 0.5f, 0.5f, true);
        Insert(b, row, 16, row == 5 ? 20 : 24, 0.5f, 0.5f, true);
        if (row == 5)
            Insert(b, row, 21, 24, 0.5f, 0.5f, true);
    }
    // A test-only span records nothing and covers nothing.
    Insert(b, 9, 0, 24, 0.9f, 0.9f, false);
    struct TCase
    {
        int32_t row0, row1, column0, column1;
        float nearest;
        bool hidden;
    } cases[] = {
        {0, 8, 0, 16, 0.4f, true},   // behind, over two whole cells
        {2, 5, 3, 12, 0.49f, true},  // behind, parts of two cells
        {0, 8, 0, 16, 0.5f, false},  // level with the records is not behind them
        {0, 8, 0, 17, 0.4f, true},   // one column into the next cell, which is covered there
        {5, 6, 19, 21, 0.4f, false}, // the uncovered pixel (row 5, column 20)
        {4, 6, 16, 20, 0.4f, true},  // next to it
        {7, 9, 0, 4, 0.4f, false},   // row 8 holds nothing
        {9, 10, 0, 4, 0.4f, false},  // nor does the tested row 9
        {0, 8, 2, 2, 0.4f, false},   // an empty rectangle
        {15, 17, 0, 4, 0.1f, false}, // outside the buffer
        {0, 1, 20, 25, 0.1f, false}, // outside the buffer
    };
    for (const TCase& c : cases)
        EXPECT_EQ(b.IsHidden(c.row0, c.row1, c.column0, c.column1, c.nearest), c.hidden)
            << c.row0 << ".." << c.row1 << " x " << c.column0 << ".." << c.column1 << " at " << c.nearest;
    // A nearer span written over part of a cell, sloping down to 0.3 at its far end, lowers the bound below the
    // level records it covers.
    Insert(b, 3, 2, 10, 0.8f, 0.3f, true);
    EXPECT_FALSE(b.IsHidden(0, 8, 0, 8, 0.4f));
    EXPECT_TRUE(b.IsHidden(0, 8, 0, 8, 0.29f));
    b.Reset();
    EXPECT_FALSE(b.IsHidden(0, 8, 0, 8, 0.0f));
}

TEST(SpanBuffer, NoSpanInsideAHiddenRectangleIsVisible)
{
    // Random sloped spans drawn over a small frame; after each, random rectangles the buffer calls hidden are
    // tried with spans inside them, 1/w at or below the bound at both ends: none of them may give a piece.
    CSpanBuffer b;
    b.Resize(24, 40);
    TSequence next{777};
    int32_t hiddenSeen = 0;
    for (int i = 0; i < 3000; ++i) {
        const int32_t row = static_cast<int32_t>(next() % 24);
        const int32_t x0 = static_cast<int32_t>(next() % 38);
        const int32_t x1 = std::min(40, x0 + 1 + static_cast<int32_t>(next() % 20));
        const float w0 = static_cast<float>(next() % 1000 + 1) / 1000.0f;
        const float w1 = static_cast<float>(next() % 1000 + 1) / 1000.0f;
        Insert(b, row, x0, x1, w0, w1, true);
        const int32_t r0 = static_cast<int32_t>(next() % 24),
                      r1 = std::min(24, r0 + 1 + static_cast<int32_t>(next() % 4));
        const int32_t c0 = static_cast<int32_t>(next() % 38),
                      c1 = std::min(40, c0 + 1 + static_cast<int32_t>(next() % 6));
        const float nearest = static_cast<float>(next() % 1000) / 1000.0f;
        if (!b.IsHidden(r0, r1, c0, c1, nearest))
            continue;
        ++hiddenSeen;
        for (int32_t r = r0; r < r1; ++r) {
            const int32_t a = c0 + static_cast<int32_t>(next() % static_cast<uint32_t>(c1 - c0));
            const int32_t e = a + 1 + static_cast<int32_t>(next() % static_cast<uint32_t>(c1 - a));
            const float wa = nearest * static_cast<float>(next() % 1001) / 1000.0f;
            EXPECT_TRUE(Insert(b, r, a, e, wa, nearest, false).empty()) << "span " << i << " row " << r;
            EXPECT_TRUE(Insert(b, r, a, e, nearest, wa, false).empty()) << "span " << i << " row " << r;
        }
    }
    // The test means something only if the buffer does call rectangles hidden.
    EXPECT_GT(hiddenSeen, 50);
}
