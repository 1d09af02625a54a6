// Art packs: loading, validation of broken packs, sprite lookup, animation, hit tests, drawing and reloading.
#include "ui/kit/SpriteSet.h"
#include "core/ByteReader.h"
#include "hub/UIActionLayer.h"
#include "platform/Files.h"
#include "tests/DebugCapture.h"
#include "tests/TestScratchDir.h"
#include "tests/ui/UITestUtil.h"
#include "tools/artpack/ArtPackCompiler.h"
#include "ui/kit/ArtPackWriter.h"
#include "ui/kit/SpriteAnim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>

namespace {

// Reads one 32-bit field at a byte offset. There is no range check, so it is used only on packs
// that were just compiled. Offsets stored in a pack count from its start, so a value read here can
// serve as the base of the next read.
uint32_t U32At(const std::vector<uint8_t>& v, size_t at)
{
    CByteReader r(v.data() + at, 4);
    return r.ReadU32();
}

// Overwrites four existing bytes and never grows the pack. Copying with memcpy means the offset
// needs no alignment.
void PutU32(std::vector<uint8_t>& v, size_t at, uint32_t x) { memcpy(v.data() + at, &x, 4); }

TArtCanvas SolidCanvas(int32_t w, int32_t h, uint32_t rgba)
{
    // The canvas starts fully transparent, and each pixel is then blended once. The colour carries
    // its alpha in the lowest byte, so 0xFFFFFFFF is opaque white.
    TArtCanvas c{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4, 0)};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            c.Blend(x, y, rgba);
    return c;
}

// The sprite is an instance that belongs to the set beside it, so the pointer is good only as long
// as this object lives.
struct TLoaded
{
    CSpriteSet set;
    CSpriteAnim* sprite = nullptr;
};

// A set loaded from a solid sprite whose frames last the given times.
void LoadSolid(TLoaded& out, const std::vector<float>& durations)
{
    // The ASSERT macros need a function that returns void, which is why the result goes into an
    // out parameter.
    ASSERT_TRUE(out.set.LoadFromMemory(CompilePack(SolidSpriteSource("s", 10, 10, durations))));
    out.sprite = out.set.CreateSprite("s");
    ASSERT_NE(out.sprite, nullptr);
}

} // namespace

TEST(SpriteSetTest, CreateSpriteIgnoresCaseAndMakesIndependentInstances)
{
    CSpriteSet set;
    ASSERT_TRUE(set.LoadFromMemory(
        CompilePack(SolidSpriteSource("close", 4, 4, {100}) + SolidSpriteSource("Close2", 4, 4, {100, 100}))));
    // Lookup ignores case, but the instance reports the name as the pack spells it: asking for
    // CLOSE yields close.
    CSpriteAnim* a = set.CreateSprite("CLOSE");
    CSpriteAnim* b = set.CreateSprite("close");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->GetName(), "close");
    EXPECT_EQ(a->GetFrameCount(), 1);
    CSpriteAnim* c = set.CreateSprite("cLoSe2");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetFrameCount(), 2);
    // A prefix is not a match; the whole name must agree.
    EXPECT_EQ(set.CreateSprite("clos"), nullptr);
    EXPECT_EQ(set.CreateSprite("missing"), nullptr);
    EXPECT_EQ(set.CreateSprite(nullptr), nullptr);
    // An instance given back leaves the others playing; null and another set's instance are not the set's to free.
    EXPECT_EQ(set.GetSpriteCount(), 3);
    CSpriteSet other;
    ASSERT_TRUE(other.LoadFromMemory(CompilePack(SolidSpriteSource("close", 4, 4, {100}))));
    CSpriteAnim* foreign = other.CreateSprite("close");
    set.DestroySprite(foreign);
    set.DestroySprite(nullptr);
    EXPECT_EQ(set.GetSpriteCount(), 3);
    set.DestroySprite(b);
    EXPECT_EQ(set.GetSpriteCount(), 2);
    // The survivors are read after b is freed, to show that destroying one instance leaves the
    // others usable.
    EXPECT_EQ(a->GetFrameCount(), 1);
    EXPECT_EQ(c->GetFrameCount(), 2);
    EXPECT_EQ(other.GetSpriteCount(), 1);
    EXPECT_EQ(foreign->GetName(), "close");
}

