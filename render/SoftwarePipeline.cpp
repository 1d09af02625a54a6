// Scan conversion in 28.4 fixed point, span routines with one perspective division per 8 pixels.
#include "render/SoftwarePipeline.h"

#include "render/SoftwarePalette.h"
#include "render/SoftwareTexture.h"
#include "render/SpanBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

using TState = CSoftwarePipeline::TSpanState;

// Float to 16.16, kept well inside int32 so that differences of two values cannot overflow; NaN gives the
// lower limit.
constexpr float FIXED_LIMIT = 536870912.0f; // 2^29
inline int32_t ToFixed(float f)
{
    f *= 65536.0f;
    if (!(f > -FIXED_LIMIT))
        return -static_cast<int32_t>(FIXED_LIMIT);
    if (!(f < FIXED_LIMIT))
        return static_cast<int32_t>(FIXED_LIMIT);
    return static_cast<int32_t>(f);
}

// Truncation towards zero inside int32 (NaN gives 0).
inline int32_t TruncateToInt(float f)
{
    if (!(f > -1.0e9f) || !(f < 1.0e9f))
        return 0;
    return static_cast<int32_t>(f);
}

inline int32_t ClampShade(int32_t s16) { return std::clamp(s16 >> 16, 0, 31); }

inline int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// The arithmetic shift floors, as FloorDiv by 16 would.
inline int32_t CeilRow(int32_t y16) { return static_cast<int32_t>((static_cast<int64_t>(y16) + 15) >> 4); }

