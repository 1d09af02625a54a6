// Scan conversion in 28.4 fixed point, span routines with one perspective division per 8 pixels.
#include "render/SoftwarePipeline.h"

#include "core/Float4.h"
#include "render/SoftwarePalette.h"
#include "render/SoftwareTexture.h"
#include "render/SpanBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>

namespace {

using TState = CSoftwarePipeline::TSpanState;

// Float to 16.16, kept well inside int32 so that differences of two values cannot overflow.
constexpr float FIXED_LIMIT = 536870912.0f; // 2^29

// Truncation towards zero inside int32 (NaN gives 0).
inline int32_t TruncateToInt(float f)
{
    if (!(f > -1.0e9f) || !(f < 1.0e9f))
        return 0;
    return static_cast<int32_t>(f);
}

// Four lanes to 16.16 within +-FIXED_LIMIT (Max and Min keep a NaN's lower limit), truncated.
inline TInt4 ToFixed4(TFloat4 f)
{
    f = f * TFloat4::Splat(65536.0f);
    f = Max(f, TFloat4::Splat(-FIXED_LIMIT));
    f = Min(f, TFloat4::Splat(FIXED_LIMIT));
    return TruncateToInt(f);
}

inline int32_t ClampShade(int32_t s16) { return std::clamp(s16 >> 16, 0, 31); }

// The arithmetic shift floors, as a floor division by 16 would.
inline int32_t CeilRow(int32_t y16) { return static_cast<int32_t>((static_cast<int64_t>(y16) + 15) >> 4); }

// a / b rounded down for 0 < b < 2^52 and |a| < 2^52, through a multiplication by the double reciprocal of b
// (inverse): the truncated product is at most one off the floor and the remainder puts it right. Integer division
// of 64-bit values is several times slower, and one reciprocal serves both divisions of an edge. Scan conversion
// only sees corners inside the guard band (28.4 positions below 2^17), where an edge's values stay below 2^40.
inline int64_t FloorDivPositive(int64_t a, int64_t b, double inverse, int64_t& remainder)
{
    int64_t q = static_cast<int64_t>(static_cast<double>(a) * inverse);
    int64_t r = a - q * b;
    while (r < 0) {
        --q;
        r += b;
    }
    while (r >= b) {
        ++q;
        r -= b;
    }
    remainder = r;
    return q;
}

inline uint16_t Fog555(const uint16_t* table, uint16_t c, int32_t level)
{
    const uint16_t* t = table + level * 32;
    return static_cast<uint16_t>(t[(c >> 10) & 31] | t[1024 + ((c >> 5) & 31)] | t[2048 + (c & 31)]);
}

// Fills [x0, x1) (x0 < x1) with one colour. Most spans are a few pixels wide, so they take overlapping stores
// instead of a loop whose exit is mispredicted.
inline void FillSpan(uint16_t* dst, int32_t x0, int32_t x1, uint16_t color)
{
    const int32_t n = x1 - x0;
    uint16_t* p = dst + x0;
    if (n <= 0)
        return;
    if (n < 4) {
        // One to three pixels: the first, the last and the middle one.
        p[0] = color;
        p[n - 1] = color;
        p[n >> 1] = color;
        return;
    }
    const uint64_t four = 0x0001000100010001ull * color;
    uint16_t* const lastFour = dst + x1 - 4;
    for (; p < lastFour; p += 4)
        std::memcpy(p, &four, 8);
    std::memcpy(lastFour, &four, 8);
}

// The pixels [x0, x1) of the row dst, whose w and u/w, v/w, shade/w and fog/w at column 0 are w and at; the rest
// of the state from s. In line, so that a run of pieces keeps the state in registers.
template <bool TEX, bool GOURAUD, bool CLAMP, bool TRANSP, bool FOG>
__attribute__((always_inline)) inline void SpanPixels(const TState& s, uint16_t* dst, float w, TFloat4 at, int32_t x0,
                                                      int32_t x1)
{
    if constexpr (!TEX && !FOG) {
        FillSpan(dst, x0, x1, s.color);
        return;
    } else {
        const TFloat4 perColumn = TFloat4::Load(s.perColumn);
        const TInt4 offsets = TInt4::Load(s.offsets);
        // u, v, shade and fog in 16.16 at column x; the lanes a routine does not read are left unread.
        const auto valuesAt = [&](int32_t x) {
            const float fx = static_cast<float>(x);
            const float iw = 1.0f / (w + s.dwdx * fx);
            return ToFixed4((at + perColumn * TFloat4::Splat(fx)) * TFloat4::Splat(iw)) + offsets;
        };
        TInt4 start = valuesAt(x0);
        int32_t x = x0;
        while (x < x1) {
            const int32_t n = std::min(8, x1 - x);
            int32_t u = 0, v = 0, sh = 0, f = 0, du = 0, dv = 0, ds = 0, df = 0;
            if constexpr (TEX) {
                u = start.Lane<0>();
                v = start.Lane<1>();
            }
            if constexpr (GOURAUD)
                sh = start.Lane<2>();
            if constexpr (FOG)
                f = start.Lane<3>();
            // A block of one pixel (two pieces in five are one pixel wide) takes its values at the start alone:
            // the steps would only be added after it, and there is no block after it.
            TInt4 end = start;
            if (n > 1) {
                end = valuesAt(x + n);
                if constexpr (TEX) {
                    du = SoftBlockStep(end.Lane<0>() - u, n);
                    dv = SoftBlockStep(end.Lane<1>() - v, n);
                }
                if constexpr (GOURAUD)
                    ds = SoftBlockStep(end.Lane<2>() - sh, n);
                if constexpr (FOG)
                    df = SoftBlockStep(end.Lane<3>() - f, n);
            }
            // The pixels of a block; with the shade at both of its ends inside the table's 32 rows, every shade
            // between is too, and the clamp can go.
            const auto pixels = [&](auto shadeInRange) __attribute__((always_inline))
            {
                [[maybe_unused]] constexpr bool SHADE_IN_RANGE = decltype(shadeInRange)::value;
                for (int32_t i = 0; i < n; ++i, ++x) {
                    uint16_t color = s.color;
                    if constexpr (TEX) {
                        // The indices are put together in 64 bits, which the 32-bit masks and shifts leave
                        // unsigned: no widening before each load. (The texel index is below the texture's size.)
                        size_t index;
                        if constexpr (CLAMP) {
                            const int32_t tu = std::clamp(u >> 16, 0, s.uMax);
                            const int32_t tv = std::clamp(v >> 16, 0, s.vMax);
                            index = size_t{static_cast<uint32_t>(tu)} + (size_t{static_cast<uint32_t>(tv)} << s.shift);
                        } else {
                            index = size_t{static_cast<uint32_t>(u >> 16) & s.uMask} +
                                    (size_t{static_cast<uint32_t>(v >> 16) & s.vMask} << s.shift);
                        }
                        const uint8_t texel = s.texels[index];
                        u += du;
                        v += dv;
                        if constexpr (GOURAUD) {
                            // In range the shade is not negative, and its row is its top bits.
                            const size_t level = SHADE_IN_RANGE ? size_t{static_cast<uint32_t>(sh) >> 16}
                                                                : size_t{static_cast<uint32_t>(ClampShade(sh))};
                            color = s.shadeTable[level * 256 + texel];
                            sh += ds;
                        } else {
                            color = s.shadeRow[texel];
                        }
                        if constexpr (TRANSP) {
                            if (texel == 0) {
                                if constexpr (FOG)
                                    f += df;
                                continue;
                            }
                        }
                    }
                    if constexpr (FOG) {
                        color = Fog555(s.fogTable, color, std::clamp(f >> 19, 0, 31));
                        f += df;
                    }
                    dst[x] = color;
                }
            };
            bool inRange = false;
            if constexpr (GOURAUD) {
                const int32_t shLast = sh + ds * (n - 1);
                // Both ends in [0, 32 << 16): as unsigned numbers a negative one is far above.
                inRange = static_cast<uint32_t>(sh) < (32u << 16) && static_cast<uint32_t>(shLast) < (32u << 16);
            }
            if (inRange)
                pixels(std::true_type{});
            else
                pixels(std::false_type{});
            start = end;
        }
    }
}

template <bool TEX, bool GOURAUD, bool CLAMP, bool TRANSP, bool FOG>
void SpanRoutine(void* context, int32_t x0, int32_t x1)
{
    const TState& s = *static_cast<const TState*>(context);
    SpanPixels<TEX, GOURAUD, CLAMP, TRANSP, FOG>(s, s.row, s.w, TFloat4::Load(s.at), x0, x1);
}

// The routine of a flag combination as Pick gives it for the routine's switches: Pick<TEX, GOURAUD, CLAMP, TRANSP,
// FOG>() is one of the span routines or one of the pipeline's piece drawers.
template <bool FOG, typename TPick>
auto PickRoutine(bool textured, bool gouraud, bool clamp, bool transparent, TPick pick)
{
    if (!textured)
        return pick.template operator()<false, false, false, false, FOG>();
    if (clamp)
        return transparent ? pick.template operator()<true, true, true, true, FOG>()
                           : pick.template operator()<true, true, true, false, FOG>();
    if (gouraud)
        return transparent ? pick.template operator()<true, true, false, true, FOG>()
                           : pick.template operator()<true, true, false, false, FOG>();
    return transparent ? pick.template operator()<true, false, false, true, FOG>()
                       : pick.template operator()<true, false, false, false, FOG>();
}

// The edge through two vertices (a above b) as the first pixel column at or right of it, row by row.
struct TEdge
{
    int64_t err;
    int64_t denom;
    int64_t stepQ;
    int64_t stepR;
    int64_t x;

