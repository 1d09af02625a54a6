// TrueType fonts, the font cache and labels: metrics, line breaking, shadows and the shared coverage buffer.
#include "ui/kit/TrueTypeFont.h"
#include "tests/ui/UITestUtil.h"
#include "ui/kit/FontCache.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIManager.h"

#include <gtest/gtest.h>

namespace {

// White text over a black shadow: the shadow test recognises solid ink by the value 0xFFFF, so it
// depends on this colour. Leaving dx and dy at 0 asks for the offsets the font derives from its
// size.
CTrueTypeFont MakeArial(int32_t size, bool shadow = false, int32_t dx = 0, int32_t dy = 0)
{
    return CTrueTypeFont("Arial", size, 0xFFFFFF, false, false, shadow, dx, dy, 0x000000);
}

} // namespace

// Compares pointers, not attributes: a hit must return the very object handed out before. Each
// EXPECT_NE differs from the first request in a single attribute, so a cache key that leaves one
// out is caught by its own line.
TEST(FontCacheTest, SameAttributesGiveTheSameFontWithoutRegardToFaceCase)
{
    CFontCache cache;
    CTrueTypeFont* a = cache.GetFont("Arial", 14, 0xEFDC19, true, false, true, 0, 0, 0);
    EXPECT_EQ(cache.GetFont("arial", 14, 0xEFDC19, true, false, true, 0, 0, 0), a);
    EXPECT_EQ(cache.GetFont("ARIAL", 14, 0xEFDC19, true, false, true, 0, 0, 0), a);
    EXPECT_NE(cache.GetFont("Arial", 14, 0x0A4BCE, true, false, true, 0, 0, 0), a) << "another colour";
    EXPECT_NE(cache.GetFont("Arial", 14, 0xEFDC19, true, false, true, -1, 0, 0), a) << "other requested offsets";
    EXPECT_NE(cache.GetFont("Arial", 14, 0xEFDC19, true, false, true, 0, 0, 0x101010), a) << "other shadow colour";
    EXPECT_NE(cache.GetFont("Arial", 14, 0xEFDC19, false, false, true, 0, 0, 0), a) << "not bold";
    EXPECT_NE(cache.GetFont("Arial", 16, 0xEFDC19, true, false, true, 0, 0, 0), a) << "another size";
    // Without a shadow the shadow attributes do not matter.
    CTrueTypeFont* plain = cache.GetFont("Arial", 11, 0xEF2219, false, false, false, 0, 0, 0);
    EXPECT_EQ(cache.GetFont("Arial", 11, 0xEF2219, false, false, false, 3, 4, 0x123456), plain);
    // One entry for the first font, five for the variants and one for the plain font make 7; the
    // repeated lookups add none.
    EXPECT_EQ(cache.GetCount(), 7);
}

TEST(TrueTypeFontTest, AutomaticShadowOffsetsFollowTheSize)
{
    struct
    {
        // Two zero offsets ask for automatic ones, which grow with the size: 13 gives (1, 0), 14
        // gives (1, 1) and 32 gives (2, 3). If either is nonzero, both are taken as requested, so
        // (0, 2) keeps its zero instead of getting an automatic dx.
        int32_t size, requestedDx, requestedDy, dx, dy;
    } cases[] = {{12, 0, 0, 1, 0}, {13, 0, 0, 1, 0},   {14, 0, 0, 1, 1}, {19, 0, 0, 2, 2},
                 {32, 0, 0, 2, 3}, {14, -1, 0, -1, 0}, {11, 0, 2, 0, 2}};
    for (const auto& c : cases) {
        CTrueTypeFont font = MakeArial(c.size, true, c.requestedDx, c.requestedDy);
        EXPECT_EQ(font.GetShadowDx(), c.dx) << "size " << c.size;
        EXPECT_EQ(font.GetShadowDy(), c.dy) << "size " << c.size;
    }
}

TEST(TrueTypeFontTest, ArialResolvesToAFaceWithSensibleMetrics)
{
    CTrueTypeFont font = MakeArial(11);
    // Stops here if no face was found: such a font reports a line height of 0, and the metrics
    // below would fail for that reason alone.
    ASSERT_TRUE(font.HasFace());
    EXPECT_GE(font.GetLineHeight(), 11);
    EXPECT_LE(font.GetLineHeight(), 15);
    EXPECT_EQ(font.GetTextHeight(""), font.GetLineHeight());
    EXPECT_EQ(font.GetTextHeight("Tall text"), font.GetLineHeight());
    EXPECT_GT(font.GetTextWidth("Hello", -1, false), 20);
}

