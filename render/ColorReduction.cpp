// Colour reduction by iterative merging, palette lookup and span coding of paletted rows.
//
// The reduction removes, each round, the colour that matters least (count x distance to its nearest neighbour,
// sorted with an exchange sort whose order among equal scores decides ties). The list stays almost sorted from
// round to round, so the exchange sort is simulated: positions that no later entry beats are skipped in runs, and
// the chains of larger entries are found with a max tree. The outcome is the pairwise algorithm's, entry for entry.
#include "render/ColorReduction.h"

#include "core/ByteWriter.h"
#include "render/DibImage.h"
#include "render/Pixel16.h"
#include "render/RleImage.h"
#include "render/RunLengthSpans.h"

#include <algorithm>
#include <cstring>

namespace {

struct TColorEntry
{
    uint16_t key = 0;
    uint32_t count = 0;
    int32_t partner = -1; // key of the nearest other entry, -1 before it was computed
    // Count times squared distance to the partner. A squared distance can reach 31² + 63² + 31² =
    // 5891, so the product with a 32-bit count needs 64 bits.
    int64_t score = 0;
};

// Max tree over list positions, for "first position after p whose score is above v".
class CScoreTree
{
public:
    // Leaves start at index m_Size, the first power of two not below n, and node i covers its
    // children 2i and 2i + 1. Five entries give m_Size 8 and leaves 8 to 15; the unused leaves
    // hold INT64_MIN, which is above no score.
    void Build(const std::vector<TColorEntry>& list, size_t n)
    {
        m_Size = 1;
        while (m_Size < n)
            m_Size <<= 1;
        m_Max.assign(2 * m_Size, INT64_MIN);
        for (size_t i = 0; i < n; ++i)
            m_Max[m_Size + i] = list[i].score;
        for (size_t i = m_Size - 1; i >= 1; --i)
            m_Max[i] = std::max(m_Max[2 * i], m_Max[2 * i + 1]);
    }
    // Writes one leaf and refreshes its ancestors up to the root, node 1.
    void Set(size_t pos, int64_t v)
    {
        size_t i = m_Size + pos;
        m_Max[i] = v;
        for (i >>= 1; i >= 1; i >>= 1)
            m_Max[i] = std::max(m_Max[2 * i], m_Max[2 * i + 1]);
    }
    // The largest score from a position to the end. Both ends climb together, and a node is taken
    // when its parent would reach outside the range: with m_Size 8 and from 3, it reads leaf 11
    // and then node 3, which covers positions 4 to 7.
    int64_t MaxFrom(size_t from) const
    {
        int64_t best = INT64_MIN;
        size_t lo = m_Size + from, hi = 2 * m_Size - 1;
        while (lo <= hi) {
            if (lo & 1)
                best = std::max(best, m_Max[lo++]);
            if (!(hi & 1))
                best = std::max(best, m_Max[hi--]);
            lo >>= 1;
            hi >>= 1;
        }
        return best;
    }
    // The first position >= from whose score is greater than v, or npos.
    size_t FirstAbove(size_t from, int64_t v) const
    {
        if (from >= m_Size)
            return SIZE_MAX;
        return Descend(1, 0, m_Size, from, v);
    }

private:
    // Searches the half-open range lo to hi under a node. Trying the left half first makes the
    // result the earliest position, and subtrees before from or without a larger score are cut off
    // at once.
    size_t Descend(size_t node, size_t lo, size_t hi, size_t from, int64_t v) const
    {
        if (hi <= from || m_Max[node] <= v)
            return SIZE_MAX;
        if (hi - lo == 1)
            return lo;
        const size_t mid = (lo + hi) / 2;
        const size_t left = Descend(2 * node, lo, mid, from, v);
        if (left != SIZE_MAX)
            return left;
        return Descend(2 * node + 1, mid, hi, from, v);
    }

