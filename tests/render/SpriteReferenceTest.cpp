// A sprite with opaque, translucent and shadow pixels, authored as RGBA, converted into both run-length kinds and
// drawn into every target depth; each target pixel is checked against the blend formulas worked out here.
#include "ImageTestUtil.h"
#include "render/DibImage.h"
#include "render/HiColorImage.h"
#include "render/RleImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// SpriteTexel names columns 10 and 11 and rows 6 and 7 by number, so a new size needs new
// conditions there. Background stays within a byte at this size: its largest red is 11 * 20 = 220.
constexpr int kW = 12, kH = 8;

struct TTexel
{
    uint8_t r, g, b, a;
};

// Body opaque, a translucent rim, a black shadow band and transparent corners.
TTexel SpriteTexel(int x, int y)
{
    // The order of these tests decides the overlaps: the corner wins over the rim, column 11 stays
    // transparent through the shadow rows, and the shadow rows win over the rim at columns 0 and
    // 10.
    if (x < 2 && y < 2)
        return {0, 0, 0, 0};
    if (x == 11)
        return {90, 90, 90, 4}; // alpha below 8: transparent
    // After the shift to five bits these alphas become 12 and 20.
    if (y >= 6)
        return {0, 0, 0, static_cast<uint8_t>(y == 6 ? 96 : 160)}; // shadow
    if (x == 0 || y == 0 || x == 10)
        return {40, 200, 250, static_cast<uint8_t>(x == 10 ? 64 : 128)}; // translucent
    // Reached only for x 1 to 9 and y 1 to 5, so red runs from 190 down to 110 and no product
    // leaves the byte range.
    return {static_cast<uint8_t>(200 - 10 * x), 100, static_cast<uint8_t>(20 * y), 255};
}

TTexel Background(int x, int y)
{
    return {static_cast<uint8_t>(x * 20), static_cast<uint8_t>(y * 30), static_cast<uint8_t>((x + y) * 10), 255};
}

CImageRef AuthoredSprite()
{
    CImageRef dib = CreateBlankImage(kW, kH, 24);
    CDibImage* d = static_cast<CDibImage*>(dib.Get());
    // One alpha byte per pixel with no row padding, hence the index y * kW + x, while the colour
    // rows step by the image's own pitch.
    std::vector<uint8_t> alpha(kW * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const TTexel t = SpriteTexel(x, y);
            uint8_t* p = d->GetBits() + y * dib->GetPitch() + 3 * x;
            p[0] = t.b, p[1] = t.g, p[2] = t.r;
            alpha[y * kW + x] = t.a;
        }
    d->SetAlphaPlane(std::move(alpha));
    return dib;
}

int Clamp31(int v) { return std::clamp(v, 0, 31); }

// One 5-bit channel: s over d at alpha a (0..31), and d shaded by a.
int BlendChannel(int s, int d, int a) { return Clamp31(d + s * a / 32 - d * a / 32); }
// Multiplies before dividing, so only one truncation happens: d = 20 at a = 12 gives 19 * 20 / 32
// = 11.
int ShadeChannel(int d, int a) { return (31 - a) * d / 32; }

// The expected 5-bit channels of a target pixel whose 5-bit background channels are bg.
void Expected(int x, int y, const int bg[3], int out[3], bool& touched)
{
    const TTexel t = SpriteTexel(x, y);
    const int a = t.a >> 3;
    const int s[3] = {t.r >> 3, t.g >> 3, t.b >> 3};
    // Alpha below 8 becomes 0 here. Callers need this flag because an untouched pixel must keep
    // its full background precision, which the 5-bit channels cannot show.
    touched = a != 0;
    // Opaque is tested before black, so an opaque black texel would be copied, not shaded. Blend
    // example at (10, 2): red s = 5, d = 25, a = 8 gives 25 + 1 - 6 = 20.
    for (int c = 0; c < 3; ++c) {
        if (a == 0)
            out[c] = bg[c];
        else if (a == 31)
            out[c] = s[c];
        else if (t.r == 0 && t.g == 0 && t.b == 0)
            out[c] = ShadeChannel(bg[c], a);
        else
            out[c] = BlendChannel(s[c], bg[c], a);
    }
}

struct TTarget
{
    int depth;
    std::vector<uint8_t> bits;
    int pitch;
};