TEST(SpriteSetTest, NotLoadedSetHandsOutNothing)
{
    CSpriteSet set;
    // A null path, an empty one and a missing file are all plain failures, after which the set
    // stays unloaded.
    EXPECT_FALSE(set.Load(nullptr));
    EXPECT_FALSE(set.Load(""));
    EXPECT_FALSE(set.Load("/nonexistent/folder/pack.bin"));
    EXPECT_FALSE(set.IsLoaded());
    EXPECT_EQ(set.CreateSprite("anything"), nullptr);
}

// One call of Animate: the state before it, the step in milliseconds, and the frame and time
// within that frame expected afterwards.
struct TAnimateCase
{
    const char* name;
    std::vector<float> durations;
    bool loop;
    float speed;
    int32_t startFrame;
    float startTime;
    float step;
    int32_t frame;
    float time;
};

TEST(SpriteAnimTest, AnimateWalksOverFrameBoundaries)
{
    // The step is scaled by the speed and then uses up whole frames: 250 at speed 0.5 is 125,
    // which takes 100 for frame 0 and leaves 25 in frame 1. A time equal to the duration does not
    // advance yet, so 100 stays on frame 0. The huge looping step is 10000 cycles of 300 plus 50,
    // hence frame 0 at 50.
    const TAnimateCase cases[] = {
        {"250 over 100 ms frames", {100, 100, 100, 100}, true, 1, 0, 0, 250, 2, 50},
        {"exactly one frame stays", {100, 100, 100}, true, 1, 0, 0, 100, 0, 100},
        {"wraps when looping", {100, 100, 100}, true, 1, 2, 0, 150, 0, 50},
        {"speed scales the step", {100, 100, 100}, true, 0.5f, 0, 0, 250, 1, 25},
        {"non-looping stays on the last frame", {100, 100, 100}, false, 1, 0, 0, 1000, 2, 100},
        {"negative speed plays backwards and wraps", {100, 100, 100}, true, -1, 0, 0, 30, 2, 70},
        {"non-looping backwards stays on frame 0", {100, 100, 100}, false, -1, 1, 50, 500, 0, 50},
        {"speed 0 keeps the frame", {100, 100}, true, 0, 1, 10, 5000, 1, 10},
        {"a huge step on a looping sprite lands in the cycle", {100, 100, 100}, true, 1, 0, 0, 3000050, 0, 50},
        {"a huge step on a non-looping sprite ends it", {100, 100}, false, 1, 0, 0, 1e6f, 1, 100},
    };
    for (const TAnimateCase& c : cases) {
        SCOPED_TRACE(c.name);
        TLoaded loaded;
        LoadSolid(loaded, c.durations);
        CSpriteAnim* s = loaded.sprite;
        s->m_Loop = c.loop;
        s->m_Speed = c.speed;
        // The loop flag is set before this call because it decides how an index is brought into
        // range, and the frame time after it so that the case's start time is what counts.
        s->SetFrame(c.startFrame);
        s->m_FrameTime = c.startTime;
        s->Animate(c.step);
        EXPECT_EQ(s->m_FrameIndex, c.frame);
        EXPECT_NEAR(s->m_FrameTime, c.time, 0.5f);
    }
}

TEST(SpriteAnimTest, AnimateMovesWithTheVelocityBeforeTheStep)
{
    TLoaded loaded;
    LoadSolid(loaded, {100});
    CSpriteAnim* s = loaded.sprite;
    s->m_XVelocity = 2;
    s->m_YVelocity = -1;
    s->m_XAcceleration = 1;
    s->Animate(10);
    // The position uses the velocity from before the step: 2 * 10 is 20. Only then does the
    // acceleration raise the velocity to 2 + 1 * 10 = 12; the other order would put x at 120.
    EXPECT_FLOAT_EQ(s->m_X, 20);
    EXPECT_FLOAT_EQ(s->m_Y, -10);
    EXPECT_FLOAT_EQ(s->m_XVelocity, 12);
    // Switching the animation off stops the movement as well as the frames.
    s->m_Animating = false;
    s->Animate(10);
    EXPECT_FLOAT_EQ(s->m_X, 20);
}