    size_t m_Size = 1;
    std::vector<int64_t> m_Max;
};

// Positions i where score[i] < score[i + 1], as a bit set: the exchange sort changes nothing before the first.
class CAscentSet
{
public:
    void Build(const std::vector<TColorEntry>& list, size_t n)
    {
        // The spare word keeps the bit at position n addressable when n is a multiple of 64.
        m_Words.assign(n / 64 + 2, 0);
        for (size_t i = 0; i + 1 < n; ++i)
            if (list[i].score < list[i + 1].score)
                m_Words[i / 64] |= uint64_t(1) << (i % 64);
    }
    // Re-tests the pairs around position p.
    void Update(const std::vector<TColorEntry>& list, size_t n, size_t p)
    {
        // A changed score at p affects only the pairs (p - 1, p) and (p, p + 1). After the last
        // entry is removed, p may equal the new n; then only the bit of the new last entry is
        // cleared, as it no longer has a successor.
        for (size_t i = p == 0 ? 0 : p - 1; i <= p && i < n; ++i) {
            const bool ascent = i + 1 < n && list[i].score < list[i + 1].score;
            if (ascent)
                m_Words[i / 64] |= uint64_t(1) << (i % 64);
            else
                m_Words[i / 64] &= ~(uint64_t(1) << (i % 64));
        }
    }
    size_t FirstFrom(size_t from) const
    {
        size_t w = from / 64;
        if (w >= m_Words.size())
            return SIZE_MAX;
        // Drops the bits below the start, so from 70 looks at word 1 without its lowest six bits;
        // the count of trailing zeros then gives the first ascent.
        uint64_t bits = m_Words[w] & (~uint64_t(0) << (from % 64));
        for (;;) {
            if (bits)
                return w * 64 + static_cast<size_t>(__builtin_ctzll(bits));
            if (++w >= m_Words.size())
                return SIZE_MAX;
            bits = m_Words[w];
        }
    }

private:
    std::vector<uint64_t> m_Words;
};

// The exchange sort (for each i, every later entry with a higher score is swapped into i), simulated: positions
// that no later entry beats are passed in runs, and each chain of larger entries is found with the max tree.
void ExchangeSortByScore(std::vector<TColorEntry>& list, size_t n, CScoreTree& tree, CAscentSet& ascents,
                         std::vector<int32_t>& position)
{
    size_t s = 0;
    while (s < n) {
        // Everything before s is final. If no ascent is left, the remainder already descends and
        // the sort is done.
        const size_t d = ascents.FirstFrom(s);
        if (d == SIZE_MAX || d + 1 >= n)
            break;
        // list[s..d] does not increase; the first position there below the best later score is the next one the
        // sort changes.
        const int64_t best = tree.MaxFrom(d + 1);
        // Binary search is valid because list[s..d] never increases. A hit is certain: list[d] is
        // below list[d + 1], which is at most best.
        size_t lo = s, hi = d;
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            if (list[mid].score < best)
                hi = mid;
            else
                lo = mid + 1;
        }
        const size_t i = lo;
        size_t j = i;
        // Follows the swaps of the plain sort for position i. Scores 3, 5, 4, 9 swap 5 and then 9
        // into place 0, leaving 9, 3, 4, 5; jumping straight to the 9 would leave 9, 5, 4, 3 and
        // change how later ties fall.
        for (;;) {
            j = tree.FirstAbove(j + 1, list[i].score);
            if (j == SIZE_MAX || j >= n)
                break;
            std::swap(list[i], list[j]);
            // The position map, the max tree and the ascent bits all mirror the list, so every
            // swap must update all three before the next search.
            position[list[i].key] = static_cast<int32_t>(i);
            position[list[j].key] = static_cast<int32_t>(j);
            tree.Set(i, list[i].score);
            tree.Set(j, list[j].score);
            ascents.Update(list, n, i);
            ascents.Update(list, n, j);
        }
        s = i + 1;
    }
}