    void Init(const TSoftVertex& a, const TSoftVertex& b, int32_t row)
    {
        const int64_t dy = static_cast<int64_t>(b.y16) - a.y16;
        const int64_t dx = static_cast<int64_t>(b.x16) - a.x16;
        denom = 16 * dy;
        // The -1 makes a pixel exactly on the edge belong to it.
        const int64_t m = static_cast<int64_t>(a.x16) * dy + (16 * static_cast<int64_t>(row) - a.y16) * dx + denom - 1;
        const double inverse = 1.0 / static_cast<double>(denom);
        x = FloorDivPositive(m, denom, inverse, err);
        stepQ = FloorDivPositive(16 * dx, denom, inverse, stepR);
    }
};

// A triangle's corners as far as its visibility is decided: 28.4 positions and 1/w.
struct TCornerPositions
{
    int32_t x16[3], y16[3];
    float rhw[3];
};

// The corners' positions as the planes of the interpolants are set up from them.
struct TCornerSetup
{
    float px0, py0, dx1, dy1, dx2, dy2, invDet;

    TCornerSetup(const TCornerPositions& p, int64_t area2)
        : px0(static_cast<float>(p.x16[0]) / 16.0f), py0(static_cast<float>(p.y16[0]) / 16.0f),
          dx1(static_cast<float>(p.x16[1] - p.x16[0]) / 16.0f), dy1(static_cast<float>(p.y16[1] - p.y16[0]) / 16.0f),
          dx2(static_cast<float>(p.x16[2] - p.x16[0]) / 16.0f), dy2(static_cast<float>(p.y16[2] - p.y16[0]) / 16.0f),
          invDet(256.0f / static_cast<float>(area2))
    {}
};

// The plane of 1/w: w(x, y) = c + dx x + dy y.
struct TWPlane
{
    float c, dx, dy;
};

inline TWPlane WPlaneOf(const float* rhw, const TCornerSetup& g)
{
    TWPlane pw;
    pw.dx = ((rhw[1] - rhw[0]) * g.dy2 - (rhw[2] - rhw[0]) * g.dy1) * g.invDet;
    pw.dy = ((rhw[2] - rhw[0]) * g.dx1 - (rhw[1] - rhw[0]) * g.dx2) * g.invDet;
    pw.c = rhw[0] - pw.dx * g.px0 - pw.dy * g.py0;
    return pw;
}

inline TCornerPositions PositionsOf(const TSoftVertex* v)
{
    return TCornerPositions{
        {v[0].x16, v[1].x16, v[2].x16}, {v[0].y16, v[1].y16, v[2].y16}, {v[0].rhw, v[1].rhw, v[2].rhw}};
}

// Twice the signed area of three corners from their 28.4 positions: positive for screen-clockwise (y down).
inline int64_t DoubledArea(const TCornerPositions& p)
{
    return (static_cast<int64_t>(p.x16[1]) - p.x16[0]) * (static_cast<int64_t>(p.y16[2]) - p.y16[0]) -
           (static_cast<int64_t>(p.y16[1]) - p.y16[0]) * (static_cast<int64_t>(p.x16[2]) - p.x16[0]);
}

// Whether a record's spans read texels (the small textured ones are drawn in one texel's colour instead).
bool ReadsTexels(uint8_t flags)
{
    return (flags & (SOFT_FLAG_TEXTURED | SOFT_FLAG_CLAMPED | SOFT_FLAG_TRANSPARENT)) != 0;
}

} // namespace

