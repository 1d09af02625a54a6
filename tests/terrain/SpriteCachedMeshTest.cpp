// Sprite-cached meshes: direction choice, palettes, loading with the marker for a missing sprite, zoom chunks,
// drawing with depth, and broken sprite files.
#include "terrain/SpriteCachedMesh.h"
#include "core/InputMan.h"
#include "core/RayInfo.h"
#include "render/SpriteFile.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/MeshNode.h"
#include "scene/MeshRenderer.h"
#include "scene/SpriteFrames.h"
#include "terrain/SpriteMeshRegistry.h"
#include "tests/DebugCapture.h"
#include "tests/scene/RecordingRasterizer.h"
#include "tests/terrain/SpriteTestWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

namespace {

const char* const LODGE = "data/scenery/test/lodge.mesh";
// The sprite name joins the last folder and the file name of the mesh path with an underscore:
// test/lodge.mesh becomes test_lodge.spr. A path without a folder has no such name.
const char* const LODGE_SPRITE = "generatedsprites/test_lodge.spr";

// Frame i of a test file: a solid block of index i + 1, i % 5 + 2 pixels wide and 3 high, anchored at its bottom
// middle, every run at depth 4 x i.
TSpriteFrameImage NumberedFrame(int32_t i)
{
    TSpriteFrameImage image;
    image.width = i % 5 + 2;
    image.height = 3;
    // Integer division: a frame 2 or 3 wide has its anchor in column 1, one 6 wide in column 3.
    image.hotX = static_cast<int16_t>(image.width / 2);
    image.hotY = 2;
    const size_t n = static_cast<size_t>(image.width) * image.height;
    image.coverage.assign(n, 1);
    // Palette entry 0 is left unused by the frames. The tests build at most 24 of them, so the
    // index fits a byte and stays below 32, where the greys would repeat.
    image.indices.assign(n, static_cast<uint8_t>(i + 1));
    image.depths.assign(n, 4 * i);
    return image;
}

// Palette entry k is a grey of level k % 32 in all three channels, so a pixel tells the entry it came from.
std::vector<uint16_t> TestPalette()
{
    std::vector<uint16_t> palette(SPRITE_PALETTE_ENTRIES);
    for (int32_t k = 0; k < SPRITE_PALETTE_ENTRIES; ++k) {
        const uint16_t c = static_cast<uint16_t>(k % 32);
        // Five bits a channel, with red highest: entry 3 becomes 0x0C63.
        palette[static_cast<size_t>(k)] = static_cast<uint16_t>(c << 10 | c << 5 | c);
    }
    // Entries 1 and 2 are pure red and pure green instead of grey, so that a test can tell the
    // channels apart after shading or conversion.
    palette[1] = 0x7C00;
    palette[2] = 0x03E0;
    return palette;
}

std::vector<uint8_t> NumberedFile(int32_t directions, int32_t frames)
{
    CSpriteFileWriter writer;
    const std::vector<uint16_t> palette = TestPalette();
    writer.SetPalette(palette.data(), SPRITE_PALETTE_ENTRIES);
    writer.SetFramesPerDirection(frames);
    // Three zoom levels, each with all directions, each with all its animation frames, in that
    // nesting. Frame number = (zoom * directions + direction) * frames + frame.
    for (int32_t i = 0; i < 3 * directions * frames; ++i)
        writer.AddFrame(NumberedFrame(i));
    return writer.Write();
}

// A render context as the overhead view leaves it: 160 x 120 view, 4 pixels per unit, far plane 4420.
void OverheadContext(CMeshRenderer& context)
{
    context.m_CentreX = 80.0f;
    context.m_CentreY = 60.0f;
    context.m_OrthoScale = 4.0f;
    context.m_Far = 4420.0f;
    // Has to stay the reciprocal of m_Far; change the two together.
    context.m_InvFar = 1.0f / 4420.0f;
}

// Counts the entries of the process's descriptor folder, which exists on Linux. The iterator holds
// a descriptor of its own while it runs, so the number is useful for comparing two calls, not as
// an exact total.
size_t OpenDescriptors()
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

} // namespace