inline void Channels(uint16_t k, int32_t format, int& r, int& g, int& b)
{
    // Format 16 means 5-6-5 keys; any other value is treated as 5-5-5.
    if (format == 16) {
        r = k >> 11;
        g = (k >> 5) & 63;
    } else {
        r = (k >> 10) & 31;
        g = (k >> 5) & 31;
    }
    b = k & 31;
}

// The nearest other entry (the first in list order among equals) and the entry's score. Keys are unique cells of
// the colour cube, so the search walks shells of growing radius around the key until no nearer cell can exist; a
// lone key among few falls back to scanning the list.
void FindPartner(std::vector<TColorEntry>& list, size_t n, size_t p, int32_t format,
                 const std::vector<int32_t>& position)
{
    const uint16_t key = list[p].key;
    int r, g, b;
    Channels(key, format, r, g, b);
    const int maxG = format == 16 ? 63 : 31;
    int32_t best = INT32_MAX;
    int32_t bestPos = INT32_MAX;
    int32_t partner = -1;
    bool scan = false;
    for (int rho = 1; rho <= 63; ++rho) {
        // No cell on shell rho is nearer than rho squared. A best of 12, from offset (2, 2, 2),
        // still lets shell 3 be searched because 9 is smaller. Equality does not stop the walk,
        // since an equally near entry earlier in the list must win.
        if (int64_t(rho) * rho > best)
            break;
        // Once the cube holds more cells than this bound, scanning the list is cheaper. With 256
        // entries the bound is 2112, so shell 5 (11³ = 1331) is walked and shell 6 (13³ = 2197)
        // starts the scan.
        if (int64_t(2 * rho + 1) * (2 * rho + 1) * (2 * rho + 1) > 8 * int64_t(n) + 64) {
            scan = true;
            break;
        }
        for (int dr = -rho; dr <= rho; ++dr) {
            const int cr = r + dr;
            if (cr < 0 || cr > 31)
                continue;
            for (int dg = -rho; dg <= rho; ++dg) {
                const int cg = g + dg;
                if (cg < 0 || cg > maxG)
                    continue;
                // On a red or green face of the shell every blue offset belongs to it; elsewhere
                // only -rho and +rho do, hence the step of 2 * rho. Inner cells were covered by
                // smaller shells.
                const bool face = dr == -rho || dr == rho || dg == -rho || dg == rho;
                for (int db = -rho; db <= rho; db += face ? 1 : 2 * rho) {
                    const int cb = b + db;
                    if (cb < 0 || cb > 31)
                        continue;
                    const int other = format == 16 ? (cr << 11 | cg << 5 | cb) : (cr << 10 | cg << 5 | cb);
                    const int32_t at = position[other];
                    if (at < 0)
                        continue;
                    const int32_t d = dr * dr + dg * dg + db * db;
                    // Cells are not visited in list order, so ties are settled by list position
                    // explicitly.
                    if (d < best || (d == best && at < bestPos)) {
                        best = d;
                        bestPos = at;
                        partner = other;
                    }
                }
            }
        }
    }
    // Starts afresh over the whole list; the strict comparison keeps the first of equally near
    // entries, the same tie rule as the shell walk.
    if (scan) {
        best = INT32_MAX;
        partner = -1;
        for (size_t q = 0; q < n; ++q) {
            if (q == p)
                continue;
            const int32_t dist = ColorKeyDistance(key, list[q].key, format);
            if (dist < best) {
                best = dist;
                partner = list[q].key;
            }
        }
    }
    list[p].partner = partner;
    // An entry with no other beside it scores 0, which also keeps the INT32_MAX start value out of
    // the product.
    list[p].score = static_cast<int64_t>(list[p].count) * (partner < 0 ? 0 : best);
}

} // namespace

uint16_t ColorKeyFromRGB(uint8_t red, uint8_t green, uint8_t blue, int32_t format)
{
    return format == 16 ? Pack565(red, green, blue) : Pack555(red, green, blue);
}