CSoftwarePipeline::CSoftwarePipeline()
{
    for (int32_t flags = 0; flags < SOFT_ROUTINE_COUNT; ++flags) {
        const bool clamp = (flags & SOFT_FLAG_CLAMPED) != 0;
        const bool gouraud = (flags & SOFT_FLAG_GOURAUD) != 0;
        const bool transparent = (flags & SOFT_FLAG_TRANSPARENT) != 0;
        const bool textured = clamp || (flags & (SOFT_FLAG_TEXTURED | SOFT_FLAG_TRANSPARENT)) != 0;
        const bool fog = (flags & SOFT_FLAG_FOG) != 0;
        uint8_t mask = SETUP_W;
        if (textured)
            mask |= SETUP_UV;
        if (textured && (gouraud || clamp))
            mask |= SETUP_SHADE;
        if (fog)
            mask |= SETUP_FOG;
        m_SetupMasks[flags] = mask;
        const auto span = []<bool TEX, bool GOURAUD, bool CLAMP, bool TRANSP, bool FOG>() {
            return &SpanRoutine<TEX, GOURAUD, CLAMP, TRANSP, FOG>;
        };
        const auto pieces = []<bool TEX, bool GOURAUD, bool CLAMP, bool TRANSP, bool FOG>() {
            return &CSoftwarePipeline::DrawPiecesAs<TEX, GOURAUD, CLAMP, TRANSP, FOG>;
        };
        m_SpanRoutines[flags] = fog ? PickRoutine<true>(textured, gouraud, clamp, transparent, span)
                                    : PickRoutine<false>(textured, gouraud, clamp, transparent, span);
        m_PieceRoutines[flags] = fog ? PickRoutine<true>(textured, gouraud, clamp, transparent, pieces)
                                     : PickRoutine<false>(textured, gouraud, clamp, transparent, pieces);
    }
    SetFogColor(0);
}

void CSoftwarePipeline::SetFrame(uint16_t* pixels, int32_t width, int32_t height, int32_t pitchBytes)
{
    m_Pixels = pixels;
    m_Width = width;
    m_Height = height;
    m_PitchPixels = pitchBytes / 2;
    m_Pieces.resize(static_cast<size_t>(std::max(width, 0)) + PIECE_CAPACITY + 1);
}

bool CSoftwarePipeline::CoarseViewWorthKeeping(bool current)
{
    const int64_t hidden = m_DrewNothing, reached = m_Reached;
    m_Reached = m_DrewNothing = 0;
    return reached == 0 ? current : hidden * 8 >= reached;
}