TEST(SpriteAnimTest, SetFrameWrapsOrClamps)
{
    // With four frames, a looping sprite takes -1 to the last frame and 4 to the first, while a
    // non-looping one stops at the nearer end, so 100 gives 3.
    struct
    {
        bool loop;
        int32_t asked;
        int32_t frame;
    } cases[] = {{true, -1, 3}, {false, -1, 0}, {true, 4, 0}, {false, 4, 3}, {true, 2, 2}, {false, 100, 3}};
    for (const auto& c : cases) {
        // Each case loads its own sprite, so no frame index carries over from the case before.
        TLoaded loaded;
        LoadSolid(loaded, {100, 100, 100, 100});
        loaded.sprite->m_Loop = c.loop;
        loaded.sprite->SetFrame(c.asked);
        EXPECT_EQ(loaded.sprite->m_FrameIndex, c.frame) << "loop " << c.loop << " asked " << c.asked;
    }
}

TEST(SpriteAnimTest, HitRectangleIncludesBothEdgesFromTheTruncatedPosition)
{
    CArtPackWriter writer;
    // AddImage returns the number by which the frame's parts refer to the image.
    const int32_t image = writer.AddImage(CanvasToImageFile(SolidCanvas(4, 4, 0xFFFFFFFF)));
    TArtSprite& sprite = writer.AddSprite("hit");
    TArtFrame frame;
    frame.hitLeft = 10;
    frame.hitTop = 10;
    frame.hitRight = 20;
    frame.hitBottom = 20;
    frame.duration = 100;
    frame.parts.push_back(TArtPart{0, 0, 4, 4, 0, 0, image});
    sprite.frames.push_back(frame);
    TArtFrame never = frame;
    // A negative left edge alone switches the hit test off for this frame; the other three edges
    // keep their usable values.
    never.hitLeft = -1;
    sprite.frames.push_back(never);
    CSpriteSet set;
    ASSERT_TRUE(set.LoadFromMemory(writer.Build()));
    CSpriteAnim* s = set.CreateSprite("hit");
    // The position is truncated to 5, not rounded to 6, so the rectangle covers x 15 to 25 and y
    // 10 to 20, edges included. With rounding, x = 15 would miss.
    s->m_X = 5.7f;
    s->m_Y = 0;
    EXPECT_TRUE(s->HitTest(15, 15));
    EXPECT_TRUE(s->HitTest(25, 15));
    EXPECT_FALSE(s->HitTest(14, 15));
    EXPECT_FALSE(s->HitTest(26, 15));
    EXPECT_TRUE(s->HitTest(20, 10));
    EXPECT_FALSE(s->HitTest(20, 9));
    EXPECT_TRUE(s->HitTest(20, 20));
    EXPECT_FALSE(s->HitTest(20, 21));
    s->SetFrame(1);
    // The same point hit in frame 0, so the miss comes from the second frame's edge of -1.
    EXPECT_FALSE(s->HitTest(15, 15));
}