// Squared distance in key steps, not in 8-bit colour. In 5-6-5 the finer green weighs more: its
// full range counts 63² = 3969 against 31² = 961 for red or blue.
int32_t ColorKeyDistance(uint16_t a, uint16_t b, int32_t format)
{
    int ar, ag, ab, br, bg, bb;
    Channels(a, format, ar, ag, ab);
    Channels(b, format, br, bg, bb);
    return (ar - br) * (ar - br) + (ag - bg) * (ag - bg) + (ab - bb) * (ab - bb);
}

// Writes at most the clamped number of colours to palette, which must have room for them, and
// returns how many; an empty histogram gives 0. The histogram may be resized, and for 5-5-5 keys
// it is folded in place.
int32_t ReduceColorKeys(std::vector<uint32_t>& histogram, int32_t maxColors, int32_t format, uint16_t* palette)
{
    if (histogram.size() < COLOR_KEY_COUNT)
        histogram.resize(COLOR_KEY_COUNT, 0);
    // A request of zero or less still yields a limit of one colour.
    const size_t limit = static_cast<size_t>(std::clamp(maxColors, 1, RLE_MAX_PALETTE));
    // 5-5-5 keys have no bit 15; a key with it names the same colour as the key without.
    if (format != 16)
        for (int32_t k = 0x8000; k < COLOR_KEY_COUNT; ++k) {
            // For example, the count of key 0x8001 moves to key 0x0001.
            histogram[k & 0x7fff] += histogram[k];
            histogram[k] = 0;
        }
    std::vector<TColorEntry> list;
    // The list starts in ascending key order, and this order is what the sort's ties build on.
    for (int32_t k = 0; k < COLOR_KEY_COUNT; ++k)
        if (histogram[k] != 0)
            list.push_back(TColorEntry{static_cast<uint16_t>(k), histogram[k], -1, 0});
    size_t n = list.size();
    // Nothing needs merging, so the colours are only ordered by falling count, with the same
    // exchange scheme as the other branch.
    if (n <= limit) {
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j)
                if (list[j].count > list[i].count)
                    std::swap(list[i], list[j]);
    } else {
        // Inverse of the list: position[key] is the entry's index, or -1 for a colour that is not
        // or no longer listed.
        std::vector<int32_t> position(COLOR_KEY_COUNT, -1);
        for (size_t i = 0; i < n; ++i)
            position[list[i].key] = static_cast<int32_t>(i);
        // Who has whom as partner (entries may be stale: checked when used).
        std::vector<std::vector<uint16_t>> partnerOf(COLOR_KEY_COUNT);
        for (size_t p = 0; p < n; ++p) {
            FindPartner(list, n, p, format, position);
            if (list[p].partner >= 0)
                partnerOf[list[p].partner].push_back(list[p].key);
        }
        CScoreTree tree;
        tree.Build(list, n);
        CAscentSet ascents;
        ascents.Build(list, n);
        std::vector<uint16_t> recompute;
        for (;;) {
            ExchangeSortByScore(list, n, tree, ascents, position);
            if (n <= limit)
                break;
            // After the sort the last entry has the lowest score and is the one to go. Shrinking n
            // hides it from the list, and the map, tree and ascent bits must forget it too.
            const TColorEntry last = list[n - 1];
            --n;
            position[last.key] = -1;
            tree.Set(n, INT64_MIN);
            ascents.Update(list, n, n);
            // The removed colour's pixels pass to its partner. Only the count changes here; the
            // partner's score is computed anew when FindPartner next runs for it.
            if (last.partner >= 0 && position[last.partner] >= 0)
                list[position[last.partner]].count += last.count;
            // Leaves before another sort, so the palette keeps the order of the last sorted round.
            if (n <= limit)
                break;
            // Next round: the entries whose partner was the one removed find a new one, in list order.
            recompute.clear();
            // Records in partnerOf are never withdrawn when an entry changes partner, so each is
            // checked against the entry's current partner.
            for (uint16_t key : partnerOf[last.key])
                if (position[key] >= 0 && list[position[key]].partner == last.key)
                    recompute.push_back(key);
            partnerOf[last.key].clear();
            // Equal keys share a position and so end up side by side, which the duplicate removal
            // below relies on.
            std::sort(recompute.begin(), recompute.end(),
                      [&](uint16_t a, uint16_t b) { return position[a] < position[b]; });
            recompute.erase(std::unique(recompute.begin(), recompute.end()), recompute.end());
            for (uint16_t key : recompute) {
                const size_t p = static_cast<size_t>(position[key]);
                FindPartner(list, n, p, format, position);
                if (list[p].partner >= 0)
                    partnerOf[list[p].partner].push_back(key);
                // The score changed without a move, so tree and ascent bits must be refreshed
                // before the next sort reads them.
                tree.Set(p, list[p].score);
                ascents.Update(list, n, p);
            }
        }
    }
    for (size_t i = 0; i < n; ++i)
        palette[i] = list[i].key;
    return static_cast<int32_t>(n);
}

