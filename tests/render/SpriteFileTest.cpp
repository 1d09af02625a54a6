// Sprite files: the row codes the writer produces, the checks of the readers against broken files, and the copiers'
// depth test and clipping.
#include "render/SpriteFile.h"
#include "core/ByteWriter.h"
#include "render/SpriteCopy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A frame from text rows: '.' is transparent, 'a'..'z' palette indices 1..26; every pixel has the given depth.
TSpriteFrameImage FrameFromText(const std::vector<std::string>& rows, int32_t depth = 0, int16_t hotX = 0,
                                int16_t hotY = 0)
{
    TSpriteFrameImage image;
    image.height = static_cast<int32_t>(rows.size());
    image.width = rows.empty() ? 0 : static_cast<int32_t>(rows[0].size());
    image.hotX = hotX;
    image.hotY = hotY;
    for (const std::string& row : rows)
        for (char c : row) {
            image.coverage.push_back(c != '.');
            image.indices.push_back(c == '.' ? 0 : static_cast<uint8_t>(c - 'a' + 1));
            image.depths.push_back(depth);
        }
    return image;
}

std::vector<uint8_t> EncodeRow(const TSpriteFrameImage& image, int32_t row, int32_t tolerance = 0)
{
    CByteWriter out;
    CSpriteFileWriter::EncodeRow(image, row, tolerance, out);
    return out.Bytes();
}

// A palette whose entry i is colour i, so copied pixels show their index.
std::vector<uint16_t> IdentityPalette()
{
    std::vector<uint16_t> palette(SPRITE_PALETTE_ENTRIES);
    for (int32_t i = 0; i < SPRITE_PALETTE_ENTRIES; ++i)
        palette[static_cast<size_t>(i)] = static_cast<uint16_t>(i);
    return palette;
}

// A file of 3 x directions x frames copies of one frame.
std::vector<uint8_t> MakeFile(int32_t directions, int32_t frames, const TSpriteFrameImage& frame)
{
    CSpriteFileWriter writer;
    const std::vector<uint16_t> palette = IdentityPalette();
    writer.SetPalette(palette.data(), SPRITE_PALETTE_ENTRIES);
    writer.SetFramesPerDirection(frames);
    for (int32_t i = 0; i < 3 * directions * frames; ++i)
        writer.AddFrame(frame);
    return writer.Write();
}

void PutI32(std::vector<uint8_t>& file, size_t at, int32_t v) { std::memcpy(file.data() + at, &v, 4); }
int32_t GetI32(const std::vector<uint8_t>& file, size_t at)
{
    int32_t v;
    std::memcpy(&v, file.data() + at, 4);
    return v;
}

// A 16-bit surface with a guard-free exact allocation, so any write outside it is caught by the address sanitizer.
struct TSurface
{
    int32_t width, height;
    std::unique_ptr<uint16_t[]> pixels;
    std::unique_ptr<uint16_t[]> depth;
    SurfaceInfo info;

    TSurface(int32_t w, int32_t h, uint16_t fill = 0xFFFF, uint16_t depthFill = 0xFFFF)
        : width(w), height(h), pixels(new uint16_t[static_cast<size_t>(w) * h]),
          depth(new uint16_t[static_cast<size_t>(w) * h])
    {
        std::fill(pixels.get(), pixels.get() + w * h, fill);
        std::fill(depth.get(), depth.get() + w * h, depthFill);
        info.pixels = pixels.get();
        info.width = static_cast<uint32_t>(w);
        info.height = static_cast<uint32_t>(h);
        info.pitch = w * 2;
        info.bytesPerPixel = 2;
        info.colorBits = 15;
    }
    uint16_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    uint16_t DepthAt(int32_t x, int32_t y) const { return depth[static_cast<size_t>(y) * width + x]; }
    int32_t Written(uint16_t fill = 0xFFFF) const
    {
        int32_t n = 0;
        for (int32_t i = 0; i < width * height; ++i)
            n += pixels[static_cast<size_t>(i)] != fill;
        return n;
    }
};