TEST(SpriteAnimTest, PixelHitTestAsksEveryPartNotTheRectangle)
{
    CArtPackWriter writer;
    // The first part is transparent on its left half, the second opaque only there.
    TArtCanvas first{8, 8, std::vector<uint8_t>(8 * 8 * 4, 0)};
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 4; x < 8; ++x)
            first.Blend(x, y, 0x00FF00FF);
    TArtCanvas second{8, 8, std::vector<uint8_t>(8 * 8 * 4, 0)};
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 2; ++x)
            second.Blend(x, y, 0x0000FFFF);
    const int32_t a = writer.AddImage(CanvasToImageFile(first));
    const int32_t b = writer.AddImage(CanvasToImageFile(second));
    TArtSprite& sprite = writer.AddSprite("pix");
    TArtFrame frame;
    frame.hitLeft = 0; // a rectangle over everything that must not be used
    frame.hitTop = 0;
    frame.hitRight = 100;
    frame.hitBottom = 100;
    frame.duration = 100;
    // This flag makes the images' pixels decide instead of the rectangle.
    frame.pixelHit = 1;
    frame.parts.push_back(TArtPart{0, 0, 8, 8, 0, 0, a});
    frame.parts.push_back(TArtPart{0, 0, 8, 8, 0, 0, b});
    sprite.frames.push_back(frame);
    CSpriteSet set;
    ASSERT_TRUE(set.LoadFromMemory(writer.Build()));
    CSpriteAnim* s = set.CreateSprite("pix");
    // With the sprite at (10, 10), screen x 11 is image column 1, which only the second part
    // fills, and 15 is column 5, which only the first fills. Column 3 lies between them, and 9 is
    // left of both images.
    s->m_X = 10;
    s->m_Y = 10;
    EXPECT_TRUE(s->HitTest(11, 12));  // transparent in the first part, opaque in the second
    EXPECT_TRUE(s->HitTest(15, 12));  // opaque in the first part
    EXPECT_FALSE(s->HitTest(13, 12)); // transparent in both
    EXPECT_FALSE(s->HitTest(50, 50)); // inside the rectangle, outside both images
    EXPECT_FALSE(s->HitTest(9, 12));
}

TEST(SpriteAnimTest, SizesOffsetsAndRectComeFromTheCurrentFrame)
{
    CSpriteSet set;
    // The first frame is one image moved by (-3, -2). The second has two parts, b at the origin
    // and a at (5, 5).
    ASSERT_TRUE(set.LoadFromMemory(CompilePack("image a 11 16\n fill #FFFFFF\nend\nimage b 6 4\n fill #000000\nend\n"
                                               "sprite s\n frame a at -3 -2\n frame b\n part a at 5 5\nend\n")));
    CSpriteAnim* s = set.CreateSprite("s");
    s->m_X = 100.9f;
    s->m_Y = 50;
    EXPECT_EQ(s->GetWidth(), 11);
    EXPECT_EQ(s->GetHeight(), 16);
    EXPECT_EQ(s->GetOffsetX(), -3);
    EXPECT_EQ(s->GetOffsetY(), -2);
    const TSpriteRect rect = s->GetRect();
    // The x of 100.9 is truncated to 100 before the offset of -3 is added, giving 97. Right and
    // bottom are exclusive: 97 + 11 is 108 and 48 + 16 is 64.
    EXPECT_EQ(rect.left, 97);
    EXPECT_EQ(rect.top, 48);
    EXPECT_EQ(rect.right, 108);
    EXPECT_EQ(rect.bottom, 64);
    s->SetFrame(1);
    // The width is that of the frame's first part, although the second part reaches further right.
    EXPECT_EQ(s->GetWidth(), 6);
    EXPECT_EQ(s->GetOffsetX(), 0) << "two parts give no offset";
}