void CSoftwarePipeline::SetFogColor(uint32_t argb)
{
    const int32_t fog[3] = {static_cast<int32_t>((argb >> 19) & 31), static_cast<int32_t>((argb >> 11) & 31),
                            static_cast<int32_t>((argb >> 3) & 31)};
    const int32_t colour = fog[0] << 10 | fog[1] << 5 | fog[2];
    if (colour == m_FogTableColour)
        return;
    m_FogTableColour = colour;
    const int32_t shifts[3] = {10, 5, 0};
    for (int32_t ch = 0; ch < 3; ++ch)
        for (int32_t level = 0; level < 32; ++level)
            for (int32_t c = 0; c < 32; ++c) {
                // Level 31 keeps the colour, level 0 is the fog colour.
                const int32_t v = (c * level + fog[ch] * (31 - level) + 15) / 31;
                m_FogTable[ch * 1024 + level * 32 + c] = static_cast<uint16_t>(v << shifts[ch]);
            }
}

void CSoftwarePipeline::SetTexture(const CSoftwareTexture* texture, const CSoftwarePalette* palette)
{
    m_Texture = texture;
    m_Palette = palette;
    if (!texture)
        return;
    const TSoftImage8& img = texture->GetImage();
    m_State.texels = img.texels.data();
    m_State.uMask = img.uMask;
    m_State.vMask = img.vMask;
    m_State.shift = img.shift;
    m_State.uMax = static_cast<int32_t>(img.width) - 1;
    m_State.vMax = static_cast<int32_t>(img.height) - 1;
    m_TextureWidth = static_cast<float>(img.width);
    m_TextureHeight = static_cast<float>(img.height);
}

template <bool COARSE>
void CSoftwarePipeline::DrawRecordAs(const TSoftTriangle& record)
{
    if (!m_Pixels || m_Width < 2 || m_Height < 2)
        return;
    const uint8_t flags = record.flags;
    // Transparency reads texels too: the routines treat it as textured.
    const bool textured = ReadsTexels(flags);
    if ((textured || record.texture) && (!m_Texture || !m_Palette))
        return;
    // The corners' x and y side by side, (x0, y0, x1, y1) and (x2, y2, x2, y2): all six asked at once whether they
    // lie in the guard band, and turned into 28.4 positions at once.
    const TSoftQueuedVertex* const q = record.v;
    const TFloat4 xy01 = TFloat4::Set(q[0].x, q[0].y, q[1].x, q[1].y);
    const TFloat4 xy22 = TFloat4::Set(q[2].x, q[2].y, q[2].x, q[2].y);
    const TFloat4 band = TFloat4::Splat(SOFT_GUARD_BAND);
    const bool inside = SignBits(And(Less(Abs(xy01), band), Less(Abs(xy22), band))) == 15;
    // 28.4 positions only inside the guard band, where they fit; the clipper makes its own.
    const TInt4 p01 = inside ? TruncateToInt(xy01 * TFloat4::Splat(16.0f)) : TInt4::Zero();
    const TInt4 p22 = inside ? TruncateToInt(xy22 * TFloat4::Splat(16.0f)) : TInt4::Zero();
    // Where the coarse view may leave the triangle out (most of a scene's), the corners' positions come first and
    // their interpolants only once it is set up; without it nearly every triangle is set up, and the corners are
    // made whole at once. Each corner is built whole: a default-made array would be cleared first.
    TSoftVertex v[3] = {{p01.Lane<0>(), p01.Lane<1>(), q[0].x, q[0].y, q[0].rhw, 0.0f, 0.0f, 0.0f, 0.0f},
                        {p01.Lane<2>(), p01.Lane<3>(), q[1].x, q[1].y, q[1].rhw, 0.0f, 0.0f, 0.0f, 0.0f},
                        {p22.Lane<0>(), p22.Lane<1>(), q[2].x, q[2].y, q[2].rhw, 0.0f, 0.0f, 0.0f, 0.0f}};
    if constexpr (!COARSE)
        CornerInterpolants(record, v);
    int64_t area2 = 0;
    if (inside) {
        area2 = (static_cast<int64_t>(v[1].x16) - v[0].x16) * (static_cast<int64_t>(v[2].y16) - v[0].y16) -
                (static_cast<int64_t>(v[1].y16) - v[0].y16) * (static_cast<int64_t>(v[2].x16) - v[0].x16);
        // Back faces and empty triangles go before anything is set up for them.
        if (area2 == 0 || (area2 < 0 && record.cull != 0))
            return;
        // Nor is anything set up for a triangle between two rows' centres (a fifth of a scene's): scan conversion
        // takes the rows from the top corner's, rounded up, to the bottom one's, inside the frame.
        const int32_t top = std::min({v[0].y16, v[1].y16, v[2].y16});
        const int32_t bottom = std::max({v[0].y16, v[1].y16, v[2].y16});
        const int32_t firstRow = std::max(CeilRow(top), 0), endRow = std::min(CeilRow(bottom), m_Height - 1);
        if (firstRow >= endRow)
            return;
        // Nor for one lying wholly behind what is drawn (most of a scene's), asked where the span buffer keeps its
        // coarse view. Every pixel of a span lies in those rows and in the columns from the leftmost corner's to
        // the rightmost one's, both rounded up, inside the frame (with none there, nothing is drawn); when records
        // cover that box, the plane of 1/w is largest over it, with the spans' ends, at one of its corners, and
        // the bound takes a margin far above the rounding of the spans' own evaluations.
        if (COARSE && record.depthTest != 0 && m_Spans) {
            const int32_t minX16 = std::min({v[0].x16, v[1].x16, v[2].x16});
            const int32_t maxX16 = std::max({v[0].x16, v[1].x16, v[2].x16});
            const int32_t firstColumn = std::max((minX16 + 15) >> 4, 0);
            const int32_t endColumn = std::min((maxX16 + 15) >> 4, m_Width - 1);
            if (firstColumn >= endColumn)
                return;
            const float farthest = m_Spans->FarthestOver(firstRow, endRow, firstColumn, endColumn);
            if (farthest > -std::numeric_limits<float>::infinity()) {
                const TCornerPositions corners = PositionsOf(v);
                const TWPlane pw = WPlaneOf(corners.rhw, TCornerSetup(corners, area2));
                const float r0 = static_cast<float>(firstRow), r1 = static_cast<float>(endRow - 1);
                const float c0 = static_cast<float>(firstColumn), c1 = static_cast<float>(endColumn);
                const float nearest =
                    std::max(std::max(pw.c + pw.dy * r0 + pw.dx * c0, pw.c + pw.dy * r0 + pw.dx * c1),
                             std::max(pw.c + pw.dy * r1 + pw.dx * c0, pw.c + pw.dy * r1 + pw.dx * c1));
                const float scale = std::fabs(pw.c) + std::fabs(pw.dy) * r1 + std::fabs(pw.dx) * c1;
                if (nearest + scale * (1.0f / 65536.0f) < farthest) {
                    ++m_Reached;
                    ++m_DrewNothing;
                    return;
                }
            }
        }
    }
    m_Routine = m_SpanRoutines[flags & 63];
    m_PieceRoutine = m_PieceRoutines[flags & 63];
    m_SetupMask = m_SetupMasks[flags & 63];
    m_DepthTest = record.depthTest != 0;
    m_DepthWrite = record.depthWrite != 0;

    if (inside) {
        m_PendingRecord = &record;
        m_PendingInterpolants = COARSE;
        ScanConvert(v, area2);
        m_PendingRecord = nullptr;
    } else {
        // The clipper cuts the interpolants with the corners.
        if constexpr (COARSE)
            CornerInterpolants(record, v);
        PrepareShading(record);
        ClipAndRasterize(v, record.cull != 0);
    }
}