int32_t ReduceColors(const CDibImage& source, uint16_t* palette, std::vector<uint32_t>& histogram, int32_t maxColors,
                     int32_t format)
{
    histogram.assign(COLOR_KEY_COUNT, 0);
    const uint8_t* bits = source.GetBits();
    for (int32_t y = 0; y < source.GetHeight(); ++y) {
        const uint8_t* row = bits + static_cast<size_t>(y) * source.GetPitch();
        // Pixels are stored as blue, green, red, so offset 2 is red.
        for (int32_t x = 0; x < source.GetWidth(); ++x)
            ++histogram[ColorKeyFromRGB(row[3 * x + 2], row[3 * x + 1], row[3 * x], format)];
    }
    return ReduceColorKeys(histogram, maxColors, format, palette);
}

// An exact match wins over everything; otherwise the nearest colour is taken, the lowest index
// among equals. An empty palette returns 0.
int32_t FindPaletteIndex(const uint16_t* palette, int32_t count, uint16_t key, int32_t format)
{
    for (int32_t i = 0; i < count; ++i)
        if (palette[i] == key)
            return i;
    int32_t best = INT32_MAX, index = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t d = ColorKeyDistance(palette[i], key, format);
        if (d < best) {
            best = d;
            index = i;
        }
    }
    return index;
}