TEST(SpriteAnimTest, DrawPlacesClipsAndDoublesTheFrame)
{
    // The display format has to match the 16-bit surfaces, where full red is 0xF800.
    CScopedDisplayFormat format(16);
    CSpriteSet set;
    ASSERT_TRUE(set.LoadFromMemory(CompilePack(SolidSpriteSource("s", 4, 3, {100}))));
    CSpriteAnim* s = set.CreateSprite("s");
    s->m_X = 2.8f;
    s->m_Y = 1;
    TTestSurface target(16, 12, 16);
    // The origin (1, 1) is added to the truncated position (2, 1), so the 4 by 3 sprite covers x 3
    // to 6 and y 2 to 4.
    EXPECT_TRUE(s->Draw(target.view, 1, 1, false));
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 16; ++x)
            EXPECT_EQ(target.At(x, y), (x >= 3 && x < 7 && y >= 2 && y < 5) ? 0xF800 : 0) << x << "," << y;

    TTestSurface clipped(16, 12, 16);
    // The clip is in target pixels with exclusive right and bottom edges. Of the drawn area, only
    // x 4 and 5 in row 2 remain.
    s->m_Clip = TSpriteRect{4, 0, 6, 3};
    s->Draw(clipped.view, 1, 1, false);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 16; ++x)
            EXPECT_EQ(clipped.At(x, y), (x >= 4 && x < 6 && y >= 2 && y < 3) ? 0xF800 : 0) << x << "," << y;

    TTestSurface doubled(16, 12, 16);
    // The clip stays with the sprite between draws, so it is opened again before the doubled draw,
    // which turns 4 by 3 into 8 by 6.
    s->m_Clip = TSpriteRect{0, 0, SPRITE_CLIP_UNLIMITED, SPRITE_CLIP_UNLIMITED};
    s->m_X = 0;
    s->m_Y = 0;
    s->Draw(doubled.view, 0, 0, true);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 16; ++x)
            EXPECT_EQ(doubled.At(x, y), (x < 8 && y < 6) ? 0xF800 : 0) << x << "," << y;

    s->m_Visible = false;
    // The return value tells whether anything was drawn, and a hidden sprite reports false.
    EXPECT_FALSE(s->Draw(target.view, 0, 0, false));
}

TEST(SpriteAnimTest, ASpriteWithoutFramesDrawsAndHitsNothing)
{
    CSpriteSet set;
    // A sprite without frames is a valid pack entry, so loading succeeds and each method has to
    // cope with a frame count of zero.
    ASSERT_TRUE(set.LoadFromMemory(CompilePack("sprite empty\nend\n")));
    CSpriteAnim* s = set.CreateSprite("empty");
    ASSERT_NE(s, nullptr);
    TTestSurface target(8, 8, 16);
    EXPECT_FALSE(s->Draw(target.view, 0, 0, false));
    EXPECT_EQ(s->GetWidth(), 0);
    EXPECT_EQ(s->GetHeight(), 0);
    EXPECT_FALSE(s->HitTest(0, 0));
    // There is no last frame to wrap or clamp to and no duration to step through, so these calls
    // must return without touching a frame.
    s->SetFrame(3);
    s->NextFrame();
    s->Animate(1000);
    EXPECT_EQ(s->GetCurrentFrame(), nullptr);
}