void CSoftwarePipeline::CornerInterpolants(const TSoftTriangle& record, TSoftVertex* v) const
{
    const uint8_t flags = record.flags;
    const bool textured = ReadsTexels(flags);
    const bool interpolatedShade = textured && (flags & (SOFT_FLAG_GOURAUD | SOFT_FLAG_CLAMPED)) != 0;
    const bool fog = (flags & SOFT_FLAG_FOG) != 0;
    for (int32_t i = 0; i < 3; ++i) {
        const TSoftQueuedVertex& q = record.v[i];
        float u = q.u, tv = q.v;
        float shade = static_cast<float>(record.shade[i]);
        float f = static_cast<float>(record.fog[i]);
        if (textured) {
            u = (m_TextureWidth * u - 0.5f) * q.rhw;
            tv = (m_TextureHeight * tv - 0.5f) * q.rhw;
        }
        if (interpolatedShade)
            shade = q.rhw * shade * 0.125f;
        if (fog)
            f = q.rhw * f;
        v[i].u = u;
        v[i].v = tv;
        v[i].shade = shade;
        v[i].fog = f;
    }
}

void CSoftwarePipeline::PrepareShading(const TSoftTriangle& record)
{
    const bool textured = ReadsTexels(record.flags);
    m_State.fogTable = m_FogTable;
    if (m_Palette) {
        const uint16_t* shades = m_Palette->GetShadeRow(0);
        if (record.texture) {
            // A coloured light takes the rows of its hue; the rows the corners' intensities reach, and one either
            // side for the rounding of the interpolation, are made.
            if (record.flatColor != m_TintColour) {
                m_TintColour = record.flatColor;
                m_Tint = ShadeTintOf(record.flatColor);
            }
            if (!m_Tint.IsNeutral())
                shades = m_Tints.GetRows(*m_Palette, m_Tint,
                                         std::min({record.shade[0], record.shade[1], record.shade[2]}) / 8 - 1,
                                         std::max({record.shade[0], record.shade[1], record.shade[2]}) / 8 + 1);
        }
        m_State.shadeTable = shades;
        const int32_t level = std::min(31, record.shade[0] / 8);
        m_State.shadeRow = shades + static_cast<ptrdiff_t>(level) * SOFT_PALETTE_ENTRIES;
    }
    if (!textured) {
        if (record.texture && m_Texture) {
            // Small textured triangles take one texel, at the centroid.
            const float su = record.v[0].u + record.v[1].u + record.v[2].u;
            const float sv = record.v[0].v + record.v[1].v + record.v[2].v;
            const uint32_t column = m_State.uMask & static_cast<uint32_t>(TruncateToInt(su * m_TextureWidth) / 3);
            const uint32_t row = m_State.vMask & static_cast<uint32_t>(TruncateToInt(sv * m_TextureHeight) / 3);
            m_State.color = m_State.shadeRow[m_State.texels[column + (row << m_State.shift)]];
        } else {
            const uint32_t c = record.flatColor;
            m_State.color = Rgb8To555((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
        }
    }
}

template void CSoftwarePipeline::DrawRecordAs<false>(const TSoftTriangle& record);
template void CSoftwarePipeline::DrawRecordAs<true>(const TSoftTriangle& record);

void CSoftwarePipeline::DrawRecord(const TSoftTriangle& record)
{
    if (m_Spans && m_Spans->KeepsCoarseView())
        DrawRecordAs<true>(record);
    else
        DrawRecordAs<false>(record);
}

void CSoftwarePipeline::ClipAndRasterize(const TSoftVertex* v, bool cull)
{
    // Polygon clipping to the frame rectangle; every field moves linearly along the cut edge.
    TSoftVertex bufA[SOFT_CLIP_VERTICES], bufB[SOFT_CLIP_VERTICES];
    int32_t count = 3;
    for (int32_t i = 0; i < 3; ++i) {
        if (!std::isfinite(v[i].x) || !std::isfinite(v[i].y))
            return;
        bufA[i] = v[i];
    }
    TSoftVertex* in = bufA;
    TSoftVertex* out = bufB;
    const float limits[4] = {0.0f, static_cast<float>(m_Width - 1), 0.0f, static_cast<float>(m_Height - 1)};
    for (int32_t plane = 0; plane < 4 && count >= 3; ++plane) {
        const bool yAxis = plane >= 2;
        const bool isMax = (plane & 1) != 0;
        const float limit = limits[plane];
        auto coord = [&](const TSoftVertex& p) { return yAxis ? p.y : p.x; };
        auto insideOf = [&](const TSoftVertex& p) { return isMax ? coord(p) <= limit : coord(p) >= limit; };
        int32_t n = 0;
        for (int32_t i = 0; i < count && n < SOFT_CLIP_VERTICES - 1; ++i) {
            const TSoftVertex& a = in[i];
            const TSoftVertex& b = in[(i + 1) % count];
            const bool ia = insideOf(a), ib = insideOf(b);
            if (ia)
                out[n++] = a;
            if (ia != ib) {
                const float da = coord(a), db = coord(b);
                const float t = db != da ? (limit - da) / (db - da) : 0.0f;
                TSoftVertex c;
                c.x = yAxis ? a.x + (b.x - a.x) * t : limit;
                c.y = yAxis ? limit : a.y + (b.y - a.y) * t;
                c.rhw = a.rhw + (b.rhw - a.rhw) * t;
                c.u = a.u + (b.u - a.u) * t;
                c.v = a.v + (b.v - a.v) * t;
                c.shade = a.shade + (b.shade - a.shade) * t;
                c.fog = a.fog + (b.fog - a.fog) * t;
                out[n++] = c;
            }
        }
        count = n;
        std::swap(in, out);
    }
    for (int32_t i = 1; i + 1 < count; ++i) {
        TSoftVertex tri[3] = {in[0], in[i], in[i + 1]};
        Rasterize(tri, cull);
    }
}

void CSoftwarePipeline::Rasterize(TSoftVertex* v, bool cull)
{
    for (int32_t i = 0; i < 3; ++i) {
        TSoftVertex& p = v[i];
        p.x16 = static_cast<int32_t>(p.x * 16.0f);
        p.y16 = static_cast<int32_t>(p.y * 16.0f);
    }
    const int64_t area2 = DoubledArea(PositionsOf(v));
    // Screen-clockwise (y down) triangles have a positive area; the others are back faces.
    if (area2 == 0 || (area2 < 0 && cull))
        return;
    ScanConvert(v, area2);
}

void CSoftwarePipeline::ScanConvert(TSoftVertex* v, int64_t area2)
{
    // Planes of the interpolants: q(x, y) = c + dqdx x + dqdy y, from the 28.4 positions; u, v, shade and fog
    // as four lanes (the lanes a routine does not read are computed all the same, from whatever they hold).
    const TCornerPositions corners = PositionsOf(v);
    const TCornerSetup g(corners, area2);
    const float px0 = g.px0, py0 = g.py0, dx1 = g.dx1, dy1 = g.dy1, dx2 = g.dx2, dy2 = g.dy2, invDet = g.invDet;
    const TWPlane pw = WPlaneOf(corners.rhw, g);
    // The planes of the interpolants, with the record's shading where it waits (see PrepareShading): before the
    // first piece is drawn.
    const auto setUpPlanes = [&]() {
        // Plain colour spans read no other plane (nor the corners' interpolants), and most triangles of a scene
        // are small enough to be drawn in one colour.
        const bool planes = m_Routine != &SpanRoutine<false, false, false, false, false>;
        if (m_PendingRecord) {
            if (m_PendingInterpolants && planes)
                CornerInterpolants(*m_PendingRecord, v);
            PrepareShading(*m_PendingRecord);
            m_PendingRecord = nullptr;
        }
        m_State.dwdx = pw.dx;
        if (planes) {
            const TFloat4 q0 = TFloat4::Load(&v[0].u);
            const TFloat4 d1 = TFloat4::Load(&v[1].u) - q0;
            const TFloat4 d2 = TFloat4::Load(&v[2].u) - q0;
            const TFloat4 inv = TFloat4::Splat(invDet);
            const TFloat4 qdx = (d1 * TFloat4::Splat(dy2) - d2 * TFloat4::Splat(dy1)) * inv;
            const TFloat4 qdy = (d2 * TFloat4::Splat(dx1) - d1 * TFloat4::Splat(dx2)) * inv;
            const TFloat4 qc = q0 - qdx * TFloat4::Splat(px0) - qdy * TFloat4::Splat(py0);
            // 0x8000 rounds to the nearest texel; 0x7FFF where the coordinate falls along the row, so both
            // directions round alike. Fog always takes 0x8000.
            const TFloat4 w0 = TFloat4::Splat(v[0].rhw);
            const TFloat4 sx = w0 * qdx - q0 * TFloat4::Splat(pw.dx);
            const TFloat4 sy = w0 * qdy - q0 * TFloat4::Splat(pw.dy);
            const TFloat4 zero = TFloat4::Zero();
            const TFloat4 up = Or(Less(zero, sx), And(Equal(sx, zero), GreaterOrEqual(sy, zero)));
            (TInt4::Splat(0x7FFF) - AsInt(up)).Store(m_State.offsets);
            m_State.offsets[3] = 0x8000;
            qdx.Store(m_State.perColumn);
            qc.Store(m_RowAt);
            qdy.Store(m_DownAt);
        }
    };
    const bool planesWait = m_PendingRecord != nullptr;
    if (!planesWait)
        setUpPlanes();
    m_RowW = pw.c;
    m_DownW = pw.dy;

    // Top, middle and bottom by y (ties keep the vertex order).
    const TSoftVertex* t = &v[0];
    const TSoftVertex* m = &v[1];
    const TSoftVertex* b = &v[2];
    // Each swap turns the corners' order round, and with it the sign of their doubled area.
    bool turned = false;
    if (m->y16 < t->y16) {
        std::swap(t, m);
        turned = !turned;
    }
    if (b->y16 < m->y16) {
        std::swap(m, b);
        turned = !turned;
    }
    if (m->y16 < t->y16) {
        std::swap(t, m);
        turned = !turned;
    }
    const int64_t side = turned ? -area2 : area2;
    if (side == 0)
        return;
    const bool longLeft = side > 0;

    const int32_t rowLimit = m_Height - 1;
    const int32_t columnLimit = m_Width - 1;
    // Every edge column lies between the corners' columns, rounded up: when those lie inside the frame, no column
    // needs cutting to it.
    const int32_t minX16 = std::min({t->x16, m->x16, b->x16}), maxX16 = std::max({t->x16, m->x16, b->x16});
    const bool cutColumns = minX16 < 0 || maxX16 > 16 * columnLimit;
    CSpanBuffer* const spans = m_DepthTest ? m_Spans : nullptr;
    const bool depthWrite = m_DepthWrite;
    // Every span lies in the frame's rows and columns (the columns [a, e) within 0..columnLimit): with a buffer
    // covering the frame, the buffer need not check them again.
    const bool spansCoverFrame =
        spans && spans->GetRows() >= m_Height && spans->GetColumns() >= m_Width && m_Width <= SPAN_COLUMN_MAX;
    // Whether the buffer keeps its coarse view this frame (asked once, not once a span).
    const bool keptView = spansCoverFrame && spans->KeepsCoarseView();
    // Visibility first, drawing after: the span buffer's walk runs with no call through the routine pointer in
    // between (which made everything it keeps in registers be saved and reloaded every row), and only the
    // visible pieces are drawn.
    TSpanPiece* const pieces = m_Pieces.data();
    TSpanPiece* const flushAt = pieces + PIECE_CAPACITY;
    TSpanPiece* out = pieces;
    // The long edge carries on from the upper half into the lower one when the rows join up: stepping is exact.
    TEdge longEdge;
    int32_t longRow = -1;
    const TSoftVertex* const halves[2][2] = {{t, m}, {m, b}};
    for (const auto& half : halves) {
        const TSoftVertex* const shortTop = half[0];
        const TSoftVertex* const shortBottom = half[1];
        const int32_t r0 = std::max(CeilRow(shortTop->y16), 0);
        const int32_t r1 = std::min(CeilRow(shortBottom->y16), rowLimit);
        if (r0 >= r1)
            continue;
        TEdge shortEdge;
        if (longRow != r0)
            longEdge.Init(*t, *b, r0);
        longRow = r1;
        shortEdge.Init(*shortTop, *shortBottom, r0);
        const TEdge& left = longLeft ? longEdge : shortEdge;
        const TEdge& right = longLeft ? shortEdge : longEdge;
        // Thin triangles leave most of their rows empty: the edges are stepped over a run of rows first, in a
        // loop small enough to keep them in registers, and only the rows holding pixels go on.
        constexpr int32_t RUN = 64;
        // The rows holding pixels and their columns [a, e), the two stored as one pair.
        int32_t runRows[RUN];
        int32_t runColumns[RUN][2];
        // Both edges side by side in two lanes: inside the guard band every stepped value fits 32 bits.
        const TInt4 stepQ = TInt4::Set(static_cast<int32_t>(left.stepQ), static_cast<int32_t>(right.stepQ), 0, 0);
        const TInt4 stepR = TInt4::Set(static_cast<int32_t>(left.stepR), static_cast<int32_t>(right.stepR), 0, 0);
        const TInt4 denom = TInt4::Set(static_cast<int32_t>(left.denom), static_cast<int32_t>(right.denom), 0, 0);
        const TInt4 lastErr = denom - TInt4::Splat(1);
        // The columns are cut to max(left, 0) and min(right, columnLimit): lane 1 keeps its value where lane 0
        // takes the limit, so its mask is flipped.
        const TInt4 limits = TInt4::Set(0, columnLimit, 0, 0);
        const TFloat4 flip = AsFloat(TInt4::Set(0, -1, 0, 0));
        TInt4 x = TInt4::Set(static_cast<int32_t>(left.x), static_cast<int32_t>(right.x), 0, 0);
        TInt4 err = TInt4::Set(static_cast<int32_t>(left.err), static_cast<int32_t>(right.err), 0, 0);
        // The rows from r up to runEnd into the run; cutting or not.
        const auto stepRows = [&](int32_t & r, int32_t runEnd, auto cutting) __attribute__((always_inline))
        {
            int32_t count = 0;
            // Two rows a turn halve the loop's own work; four gain nothing more.
#pragma GCC unroll 2
            for (; r < runEnd; ++r) {
                TInt4 cut = x;
                if constexpr (decltype(cutting)::value) {
                    const TInt4 keepX = AsInt(Xor(AsFloat(Greater(x, limits)), flip));
                    cut = Or(And(keepX, x), AndNot(keepX, limits));
                }
                runRows[count] = r;
                cut.StoreLow2(runColumns[count]);
                // One more when a < e (the columns are far inside int32).
                count -= (cut.Lane<0>() - cut.Lane<1>()) >> 31;
                // One row down: the error gains the slope's remainder and carries one column at the denominator.
                err = err + stepR;
                const TInt4 carry = Greater(err, lastErr);
                x = x + stepQ - carry;
                err = err - And(carry, denom);
            }
            return count;
        };
        // The spans of a run, into the span buffer with or without its own checks.
        const auto insertRun = [&](int32_t count, auto covered, auto kept) __attribute__((always_inline))
        {
            for (int32_t i = 0; i < count; ++i) {
                const int32_t row = runRows[i], a = runColumns[i][0], e = runColumns[i][1];
                // What the walk made sure of, told to the span buffer's checks inlined below.
                if (row < 0 || a < 0 || a >= e)
                    __builtin_unreachable();
                // A span gives at most one piece per column, and the buffer holds a row's worth past this.
                if (out >= flushAt) [[unlikely]] {
                    if (m_PendingRecord)
                        setUpPlanes();
                    (this->*m_PieceRoutine)(pieces, static_cast<int32_t>(out - pieces));
                    out = pieces;
                }
                const auto keep = [&out, row](int32_t x0, int32_t x1) { *out++ = TSpanPiece{row, x0, x1}; };
                if (decltype(covered)::value || spans) {
                    const float w = pw.c + pw.dy * static_cast<float>(row);
                    const float wa = w + pw.dx * static_cast<float>(a);
                    const float we = w + pw.dx * static_cast<float>(e);
                    if constexpr (decltype(covered)::value)
                        spans->InsertWithinAs<decltype(kept)::value>(row, a, e, wa, we, pw.dx, depthWrite, keep);
                    else
                        spans->Insert(row, a, e, wa, we, pw.dx, depthWrite, keep);
                } else {
                    keep(a, e);
                }
            }
        };
        for (int32_t r = r0; r < r1;) {
            const int32_t runEnd = std::min(r1, r + RUN);
            const int32_t count =
                cutColumns ? stepRows(r, runEnd, std::true_type{}) : stepRows(r, runEnd, std::false_type{});
            if (spansCoverFrame && keptView)
                insertRun(count, std::true_type{}, std::true_type{});
            else if (spansCoverFrame)
                insertRun(count, std::true_type{}, std::false_type{});
            else
                insertRun(count, std::false_type{}, std::false_type{});
        }
        // The long edge where the lower half may carry on with it.
        TEdge& longOut = longEdge;
        longOut.x = longLeft ? x.Lane<0>() : x.Lane<1>();
        longOut.err = longLeft ? err.Lane<0>() : err.Lane<1>();
    }
    ++m_Reached;
    if (out > pieces) {
        if (m_PendingRecord)
            setUpPlanes();
        (this->*m_PieceRoutine)(pieces, static_cast<int32_t>(out - pieces));
    } else {
        ++m_DrewNothing;
    }
}

template <bool TEX, bool GOURAUD, bool CLAMP, bool TRANSP, bool FOG>
void CSoftwarePipeline::DrawPiecesAs(const TSpanPiece* pieces, int32_t count)
{
    const TSpanState& state = m_State;
    uint16_t* const pixels = m_Pixels;
    const ptrdiff_t pitch = m_PitchPixels;
    if constexpr (!TEX && !FOG) {
        // Plain colour spans read no plane.
        const uint16_t color = state.color;
        for (int32_t i = 0; i < count; ++i)
            FillSpan(pixels + static_cast<ptrdiff_t>(pieces[i].row) * pitch, pieces[i].x0, pieces[i].x1, color);
    } else {
        const float rowW = m_RowW, downW = m_DownW;
        const TFloat4 rowAt = TFloat4::Load(m_RowAt);
        const TFloat4 downAt = TFloat4::Load(m_DownAt);
        int32_t planeRow = -1;
        uint16_t* row = nullptr;
        float w = 0.0f;
        TFloat4 at = TFloat4::Zero();
        for (int32_t i = 0; i < count; ++i) {
            const TSpanPiece& piece = pieces[i];
            if (piece.row != planeRow) {
                // The row's values at column 0.
                planeRow = piece.row;
                const float fr = static_cast<float>(piece.row);
                row = pixels + static_cast<ptrdiff_t>(piece.row) * pitch;
                w = rowW + downW * fr;
                at = rowAt + downAt * TFloat4::Splat(fr);
            }
            SpanPixels<TEX, GOURAUD, CLAMP, TRANSP, FOG>(state, row, w, at, piece.x0, piece.x1);
        }
    }
}