TEST(SpriteDirectionTest, TablesAndRotation)
{
    // The number of directions for each mode, by index. Mode 6 has 17 because it covers a half
    // circle with both ends included.
    const int32_t counts[SPRITE_MODE_COUNT] = {1, 2, 4, 8, 16, 32, 17};
    for (int32_t mode = 0; mode < SPRITE_MODE_COUNT; ++mode) {
        const TVector3* table = nullptr;
        ASSERT_EQ(GetLookDirections(mode, &table), counts[mode]) << mode;
        for (int32_t i = 0; i < counts[mode]; ++i)
            EXPECT_NEAR(table[i].Length(), 1.0f, 1e-5f);
    }
    const TVector3* table = nullptr;
    GetLookDirections(0, &table);
    // In these tables x is the sine and y the cosine of the angle, so 3 pi / 2 gives x = -1.
    EXPECT_NEAR(table[0].x, -1.0f, 1e-5f) << "mode 0 looks along 3 pi / 2";
    GetLookDirections(6, &table);
    EXPECT_NEAR(table[0].x, -std::sqrt(0.5f), 1e-5f) << "mode 6 starts at -pi/4";
    EXPECT_NEAR(table[16].x, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(table[16].y, -std::sqrt(0.5f), 1e-5f) << "and ends at 3 pi/4";
    {
        // The capture starts just before the two bad modes, one on each side of the valid range,
        // so the two lines counted are theirs.
        CDebugCapture log;
        EXPECT_EQ(GetLookDirections(7, &table), 0);
        EXPECT_EQ(GetLookDirections(-1, &table), 0);
        EXPECT_EQ(log.Count("Invalid Look Direction"), 2);
    }
    // The view's quarter turns: mode 4 with r = 1 offsets by 12 = 4 x 3; mode 1 (D / 4 = 0) and mode 0 never turn.
    struct TCase
    {
        int32_t nearest, directions, rotation, index;
    };
    // A rotation r from 1 to 3 adds (4 - r) * (D / 4), wrapped at D: for 16 directions, 5 + 12 =
    // 17 gives 1. The rotation itself wraps at four, so 5 acts as 1 and -1 as 3. With 17
    // directions the quarter is 4, and 16 + 12 = 28 gives 11. No directions at all give -1.
    const TCase cases[] = {{0, 16, 1, 12}, {5, 16, 1, 1},  {5, 16, 0, 5}, {5, 16, 2, 13}, {5, 16, 3, 9},
                           {1, 2, 1, 1},   {1, 2, 3, 1},   {0, 1, 2, 0},  {3, 4, 1, 2},   {16, 17, 1, 11},
                           {2, 16, 5, 14}, {2, 16, -1, 6}, {0, 0, 1, -1}};
    for (const TCase& c : cases)
        EXPECT_EQ(SpriteDirectionIndex(c.nearest, c.directions, c.rotation), c.index)
            << c.nearest << " of " << c.directions << " turned " << c.rotation;
}

TEST(SpriteDirectionTest, TiesGoToTheLaterEntryWhenDrawingAndTheEarlierWhenSnapping)
{
    const TVector3 table[3] = {{1, 0, 0}, {-1, 0, 0}, {0, -1, 0}};
    // The squared distance to entries 0 and 1 is 2 in both cases and to entry 2 it is 4, so the
    // last argument alone decides the tie.
    const TVector3 between(0, 1, 0);
    EXPECT_EQ(NearestLookDirection(table, 3, between, true), 1);
    EXPECT_EQ(NearestLookDirection(table, 3, between, false), 0);
    EXPECT_EQ(NearestLookDirection(table, 3, TVector3(0.1f, -1, 0), true), 2);

    CSpriteTestWorld world;
    CSpriteMeshRegistry registry;
    CSpriteCachedMesh* mesh = registry.AddMesh(LODGE, nullptr, false, 2, 1.0f, true, true, false, 0);
    ASSERT_NE(mesh, nullptr);
    // Exactly between entry 0 (0, 1) and entry 3 (-1, 0) of mode 2 as far as squared distances go.
    const TVector3* modeTable = nullptr;
    GetLookDirections(2, &modeTable);
    const TVector3 snapped = mesh->SnapToLookDirection(1.0f, 0.0f, 0.0f);
    EXPECT_NEAR(snapped.x, modeTable[1].x, 1e-6f);
    EXPECT_NEAR(snapped.y, modeTable[1].y, 1e-6f);
}

TEST(SpritePaletteTest, ShadeStepsAndTheFiveSixFiveConversion)
{
    TSpritePalette base{};
    base[0] = 0x7FFF;
    base[1] = 0x4210; // 16 in every channel
    base[2] = 0x001F;
    std::vector<TSpritePalette> palettes;
    BuildShadePalettes(base, palettes);
    // Palette 0 is the base. Palette k from 1 to 16 has brightness (17 - k) / 16: full at 1, a
    // half at 9 and a sixteenth at 16.
    ASSERT_EQ(palettes.size(), 17u);
    EXPECT_EQ(palettes[1], palettes[0]) << "palette 1 is at full brightness";
    // Palette 16 is at 1/16: 248 x 0.0625 = 15.5 -> 15 -> 1 in 5 bits; 128 x 0.0625 = 8 -> 1.
    EXPECT_EQ(palettes[16][0], 0x0421);
    EXPECT_EQ(palettes[16][1], 0x0421);
    EXPECT_EQ(palettes[16][2], 0x0001);
    // Palette 9 is at half: 248 x 0.5 = 124 -> 15.
    EXPECT_EQ(palettes[9][0], (15 << 10) | (15 << 5) | 15);
    for (int k = 1; k < 17; ++k)
        EXPECT_LE(palettes[k][0] & 0x1F, palettes[k - 1][0] & 0x1F) << "each step is no brighter";

    // Red and green move up by one bit and blue stays where it is. The new lowest bit of green is
    // left at 0, which is why white becomes 0xFFDF and not 0xFFFF.
    EXPECT_EQ(SpriteColorTo565(0x7FFF), 0xFFDF);
    EXPECT_EQ(SpriteColorTo565(0x7C00), 0xF800);
    EXPECT_EQ(SpriteColorTo565(0x03E0), 0x07C0);
    EXPECT_EQ(SpriteColorTo565(0x001F), 0x001F);
}

TEST(SpriteCachedMeshTest, MissingSpriteLeavesOneMarker)
{
    CSpriteTestWorld world;
    CSpriteMeshRegistry registry;
    CSpriteCachedMesh* mesh = registry.AddMesh(LODGE, nullptr, false, 2, 1.0f, true, true, false, 0);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetSpriteName(), "test_lodge");
    EXPECT_FALSE(mesh->LoadSpriteFile()) << "the first load writes the marker and fails";
    const std::string marker = std::string(LODGE_SPRITE) + ".XXX";
    std::vector<uint8_t> content;
    ASSERT_TRUE(ReadWholeFile(marker, content));
    // The size is asserted first, because the comparison below reads the content as text and needs
    // the zero bytes after the name to end it.
    ASSERT_EQ(content.size(), SPRITE_MARKER_SIZE);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(content.data())), marker);
    for (size_t i = marker.size(); i < content.size(); ++i)
        EXPECT_EQ(content[i], 0) << i;
    EXPECT_TRUE(mesh->LoadSpriteFile()) << "with the marker present the load succeeds";
    // A successful load does not mean that there are frames: with a marker in place, callers must
    // ask HasFrameIndex.
    EXPECT_FALSE(mesh->HasFrameIndex());
    // Sprite drawing then draws nothing.
    CMeshRenderer context;
    OverheadContext(context);
    TSpriteTestSurface surface(160, 120);
    // The depth buffer is filled with its farthest value, so an empty surface cannot be explained
    // by something standing in front.
    world.World().GetViewCache().m_PickP.assign(160 * 120, 0xFFFF);
    mesh->RenderSprite(&context, {900, 0, 0}, surface.info, 0, {1, 0, 0}, 0, false, 0);
    EXPECT_EQ(surface.CountNot(0x7FFF), 0);

    // A resource name without a folder loads nothing and leaves no marker.
    CSpriteCachedMesh* bare = registry.AddMesh("bare.mesh", nullptr, false, 2, 1.0f, true, true, false, 0);
    ASSERT_NE(bare, nullptr);
    EXPECT_FALSE(bare->LoadSpriteFile());
    EXPECT_EQ(bare->GetSpriteName(), "bare");
    // The mesh got its name at registration, but the failed load must not have used it for a
    // marker.
    EXPECT_FALSE(FileExists("generatedsprites/bare.spr.XXX"));
}