// Codes one row by choosing a span kind for each pixel and opening a new span when the kind
// changes. Without alphaCodes only fills and short literals arise; with a null out the bytes go to
// a scratch buffer and only the returned value remains.
size_t EncodeRleRow(std::vector<uint8_t>* out, const uint8_t* colors, const uint8_t* alphaCodes, const uint8_t* indices,
                    int32_t width)
{
    std::vector<uint8_t> local;
    CRunRowWriter w(out ? *out : local);
    int32_t spanAlpha = -1; // alpha of a shadow run
    const uint8_t* c = colors;
    for (int32_t p = 0; p < width; ++p) {
        const int32_t kind = w.Kind();
        int32_t k;
        bool forceNew = false;
        const uint8_t index = indices[p];
        if (alphaCodes) {
            // Codes run from 0 to 31: 0 is skipped, 31 is opaque, and those between are blended,
            // or shaded when the pixel is black.
            const uint8_t d = alphaCodes[p];
            if (d == 0) {
                k = RLE_SPAN_SKIP;
            } else if (d < 31) {
                const bool black = c[3 * p] == 0 && c[3 * p + 1] == 0 && c[3 * p + 2] == 0;
                if (!black) {
                    k = RLE_SPAN_BLEND;
                } else if (kind == RLE_SPAN_SHADE_RUN && spanAlpha == d) {
                    k = RLE_SPAN_SHADE_RUN;
                } else {
                    // Pixels past the row's end never match.
                    bool run =
                        p + 3 < width && alphaCodes[p + 1] == d && alphaCodes[p + 2] == d && alphaCodes[p + 3] == d;
                    if (run) {
                        const uint8_t* b = c + 3 * p;
                        run = b[2] == b[3] && b[4] == b[5] && b[4] == b[6] && b[4] == b[7] && b[8] == b[9] &&
                              b[8] == b[10] && b[8] == b[11];
                    }
                    k = run ? RLE_SPAN_SHADE_RUN : RLE_SPAN_SHADE;
                    // A shade run stores its alpha once, at its start, so a run with another alpha
                    // needs a new span although the kind is the same.
                    forceNew = run;
                }
            } else if (p >= width - 4) {
                k = RLE_SPAN_SHORT_LITERAL;
            } else if (kind == RLE_SPAN_FILL) {
                k = index == indices[p - 1] ? RLE_SPAN_FILL : RLE_SPAN_SHORT_LITERAL;
            } else {
                const bool run = indices[p + 1] == index && indices[p + 2] == index && indices[p + 3] == index &&
                                 alphaCodes[p + 1] == d && alphaCodes[p + 2] == d && alphaCodes[p + 3] == d;
                k = run ? RLE_SPAN_FILL : RLE_SPAN_SHORT_LITERAL;
            }
        } else if (kind == RLE_SPAN_FILL) {
            k = index == indices[p - 1] ? RLE_SPAN_FILL : RLE_SPAN_SHORT_LITERAL;
        } else {
            // A new fill needs four equal pixels and at least five left in the row; a fill already
            // open may run on to the row's end.
            const bool run =
                width - p >= 5 && indices[p + 1] == index && indices[p + 2] == index && indices[p + 3] == index;
            k = run ? RLE_SPAN_FILL : RLE_SPAN_SHORT_LITERAL;
        }
        // Fills and short literals keep their count in the kind byte.
        const bool shortForm = k == RLE_SPAN_FILL || k == RLE_SPAN_SHORT_LITERAL;
        // These spans hold at most 63 pixels, so a row of 100 equal pixels without alpha becomes
        // fills of 63 and 37.
        const bool full = (kind == RLE_SPAN_FILL || kind == RLE_SPAN_SHORT_LITERAL) && w.Count() >= 63;
        if (k != kind || full || forceNew) {
            w.Open(k, shortForm);
            if (k == RLE_SPAN_FILL)
                w.Push(index);
            else if (k == RLE_SPAN_SHADE_RUN) {
                spanAlpha = alphaCodes[p];
                w.Push(alphaCodes[p]);
            }
        }
        // Bytes stored for every pixel. Skips, fills and shade runs add none here, as what they
        // need was pushed on opening.
        switch (k) {
        case RLE_SPAN_BLEND:
            w.Push(index);
            w.Push(alphaCodes[p]);
            break;
        case RLE_SPAN_SHADE: w.Push(alphaCodes[p]); break;
        case RLE_SPAN_SHORT_LITERAL: w.Push(index); break;
        default: break;
        }
        w.AddPixel();
    }
    return w.Finish(RLE_SPAN_SKIP, RLE_SPAN_END);
}