// A single frame record in its own exact-size buffer.
struct TFrameBytes
{
    std::vector<uint8_t> bytes;
    TSpriteFrame frame;

    explicit TFrameBytes(const TSpriteFrameImage& image)
    {
        const std::vector<uint8_t> file = MakeFile(1, 1, image);
        const size_t first = static_cast<size_t>(GetI32(file, 8)) + static_cast<size_t>(GetI32(file, 524 + 20));
        const size_t second = static_cast<size_t>(GetI32(file, 8)) + static_cast<size_t>(GetI32(file, 524 + 24));
        bytes.assign(file.begin() + static_cast<ptrdiff_t>(first), file.begin() + static_cast<ptrdiff_t>(second));
        EXPECT_TRUE(ParseSpriteFrame(bytes.data(), bytes.data() + bytes.size(), frame));
    }
};

} // namespace

TEST(SpriteFileTest, RowCodes)
{
    struct TCase
    {
        const char* name;
        std::string row;
        std::vector<uint8_t> codes;
    };
    const std::string longSkip(130, '.');
    const std::string longRun(33, 'a');
    const std::vector<TCase> cases = {
        {"empty row", "....", {0}},
        {"skip then run", "..ab", {2, 0x82, 0, 0, 1, 2, 0}},
        {"trailing skip needs no code", "a...", {0x81, 0, 0, 1, 0}},
        {"two runs", "a.b", {0x81, 0, 0, 1, 1, 0x81, 0, 0, 2, 0}},
        {"skips over 127 split", longSkip + "a", {127, 3, 0x81, 0, 0, 1, 0}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(EncodeRow(FrameFromText({c.row}), 0), c.codes) << c.name;

    // Runs longer than 31 pixels are split.
    const std::vector<uint8_t> runs = EncodeRow(FrameFromText({longRun}), 0);
    ASSERT_EQ(runs.size(), 3u + 31 + 3 + 2 + 1);
    EXPECT_EQ(runs[0], 0x80 | 31);
    EXPECT_EQ(runs[3 + 31], 0x80 | 2);
    EXPECT_EQ(runs.back(), 0);
}

TEST(SpriteFileTest, RunsSplitWhereTheDepthJumpsAndKeepTheirNearestDepth)
{
    TSpriteFrameImage image = FrameFromText({"aaaa"});
    image.depths = {10, 12, 40, 41};
    // With a tolerance of 5 the first two pixels form one run at depth 10, the last two one at 40.
    EXPECT_EQ(EncodeRow(image, 0, 5), (std::vector<uint8_t>{0x82, 10, 0, 1, 1, 0x82, 40, 0, 1, 1, 0}));
    // A wide tolerance keeps one run with the nearest depth.
    EXPECT_EQ(EncodeRow(image, 0, 100), (std::vector<uint8_t>{0x84, 10, 0, 1, 1, 1, 1, 0}));
    // Depths beyond int16 are clamped rather than wrapped.
    image.depths = {-50000, -50000, 50000, 50000};
    EXPECT_EQ(EncodeRow(image, 0, 0), (std::vector<uint8_t>{0x82, 0x00, 0x80, 1, 1, 0x82, 0xFF, 0x7F, 1, 1, 0}));
}

TEST(SpriteFileTest, FileLayoutRoundTrip)
{
    const TSpriteFrameImage frame = FrameFromText({".ab.", "cdef"}, 7, 2, 1);
    const std::vector<uint8_t> file = MakeFile(4, 2, frame);
    // Magic and version in bytes 0-7, the index right after the palette.
    EXPECT_EQ(GetI32(file, 0), static_cast<int32_t>(SPRITE_FILE_MAGIC));
    EXPECT_EQ(GetI32(file, 4), static_cast<int32_t>(SPRITE_FILE_VERSION));
    EXPECT_EQ(GetI32(file, 8), 524);
    TSpriteFileHead head;
    std::string error;
    ASSERT_TRUE(ReadSpriteFileHead(file.data(), file.size(), file.size(), 4, head, error)) << error;
    EXPECT_EQ(head.framesPerDirection, 2);
    EXPECT_EQ(head.frameCount, 24);
    EXPECT_EQ(head.palette[5], 5);
    // Chunks: zoom z holds frames 8z .. 8z + 7, the last one runs to the end of the file.
    EXPECT_EQ(head.ChunkFirst(1), static_cast<uint64_t>(524 + head.offsets[8]));
    EXPECT_EQ(head.ChunkEnd(0, file.size()), head.ChunkFirst(1));
    EXPECT_EQ(head.ChunkEnd(2, file.size()), file.size());

    TSpriteFrame parsed;
    const uint8_t* record = file.data() + 524 + head.offsets[13];
    ASSERT_TRUE(ParseSpriteFrame(record, file.data() + file.size(), parsed));
    EXPECT_EQ(parsed.hotX, 2);
    EXPECT_EQ(parsed.hotY, 1);
    EXPECT_EQ(parsed.width, 4);
    EXPECT_EQ(parsed.height, 2);
    TSurface surface(8, 4, 0);
    const std::vector<uint16_t> palette = IdentityPalette();
    CopySpriteFrame(parsed, surface.info, 1, 1, palette.data());
    const std::vector<std::vector<uint16_t>> expected = {
        {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 2, 0, 0, 0, 0}, {0, 3, 4, 5, 6, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}};
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(surface.At(x, y), expected[y][x]) << x << "," << y;
}

TEST(SpriteFileTest, BrokenFilesAreRefused)
{
    const TSpriteFrameImage frame = FrameFromText({"ab", "cd"});
    const std::vector<uint8_t> good = MakeFile(2, 1, frame);
    const size_t index = 524;
    struct TCase
    {
        const char* name;
        std::vector<uint8_t> file;
        int32_t directions;
        const char* error;
    };
    auto with = [&](auto change) {
        std::vector<uint8_t> f = good;
        change(f);
        return f;
    };
    std::vector<TCase> cases = {
        {"empty", {}, 2, "truncated header"},
        {"header only", {good.begin(), good.begin() + 100}, 2, "truncated header"},
        {"other magic", with([](auto& f) { f[0] = 'X'; }), 2, "not a sprite file"},
        {"other version", with([](auto& f) { PutI32(f, 4, 2); }), 2, "unknown sprite file version"},
        {"index inside the palette", with([](auto& f) { PutI32(f, 8, 100); }), 2, "index offset outside the file"},
        {"index past the end", with([&](auto& f) { PutI32(f, 8, static_cast<int32_t>(f.size()) + 1); }), 2,
         "index offset outside the file"},
        {"negative index offset", with([](auto& f) { PutI32(f, 8, -4); }), 2, "index offset outside the file"},
        {"cut in the index head", {good.begin(), good.begin() + index + 10}, 2, "truncated index head"},
        {"no frames per direction", with([&](auto& f) { PutI32(f, index, 0); }), 2, "bad frames per direction"},
        {"N is not 3 x D x F", good, 4, "frame count is not 3 x directions x frames"},
        {"N one more than 3 x D x F", with([&](auto& f) { PutI32(f, index + 12, 7); }), 2,
         "frame count is not 3 x directions x frames"},
        {"cut in the offsets", {good.begin(), good.begin() + index + 30}, 2, "truncated frame index"},
        {"offset into the index", with([&](auto& f) { PutI32(f, index + 20, 8); }), 2,
         "frame offset out of order or past the end"},
        {"offsets out of order", with([&](auto& f) { PutI32(f, index + 24, GetI32(f, index + 20) - 1); }), 2,
         "frame offset out of order or past the end"},
        {"offset past the end", with([&](auto& f) { PutI32(f, index + 40, 1 << 30); }), 2,
         "frame offset out of order or past the end"},
        {"frames cut off", {good.begin(), good.end() - 25}, 2, "frame offset out of order or past the end"},
        {"direction count over the cap", good, SPRITE_MAX_DIRECTIONS + 1, "bad direction count"},
    };
    // A frame count one past the cap, with every byte of its index present.
    {
        const int32_t frames = SPRITE_MAX_FRAMES_PER_DIRECTION + 1;
        std::vector<uint8_t> f(good.begin(), good.begin() + index);
        f.resize(index + 20 + 4 * static_cast<size_t>(3 * frames), 0);
        PutI32(f, index, frames);
        PutI32(f, index + 12, 3 * frames);
        cases.push_back({"frames per direction one past the cap", f, 1, "bad frames per direction"});
    }
    for (const TCase& c : cases) {
        TSpriteFileHead head;
        std::string error;
        EXPECT_FALSE(ReadSpriteFileHead(c.file.data(), c.file.size(), c.file.size(), c.directions, head, error))
            << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_TRUE(head.offsets.empty()) << c.name;
    }
    TSpriteFileHead head;
    std::string error;
    EXPECT_TRUE(ReadSpriteFileHead(good.data(), good.size(), good.size(), 2, head, error)) << error;
}

TEST(SpriteFileTest, FrameRecordsAreCheckedAgainstTheirBytes)
{
    TFrameBytes good(FrameFromText({"ab", "cd", "ef"}));
    const std::vector<uint8_t>& b = good.bytes;
    TSpriteFrame frame;
    // Head cut, row table cut, negative sizes, sizes over the cap.
    EXPECT_FALSE(ParseSpriteFrame(b.data(), b.data() + 7, frame));
    EXPECT_FALSE(ParseSpriteFrame(b.data(), b.data() + 8 + 4 * 3 - 1, frame));
    std::vector<uint8_t> negative = b;
    negative[5] = 0x80;
    EXPECT_FALSE(ParseSpriteFrame(negative.data(), negative.data() + negative.size(), frame));
    std::vector<uint8_t> huge = b;
    huge[6] = 0xFF;
    huge[7] = 0x7F;
    EXPECT_FALSE(ParseSpriteFrame(huge.data(), huge.data() + huge.size(), frame));
    // A row offset into the head or past the end reads as an empty row.
    std::vector<uint8_t> rows = b;
    PutI32(rows, 8, 4);
    PutI32(rows, 12, static_cast<int32_t>(rows.size()));
    ASSERT_TRUE(ParseSpriteFrame(rows.data(), rows.data() + rows.size(), frame));
    EXPECT_EQ(frame.Row(0), nullptr);
    EXPECT_EQ(frame.Row(1), nullptr);
    EXPECT_NE(frame.Row(2), nullptr);
    EXPECT_EQ(frame.Row(3), nullptr);
    EXPECT_EQ(frame.Row(-1), nullptr);
}

// A run of 31 pixels in a frame four pixels wide.
std::vector<uint8_t> WideRun()
{
    std::vector<uint8_t> codes = {0x9F, 0, 0};
    codes.insert(codes.end(), 31, 1);
    codes.push_back(0);
    return codes;
}

TEST(SpriteFileTest, HostileRowCodesNeverWriteOutsideTheFrameOrReadPastTheEnd)
{
    const std::vector<uint16_t> palette = IdentityPalette();
    // A row whose run claims more bytes than there are, and a row with more pixels than the frame is wide.
    struct TCase
    {
        const char* name;
        std::vector<uint8_t> codes;
        int32_t written;
    };
    const std::vector<TCase> cases = {
        {"run past the end", {0x9F, 0, 0, 1, 2}, 0},
        {"depth cut off", {0x81, 0}, 0},
        {"no end byte", {0x82, 0, 0, 1, 2}, 2},
        {"wider than the frame", WideRun(), 4},
        {"skip then run past the width", {3, 0x84, 0, 0, 1, 1, 1, 1, 0}, 1},
        {"bits 5 and 6 are ignored", {0xE2, 0, 0, 1, 1, 0}, 2},
    };
    for (const TCase& c : cases) {
        // Frame: width 4, height 1, one row offset 12, then the codes, in an exact-size buffer.
        std::vector<uint8_t> bytes = {0, 0, 0, 0, 1, 0, 4, 0, 12, 0, 0, 0};
        bytes.insert(bytes.end(), c.codes.begin(), c.codes.end());
        auto exact = std::make_unique<uint8_t[]>(bytes.size());
        std::memcpy(exact.get(), bytes.data(), bytes.size());
        TSpriteFrame frame;
        ASSERT_TRUE(ParseSpriteFrame(exact.get(), exact.get() + bytes.size(), frame)) << c.name;
        // Fast path (inside), clipped path (at the right edge) and the depth copier all stop at the same place.
        TSurface inside(6, 3, 0xFFFF, 0xFFFF);
        CopySpriteFrame(frame, inside.info, 1, 1, palette.data());
        EXPECT_EQ(inside.Written(), c.written) << c.name;
        TSurface edge(4, 1, 0xFFFF, 0xFFFF);
        CopySpriteFrameWithDepth(frame, edge.info, 0, 0, palette.data(), edge.depth.get(), 5);
        EXPECT_EQ(edge.Written(), c.written) << c.name;
    }
}

TEST(SpriteFileTest, DepthCopierWritesOnlyStrictlyNearerPixels)
{
    // Run depth 10 added to the anchor depth 100: t = 110.
    TFrameBytes f(FrameFromText({"aaaa"}, 10));
    const std::vector<uint16_t> palette = IdentityPalette();
    TSurface s(8, 3, 0xFFFF, 0xFFFF);
    const uint16_t stored[4] = {111, 110, 109, 0xFFFF};
    for (int32_t x = 0; x < 4; ++x)
        s.depth[static_cast<size_t>(1) * 8 + 2 + x] = stored[x];
    CopySpriteFrameWithDepth(f.frame, s.info, 2, 1, palette.data(), s.depth.get(), 100);
    EXPECT_EQ(s.At(2, 1), 1) << "111 is farther: written";
    EXPECT_EQ(s.DepthAt(2, 1), 110);
    EXPECT_EQ(s.At(3, 1), 0xFFFF) << "an equal depth is not written";
    EXPECT_EQ(s.DepthAt(3, 1), 110);
    EXPECT_EQ(s.At(4, 1), 0xFFFF) << "109 is nearer: kept";
    EXPECT_EQ(s.At(5, 1), 1);
    // The sum is taken as uint16: a negative anchor depth wraps to a large, far value.
    TSurface w(8, 3, 0xFFFF, 0x8000);
    CopySpriteFrameWithDepth(f.frame, w.info, 2, 1, palette.data(), w.depth.get(), -20);
    EXPECT_EQ(w.Written(), 0);
    CopySpriteFrameWithDepth(f.frame, w.info, 2, 1, palette.data(), w.depth.get(), 20);
    EXPECT_EQ(w.Written(), 4);
}

TEST(SpriteFileTest, ClippedAndFastPathsAgreeAndPartlyOffFramesAreClipped)
{
    // A frame with holes and several runs, at differing depths.
    TSpriteFrameImage image = FrameFromText({"ab..cdef", ".ghijk..", "lmnopqrs", "...t...."});
    for (size_t i = 0; i < image.depths.size(); ++i)
        image.depths[i] = static_cast<int32_t>(i % 7) * 3;
    TFrameBytes f(image);
    const std::vector<uint16_t> palette = IdentityPalette();
    // Wholly inside: the fast path and the forced clipped path give identical pixels and depths.
    TSurface fast(12, 8, 0xFFFF, 500), clipped(12, 8, 0xFFFF, 500);
    for (int32_t i = 0; i < 12 * 8; ++i)
        fast.depth[static_cast<size_t>(i)] = clipped.depth[static_cast<size_t>(i)] = static_cast<uint16_t>(90 + i % 30);
    ASSERT_TRUE(IsSpriteFrameInside(f.frame, fast.info, 2, 2));
    CopySpriteFrameWithDepth(f.frame, fast.info, 2, 2, palette.data(), fast.depth.get(), 100);
    CopySpriteFrameWithDepthClipped(f.frame, clipped.info, 2, 2, palette.data(), clipped.depth.get(), 100);
    for (int32_t i = 0; i < 12 * 8; ++i) {
        EXPECT_EQ(fast.pixels[static_cast<size_t>(i)], clipped.pixels[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(fast.depth[static_cast<size_t>(i)], clipped.depth[static_cast<size_t>(i)]) << i;
    }
    TSurface plainFast(12, 8), plainClipped(12, 8);
    CopySpriteFrame(f.frame, plainFast.info, 3, 1, palette.data());
    CopySpriteFrameClipped(f.frame, plainClipped.info, 3, 1, palette.data());
    for (int32_t i = 0; i < 12 * 8; ++i)
        EXPECT_EQ(plainFast.pixels[static_cast<size_t>(i)], plainClipped.pixels[static_cast<size_t>(i)]) << i;

    // Placed so that parts hang over every edge: only the pixels that land inside are written, each where the
    // unclipped copy put it.
    TSurface reference(40, 40);
    CopySpriteFrame(f.frame, reference.info, 16, 16, palette.data());
    const int32_t places[][2] = {{-3, 1}, {6, 2}, {1, -2}, {2, 6}, {-5, -2}, {7, 6}};
    for (const auto& p : places) {
        TSurface small(8, 8);
        CopySpriteFrame(f.frame, small.info, p[0], p[1], palette.data());
        int32_t expected = 0;
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                const uint16_t want = reference.At(x - p[0] + 16, y - p[1] + 16);
                EXPECT_EQ(small.At(x, y), want) << p[0] << "," << p[1] << " at " << x << "," << y;
                expected += want != 0xFFFF;
            }
        EXPECT_GT(expected, 0);
    }
    // Wholly off the surface: nothing.
    const int32_t away[][2] = {{-9, 0}, {9, 0}, {0, -5}, {0, 9}};
    for (const auto& p : away) {
        TSurface small(8, 8);
        CopySpriteFrameWithDepth(f.frame, small.info, p[0], p[1], palette.data(), small.depth.get(), 0);
        EXPECT_EQ(small.Written(), 0) << p[0] << "," << p[1];
    }
}

TEST(SpriteFileTest, RectangleCopierKeepsToTheRectangle)
{
    TFrameBytes f(FrameFromText({"abcd", "efgh", "ijkl"}));
    const std::vector<uint16_t> palette = IdentityPalette();
    TSurface s(10, 10);
    CopySpriteFrameInRect(f.frame, s.info, 2, 2, palette.data(), {3, 3, 4, 9});
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x) {
            const bool inside = x >= 3 && x <= 4 && y >= 3 && y <= 4;
            EXPECT_EQ(s.At(x, y) != 0xFFFF, inside) << x << "," << y;
        }
    EXPECT_EQ(s.At(3, 3), 6);
    EXPECT_EQ(s.At(4, 4), 11);
    // A rectangle that reaches past the surface is cut to it.
    TSurface t(4, 2);
    CopySpriteFrameInRect(f.frame, t.info, 1, 0, palette.data(), {-10, -10, 100, 100});
    EXPECT_EQ(t.Written(), 6);
}

TEST(SpriteFileTest, SpriteNames)
{
    struct TCase
    {
        const char* resource;
        const char* name;
        const char* path;
    };
    const TCase cases[] = {
        {"data/scenery/Trees/pineA.mesh", "Trees_pineA", "generatedsprites/Trees_pineA.spr"},
        {"data/scenery/Trees/planters/hedge_C.MESH", "Trees_planters_hedge_C",
         "generatedsprites/Trees_planters_hedge_C.spr"},
        {"data\\SCENERY\\lifts\\chair.mesh", "lifts_chair", "generatedsprites/lifts_chair.spr"},
        {"data/meshes/tree.mesh", "data_meshes_tree", "generatedsprites/data_meshes_tree.spr"},
        {"data/scenery/odd.spr.mesh", "odd.spr", "generatedsprites/odd.spr"},
        {"data/scenery/a.mesh.mesh", "a", "generatedsprites/a.spr"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(SpriteNameFromResourceName(c.resource), c.name) << c.resource;
        EXPECT_EQ(SpriteFilePathFromName(SpriteNameFromResourceName(c.resource)), c.path) << c.resource;
    }
}