TTarget MakeTarget(int depth)
{
    const int bpp = depth == 24 ? 3 : depth == 32 ? 4 : 2;
    // The four spare bytes make the pitch differ from the row width, so a copier that steps by
    // width instead of pitch lands on wrong pixels from the second row on.
    TTarget t{depth, {}, kW * bpp + 4};
    t.bits.assign(static_cast<size_t>(t.pitch) * kH, 0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const TTexel b = Background(x, y);
            uint8_t* p = t.bits.data() + y * t.pitch + x * bpp;
            uint16_t v = 0;
            if (depth == 15)
                v = static_cast<uint16_t>((b.r >> 3) << 10 | (b.g >> 3) << 5 | (b.b >> 3));
            else if (depth == 16)
                v = static_cast<uint16_t>((b.r >> 3) << 11 | (b.g >> 2) << 5 | (b.b >> 3));
            if (bpp == 2) {
                memcpy(p, &v, 2);
            } else {
                // Both 24 and 32 bits store blue first. The fourth byte gets a nonzero marker, so
                // CheckTarget can tell a pixel left alone from a written one, where that byte must
                // be 0.
                p[0] = b.b, p[1] = b.g, p[2] = b.r;
                if (bpp == 4)
                    p[3] = 0x77;
            }
        }
    return t;
}

// Recomputes the background from x and y, since drawing has overwritten it in the target. The
// target must therefore have started as MakeTarget fills it.
void CheckTarget(const TTarget& t)
{
    const int bpp = t.depth == 24 ? 3 : t.depth == 32 ? 4 : 2;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const TTexel b = Background(x, y);
            const uint8_t* p = t.bits.data() + y * t.pitch + x * bpp;
            int bg[3];
            if (t.depth == 15 || t.depth == 24 || t.depth == 32) {
                bg[0] = b.r >> 3, bg[1] = b.g >> 3, bg[2] = b.b >> 3;
            } else {
                bg[0] = b.r >> 3, bg[1] = (b.g >> 2) >> 1, bg[2] = b.b >> 3; // green by its top 5 bits
            }
            int want[3];
            bool touched;
            Expected(x, y, bg, want, touched);
            if (t.depth == 15) {
                uint16_t v;
                memcpy(&v, p, 2);
                ASSERT_EQ(v, want[0] << 10 | want[1] << 5 | want[2]) << x << "," << y;
            } else if (t.depth == 16) {
                uint16_t v;
                memcpy(&v, p, 2);
                // Keeps all six green bits. In row 1 green 30 is stored as 7, while a written
                // pixel has its lowest green bit clear because the 5-bit result is shifted by 6.
                const uint16_t untouched = static_cast<uint16_t>((b.r >> 3) << 11 | (b.g >> 2) << 5 | (b.b >> 3));
                ASSERT_EQ(v, touched ? want[0] << 11 | want[1] << 6 | want[2] : untouched) << x << "," << y;
            } else {
                // Untouched pixels are compared with the full 8-bit background: red 20 at x = 1
                // must stay 20, not become 16.
                if (!touched) {
                    ASSERT_EQ(p[0], b.b) << x << "," << y;
                    ASSERT_EQ(p[2], b.r) << x << "," << y;
                    if (bpp == 4) {
                        ASSERT_EQ(p[3], 0x77);
                    }
                    continue;
                }
                // Written pixels hold 5-bit results shifted up, even opaque ones: red 190 ends as
                // 23 << 3 = 184.
                ASSERT_EQ(p[0], want[2] << 3) << x << "," << y;
                ASSERT_EQ(p[1], want[1] << 3) << x << "," << y;
                ASSERT_EQ(p[2], want[0] << 3) << x << "," << y;
                if (bpp == 4) {
                    ASSERT_EQ(p[3], 0) << x << "," << y;
                }
            }
        }
}

} // namespace