TEST(SpriteCachedMeshTest, AMarkerThatCannotBeWrittenIsReported)
{
    // In a world made with false the marker file cannot be created, so the load fails and says so,
    // once.
    CSpriteTestWorld world(false);
    CSpriteMeshRegistry registry;
    CSpriteCachedMesh* mesh = registry.AddMesh(LODGE, nullptr, false, 2, 1.0f, true, true, false, 0);
    ASSERT_NE(mesh, nullptr);
    CDebugCapture log;
    EXPECT_FALSE(mesh->LoadSpriteFile());
    EXPECT_EQ(log.Count("Error Creating File: 'generatedsprites/test_lodge.spr.XXX' - Check Path and File "
                        "Attributes!\n"),
              1);
}

// The registry finds a mesh by its whole path, without case and with either slash; a part of a path, or a path
// that only contains a registered one, is another mesh.
TEST(SpriteCachedMeshTest, RegistryFindsMeshesByTheirWholePath)
{
    CSpriteTestWorld world;
    CSpriteMeshRegistry registry;
    CSpriteCachedMesh* lodge = registry.AddMesh(LODGE, nullptr, false, 2, 1.0f, true, true, false, 0);
    CSpriteCachedMesh* tree =
        registry.AddMesh("data/scenery/test/tree.mesh", nullptr, false, 0, 1.0f, false, false, false, 0);
    CSpriteCachedMesh* bare = registry.AddMesh("bare.mesh", nullptr, false, 2, 1.0f, true, true, false, 0);
    ASSERT_NE(lodge, nullptr);
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(bare, nullptr);
    // The results are compared as pointers with what AddMesh returned, so finding a different mesh
    // fails as well as finding none.
    const struct
    {
        const char* path;
        CSpriteCachedMesh* want;
    } cases[] = {
        {"data/scenery/test/lodge.mesh", lodge},
        {"DATA/Scenery/TEST/Lodge.MESH", lodge},
        {"data\\scenery\\test\\lodge.mesh", lodge},
        {"Data\\scenery/test\\TREE.mesh", tree},
        {"bare.mesh", bare},
        {"BARE.MESH", bare},
        // Parts of a registered path, and paths that contain one.
        {"lodge.mesh", nullptr},
        {"test/lodge.mesh", nullptr},
        {"scenery\\test\\tree.mesh", nullptr},
        {"data/scenery/test/lodge.mesh2", nullptr},
        {"/data/scenery/test/lodge.mesh", nullptr},
        {"data/bare.mesh", nullptr},
        {"", nullptr},
        {nullptr, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(registry.FindMesh(c.path), c.want) << (c.path ? c.path : "(null)");
}

TEST(SpriteCachedMeshTest, RegistryRejectsUnknownPathsAndTakesTheMeshesFrameCount)
{
    CSpriteTestWorld world;
    CSpriteMeshRegistry registry;
    {
        // The inner scope ends this capture before the second one below starts.
        CDebugCapture log;
        EXPECT_EQ(registry.AddMesh("data/scenery/none.mesh", nullptr, false, 2, 1.0f, true, true, false, 0), nullptr);
        EXPECT_EQ(log.Count("data/scenery/none.mesh Is a bogus name.\n"), 1);
    }
    const TVector3 at(1020, 1030, 1010);
    // The arguments checked below are the mode, 3, and the flag for light at night. The position
    // is given here, while the skier is added without one.
    CSpriteCachedMesh* lodge = registry.AddMesh(LODGE, &at, false, 3, 1.0f, true, true, true, 7);
    CSpriteCachedMesh* skier =
        registry.AddMesh("data/scenery/test/skier.mesh", nullptr, false, 4, 0.65f, true, true, false, 0);
    ASSERT_NE(lodge, nullptr);
    ASSERT_NE(skier, nullptr);
    // The rejected path above has left no entry behind.
    EXPECT_EQ(registry.GetCount(), 2);
    EXPECT_EQ(registry.FindMesh("DATA/scenery/TEST/lodge.mesh"), lodge);
    EXPECT_EQ(lodge->GetMode(), 3);
    EXPECT_TRUE(lodge->IsLitAtNight());
    EXPECT_EQ(lodge->GetFramesPerDirection(), 1);
    EXPECT_GT(skier->GetFramesPerDirection(), 1) << "the skier's animation gives its frames";
    ASSERT_NE(lodge->GetDayInstance(), nullptr);
    EXPECT_EQ(lodge->GetNightInstance(), nullptr);
    EXPECT_EQ(lodge->m_Owner, lodge->GetDayInstance());
    // Masking and comparing with the mask itself requires both bits; a plain test for non-zero
    // would accept one of them.
    EXPECT_EQ(lodge->CBoundedObject::m_Flags & 0x2200u, 0x2200u);
    // The named points of the lodge mesh, in its own coordinates.
    TVector3 door;
    // The name is found without regard to case.
    EXPECT_TRUE(lodge->FindAttachPoint("DOOR", door));
    EXPECT_NEAR(door.x, 5.6f, 1e-4f);
    CDebugCapture log;
    TVector3 none;
    EXPECT_FALSE(lodge->FindAttachPoint("chimney", none));
    EXPECT_EQ(log.Count("Warning: Attach point 'chimney' not found!\n"), 1);
    // A missing point gives the zero vector here, which cannot be told from a real point at the
    // origin; FindAttachPoint reports the difference.
    EXPECT_EQ(lodge->GetAttachPoint("chimney").Length(), 0.0f);
    registry.Clear();
    EXPECT_EQ(registry.GetCount(), 0);
}

TEST(SpriteCachedMeshTest, DrawsTheFrameOfZoomDirectionAndAnimationWithDepth)
{
    CSpriteTestWorld world;
    // Four directions with two frames each at three zoom levels make 24 frames. The file must
    // exist before LoadAllSprites runs.
    world.Write(LODGE_SPRITE, NumberedFile(4, 2));
    CSpriteMeshRegistry registry;
    CSpriteCachedMesh* mesh = registry.AddMesh(LODGE, nullptr, false, 2, 1.0f, true, true, false, 0);
    ASSERT_NE(mesh, nullptr);
    registry.LoadAllSprites(nullptr, nullptr);
    ASSERT_TRUE(mesh->HasFrameIndex());
    EXPECT_EQ(mesh->GetFramesPerDirection(), 2) << "the file's frame count replaces the mesh's";
    EXPECT_FALSE(mesh->IsMapped()) << "loading reads the head only";

    CMeshRenderer context;
    OverheadContext(context);
    world.World().m_OrbitRadius = 800.0f;
    // View position (x depth, y left, z up): the anchor lands at (80 - 2 x 4, 60 - 1 x 4) = (72, 56).
    const TVector3 view(900.0f, 2.0f, 1.0f);
    // The depth the renderer is expected to store: 100 / 4420 * 65536 is about 1482.7, less 64 and
    // cut to 1418, plus 32768 makes 34186. The cast has to come before the last addition to round
    // in the same place.
    const int32_t depth = static_cast<int32_t>((900.0f - 800.0f) / 4420.0f * 65536.0f - 64.0f) + 32768;
    struct TCase
    {
        int32_t zoom, rotation, frame;
        TVector3 facing;
        // The expected frame is (zoom * 4 + direction) * 2 + animation frame modulo 2. Zoom 1
        // facing (-1, 0) gives (4 + 3) * 2 = 14, and one quarter turn changes direction 3 to 2 and
        // the frame to 12. Animation frame 7 wraps to 1 and -2 to 0.
        int32_t number;
    };
    // Mode 2: entry 0 is (0, 1), entry 1 (1, 0), entry 2 (0, -1), entry 3 (-1, 0).
    const TCase cases[] = {
        {0, 0, 0, {0, 1, 0}, 0},   {0, 0, 1, {0, 1, 0}, 1},   {0, 0, 7, {1, 0.1f, 0}, 3},
        {0, 0, -2, {0, -1, 0}, 4}, {1, 0, 0, {-1, 0, 0}, 14}, {1, 1, 0, {-1, 0, 0}, 12},
        {2, 0, 1, {0, 1, 0}, 17},  {2, 3, 1, {0, 1, 0}, 19},  {0, 2, 0, {1, 0, 0}, 6},
    };
    for (const TCase& c : cases) {
        world.World().m_ZoomIndex = c.zoom;
        world.Layer().Play().SetViewDirection(c.rotation);
        TSpriteTestSurface surface(160, 120);
        // Drawing writes its depth into this buffer, so it is refilled for each case; otherwise an
        // earlier sprite could hide the next one.
        world.World().GetViewCache().m_PickP.assign(160 * 120, 0xFFFF);
        mesh->RenderSprite(&context, view, surface.info, c.frame, c.facing, 0, false, 0);
        EXPECT_EQ(mesh->GetCurrentChunk(), c.zoom);
        const TSpriteFrameImage expected = NumberedFrame(c.number);
        // The blocks are solid and lie fully inside the view, so the changed pixels must add up to
        // the whole frame.
        EXPECT_EQ(surface.CountNot(0x7FFF), expected.width * expected.height) << "frame " << c.number;
        const uint16_t color = TestPalette()[static_cast<size_t>(c.number + 1)];
        // The anchor pixel lies at (72, 56). Frame 14 is 6 wide with its anchor at (3, 2), so its
        // top left pixel is (69, 54).
        const int32_t left = 72 - expected.hotX, top = 56 - expected.hotY;
        EXPECT_EQ(surface.At(left, top), color) << "frame " << c.number;
        EXPECT_EQ(surface.At(left + expected.width - 1, top + 2), color) << "frame " << c.number;
        // The stored depth is that of the mesh plus the frame's own depth for the run: for frame
        // 14, 34186 + 56 = 34242.
        EXPECT_EQ(world.World().GetViewCache().m_PickP[static_cast<size_t>(top) * 160 + left],
                  static_cast<uint16_t>(depth + 4 * c.number))
            << "frame " << c.number;
    }
    EXPECT_TRUE(mesh->IsMapped()) << "one chunk stays mapped between frames";
    // The sprite behind what the depth buffer holds is not drawn.
    world.World().m_ZoomIndex = 0;
    world.Layer().Play().SetViewDirection(0);
    TSpriteTestSurface hidden(160, 120);
    // Frame 0 adds no depth of its own, so the sprite is exactly as far as the buffer says. Equal
    // depth counts as hidden; a pixel has to be nearer to be drawn.
    world.World().GetViewCache().m_PickP.assign(160 * 120, static_cast<uint16_t>(depth));
    mesh->RenderSprite(&context, view, hidden.info, 0, {0, 1, 0}, 0, false, 0);
    EXPECT_EQ(hidden.CountNot(0x7FFF), 0);
    // Without a depth buffer nothing is drawn either.
    world.World().GetViewCache().m_PickP.clear();
    // The surface is still blank from the draw before and can be used again.
    mesh->RenderSprite(&context, view, hidden.info, 0, {0, 1, 0}, 0, false, 0);
    EXPECT_EQ(hidden.CountNot(0x7FFF), 0);
}

TEST(SpriteCachedMeshTest, PalettesByShadeNightSilhouetteAndScreenFormat)
{
    CSpriteTestWorld world;
    world.Write(LODGE_SPRITE, NumberedFile(4, 1));
    CSpriteMeshRegistry registry;
    CSpriteCachedMesh* day = registry.AddMesh(LODGE, nullptr, false, 2, 1.0f, true, true, false, 0);
    // The same mesh is registered a second time, now with light at night, so the two differ in
    // that flag alone.
    CSpriteCachedMesh* lit = registry.AddMesh(LODGE, nullptr, false, 2, 1.0f, true, true, true, 0);
    registry.LoadAllSprites(nullptr, nullptr);
    ASSERT_TRUE(day->HasFrameIndex() && lit->HasFrameIndex());
    ASSERT_EQ(day->GetPalettes().size(), 17u);
    CMeshRenderer context;
    OverheadContext(context);
    world.World().m_ZoomIndex = 0;
    // Frame 0 has index 1 = pure red; palette 16 is at 1/16 brightness.
    auto drawn = [&](CSpriteCachedMesh* mesh, int32_t palette) {
        // A black background, since the colours read here are all different from 0.
        TSpriteTestSurface surface(160, 120, 0);
        world.World().GetViewCache().m_PickP.assign(160 * 120, 0xFFFF);
        mesh->RenderSprite(&context, {900, 0, 0}, surface.info, 0, {0, 1, 0}, palette, false, 0);
        // The anchor lands in the middle of the view. Frame 0 covers columns 79 and 80 and rows 58
        // to 60, so this is its bottom right pixel.
        return surface.At(80, 60);
    };
    EXPECT_EQ(drawn(day, 0), 0x7C00);
    // Red at a sixteenth: 248 / 16 = 15.5 is cut to 15, which is level 1 of 31, or 0x0400.
    EXPECT_EQ(drawn(day, 16), 0x0400);
    EXPECT_EQ(drawn(day, 99), 0x0400) << "a palette index past 16 takes the darkest";
    world.Layer().SetDayPhase(DAY_PHASE_NIGHT);
    EXPECT_EQ(drawn(day, 16), 0x0400);
    EXPECT_EQ(drawn(lit, 16), 0x7C00) << "at night a lit mesh shows its own colours";
    // Back to day, to show that the lit mesh follows the shade palette again once night is over.
    world.Layer().SetDayPhase(DAY_PHASE_DAY);
    EXPECT_EQ(drawn(lit, 16), 0x0400);

    // Previews in a rectangle: centred, and in black with the silhouette set.
    TSpriteTestSurface preview(40, 40, 0x7FFF);
    day->DrawInRect(&context, {10, 10, 29, 29}, preview.info, 0, {0, 1, 0}, 0, 1, true, 0);
    // Frame 0 is 2 x 3, so all 6 of its pixels appear in the preview; black stands out from the
    // light background.
    EXPECT_EQ(preview.CountNot(0x7FFF), 6);
    EXPECT_EQ(preview.At(19, 19), 0);
    TSpriteTestSurface colour(40, 40, 0x7FFF);
    // The alignment argument is 0 here and was 1 for the centred preview. The second mesh is
    // passed as the overlay.
    day->DrawInRectWithOverlay(&context, {10, 10, 29, 29}, colour.info, 0, {0, 1, 0}, 0, 0, false, 0, lit);
    EXPECT_EQ(colour.At(10, 19), 0x7C00) << "left-aligned";

    // A 5-6-5 back buffer gets every palette converted at loading.
    g_ScreenDepth = 16;
    // The sprite has to be loaded again, because changing the screen depth does not touch palettes
    // that are already in memory.
    ASSERT_TRUE(day->LoadSpriteFile());
    EXPECT_EQ(day->GetPalettes()[0][1], 0xF800);
    EXPECT_EQ(day->GetPalettes()[0][2], 0x07C0);
}

TEST(SpriteCachedMeshTest, BrokenSpriteFilesLoadWithoutFrames)
{
    const std::vector<uint8_t> good = NumberedFile(4, 1);
    // Copies the good file and overwrites four bytes at the given offset. memcpy is used because
    // the offset need not be aligned for an int32_t.
    auto with = [&](size_t at, int32_t v) {
        std::vector<uint8_t> f = good;
        std::memcpy(f.data() + at, &v, 4);
        return f;
    };
    struct TCase
    {
        const char* name;
        std::vector<uint8_t> file;
    };
    // The third file is well formed but holds 3 x 2 x 1 = 6 frames, while mode 2 needs 3 x 4 x 1 =
    // 12. The fourth changes entry 5 of a table of four-byte offsets, at byte 524 + 20 + 20 = 564,
    // to a position of 268435456.
    const TCase cases[] = {
        {"empty", {}},
        {"truncated", {good.begin(), good.begin() + 600}},
        {"N is not 3 x D x F", NumberedFile(2, 1)},
        {"offset past the end", with(524 + 20 + 4 * 5, 1 << 28)},
        {"index past the end", with(8, 1 << 28)},
        {"not a sprite file", with(0, 0x12345678)},
    };
    for (const TCase& c : cases) {
        // A new world and registry for each file, so nothing loaded for the case before can be
        // used.
        CSpriteTestWorld world;
        world.Write(LODGE_SPRITE, c.file);
        CSpriteMeshRegistry registry;
        CSpriteCachedMesh* mesh = registry.AddMesh(LODGE, nullptr, false, 2, 1.0f, true, true, false, 0);
        CDebugCapture log;
        registry.LoadAllSprites(nullptr, nullptr);
        EXPECT_FALSE(mesh->HasFrameIndex()) << c.name;
        // One line for each broken file, counted by its fixed beginning; the reason that follows
        // is free to differ.
        EXPECT_EQ(log.Count("Sprite file 'generatedsprites/test_lodge.spr' not used: "), 1) << c.name;
        CMeshRenderer context;
        OverheadContext(context);
        TSpriteTestSurface surface(160, 120);
        world.World().GetViewCache().m_PickP.assign(160 * 120, 0xFFFF);
        // Drawing goes ahead despite the failed load: a mesh without an index has to return
        // without touching the surface.
        mesh->RenderSprite(&context, {900, 0, 0}, surface.info, 0, {0, 1, 0}, 0, false, 0);
        EXPECT_EQ(surface.CountNot(0x7FFF), 0) << c.name;
    }
}

TEST(SpriteCachedMeshTest, AFileReplacedAfterLoadingIsNotReadPastItsEnd)
{
    CSpriteTestWorld world;
    world.Write(LODGE_SPRITE, NumberedFile(4, 1));
    CSpriteMeshRegistry registry;
    CSpriteCachedMesh* mesh = registry.AddMesh(LODGE, nullptr, false, 2, 1.0f, true, true, false, 0);
    registry.LoadAllSprites(nullptr, nullptr);
    // The index now in memory describes the full file, which is what makes the later, shorter one
    // a danger to the first draw.
    ASSERT_TRUE(mesh->HasFrameIndex());
    // Shorter than the index read at loading said.
    std::vector<uint8_t> cut = NumberedFile(4, 1);
    cut.resize(700);
    world.Write(LODGE_SPRITE, cut);
    CMeshRenderer context;
    OverheadContext(context);
    // Zoom 2 uses the last third of the frames, numbers 8 to 11, which lie at the end of the file
    // and are the ones cut away.
    world.World().m_ZoomIndex = 2;
    TSpriteTestSurface surface(160, 120);
    world.World().GetViewCache().m_PickP.assign(160 * 120, 0xFFFF);
    mesh->RenderSprite(&context, {900, 0, 0}, surface.info, 0, {0, 1, 0}, 0, false, 0);
    EXPECT_EQ(surface.CountNot(0x7FFF), 0);
    TSpriteFrame frame;
    // The file has 12 frames, 0 to 11, so -1 and 12 are the nearest numbers outside.
    EXPECT_FALSE(mesh->GetFrame(-1, frame));
    EXPECT_FALSE(mesh->GetFrame(12, frame));
}

TEST(SpriteCachedMeshTest, MappedMeshesHoldNoFileDescriptors)
{
    CSpriteTestWorld world;
    world.Write(LODGE_SPRITE, NumberedFile(4, 1));
    CSpriteMeshRegistry registry;
    // Many meshes of one sprite, so that a descriptor kept by each mapping would change the count
    // clearly.
    for (int i = 0; i < 64; ++i)
        registry.AddMesh(LODGE, nullptr, false, 2, 1.0f, true, true, false, 0);
    registry.LoadAllSprites(nullptr, nullptr);
    // Counted after loading and before the first draw, as frame data is not mapped until a mesh is
    // drawn.
    const size_t before = OpenDescriptors();
    CMeshRenderer context;
    OverheadContext(context);
    TSpriteTestSurface surface(160, 120);
    world.World().GetViewCache().m_PickP.assign(160 * 120, 0xFFFF);
    // Each new zoom makes a mesh replace its mapped chunk, so both the first mapping and the
    // change from one to another are covered.
    for (int32_t zoom : {0, 1, 2}) {
        world.World().m_ZoomIndex = zoom;
        for (int32_t i = 0; i < registry.GetCount(); ++i)
            registry.GetMesh(i)->RenderSprite(&context, {900, 0, 0}, surface.info, 0, {0, 1, 0}, 0, false, 0);
    }
    // Confirms that the mappings exist; otherwise an unchanged descriptor count would prove
    // nothing.
    for (int32_t i = 0; i < registry.GetCount(); ++i)
        EXPECT_TRUE(registry.GetMesh(i)->IsMapped());
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST(SpriteCachedMeshTest, ThreeDimensionalDrawingPlacesTheInstance)
{
    CSpriteTestWorld world;
    CSpriteMeshRegistry registry;
    CSpriteCachedMesh* lodge = registry.AddMesh(LODGE, nullptr, false, 2, 1.0f, true, true, false, 0);
    ASSERT_NE(lodge, nullptr);
    lodge->PlaceInstance({1200, 1300, 1050}, {0, 1, 0});
    const TBox box = lodge->GetDayInstance()->GetWorldBounds();
    // The lodge is 11.2 x 9.2: turned to face +y its long side runs along y.
    EXPECT_NEAR(box.Center().x, 1200.0f, 0.5f);
    EXPECT_NEAR(box.Center().y, 1300.0f, 0.5f);
    EXPECT_GT(box.Size().y, box.Size().x);
    // A ray down onto the roof hits it.
    const float distance =
        lodge->IntersectRay(RayInfo({1200, 1300, 2000}, {1200, 1300, 500}), nullptr, 1200, 1300, true);
    // The ray starts at z = 2000 and the lodge stands at 1050. A distance under 950 means it was
    // hit above that point, and over 900 that the roof is less than 50 higher.
    EXPECT_GT(distance, 900.0f);
    EXPECT_LT(distance, 950.0f);
    // This ray passes 100 units to the side. A result of 0 means no hit, so it must not be taken
    // for a hit at the very start of the ray.
    EXPECT_EQ(lodge->IntersectRay(RayInfo({1300, 1300, 2000}, {1300, 1300, 500}), nullptr, 1300, 1300, true), 0.0f);
}

TEST(SpriteFramesTest, TextureTracksAreReadFromTheirNodesWithChecks)
{
    CMesh mesh;
    TTextureTrack water;
    water.name = "water";
    water.material = 2;
    water.textures = {11, 12, 13};
    // Wraps raw bytes in a texture animation node, so that records no writer would produce can be
    // put into the mesh.
    auto addNode = [&](const std::vector<uint8_t>& data) {
        CMeshNode node;
        node.m_Type = MESH_NODE_TEXTURE_ANIMATION;
        node.SetData(data.data(), static_cast<uint32_t>(data.size()));
        mesh.AddNode(node, false);
    };
    addNode(WriteTextureTrack(water));
    std::vector<uint8_t> shortRecord = WriteTextureTrack(water);
    // The four-byte frame count is at byte 64. Cutting the record at 70 leaves the count of 3 in
    // place with only two bytes after it.
    shortRecord.resize(70);
    addNode(shortRecord);
    std::vector<uint8_t> overCount = WriteTextureTrack(water);
    overCount[64] = 9; // nine frames, three present
    addNode(overCount);
    std::vector<uint8_t> negative = WriteTextureTrack(water);
    // Four bytes of 0xFF make the count -1, which must not be taken for a huge unsigned number or
    // pass a check against the upper limit alone.
    std::memset(negative.data() + 64, 0xFF, 4);
    addNode(negative);
    const std::vector<TTextureTrack> tracks = ReadTextureTracks(mesh);
    // Of the four nodes just the intact one is read; the damaged ones are skipped without stopping
    // the rest.
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].name, "water");
    EXPECT_EQ(tracks[0].material, 2);
    EXPECT_EQ(tracks[0].textures, water.textures);

    // Frames per direction: the tracks' count for an animated mesh, else the mesh's own frames.
    CMeshInstance instance;
    instance.Init(&mesh);
    // The count of 3 is used only with the animated flag set. Without it, or with a count of 1,
    // the result is the mesh's own single frame.
    EXPECT_EQ(SpriteFrameCount(instance, true, 3), 3);
    EXPECT_EQ(SpriteFrameCount(instance, false, 3), 1);
    EXPECT_EQ(SpriteFrameCount(instance, true, 1), 1);
}

TEST(SpriteCachedMeshTest, OutlinesAndTheSpriteGenerationKeys)
{
    CSpriteTestWorld world;
    world.Write(LODGE_SPRITE, NumberedFile(4, 1));
    CSpriteMeshRegistry registry;
    CSpriteCachedMesh* mesh = registry.AddMesh(LODGE, nullptr, false, 2, 1.0f, true, true, false, 0);
    {
        // Z held: light maps off for every mesh, with the line; X held: the generation line.
        CDebugCapture log;
        // The keys are looked at while LoadAllSprites runs, so they must be down before the call.
        GetInputMan()->SetKeyState('Z', true);
        GetInputMan()->SetKeyState('X', true);
        registry.LoadAllSprites(nullptr, nullptr);
        // The input manager outlives this test, so the keys are released before anything else can
        // see them.
        GetInputMan()->ResetKeys();
        EXPECT_EQ(log.Count("Not generating ANY light maps.\n"), 1);
        EXPECT_EQ(log.Count("Starting sprite generation, HiRezLightMaps=0.\n"), 1);
        EXPECT_FALSE(mesh->HasLightMaps());
        // Holding the keys changes the light maps and the log, but the sprite file is loaded as
        // usual.
        EXPECT_TRUE(mesh->HasFrameIndex());
    }
    CRecordingRasterizer rasterizer;
    CMeshRenderer context;
    OverheadContext(context);
    // The outline goes through the context's rasterizer and not into the surface, so the recorder
    // must be attached before drawing.
    context.m_Rasterizer = &rasterizer;
    world.World().m_ZoomIndex = 0;
    TSpriteTestSurface surface(160, 120);
    world.World().GetViewCache().m_PickP.assign(160 * 120, 0xFFFF);
    mesh->RenderSprite(&context, {900, 0, 0}, surface.info, 0, {0, 1, 0}, 0, true, 0xff00ff00);
    ASSERT_EQ(rasterizer.m_Lines.size(), 1u);
    const TRecordedDraw& lines = rasterizer.m_Lines[0];
    // Four sides with two ends each make eight indices, so the corners can be shared between the
    // sides.
    ASSERT_EQ(lines.indices.size(), 8u);
    // Frame 0 is 2 x 3 with its anchor at (1, 2): the box runs from (79, 58) to (81, 61).
    EXPECT_EQ(lines.vertices[0].x, 79.0f);
    EXPECT_EQ(lines.vertices[0].y, 58.0f);
    // Vertices 0 and 2 are opposite corners. The far corner lies one past the last pixel: 79 + 2 =
    // 81 across and 58 + 3 = 61 down.
    EXPECT_EQ(lines.vertices[2].x, 81.0f);
    EXPECT_EQ(lines.vertices[2].y, 61.0f);
    EXPECT_EQ(lines.vertices[1].diffuse, 0xff00ff00u);
}