// The second argument is the number of characters to measure, -1 meaning up to the terminator; the
// last one tells whether blanks at the end count.
TEST(TrueTypeFontTest, GetTextWidthDropsTrailingBlanksUnlessKept)
{
    CTrueTypeFont font = MakeArial(14);
    const int32_t letters = font.GetTextWidth("ab", -1, false);
    EXPECT_GT(letters, 0);
    EXPECT_EQ(font.GetTextWidth("ab  ", 4, false), letters);
    EXPECT_GT(font.GetTextWidth("ab  ", 4, true), letters);
    EXPECT_EQ(font.GetTextWidth("ab  ", 4, true), font.GetTextWidth("ab  x", 4, true));
    EXPECT_EQ(font.GetTextWidth("ab\n\n", -1, true), letters) << "line feeds are never measured";
    EXPECT_EQ(font.GetTextWidth("ab\t \n", -1, false), letters);
    EXPECT_EQ(font.GetTextWidth("abcdef", 2, false), letters);
    EXPECT_EQ(font.GetTextWidth("   ", -1, false), 0);
    EXPECT_EQ(font.GetTextWidth("", -1, true), 0);
    EXPECT_EQ(font.GetTextWidth(nullptr, -1, true), 0);
}

// FitLength returns the index at which to break the line, or -1 when the whole text fits. In "abc
// def ghi" at the width of "abc def" the break goes to the blank at 7, not to the one at 3.
// "abcdefgh" has no blank, so it breaks at 3, the first character too many. A line feed breaks at
// its own index however wide the line is.
TEST(TrueTypeFontTest, FitLengthBreaksAtTheLastBlankOrTheOverflowingCharacter)
{
    CTrueTypeFont font = MakeArial(14);
    // The widths are measured with the font itself, so the cases land exactly on a limit: text as
    // wide as the line still fits.
    const int32_t twoWords = font.GetTextWidth("abc def", -1, true);
    const int32_t three = font.GetTextWidth("abc", -1, true);
    struct
    {
        const char* text;
        int32_t width;
        int32_t result;
    } cases[] = {
        {"abc def ghi", twoWords, 7},
        {"abcdefgh", three, 3},
        {"ab\ncd", 1000, 2},
        {"abc", 1000, -1},
        {"", 0, -1},
        {" abcdef", font.GetTextWidth(" ab", -1, true), 3}, // a blank at index 0 does not count
        {"abc def ghi", 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(font.FitLength(c.text, c.width), c.result) << "'" << c.text << "' in " << c.width;
}

TEST(TrueTypeFontTest, ShadowLiesAtTheOffsetsBehindTheText)
{
    for (int32_t size : {12, 19}) {
        SCOPED_TRACE(size);
        CTrueTypeFont plain = MakeArial(size);
        CTrueTypeFont shadowed = MakeArial(size, true);
        TTestSurface a(80, 40, 16, 0x8410), b(80, 40, 16, 0x8410);
        const TUIRect clip{0, 0, 80, 40};
        plain.DrawTextLine(a.view, 5, 5, "IH", clip, -1);
        shadowed.DrawTextLine(b.view, 5, 5, "IH", clip, -1);
        const int32_t dx = shadowed.GetShadowDx(), dy = shadowed.GetShadowDy();
        int checked = 0;
        for (int32_t y = 0; y + dy < 40; ++y)
            for (int32_t x = 0; x + dx < 80; ++x) {
                const bool ink = a.At(x, y) == 0xFFFF;
                // Where solid text covers the shifted pixel too, the shadow is hidden and there is
                // nothing to compare.
                const bool freeBehind = a.At(x + dx, y + dy) != 0xFFFF;
                if (ink && freeBehind) {
                    // The black shadow lies under whatever of the text reaches that pixel: it is darker there.
                    EXPECT_LT(b.At(x + dx, y + dy) & 0x07E0, a.At(x + dx, y + dy) & 0x07E0) << x << "," << y;
                    ++checked;
                }
                if (ink) {
                    EXPECT_EQ(b.At(x, y), 0xFFFF) << "the text is drawn over its shadow";
                }
            }
        // Without a minimum the test would also pass when nothing was drawn, as the loop would
        // then compare no pixel.
        EXPECT_GT(checked, 5);
    }
}

TEST(TrueTypeFontTest, TextIsClippedAndCompositedIn15And16Bits)
{
    CUIManager manager; // builds the blend tables
    CTrueTypeFont font("Arial", 16, 0xFF0000, true, false, false, 0, 0, 0);
    for (int32_t bpp : {15, 16}) {
        TTestSurface target(60, 30, bpp, 0);
        font.DrawTextLine(target.view, -10, 2, "WWWWWW", TUIRect{5, 0, 40, 30}, -1);
        const uint16_t red = bpp == 16 ? 0xF800 : 0x7C00;
        int full = 0, partial = 0;
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 60; ++x) {
                const uint16_t p = target.At(x, y);
                if (x < 5 || x >= 40) {
                    EXPECT_EQ(p, 0) << "outside the clip " << x << "," << y;
                }
                if (p == red)
                    ++full;
                else if (p != 0) {
                    ++partial;
                    // The masks hold the green and blue bits: eleven of them in 5-6-5, ten in
                    // 5-5-5.
                    EXPECT_EQ(p & (bpp == 16 ? 0x07FF : 0x03FF), 0) << "only red is blended in";
                }
            }
        EXPECT_GT(full, 20);
        EXPECT_GT(partial, 5) << "antialiased edges";
    }
}

TEST(TrueTypeFontTest, TheTextImageFollowsTheTargetSizeOnce)
{
    CTrueTypeFont font = MakeArial(12);
    // The size differs from the other surfaces in this file, so an image left over from one of
    // those tests does not fit and has to be rebuilt.
    TTestSurface small(97, 33, 16);
    // The counter is static and keeps counting across tests, hence the comparison with its value
    // before the draw.
    const int32_t before = CTrueTypeFont::GetTextImageRebuilds();
    font.DrawTextLine(small.view, 0, 0, "x", TUIRect{0, 0, 97, 33}, -1);
    EXPECT_EQ(CTrueTypeFont::GetTextImageRebuilds(), before + 1);
    font.DrawTextLine(small.view, 0, 0, "y", TUIRect{0, 0, 97, 33}, -1);
    font.DrawTextBlock(small.view, "z", TUIRect{0, 0, 97, 33}, -1);
    EXPECT_EQ(CTrueTypeFont::GetTextImageRebuilds(), before + 1);
    int32_t w = 0, h = 0;
    CTrueTypeFont::GetTextImageSize(w, h);
    EXPECT_EQ(w, 97);
    EXPECT_EQ(h, 33);
    // Text much larger than the target is cut at the buffer, never written past it.
    font.DrawTextBlock(small.view, "a very long line of text that is far wider than the target\nsecond\nthird\nfourth",
                       TUIRect{-50, -5, 500, 500}, -1);
}

TEST(TrueTypeFontTest, AFontWithoutFaceDrawsAndMeasuresNothing)
{
    CTrueTypeFont font("A face name that is far longer than thirty characters", 12, 0xFFFFFF, false, false, true, 0, 0,
                       0);
    EXPECT_FALSE(font.HasFace());
    EXPECT_EQ(font.GetLineHeight(), 0);
    EXPECT_EQ(font.GetTextWidth("abc", -1, true), 0);
    // With no widths to add up nothing overflows, so the text counts as fitting even in 5 pixels.
    EXPECT_EQ(font.FitLength("abc def", 5), -1);
    TTestSurface target(20, 20, 16, 0x1234);
    font.DrawTextBlock(target.view, "abc", TUIRect{0, 0, 20, 20}, -1);
    for (uint16_t p : target.pixels)
        EXPECT_EQ(p, 0x1234);
    CUILabel label(-1, &font, "text", 0, 0, 50, 20);
    EXPECT_EQ(label.m_TextHeight, 0);
    EXPECT_EQ(label.m_TextWidth, 0);
}

TEST(UILabelTest, MeasuredTextStaysInsideTheRectangleAndDrawsInEveryState)
{
    CTrueTypeFont font = MakeArial(12);
    CUILabel label(7, &font, "A rather long label text", 10, 10, TLabelSize{40, 8});
    EXPECT_EQ(label.m_Right, 50);
    EXPECT_EQ(label.m_Bottom, 18);
    // The text is longer and the font higher than the box, so both measures are cut to its 40 by 8
    // pixels.
    EXPECT_EQ(label.m_TextWidth, 40);
    EXPECT_EQ(label.m_TextHeight, 8);
    label.SetText("Hi");
    EXPECT_EQ(label.m_TextWidth, font.GetTextWidth("Hi", -1, true));
    EXPECT_EQ(label.GetTextLength(), 2);
    label.SetText(nullptr);
    EXPECT_EQ(label.GetTextLength(), 0);
    label.SetText("Shown");
    label.m_State = StateHidden;
    TTestSurface target(80, 40, 16, 0);
    // The hidden state does not stop Draw. With the offset of 5 the box from (10, 10) to (50, 18)
    // lands at (15, 15) to (55, 23), right and bottom exclusive, and ink outside it fails.
    label.Draw(target.view, 5, 5);
    int ink = 0;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 80; ++x)
            if (target.At(x, y)) {
                ++ink;
                EXPECT_TRUE(x >= 15 && x < 55 && y >= 15 && y < 23) << x << "," << y;
            }
    EXPECT_GT(ink, 10);
}
