// The software cursor over a software back buffer: placement by the hotspot, the even saved rectangle, restoring
// what was under it, and the redraw between frames.
#include "hub/MouseCursor.h"
#include "hub/GameWorld.h"
#include "hub/UIActionLayer.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Window.h"
#include "render/SoftwareRasterizer.h"
#include "scene/MeshRenderer.h"
#include "ui/kit/SpriteAnim.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A windowless 64 by 48 frame in 15-bit colour with a render context on top of it. Each test
// declares it before its cursor or world, so those are built after the working directory has been
// switched and destroyed before it is put back.
struct TCursorFixture
{
    TCursorFixture() : saved(GetCurrentDir())
    {
        SetCurrentDir(VALMORA_UI_TEST_GAME_DIR);
        g_ScreenDepth = 15;
        TDisplayDescription display;
        display.width = 64;
        display.height = 48;
        rasterizer.CreateForWindow(nullptr, display);
        context.m_Rasterizer = &rasterizer;
    }
    ~TCursorFixture() { SetCurrentDir(saved); }
    // Rows are 64 pixels long, so At(20, 10) reads pixel 660. Nothing checks the range: x must
    // stay in 0..63 and y in 0..47.
    uint16_t At(int32_t x, int32_t y) { return rasterizer.GetFramePixels()[static_cast<size_t>(y) * 64 + x]; }
    std::string saved;
    CSoftwareRasterizer rasterizer;
    CMeshRenderer context;
};

} // namespace

TEST(MouseCursorTest, DrawsTheShapeAtThePointerAndRestoresTheBackground)
{
    TCursorFixture f;
    CMouseCursor cursor;
    ASSERT_NE(cursor.GetSprite(), nullptr);
    cursor.SetShape(CURSOR_SHAPE_DEFAULT);
    PlatformSetCursorPos(20, 10);
    ASSERT_NE(cursor.Draw(&f.context, true), 0u);
    const TCursorRect& rect = cursor.GetSavedRect();
    const TSpriteRect sprite = cursor.GetSprite()->GetRect();
    EXPECT_EQ(rect.left, sprite.left);
    EXPECT_EQ(rect.left, 19) << "the arrow's tip is its hotspot";
    // The saved rectangle includes its right and bottom edges, hence the + 1 in its sizes; the
    // sprite's rectangle excludes them.
    EXPECT_EQ((rect.right - rect.left + 1) % 2, 0);
    EXPECT_EQ((rect.bottom - rect.top + 1) % 2, 0);
    EXPECT_GE(rect.right - rect.left + 1, sprite.right - sprite.left);
    // Each colour byte loses its low three bits: 0C, 16 and 24 become 1, 2 and 4, which pack to
    // 0x0444.
    EXPECT_EQ(f.At(20, 10), 0x0444) << "the tip is outlined in the dark ink (0x0C1624 in 5-5-5)";
    EXPECT_NE(f.At(21, 14), 0) << "inside the arrow";
    int drawn = 0;
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x)
            if (f.At(x, y) != 0) {
                ++drawn;
                EXPECT_TRUE(x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom);
            }
    EXPECT_GT(drawn, 20);

    // Moving the pointer puts the background back before drawing at the new place.
    PlatformSetCursorPos(40, 30);
    cursor.Draw(&f.context, true);
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            // Rows from 29 down may hold the new arrow, which starts one pixel before the pointer.
            // Everything above them up to column 39 must be background again.
            if (y < 29) {
                EXPECT_EQ(f.At(x, y), 0) << x << "," << y;
            }
        }
}

TEST(MouseCursorTest, ShapesOfAnotherSizeRecreateTheImagesAndTheRefusalShapeIsCentred)
{
    TCursorFixture f;
    CMouseCursor cursor;
    ASSERT_NE(cursor.GetSprite(), nullptr);
    PlatformSetCursorPos(30, 20);
    cursor.SetShape(1);
    cursor.Draw(&f.context, true);
    EXPECT_EQ(cursor.GetImageCreations(), 1);
    cursor.Draw(&f.context, true);
    // A second draw of the same shape reuses the images made by the first.
    EXPECT_EQ(cursor.GetImageCreations(), 1);
    cursor.SetShape(3);
    cursor.ClearSaved();
    cursor.Draw(&f.context, true);
    EXPECT_EQ(cursor.GetImageCreations(), 2);
    const TCursorRect& rect = cursor.GetSavedRect();
    // The pointer is at (30, 20), so this shape's hotspot lies ten pixels inside its corner on
    // both axes.
    EXPECT_EQ(rect.left, 20);
    EXPECT_EQ(rect.top, 10);
}

TEST(MouseCursorTest, BetweenFramesTheCursorIsPresentedAgainOnlyWhenItMoved)
{
    TCursorFixture f;
    CGameWorld world(nullptr, nullptr);
    world.SetRenderContext(&f.context);
    ASSERT_NE(world.GetMouseCursor()->GetSprite(), nullptr);
    PlatformSetCursorPos(10, 10);
    world.GetMouseCursor()->Draw(&f.context, true);
    const uint32_t presents = f.rasterizer.GetPresentCount();
    world.GetMouseCursor()->Update();
    EXPECT_EQ(f.rasterizer.GetPresentCount(), presents) << "drawn just now";
    // Long enough ago and moved: drawn over the presented frame, which is presented again.
    PlatformSetCursorPos(12, 14);
    // The wait is capped at 200 sleeps, so a clock that stands still fails the checks below
    // instead of hanging the test.
    for (int i = 0; i < 200 && world.GetMouseCursor()->TimeSinceDraw() <= CURSOR_REDRAW_MS; ++i)
        PlatformSleepMs(1);
    world.GetMouseCursor()->Update();
    EXPECT_EQ(f.rasterizer.GetPresentCount(), presents + 1);
    // The sprite's position is the pointer itself; the hotspot shows only in its rectangle.
    EXPECT_EQ(world.GetMouseCursor()->GetSprite()->m_X, 12.0f);
}