// FloorDiv for b > 0 through a multiplication by the double reciprocal of b (inverse): for |a| < 2^52 the
// truncated product is at most one off the floor and the remainder puts it right. Integer division of 64-bit
// values is several times slower, and one reciprocal serves both divisions of an edge.
inline int64_t FloorDivPositive(int64_t a, int64_t b, double inverse, int64_t& remainder)
{
    constexpr int64_t EXACT = int64_t{1} << 52;
    int64_t q;
    if (a > -EXACT && a < EXACT && b < EXACT)
        q = static_cast<int64_t>(static_cast<double>(a) * inverse);
    else
        q = FloorDiv(a, b);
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

// (b - a) / n for the block lengths 1..8; constant divisors become multiplications, the same quotients as a
// division instruction at a fraction of its latency.
inline int32_t Step(int32_t a, int32_t b, int32_t n)
{
    const int32_t d = b - a;
    switch (n) {
    case 8:
        return d / 8;
    case 7:
        return d / 7;
    case 6:
        return d / 6;
    case 5:
        return d / 5;
    case 4:
        return d / 4;
    case 3:
        return d / 3;
    case 2:
        return d / 2;
    case 1:
        return d;
    default:
        return d / n;
    }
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

template <bool TEX, bool GOURAUD, bool CLAMP, bool TRANSP, bool FOG>
void SpanRoutine(void* context, int32_t x0, int32_t x1)
{
    const TState& s = *static_cast<const TState*>(context);
    uint16_t* dst = s.row;
    if constexpr (!TEX && !FOG) {
        FillSpan(dst, x0, x1, s.color);
        return;
    } else {
        float fx = static_cast<float>(x0);
        float iw = 1.0f / (s.w + s.dwdx * fx);
        int32_t u0 = 0, v0 = 0, s0 = 0, f0 = 0;
        if constexpr (TEX) {
            u0 = ToFixed((s.uw + s.duwdx * fx) * iw) + s.uOffset;
            v0 = ToFixed((s.vw + s.dvwdx * fx) * iw) + s.vOffset;
        }
        if constexpr (GOURAUD)
            s0 = ToFixed((s.sw + s.dswdx * fx) * iw) + s.sOffset;
        if constexpr (FOG)
            f0 = ToFixed((s.fw + s.dfwdx * fx) * iw) + s.fOffset;
        int32_t x = x0;
        while (x < x1) {
            const int32_t n = std::min(8, x1 - x);
            fx = static_cast<float>(x + n);
            iw = 1.0f / (s.w + s.dwdx * fx);
            int32_t u1 = 0, v1 = 0, s1 = 0, f1 = 0, du = 0, dv = 0, ds = 0, df = 0;
            if constexpr (TEX) {
                u1 = ToFixed((s.uw + s.duwdx * fx) * iw) + s.uOffset;
                v1 = ToFixed((s.vw + s.dvwdx * fx) * iw) + s.vOffset;
                du = Step(u0, u1, n);
                dv = Step(v0, v1, n);
            }
            if constexpr (GOURAUD) {
                s1 = ToFixed((s.sw + s.dswdx * fx) * iw) + s.sOffset;
                ds = Step(s0, s1, n);
            }
            if constexpr (FOG) {
                f1 = ToFixed((s.fw + s.dfwdx * fx) * iw) + s.fOffset;
                df = Step(f0, f1, n);
            }
            int32_t u = u0, v = v0, sh = s0, f = f0;
            for (int32_t i = 0; i < n; ++i, ++x) {
                uint16_t color = s.color;
                if constexpr (TEX) {
                    uint32_t index;
                    if constexpr (CLAMP) {
                        const int32_t tu = std::clamp(u >> 16, 0, s.uMax);
                        const int32_t tv = std::clamp(v >> 16, 0, s.vMax);
                        index = static_cast<uint32_t>(tu) + (static_cast<uint32_t>(tv) << s.shift);
                    } else {
                        index = (static_cast<uint32_t>(u >> 16) & s.uMask) +
                                ((static_cast<uint32_t>(v >> 16) & s.vMask) << s.shift);
                    }
                    const uint8_t texel = s.texels[index];
                    u += du;
                    v += dv;
                    if constexpr (GOURAUD) {
                        color = s.shadeTable[ClampShade(sh) * 256 + texel];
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
            u0 = u1;
            v0 = v1;
            s0 = s1;
            f0 = f1;
        }
    }
}

template <bool FOG>
TSoftSpanRoutine PickRoutine(bool textured, bool gouraud, bool clamp, bool transparent)
{
    if (!textured)
        return &SpanRoutine<false, false, false, false, FOG>;
    if (clamp)
        return transparent ? &SpanRoutine<true, true, true, true, FOG> : &SpanRoutine<true, true, true, false, FOG>;
    if (gouraud)
        return transparent ? &SpanRoutine<true, true, false, true, FOG> : &SpanRoutine<true, true, false, false, FOG>;
    return transparent ? &SpanRoutine<true, false, false, true, FOG> : &SpanRoutine<true, false, false, false, FOG>;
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
    // One row down for a position and error kept outside the edge.
    static void Step(int64_t& px, int64_t& perr, const TEdge& edge)
    {
        // Without a branch: the carry follows the slope's remainder, which predicts badly on short edges.
        perr += edge.stepR;
        const int64_t carry = perr >= edge.denom ? 1 : 0;
        px += edge.stepQ + carry;
        perr -= edge.denom & -carry;
    }
};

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
        m_SpanRoutines[flags] = fog ? PickRoutine<true>(textured, gouraud, clamp, transparent)
                                    : PickRoutine<false>(textured, gouraud, clamp, transparent);
    }
    SetFogColor(0);
}

void CSoftwarePipeline::SetFrame(uint16_t* pixels, int32_t width, int32_t height, int32_t pitchBytes)
{
    m_Pixels = pixels;
    m_Width = width;
    m_Height = height;
    m_PitchPixels = pitchBytes / 2;
}

void CSoftwarePipeline::SetFogColor(uint32_t argb)
{
    const int32_t fog[3] = {static_cast<int32_t>((argb >> 19) & 31), static_cast<int32_t>((argb >> 11) & 31),
                            static_cast<int32_t>((argb >> 3) & 31)};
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

void CSoftwarePipeline::DrawRecord(const TSoftTriangle& record)
{
    if (!m_Pixels || m_Width < 2 || m_Height < 2)
        return;
    const uint8_t flags = record.flags;
    const bool textured = (flags & (SOFT_FLAG_TEXTURED | SOFT_FLAG_CLAMPED)) != 0;
    if ((textured || record.texture) && (!m_Texture || !m_Palette))
        return;
    auto corner = [&record](int32_t i) {
        const TSoftQueuedVertex& q = record.v[i];
        return TSoftVertex{0, 0, q.rhw, q.u, q.v, static_cast<float>(record.shade[i]), q.x, q.y,
                           static_cast<float>(record.fog[i])};
    };
    TSoftVertex v[3] = {corner(0), corner(1), corner(2)};
    const bool interpolatedShade = textured && (flags & (SOFT_FLAG_GOURAUD | SOFT_FLAG_CLAMPED)) != 0;
    for (TSoftVertex& p : v) {
        if (textured) {
            p.u = (m_TextureWidth * p.u - 0.5f) * p.rhw;
            p.v = (m_TextureHeight * p.v - 0.5f) * p.rhw;
        }
        if (interpolatedShade)
            p.shade = p.rhw * p.shade * 0.125f;
        if (flags & SOFT_FLAG_FOG)
            p.fog = p.rhw * p.fog;
    }
    m_State.fogTable = m_FogTable;
    if (m_Palette) {
        const uint16_t* shades = m_Palette->GetShadeRow(0);
        if (record.texture) {
            // A coloured light takes the rows of its hue; the rows the corners' intensities reach, and one either
            // side for the rounding of the interpolation, are made.
            const TShadeTint tint = ShadeTintOf(record.flatColor);
            if (!tint.IsNeutral())
                shades = m_Tints.GetRows(*m_Palette, tint, std::min({record.shade[0], record.shade[1], record.shade[2]}) / 8 - 1,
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
    m_Routine = m_SpanRoutines[flags & 63];
    m_SetupMask = m_SetupMasks[flags & 63];
    m_DepthTest = record.depthTest != 0;
    m_DepthWrite = record.depthWrite != 0;

    bool inside = true;
    for (const TSoftVertex& p : v)
        if (!(std::fabs(p.x) < SOFT_GUARD_BAND && std::fabs(p.y) < SOFT_GUARD_BAND))
            inside = false;
    if (inside)
        Rasterize(v, record.cull != 0);
    else
        ClipAndRasterize(v, record.cull != 0);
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
    const int64_t area2 = (static_cast<int64_t>(v[1].x16) - v[0].x16) * (static_cast<int64_t>(v[2].y16) - v[0].y16) -
                          (static_cast<int64_t>(v[1].y16) - v[0].y16) * (static_cast<int64_t>(v[2].x16) - v[0].x16);
    // Screen-clockwise (y down) triangles have a positive area; the others are back faces.
    if (area2 == 0 || (area2 < 0 && cull))
        return;

    // Planes of the interpolants: q(x, y) = c + dqdx x + dqdy y, from the 28.4 positions.
    const float px0 = static_cast<float>(v[0].x16) / 16.0f, py0 = static_cast<float>(v[0].y16) / 16.0f;
    const float dx1 = static_cast<float>(v[1].x16 - v[0].x16) / 16.0f, dy1 = static_cast<float>(v[1].y16 - v[0].y16) / 16.0f;
    const float dx2 = static_cast<float>(v[2].x16 - v[0].x16) / 16.0f, dy2 = static_cast<float>(v[2].y16 - v[0].y16) / 16.0f;
    const float invDet = 256.0f / static_cast<float>(area2);
    struct TPlane
    {
        float c, dx, dy;
    };
    auto plane = [&](float q0, float q1, float q2) {
        TPlane p;
        p.dx = ((q1 - q0) * dy2 - (q2 - q0) * dy1) * invDet;
        p.dy = ((q2 - q0) * dx1 - (q1 - q0) * dx2) * invDet;
        p.c = q0 - p.dx * px0 - p.dy * py0;
        return p;
    };
    // 0x8000 rounds to the nearest texel; 0x7FFF where the coordinate falls along the row, so both directions
    // round alike.
    auto offset = [&](const TPlane& w, const TPlane& q, float w0, float q0) {
        const float sx = w0 * q.dx - q0 * w.dx;
        const float sy = w0 * q.dy - q0 * w.dy;
        return (sx > 0.0f || (sx == 0.0f && sy >= 0.0f)) ? 0x8000 : 0x7FFF;
    };
    const TPlane pw = plane(v[0].rhw, v[1].rhw, v[2].rhw);
    TPlane pu{}, pv{}, ps{}, pf{};
    m_State.dwdx = pw.dx;
    if (m_SetupMask & SETUP_UV) {
        pu = plane(v[0].u, v[1].u, v[2].u);
        pv = plane(v[0].v, v[1].v, v[2].v);
        m_State.duwdx = pu.dx;
        m_State.dvwdx = pv.dx;
        m_State.uOffset = offset(pw, pu, v[0].rhw, v[0].u);
        m_State.vOffset = offset(pw, pv, v[0].rhw, v[0].v);
    }
    if (m_SetupMask & SETUP_SHADE) {
        ps = plane(v[0].shade, v[1].shade, v[2].shade);
        m_State.dswdx = ps.dx;
        m_State.sOffset = offset(pw, ps, v[0].rhw, v[0].shade);
    }
    if (m_SetupMask & SETUP_FOG) {
        pf = plane(v[0].fog, v[1].fog, v[2].fog);
        m_State.dfwdx = pf.dx;
        m_State.fOffset = 0x8000;
    }

    // Top, middle and bottom by y (ties keep the vertex order).
    const TSoftVertex* t = &v[0];
    const TSoftVertex* m = &v[1];
    const TSoftVertex* b = &v[2];
    if (m->y16 < t->y16)
        std::swap(t, m);
    if (b->y16 < m->y16)
        std::swap(m, b);
    if (m->y16 < t->y16)
        std::swap(t, m);
    const int64_t side = (static_cast<int64_t>(m->x16) - t->x16) * (static_cast<int64_t>(b->y16) - t->y16) -
                         (static_cast<int64_t>(m->y16) - t->y16) * (static_cast<int64_t>(b->x16) - t->x16);
    if (side == 0)
        return;
    const bool longLeft = side > 0;

    const int32_t rowLimit = m_Height - 1;
    const int32_t columnLimit = m_Width - 1;
    // Locals, so that the span routine called through a pointer does not force them to be reloaded every row.
    const uint8_t mask = m_SetupMask;
    const TSoftSpanRoutine routine = m_Routine;
    TSpanState& state = m_State;
    uint16_t* const pixels = m_Pixels;
    const ptrdiff_t pitch = m_PitchPixels;
    CSpanBuffer* const spans = m_DepthTest ? m_Spans : nullptr;
    const bool depthWrite = m_DepthWrite;
    const auto drawAny = [routine, &state](int32_t x0, int32_t x1) { routine(&state, x0, x1); };
    // Plain colour spans are filled in place: most are a few pixels wide, and a call through the pointer costs
    // as much as the fill once every live float has been saved around it.
    const auto drawFlat = [&state](int32_t x0, int32_t x1) { FillSpan(state.row, x0, x1, state.color); };
    const bool flat = routine == &SpanRoutine<false, false, false, false, false>;
    // The long edge carries on from the upper half into the lower one when the rows join up: stepping is exact.
    TEdge longEdge;
    int32_t longRow = -1;
    // What the rows read is copied into the closure once per triangle: a reference would cost a second load each
    // time, and the span routine called through a pointer forces everything to be reloaded every row.
    auto walk = [=, &longEdge, &longRow, &state](const TSoftVertex* shortTop, const TSoftVertex* shortBottom,
                                                 const auto& draw) {
        const int32_t r0 = std::max(CeilRow(shortTop->y16), 0);
        const int32_t r1 = std::min(CeilRow(shortBottom->y16), rowLimit);
        if (r0 >= r1)
            return;
        TEdge shortEdge;
        if (longRow != r0)
            longEdge.Init(*t, *b, r0);
        longRow = r1;
        shortEdge.Init(*shortTop, *shortBottom, r0);
        TEdge& left = longLeft ? longEdge : shortEdge;
        TEdge& right = longLeft ? shortEdge : longEdge;
        // Thin triangles leave most of their rows empty: the edges are stepped over a run of rows first, in a
        // loop small enough to keep them in registers, and only the rows holding pixels are drawn.
        constexpr int32_t RUN = 64;
        struct TRowSpan
        {
            int32_t r, a, e;
        };
        TRowSpan run[RUN];
        for (int32_t r = r0; r < r1;) {
            const int32_t runEnd = std::min(r1, r + RUN);
            int32_t count = 0;
            // The stepped fields in locals: the edges live in memory, and either may be the long one.
            int64_t lx = left.x, lerr = left.err, rx = right.x, rerr = right.err;
            for (; r < runEnd; ++r) {
                const int32_t a = static_cast<int32_t>(std::max<int64_t>(lx, 0));
                const int32_t e = static_cast<int32_t>(std::min<int64_t>(rx, columnLimit));
                run[count] = TRowSpan{r, a, e};
                count += a < e ? 1 : 0;
                TEdge::Step(lx, lerr, left);
                TEdge::Step(rx, rerr, right);
            }
            left.x = lx;
            left.err = lerr;
            right.x = rx;
            right.err = rerr;
            for (int32_t i = 0; i < count; ++i) {
                const int32_t row = run[i].r, a = run[i].a, e = run[i].e;
                const float fr = static_cast<float>(row);
                state.row = pixels + static_cast<ptrdiff_t>(row) * pitch;
                const float w = pw.c + pw.dy * fr;
                state.w = w;
                if (mask & SETUP_UV) {
                    state.uw = pu.c + pu.dy * fr;
                    state.vw = pv.c + pv.dy * fr;
                }
                if (mask & SETUP_SHADE)
                    state.sw = ps.c + ps.dy * fr;
                if (mask & SETUP_FOG)
                    state.fw = pf.c + pf.dy * fr;
                if (spans) {
                    const float wa = w + pw.dx * static_cast<float>(a);
                    const float we = w + pw.dx * static_cast<float>(e);
                    spans->Insert(row, a, e, wa, we, pw.dx, depthWrite, draw);
                } else {
                    draw(a, e);
                }
            }
        }
    };
    if (flat) {
        walk(t, m, drawFlat);
        walk(m, b, drawFlat);
    } else {
        walk(t, m, drawAny);
        walk(m, b, drawAny);
    }
}