// Reduces the colours, maps each pixel to a palette index and writes header, palette and pixel
// data. On failure it returns false and leaves file as it was.
bool BuildRleFileFromDib(const CDibImage& source, int32_t paletteSizeRequest, int32_t format, bool dither,
                         std::vector<uint8_t>& file)
{
    if (source.GetDepth() != 24 || !source.IsLoaded() || source.GetWidth() <= 0 || source.GetHeight() <= 0 ||
        source.GetWidth() > 32767 || source.GetHeight() > 32767)
        return false;
    const int32_t width = source.GetWidth();
    const int32_t height = source.GetHeight();
    const size_t pixels = static_cast<size_t>(width) * height;
    uint16_t palette[256] = {};
    std::vector<uint32_t> histogram;
    // A negative request means 255 colours.
    const int32_t n =
        ReduceColors(source, palette, histogram, paletteSizeRequest < 0 ? 255 : paletteSizeRequest, format);
    const bool alpha = source.HasAlpha();
    std::vector<uint8_t> indices(pixels, 0);
    std::vector<uint8_t> codes;
    if (alpha)
        codes.resize(pixels);
    // Keys repeat heavily, so each is looked up once.
    std::vector<int16_t> lookup(COLOR_KEY_COUNT, -1);
    const uint8_t* bits = source.GetBits();
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = bits + static_cast<size_t>(y) * source.GetPitch();
        for (int32_t x = 0; x < width; ++x) {
            const size_t p = static_cast<size_t>(y) * width + x;
            if (alpha) {
                // Eight-bit alpha becomes five bits, so values below 8 turn fully transparent and
                // 248 and above opaque. Transparent pixels need no colour and keep index 0.
                codes[p] = static_cast<uint8_t>(source.GetAlphaPlane()[p] >> 3);
                if (codes[p] == 0) {
                    indices[p] = 0;
                    continue;
                }
            }
            uint8_t b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
            // On every other pixel, checkerboard fashion, a channel with bit 2 set is raised by 4:
            // 100 becomes 104, the next multiple of eight, while its neighbour stays at 100. The
            // histogram saw only undithered colours, so a raised colour may have to take the
            // nearest palette entry.
            if (dither && ((x + y) & 1) == 0) {
                b = static_cast<uint8_t>(std::min(255, b + (b & 4)));
                g = static_cast<uint8_t>(std::min(255, g + (g & 4)));
                r = static_cast<uint8_t>(std::min(255, r + (r & 4)));
            }
            const uint16_t key = ColorKeyFromRGB(r, g, b, format);
            if (lookup[key] < 0)
                lookup[key] = static_cast<int16_t>(FindPaletteIndex(palette, n, key, format));
            indices[p] = static_cast<uint8_t>(lookup[key]);
        }
    }
    // Alpha or a colour key forces span coding. Otherwise it is used only where it is likely to
    // pay: more than a quarter of the pixels must begin a stretch of four equal indices, over 64
    // in a 16 x 16 image. Stretches are counted across row ends.
    bool coded = alpha || source.IsColorKeyEnabled();
    if (!coded && !dither && width > 15 && pixels >= 4) {
        size_t repeats = 0;
        for (size_t p = 1; p + 2 < pixels; ++p)
            if (indices[p - 1] == indices[p] && indices[p] == indices[p + 1] && indices[p + 1] == indices[p + 2])
                ++repeats;
        coded = repeats > pixels / 4;
    }
    const size_t paletteEnd = RLE_HEADER_BYTES + 2 * static_cast<size_t>(n);
    CByteWriter w;
    // The total size is patched in below; the bounds stay zero.
    WriteRleHeader(w, TRleHeader{0, width, height, coded, n, format, false, TImageRect{}});
    for (int32_t i = 0; i < n; ++i)
        w.WriteU16(palette[i]);
    if (coded) {
        std::vector<uint8_t> rows;
        std::vector<uint32_t> offsets(height);
        // Row offsets count from the start of the file, past the header, the palette and the table
        // of four bytes a row. The rows are gathered separately because the table comes before
        // them.
        const size_t base = paletteEnd + 4 * static_cast<size_t>(height);
        for (int32_t y = 0; y < height; ++y) {
            offsets[y] = static_cast<uint32_t>(base + rows.size());
            const size_t p = static_cast<size_t>(y) * width;
            EncodeRleRow(&rows, bits + static_cast<size_t>(y) * source.GetPitch(), alpha ? codes.data() + p : nullptr,
                         indices.data() + p, width);
        }
        for (uint32_t offset : offsets)
            w.WriteU32(offset);
        w.WriteBytes(rows.data(), rows.size());
    } else {
        w.WriteBytes(indices.data(), indices.size());
    }
    if (w.Size() > RLE_MAX_FILE_BYTES)
        return false;
    // Fills in the size written as 0 in the header; it sits at byte 2 and covers the whole file.
    w.PatchU32(2, static_cast<uint32_t>(w.Size()));
    file = std::move(w.Bytes());
    return true;
}