TEST(SpriteReference, PalettedSpriteIntoEveryDepth)
{
    CImageRef source = AuthoredSprite();
    CImageRef sprite = CRleImage::CreateEmpty();
    // Drawing into the empty sprite is what converts the source into run-length form; the next
    // check confirms that it did.
    ASSERT_EQ(source->DrawAt(sprite, 0, 0), 1);
    ASSERT_TRUE(static_cast<CRleImage*>(sprite.Get())->IsCoded());
    for (int depth : {15, 16, 24, 32}) {
        // 16-bit targets store palette colours as they are: the caller sets the palette's format first.
        sprite->SetPixelFormat(depth == 16 ? 16 : 15);
        // A fresh background for each depth, as blending over an earlier result would spoil the
        // expected values. The view only points into target.bits, so the target must outlive the
        // draw.
        TTarget target = MakeTarget(depth);
        TSurfaceView view{target.bits.data(), kW, kH, target.pitch, depth, {}};
        ASSERT_EQ(sprite->DrawWhole(view, TImageRect{0, 0, kW - 1, kH - 1}), 1) << depth;
        // CheckTarget reports only x and y, so the trace adds the depth. Its assertions leave only
        // CheckTarget itself, and the loop goes on to the next depth.
        SCOPED_TRACE(depth);
        CheckTarget(target);
    }
    // The same through a 15-bit DIB target, which converts the palette itself.
    sprite->SetPixelFormat(16);
    // The palette was just set to the 16-bit layout, so the 15-bit check below passes only if this
    // draw converts it.
    CImageRef dib = CreateBlankImage(kW, kH, 15);
    TTarget expected = MakeTarget(15);
    for (int y = 0; y < kH; ++y)
        memcpy(static_cast<CDibImage*>(dib.Get())->GetBits() + y * dib->GetPitch(),
               expected.bits.data() + y * expected.pitch, kW * 2);
    ASSERT_EQ(sprite->DrawAt(dib, 0, 0), 1);
    // The result goes back into the TTarget so that CheckTarget can read it. Rows are copied
    // singly because the two pitches may differ.
    for (int y = 0; y < kH; ++y)
        memcpy(expected.bits.data() + y * expected.pitch,
               static_cast<CDibImage*>(dib.Get())->GetBits() + y * dib->GetPitch(), kW * 2);
    CheckTarget(expected);
    // Packed and saved, the sprite draws the same.
    static_cast<CRleImage*>(sprite.Get())->SetPacked(true);
    std::vector<uint8_t> file;
    ASSERT_GT(sprite->SaveToMemory(&file), 0);
    CImageRef loaded = CreateImageFromMemory(file.data(), file.size());
    ASSERT_TRUE(loaded);
    // The loaded sprite is a separate image, so its palette format is set again before it draws
    // straight into a 15-bit view.
    loaded->SetPixelFormat(15);
    TTarget again = MakeTarget(15);
    TSurfaceView view{again.bits.data(), kW, kH, again.pitch, 15, {}};
    loaded->DrawWhole(view, TImageRect{0, 0, kW - 1, kH - 1});
    CheckTarget(again);
}

// Has its own formulas instead of Expected, because green is blended here at six bits and black
// texels have no separate shading rule.
TEST(SpriteReference, HiColorSpriteInto16Bits)
{
    CImageRef source = AuthoredSprite();
    CImageRef sprite = CHiColorImage::CreateEmpty();
    ASSERT_EQ(source->DrawAt(sprite, 0, 0), 1);
    TTarget target = MakeTarget(16);
    TSurfaceView view{target.bits.data(), kW, kH, target.pitch, 16, {}};
    ASSERT_EQ(sprite->DrawWhole(view, TImageRect{0, 0, kW - 1, kH - 1}), 1);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const TTexel t = SpriteTexel(x, y);
            const TTexel b = Background(x, y);
            const int sr = t.r >> 3, sg = t.g >> 2, sb = t.b >> 3;
            const int dr = b.r >> 3, dg = b.g >> 2, db = b.b >> 3;
            int r = dr, g = dg, bl = db;
            // Full alpha is a plain copy; blending at a = 31 would leave a trace of the
            // background.
            if (t.a == 255) {
                r = sr, g = sg, bl = sb;
            } else if (t.a >= 8) {
                const int a = t.a >> 3;
                // Each product is shifted down on its own, and the two truncations must stay
                // separate to match. Green at (10, 2): 15 + (50 * 8 >> 5) - (15 * 8 >> 5) = 15 +
                // 12 - 3 = 24.
                r = std::clamp(dr + (sr * a >> 5) - (dr * a >> 5), 0, 31);
                g = std::clamp(dg + (sg * a >> 5) - (dg * a >> 5), 0, 63);
                bl = std::clamp(db + (sb * a >> 5) - (db * a >> 5), 0, 31);
            }
            uint16_t v;
            memcpy(&v, target.bits.data() + y * target.pitch + 2 * x, 2);
            ASSERT_EQ(v, r << 11 | g << 5 | bl) << x << "," << y;
        }
}