TEST(SpriteAnimTest, FramesWithoutPositiveDurationsNeverHangTheAnimation)
{
    // Taking away a zero or negative duration never uses up a step, and comparisons with NaN are
    // false, so a loop that relied on the durations alone might not end.
    for (float bad : {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(bad);
        // The pack is compiled with good durations and changed afterwards, so the bad value meets
        // the loader directly.
        std::vector<uint8_t> pack = CompilePack(SolidSpriteSource("s", 2, 2, {100, 100, 100}));
        // Patch the second frame's duration (frame record offset from the sprite's table, duration at +16).
        const uint32_t sprite = U32At(pack, ART_PACK_HEADER_BYTES + 8);
        // Past the name come four bytes of frame count and the first frame's four-byte offset,
        // which leads to the offset of the second frame.
        const uint32_t frame = U32At(pack, sprite + ART_PACK_SPRITE_NAME_BYTES + 4 + 4);
        memcpy(pack.data() + frame + 16, &bad, 4);
        for (float speed : {1.0f, -1.0f}) {
            for (bool loop : {true, false}) {
                CSpriteSet set;
                ASSERT_TRUE(set.LoadFromMemory(pack));
                CSpriteAnim* s = set.CreateSprite("s");
                s->m_Speed = speed;
                s->m_Loop = loop;
                // Getting out of this loop is the main check; the index must then still name one
                // of the three frames.
                for (int i = 0; i < 50; ++i)
                    s->Animate(1e7f);
                EXPECT_GE(s->m_FrameIndex, 0);
                EXPECT_LT(s->m_FrameIndex, 3);
            }
        }
    }
}

TEST(SpriteSetTest, BrokenPacksFailToLoad)
{
    const std::vector<uint8_t> good = CompilePack(SolidSpriteSource("s", 4, 4, {100, 100}));
    {
        // The undamaged pack must load first, or the refusals below would prove nothing about the
        // damage.
        CSpriteSet set;
        ASSERT_TRUE(set.LoadFromMemory(good));
    }
    // The two counts come before the table, which holds the single sprite's offset followed by the
    // image offset. In the sprite record the frame count is at +64 and the frame offsets start at
    // +68. A frame has its part count at +20 and its first part offset at +28, and a part names
    // its image by offset at +24.
    const size_t spriteTable = ART_PACK_HEADER_BYTES + 8;
    const uint32_t sprite = U32At(good, spriteTable);
    const uint32_t frame = U32At(good, sprite + 68);
    const uint32_t part = U32At(good, frame + 28);
    const uint32_t image = U32At(good, spriteTable + 4);
    struct TCase
    {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    // Some values are picked to defeat careless arithmetic: 0x40000000 frames of four-byte offsets
    // make exactly 2^32 bytes, which is 0 in 32 bits, and 0xFFFFFFFF reads as -1 when signed.
    const TCase cases[] = {
        {"shorter than the header", [](auto& v) { v.resize(60); }},
        {"counts cut off", [](auto& v) { v.resize(ART_PACK_HEADER_BYTES + 6); }},
        {"truncated in the middle", [](auto& v) { v.resize(v.size() / 2); }},
        {"huge image count", [](auto& v) { PutU32(v, 80, 0x7FFFFFFF); }},
        {"negative sprite count", [](auto& v) { PutU32(v, 84, 0xFFFFFFFF); }},
        {"sprite count beyond the tables", [](auto& v) { PutU32(v, 84, 3000); }},
        {"sprite offset past the end", [&](auto& v) { PutU32(v, spriteTable, static_cast<uint32_t>(v.size())); }},
        {"sprite offset at the last bytes",
         [&](auto& v) { PutU32(v, spriteTable, static_cast<uint32_t>(v.size() - 8)); }},
        {"name without terminator", [&](auto& v) { memset(v.data() + sprite, 'a', 64); }},
        {"huge frame count", [&](auto& v) { PutU32(v, sprite + 64, 0x40000000); }},
        {"negative frame count", [&](auto& v) { PutU32(v, sprite + 64, 0x80000000); }},
        {"frame offset past the end", [&](auto& v) { PutU32(v, sprite + 68, 0xFFFFFFF0); }},
        {"huge part count", [&](auto& v) { PutU32(v, frame + 20, 100000); }},
        {"part offset past the end", [&](auto& v) { PutU32(v, frame + 28, static_cast<uint32_t>(v.size() - 4)); }},
        {"part names no image", [&](auto& v) { PutU32(v, part + 24, sprite); }},
        {"source rectangle outside the image", [&](auto& v) { PutU32(v, part + 8, 5); }},
        {"negative source rectangle", [&](auto& v) { PutU32(v, part + 0, 0xFFFFFFFF); }},
        {"inverted source rectangle",
         [&](auto& v) {
             // Left 3 and right 2 both lie inside the image of 4 pixels, so only a check of their
             // order can refuse this rectangle.
             PutU32(v, part + 0, 3);
             PutU32(v, part + 8, 2);
         }},
        {"image offset past the end", [&](auto& v) { PutU32(v, spriteTable + 4, static_cast<uint32_t>(v.size())); }},
        {"image data that is no image", [&](auto& v) { v[image + ART_PACK_IMAGE_HEADER_BYTES] = 'X'; }},
    };
    for (const TCase& c : cases) {
        // Each case damages a fresh copy, so one kind of damage cannot hide another.
        std::vector<uint8_t> bad = good;
        c.damage(bad);
        CSpriteSet set;
        EXPECT_FALSE(set.LoadFromMemory(bad)) << c.name;
        EXPECT_FALSE(set.IsLoaded()) << c.name;
        EXPECT_EQ(set.CreateSprite("s"), nullptr) << c.name;
    }
}

// Each image runs up to the next image's offset, so a bad later offset must be refused before the earlier image is
// cut out with it (a truncated pack used to be read past its end, or a huge image allocated).
TEST(SpriteSetTest, EveryImageOffsetIsCheckedBeforeAnImageIsCut)
{
    const std::vector<uint8_t> good =
        CompilePack(SolidSpriteSource("a", 6, 5, {100}) + SolidSpriteSource("b", 4, 4, {100}));
    {
        CSpriteSet set;
        ASSERT_TRUE(set.LoadFromMemory(good));
        ASSERT_EQ(set.GetPack().GetImageCount(), 2);
    }
    // After the two counts come two sprite offsets of four bytes, then the image offsets.
    const size_t imageTable = ART_PACK_HEADER_BYTES + 8 + 4 * 2;
    // The order of the images in the pack is not assumed. The smaller offset is the first image,
    // and the slot holding each offset is kept so that the cases can patch the second one.
    const uint32_t first = std::min(U32At(good, imageTable), U32At(good, imageTable + 4));
    const uint32_t second = std::max(U32At(good, imageTable), U32At(good, imageTable + 4));
    const size_t firstSlot = U32At(good, imageTable) == first ? imageTable : imageTable + 4;
    const size_t secondSlot = firstSlot == imageTable ? imageTable + 4 : imageTable;
    // The first case cuts eight bytes after the first image's header, which must fall before the
    // second image starts.
    ASSERT_LT(first + ART_PACK_IMAGE_HEADER_BYTES + 8, second);
    struct TCase
    {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const TCase cases[] = {
        {"cut inside the first image", [&](auto& v) { v.resize(first + ART_PACK_IMAGE_HEADER_BYTES + 8); }},
        {"cut inside the second image's header", [&](auto& v) { v.resize(second + 10); }},
        {"second offset far past the end", [&](auto& v) { PutU32(v, secondSlot, 0xF0000000u); }},
        {"second offset just past the end",
         [&](auto& v) { PutU32(v, secondSlot, static_cast<uint32_t>(v.size() + 1)); }},
    };
    for (const TCase& c : cases) {
        std::vector<uint8_t> bad = good;
        c.damage(bad);
        // Keep the bytes in a buffer of exactly their size, so that any read past them is caught.
        bad.shrink_to_fit();
        // A capture for each case counts its own messages. Exactly one shows that the refusal
        // comes from the image offset check and not from another rule.
        CDebugCapture debug;
        CSpriteSet set;
        EXPECT_FALSE(set.LoadFromMemory(bad)) << c.name;
        EXPECT_EQ(set.GetPack().GetImageCount(), 0) << c.name;
        EXPECT_EQ(debug.Count("invalid art pack: image record past the end"), 1) << c.name << ": " << debug.Text();
    }
}

TEST(SpriteSetTest, ReloadReadsThePackOncePerFormatChangeAndKeepsFrames)
{
    CScratchDir folder;
    const std::string path = folder / "pack.bin";
    const std::vector<uint8_t> pack = CompilePack(SolidSpriteSource("s", 4, 4, {100, 100, 100}));
    ASSERT_TRUE(WriteFileAtomic(path, pack.data(), pack.size()));

    CScopedDisplayFormat format(15);
    CSpriteSet set;
    ASSERT_TRUE(set.Load(path.c_str()));
    EXPECT_EQ(set.GetFileReadCount(), 1);
    EXPECT_EQ(set.GetImagePixelFormat(), 15);
    CSpriteAnim* s = set.CreateSprite("s");
    // A frame other than the first is chosen, so that a reload which reset the sprite would show.
    s->SetFrame(2);
    TTestSurface in15(4, 4, 15);
    s->Draw(in15.view, 0, 0, false);
    // Full red is 0x7C00 in 5-5-5 and 0xF800 in 5-6-5, so the drawn pixel reveals which format the
    // images are in.
    EXPECT_EQ(in15.At(1, 1), 0x7C00);

    set.Reload();
    EXPECT_EQ(set.GetFileReadCount(), 1) << "same format: nothing to do";

    g_ScreenDepth = 16;
    // Reload compares the images' format with the screen depth. The first call after the change
    // reads the file again; the next finds them equal and reads nothing.
    set.Reload();
    EXPECT_EQ(set.GetFileReadCount(), 2);
    EXPECT_EQ(set.GetImagePixelFormat(), 16);
    set.Reload();
    EXPECT_EQ(set.GetFileReadCount(), 2);
    // The instance made before the reload is still valid and keeps its frame, so callers need not
    // create their sprites anew.
    EXPECT_EQ(s->m_FrameIndex, 2);
    TTestSurface in16(4, 4, 16);
    s->Draw(in16.view, 0, 0, false);
    EXPECT_EQ(in16.At(1, 1), 0xF800);

    // A pack that is gone or damaged on disk keeps the loaded one; its images still convert.
    const std::vector<uint8_t> garbage(10, 0xAB);
    ASSERT_TRUE(WriteFileAtomic(path, garbage.data(), garbage.size()));
    g_ScreenDepth = 15;
    set.Reload();
    // The count covers attempts: the ten garbage bytes were read and refused, yet it rises to 3.
    EXPECT_EQ(set.GetFileReadCount(), 3);
    EXPECT_TRUE(set.IsLoaded());
    TTestSurface back15(4, 4, 15);
    s->Draw(back15.view, 0, 0, false);
    EXPECT_EQ(back15.At(1, 1), 0x7C00);
}

// A button whose pointer help text names it carries a picture instead of a label: the picture is painted on all six
// state faces (one pixel down and right on the pressed ones) over the face, and the button is a six-frame sprite.
TEST(ArtPackCompilerTest, AnIconButtonPaintsItsPictureOnEveryFace)
{
    CArtPackCompiler compiler;
    ASSERT_TRUE(compiler.Compile("iconbutton tool 20 16 at 5 7\n"
                                 "  rect 8 6 2 2 #FF0000\n"
                                 "end\n"))
        << compiler.GetError();
    for (int32_t face = 0; face < 6; ++face) {
        // The compiler keeps each face as a canvas of its own, named after the button with the
        // face number added.
        const TArtCanvas* canvas = compiler.GetCanvas("tool_" + std::to_string(face));
        ASSERT_NE(canvas, nullptr) << face;
        ASSERT_EQ(canvas->width, 20);
        ASSERT_EQ(canvas->height, 16);
        // Faces 2 and 5 are the pressed ones, where the picture's corner moves from (8, 6) to (9,
        // 7).
        const int32_t shift = face == 2 || face == 5 ? 1 : 0;
        // Gives the four bytes of one pixel in the order red, green, blue, alpha.
        const auto at = [canvas](int32_t x, int32_t y) {
            return canvas->rgba.data() + (static_cast<size_t>(y) * canvas->width + x) * 4;
        };
        const uint8_t* red = at(8 + shift, 6 + shift);
        EXPECT_EQ(red[0], 0xFF) << face;
        EXPECT_EQ(red[1], 0x00) << face;
        EXPECT_EQ(red[3], 0xFF) << face;
        // Beside the picture the face shows through (opaque, not the picture's red).
        const uint8_t* beside = at(4, 4);
        EXPECT_EQ(beside[3], 0xFF) << face;
        // Red without green would mean that the picture had spilled over the face.
        EXPECT_FALSE(beside[0] == 0xFF && beside[1] == 0x00) << face;
    }
    CSpriteSet set;
    ASSERT_TRUE(set.LoadFromMemory(compiler.Build()));
    CSpriteAnim* sprite = set.CreateSprite("tool");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->GetFrameCount(), 6);

    // A missing height, half a position and an unknown drawing command must each stop the compiler
    // and leave an error text.
    for (const char* broken : {"iconbutton tool 20\nend\n", "iconbutton tool 20 16 at 5\nend\n",
                               "iconbutton tool 20 16\n  bogus 1 2\nend\n"}) {
        CArtPackCompiler bad;
        EXPECT_FALSE(bad.Compile(broken)) << broken;
        EXPECT_FALSE(bad.GetError().empty()) << broken;
    }
}
