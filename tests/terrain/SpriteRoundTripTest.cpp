// The baker against the game: a baked sprite drawn by the game's copier at a view position covers the same pixels,
// in nearly the same colours and at nearly the same depths, as the mesh rendered directly by the software back end
// with the overhead camera as the game places it. Also the reference contact sheets of the data set's tree and
// lodge, and the default data set's sprite files.
#include "core/Camera.h"
#include "core/DisplayDescription.h"
#include "facilities/LiftDefinition.h"
#include "platform/Files.h"
#include "render/SoftwareRasterizer.h"
#include "render/SpriteFile.h"
#include "scene/AmbientLight.h"
#include "scene/DirectionalLight.h"
#include "scene/FogParams.h"
#include "scene/LightSet.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/MeshRenderer.h"
#include "scene/SpriteFrames.h"
#include "terrain/SpriteCachedMesh.h"
#include "terrain/SpriteMeshRegistry.h"
#include "tests/terrain/SpriteTestWorld.h"
#include "tools/spritebake/SpriteBaker.h"
#include "tools/spritebake/SpriteManifest.h"
#include "tools/spriteview/ContactSheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// Both renders use this size, which also sets the length of the depth arrays below and the scale
// of the overhead view.
constexpr int32_t WIDTH = 320;
constexpr int32_t HEIGHT = 240;
// The same magenta twice, as 32-bit colour for the clear and as 5-5-5 for reading back (0x7C1F is
// red 31, green 0, blue 31). The tests tell drawn from empty pixels by comparing with it, so the
// two values have to change together, and a mesh pixel of exactly this colour would count as
// empty.
constexpr uint32_t BACKGROUND = 0xFFFF00FF;
constexpr uint16_t BACKGROUND_555 = 0x7C1F;

std::string GameMesh(const char* name) { return std::string(VALMORA_SPRITE_TEST_GAME_DIR) + "/data/meshes/" + name; }

// The overhead view of a 320 x 240 client as the ski world sets it up: the observer camera orbiting (1000, 1000,
// 1000 + h0) at angle 5 pi / 4, tilt 0.5 and radius 800, orthographic width = client width / 640 x zoom.
struct TOverheadView
{
    CSoftwareRasterizer rasterizer;
    CCamera camera;
    CFogParams fog;
    CLightSet lights;
    CDirectionalLight sun;
    CAmbientLight ambient;
    // Set up with the addresses of the members above. Being declared last, it is destroyed first,
    // while they still exist.
    CMeshRenderer context;

    // The zoom indexes a table of three, so it must be 0, 1 or 2. h0 raises the camera and its
    // target alike, which keeps the viewing angle the same.
    TOverheadView(int32_t zoom, float h0)
    {
        TDisplayDescription display;
        display.width = WIDTH;
        display.height = HEIGHT;
        display.depth = 16;
        display.renderer = 1;
        rasterizer.CreateForWindow(nullptr, display);
        const float angle = 3.92699f, tilt = 0.5f, radius = 800.0f;
        const float zooms[3] = {90.0f, 300.0f, 1100.0f};
        camera.SetOrthographic();
        // At 320 pixels the three zooms show 45, 150 and 550 world units across, so a pixel at
        // zoom 0 is about 0.14 units wide.
        camera.m_OrthoWidth = WIDTH / 640.0f * zooms[zoom];
        camera.m_Near = 1.0f;
        camera.m_Far = 4420.0f;
        // The radius is the horizontal distance and is not shortened by the tilt. The camera
        // stands 800 units away on the ground and about 383.5 above the target, so the target's
        // view depth is about 887 rather than 800.
        camera.m_Frame.m_Position = TVector3(std::sin(angle) * radius + 1000.0f, std::cos(angle) * radius + 1000.0f,
                                             std::sin(tilt) * radius + h0 + 1000.0f);
        // Aimed only after the position is set, because the direction runs from that position to
        // the target.
        camera.m_Frame.PointAt(TVector3(1000.0f, 1000.0f, h0 + 1000.0f), true);
        // The logic layer's daylight: the sun along (0.5, 0.2, -1) at 0.7, ambient 0.3.
        const float sunColor[3] = {0.7f, 0.7f, 0.7f}, ambientColor[3] = {0.3f, 0.3f, 0.3f};
        TVector3 direction(0.5f, 0.2f, -1.0f);
        // The vector is about 1.14 long. It is brought to unit length first, so that the light's
        // position ends up 1000 units back along the ray.
        direction.Normalize();
        sun.Set(sunColor, direction * -1000.0f, direction, LIGHT_FLAG_COLLECT, 0, 0, 0, 0);
        // The box reaches a million units each way, so the scene around (1000, 1000, 1000) lies
        // well inside the ambient light.
        ambient.Set(ambientColor, TBox({-1e6f, -1e6f, -1e6f}, {1e6f, 1e6f, 1e6f}), LIGHT_FLAG_COLLECT, 0.0f);
        lights.Add(&sun);
        lights.Add(&ambient);
        context.Setup(&rasterizer, &camera, &fog, &lights, RENDER_PERSPECTIVE_CORRECT | 0x0C);
    }

    // Draws the instance; the per-pixel view depth (0 where nothing was drawn) from the span buffer.
    std::vector<float> Draw(CMeshInstance& instance)
    {
        context.BeginFrame();
        context.Clear(true, true, BACKGROUND);
        context.SetSortTransparent(true);
        context.DrawMesh(&instance);
        // Deferred faces have to be flushed while the frame is still open, or they would be
        // missing from both the pixels and the spans read below.
        context.FlushDeferred(false);
        context.SetSortTransparent(false);
        context.EndFrame();
        std::vector<float> depth(static_cast<size_t>(WIDTH) * HEIGHT, 0.0f);
        const CSpanBuffer& spans = rasterizer.GetSpanBuffer();
        for (int32_t y = 0; y < HEIGHT; ++y)
            for (const TSpanRecord* r = spans.GetRow(y); r; r = spans.Next(r))
                for (int32_t x = std::max<int32_t>(r->start, 0); x < std::min<int32_t>(r->end, WIDTH); ++x) {
                    const float w = r->startW + r->slope * static_cast<float>(x - r->start);
                    float& d = depth[static_cast<size_t>(y) * WIDTH + x];
                    // The spans hold reciprocal depth, so 0.00125 stands for 800. Where several
                    // spans cover a pixel the nearest wins, and a w of zero or less is skipped,
                    // which keeps the division valid and leaves 0 to mean nothing drawn.
                    if (w > 0.0f && (d == 0.0f || 1.0f / w < d))
                        d = 1.0f / w;
                }
        return depth;
    }
    uint16_t Pixel(int32_t x, int32_t y)
    {
        // The pitch is in bytes and a pixel takes two, hence the halving. Rows are stepped by
        // pitch rather than by WIDTH, because a row may be padded.
        return rasterizer.GetFramePixels()[static_cast<size_t>(y) * (rasterizer.GetFrameBufferInfo()->pitch / 2) + x];
    }
};

// The largest difference in any one 5-bit channel, from 0 to 31. For 0x7C1F and 0x7C1C the low
// channel gives 31 against 28, so the result is 3.
int32_t ChannelDistance(uint16_t a, uint16_t b)
{
    int32_t worst = 0;
    for (int shift : {0, 5, 10})
        worst = std::max(worst, std::abs(((a >> shift) & 31) - ((b >> shift) & 31)));
    return worst;
}

struct TRoundTripCase
{
    const char* mesh;
    // Picks the table of look directions, for the bake and for the game's sprite alike. The
    // direction below is an index into that table and is not range-checked.
    int32_t mode;
    int32_t zoom;
    int32_t direction;
    TVector3 offset; // from the orbit centre
};

// Takes one mesh through bake, file, registry and the game's copier, then renders it directly and
// compares the two pictures at nine one-pixel shifts. A failed ASSERT leaves only this function,
// so the caller goes on with its next case.
void CheckRoundTrip(const TRoundTripCase& c)
{
    SCOPED_TRACE(std::string(c.mesh) + " zoom " + std::to_string(c.zoom) + " direction " + std::to_string(c.direction));
    CSpriteTestWorld world;
    CMesh source;
    ASSERT_TRUE(source.Load(GameMesh(c.mesh), nullptr, 0, false, false));
    TSpriteBakeOptions options;
    options.m_Mode = c.mode;
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(BakeSpriteFile(source, options, file, error)) << error;
    const std::string resource = std::string("data/scenery/test/") + c.mesh;
    // The path is derived from the same resource name the registry gets below, so the two agree.
    // The file has to be in place before LoadAllSprites looks for it.
    world.Write(SpriteFilePathFromName(SpriteNameFromResourceName(resource)), file);
    CSpriteMeshRegistry registry;
    CSpriteCachedMesh* sprite = registry.AddMesh(resource.c_str(), nullptr, false, c.mode, 1.0f, true, true, false, 0);
    ASSERT_NE(sprite, nullptr);
    registry.LoadAllSprites(nullptr, nullptr);
    // Stops here if the baked file was not taken up, rather than reporting a puzzling difference
    // in pixels later.
    ASSERT_TRUE(sprite->HasFrameIndex());

    // The mesh rendered directly where the sprite will be drawn.
    const float h0 = 0.0f;
    const TVector3 at = TVector3(1000.0f, 1000.0f, 1000.0f + h0) + c.offset;
    const TVector3* table = nullptr;
    GetLookDirections(c.mode, &table);
    // One vector serves both sides: it turns the mesh instance below and is handed to RenderSprite
    // as the facing.
    const TVector3 facing = table[c.direction];
    // Loaded afresh, so that nothing the bake may have done to its own mesh can reach the direct
    // render.
    CMesh mesh;
    ASSERT_TRUE(mesh.Load(GameMesh(c.mesh), nullptr, 0, false, false));
    CMeshInstance instance;
    instance.Init(&mesh);
    COrientation frame;
    // The position comes first, since PointAt aims from it towards a point one facing vector away.
    frame.m_Position = at;
    frame.PointAt(at + facing, true);
    instance.SetLocalTransform(frame, true);
    PoseSpriteFrame(instance, 0.0f, 1);
    // Done after placing and posing, so that the lighting uses normals for this placement.
    instance.ResetNormalCache(true);
    TOverheadView view(c.zoom, h0);
    const std::vector<float> direct = view.Draw(instance);

    // The sprite drawn by the game at the same place.
    world.World().m_ZoomIndex = c.zoom;
    // Has to equal the radius in TOverheadView, and the 800 in the expected depth further down.
    world.World().m_OrbitRadius = 800.0f;
    // One depth value per screen pixel, all starting at the largest 16-bit value. The copier
    // writes its depths here, and they are read back in the comparison.
    world.World().GetViewCache().m_PickP.assign(static_cast<size_t>(WIDTH) * HEIGHT, 0xFFFF);
    TSpriteTestSurface surface(WIDTH, HEIGHT, BACKGROUND_555);
    // Uses the same camera as the direct render, so both pictures place the mesh's origin at the
    // same spot.
    const TVector3 viewPosition = view.camera.WorldToView(at);
    sprite->RenderSprite(&view.context, viewPosition, surface.info, 0, facing, 0, false, 0);

    // The anchor's screen position is truncated by the game, so allow the sprite to sit one pixel off.
    int32_t covered = 0;
    for (int32_t y = 0; y < HEIGHT; ++y)
        for (int32_t x = 0; x < WIDTH; ++x)
            covered += view.Pixel(x, y) != BACKGROUND_555;
    // Without this, a mesh that fell outside the view would pass, since two empty pictures match
    // perfectly.
    ASSERT_GT(covered, 20);
    // Starting from the largest integer means the first shift is taken whatever its score.
    int32_t best = INT32_MAX, bestColour = 0, bestDepth = 0, bestBoth = 0;
    for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) {
            int32_t mismatch = 0, colour = 0, depth = 0, both = 0;
            // The outermost pixels are left out, so that the shifted lookups and the four
            // neighbours read below stay inside the picture.
            for (int32_t y = 1; y < HEIGHT - 1; ++y)
                for (int32_t x = 1; x < WIDTH - 1; ++x) {
                    const uint16_t a = view.Pixel(x, y);
                    const uint16_t b = surface.At(x + dx, y + dy);
                    const bool inA = a != BACKGROUND_555, inB = b != BACKGROUND_555;
                    // Drawn in only one picture counts against coverage. Drawn in neither is
                    // passed over, and only pixels drawn in both go on to the colour and depth
                    // checks.
                    if (inA != inB) {
                        ++mismatch;
                        continue;
                    }
                    if (!inA)
                        continue;
                    ++both;
                    // Colours are compared inside faces; along their edges sub-pixel placement picks either side.
                    const bool flat = view.Pixel(x - 1, y) == a && view.Pixel(x + 1, y) == a &&
                                      view.Pixel(x, y - 1) == a && view.Pixel(x, y + 1) == a;
                    // Up to two steps out of 31 per channel are tolerated, and only where the four
                    // neighbours have exactly the same colour as the pixel.
                    colour += flat && ChannelDistance(a, b) > 2;
                    const float d = direct[static_cast<size_t>(y) * WIDTH + x];
                    if (d > 0.0f) {
                        // The 16-bit depth as the copier is expected to store it, from the orbit
                        // radius 800 and the far distance 4420. One world unit is about 14.8
                        // steps, so a depth of 887 gives roughly 33994, and the tolerance of 16
                        // steps is a little over one unit.
                        const float expected = (d - 800.0f) / 4420.0f * 65536.0f - 64.0f + 32768.0f;
                        const float stored =
                            world.World().GetViewCache().m_PickP[static_cast<size_t>(y + dy) * WIDTH + x + dx];
                        depth += std::fabs(stored - expected) > 16.0f;
                    }
                }
            // Coverage alone chooses the shift, and the first one wins a tie. Colour and depth are
            // then judged at that shift, so they cannot borrow a better score from another.
            if (mismatch < best) {
                best = mismatch;
                bestColour = colour;
                bestDepth = depth;
                bestBoth = both;
            }
        }
    // Off the pixel grid the edges sample differently, by up to a pixel around the outline.
    EXPECT_LE(best, covered / 25 + 4) << "coverage differs in " << best << " of " << covered << " pixels";
    // Two per cent plus one pixel: with 1000 shared pixels, 21 may differ. The same limit holds
    // for depth below.
    EXPECT_LE(bestColour, bestBoth / 50 + 1) << "colours differ in " << bestColour << " of " << bestBoth;
    EXPECT_LE(bestDepth, bestBoth / 50 + 1) << "depths differ in " << bestDepth << " of " << bestBoth;
}

} // namespace

TEST(SpriteRoundTripTest, BakedSpritesMatchTheDirectRender)
{
    // Mode 0 has a single look direction, so the tree cases can only use direction 0. The
    // fractional offset puts the anchor between pixels, which tries the game's truncation of the
    // screen position.
    const TRoundTripCase cases[] = {
        {"lodge.mesh", 2, 0, 0, {0, 0, 0}},     {"lodge.mesh", 2, 0, 1, {0, 0, 0}},
        {"lodge.mesh", 2, 1, 3, {15, -10, 4}},  {"tree.mesh", 0, 0, 0, {-7.3f, 3.1f, 2}},
        {"lifttower.mesh", 2, 0, 2, {3, 3, 0}}, {"tree.mesh", 0, 1, 0, {0, 0, 0}},
    };
    for (const TRoundTripCase& c : cases)
        CheckRoundTrip(c);
}

// Bakes each mesh, lays its frames out as a contact sheet and compares the saved bitmap byte for
// byte with the stored reference, so even a one-pixel change fails.
TEST(SpriteRoundTripTest, ReferenceContactSheetsOfTheTreeAndTheLodge)
{
    struct TCase
    {
        const char* mesh;
        int32_t mode;
        const char* reference;
    };
    const TCase cases[] = {{"tree.mesh", 0, "sprites_tree.bmp"}, {"lodge.mesh", 2, "sprites_lodge.bmp"}};
    CScratchDir scratch("sprite-sheets");
    for (const TCase& c : cases) {
        CMesh mesh;
        ASSERT_TRUE(mesh.Load(GameMesh(c.mesh), nullptr, 0, false, false));
        TSpriteBakeOptions options;
        options.m_Mode = c.mode;
        std::vector<uint8_t> file;
        std::string error;
        ASSERT_TRUE(BakeSpriteFile(mesh, options, file, error)) << error;
        TContactSheet sheet;
        ASSERT_TRUE(BuildContactSheet(file.data(), file.size(), sheet, error)) << error;
        const std::string reference = std::string(VALMORA_SPRITE_TEST_DATA) + "/" + c.reference;
        // In this mode the references are overwritten and nothing is compared. Only the first
        // character of the variable is looked at.
        if (const char* write = std::getenv("VALMORA_WRITE_REFERENCES"); write && *write == '1') {
            ASSERT_TRUE(SaveContactSheet(sheet, reference.c_str()));
            continue;
        }
        // The new sheet is saved and read back too, so both sides of the comparison are whole
        // files from the same writer.
        const std::string drawn = scratch / c.reference;
        ASSERT_TRUE(SaveContactSheet(sheet, drawn.c_str()));
        std::vector<uint8_t> want, got;
        ASSERT_TRUE(ReadWholeFile(reference, want)) << reference;
        ASSERT_TRUE(ReadWholeFile(drawn, got));
        EXPECT_TRUE(want == got) << c.mesh << " differs from " << reference
                                 << " (VALMORA_WRITE_REFERENCES=1 rewrites it after a deliberate change)";
    }
}

// Reads the manifest from the source tree but the meshes and sprites from the game directory, so
// the sprites must have been baked before this runs.
TEST(SpriteDataSetTest, EveryManifestMeshHasItsSpriteFile)
{
    std::vector<uint8_t> text;
    ASSERT_TRUE(ReadWholeFile(std::string(VALMORA_SPRITE_TEST_SOURCE_DIR) + "/assets/sprites/sprites.txt", text));
    std::vector<TSpriteManifestEntry> entries;
    std::string error;
    ASSERT_TRUE(ParseSpriteManifest(std::string(text.begin(), text.end()), entries, error)) << error;
    ASSERT_FALSE(entries.empty());
    const std::string game = VALMORA_SPRITE_TEST_GAME_DIR;
    for (const TSpriteManifestEntry& entry : entries) {
        SCOPED_TRACE(entry.m_Path);
        EXPECT_TRUE(FileExists(game + "/" + entry.m_Path));
        std::vector<uint8_t> file;
        const std::string path = game + "/" + SpriteFilePathFromName(SpriteNameFromResourceName(entry.m_Path));
        ASSERT_TRUE(ReadWholeFile(path, file)) << path;
        const TVector3* table = nullptr;
        const int32_t directions = GetLookDirections(entry.m_Mode, &table);
        TSpriteFileHead head;
        ASSERT_TRUE(ReadSpriteFileHead(file.data(), file.size(), file.size(), directions, head, error)) << error;
        // A frame count of 0 in the manifest sets no number to check, and a step above 0 means the
        // file holds fewer frames than the timeline. Both cases are left out here.
        if (entry.m_Frames > 0 && entry.m_Step == 0) {
            EXPECT_EQ(head.framesPerDirection, entry.m_Frames);
        }
        if (entry.m_Step > 0) {
            // Every step-th frame of the mesh's own timeline.
            CMesh mesh;
            ASSERT_TRUE(mesh.Load(game + "/" + entry.m_Path, nullptr, 0, false, false));
            CMeshInstance instance;
            instance.Init(&mesh);
            const std::vector<TTextureTrack> tracks = ReadTextureTracks(mesh);
            // The length of the first texture track, or 1 when the mesh has none.
            const int32_t trackFrames = tracks.empty() ? 1 : static_cast<int32_t>(tracks.front().textures.size());
            // A count given in the manifest takes the place of the mesh's own timeline. The file
            // then holds the sampled number of it: 685 frames at step 3 give 229.
            const int32_t timeline =
                entry.m_Frames > 0 ? entry.m_Frames : SpriteFrameCount(instance, entry.m_Animated, trackFrames);
            EXPECT_EQ(head.framesPerDirection, SampledFrameCount(timeline, entry.m_Step));
        }
        // Every frame reads inside its zoom chunk; the two nearer zoom levels show something in every frame, and the
        // farthest still shows the mesh.
        // A person lying in the snow seen end-on covers less than a pixel at the middle zoom in a few frames.
        int32_t farShown = 0, middleEmpty = 0;
        for (int32_t i = 0; i < head.frameCount; ++i) {
            // Frames are stored zoom by zoom in three equal parts. With 24 frames, 0 to 7 are zoom
            // 0, 8 to 15 are zoom 1 and 16 to 23 are zoom 2.
            const int32_t zoom = 3 * i / head.frameCount;
            // Offsets count from indexOffset, and both are widened before adding so that the sum
            // cannot wrap at 32 bits.
            const uint64_t at = static_cast<uint64_t>(head.indexOffset) + static_cast<uint64_t>(head.offsets[i]);
            TSpriteFrame frame;
            ASSERT_TRUE(ParseSpriteFrame(file.data() + at, file.data() + head.ChunkEnd(zoom, file.size()), frame));
            // Stepped meshes may have empty frames at the middle zoom, so those are counted below
            // instead of failing one by one.
            if (zoom == 0 || (zoom == 1 && entry.m_Step == 0)) {
                EXPECT_GT(frame.width * frame.height, 0) << "frame " << i;
            }
            middleEmpty += zoom == 1 && frame.width * frame.height == 0;
            farShown += zoom == 2 && frame.width * frame.height > 0;
        }
        // A third of the frames belong to the middle zoom. With 687 in all that is 229, so two
        // empty frames pass and three fail; below 100 middle frames none may be empty.
        EXPECT_LE(middleEmpty * 100, head.frameCount / 3) << "more than 1 % of the middle zoom's frames are empty";
        EXPECT_GT(farShown, 0);
    }
}

// Measures each station at its widest over all directions at the middle zoom, then checks that the
// tower's file has as many frames.
TEST(SpriteDataSetTest, LiftStationsFillAGoodPartOfTheLiftsBarWellUnderTheirTowers)
{
    // The lifts bar shows each lift's bottom station with a tower over it at the middle zoom in its centre well,
    // 91 pixels wide; a station narrower than a third of it reads as a speck beside the buildings of the other
    // menus.
    constexpr int32_t WELL_WIDTH = 91;
    const std::string game = VALMORA_SPRITE_TEST_GAME_DIR;
    // Fills a list shared by the whole program, which is why the test empties it again at the end.
    LoadLiftDefinitionsFrom(game + "/data/scenery/lifts.ini", 50.0f, nullptr);
    ASSERT_FALSE(LiftDefinitions().empty());
    for (const auto& d : LiftDefinitions()) {
        const std::string& mesh = d->m_Meshes[LIFT_MESH_BEGIN];
        SCOPED_TRACE(mesh);
        std::vector<uint8_t> file;
        const std::string path =
            game + "/" + SpriteFilePathFromName(SpriteNameFromResourceName("data/scenery/lifts/" + mesh));
        ASSERT_TRUE(ReadWholeFile(path, file)) << path;
        const TVector3* table = nullptr;
        // Mode 4's direction count is used for reading both the station and the tower, so both
        // must have been baked in a mode with that many directions.
        const int32_t directions = GetLookDirections(4, &table);
        TSpriteFileHead head;
        std::string error;
        ASSERT_TRUE(ReadSpriteFileHead(file.data(), file.size(), file.size(), directions, head, error)) << error;
        int32_t widest = 0;
        for (int32_t direction = 0; direction < directions; ++direction) {
            // The order is zoom, then direction, then frame. Adding one full set of directions
            // skips zoom 0: with 4 directions of 1 frame each, the middle zoom starts at index 4.
            const int32_t i = (directions + direction) * head.framesPerDirection;
            const uint64_t at = static_cast<uint64_t>(head.indexOffset) + static_cast<uint64_t>(head.offsets[i]);
            TSpriteFrame frame;
            ASSERT_TRUE(ParseSpriteFrame(file.data() + at, file.data() + head.ChunkEnd(1, file.size()), frame));
            widest = std::max<int32_t>(widest, frame.width);
        }
        // In whole pixels this asks for at least 31, since 30 x 3 is 90 and falls short of 91.
        EXPECT_GE(widest * 3, WELL_WIDTH);
        EXPECT_LE(widest, WELL_WIDTH);
        // The bar draws the tower's frame of the same number over the station, so the tower has every number.
        std::vector<uint8_t> towerFile;
        const std::string tower =
            game + "/" +
            SpriteFilePathFromName(SpriteNameFromResourceName("data/scenery/lifts/" + d->m_Meshes[LIFT_MESH_MIDDLE]));
        ASSERT_TRUE(ReadWholeFile(tower, towerFile)) << tower;
        TSpriteFileHead towerHead;
        ASSERT_TRUE(
            ReadSpriteFileHead(towerFile.data(), towerFile.size(), towerFile.size(), directions, towerHead, error))
            << error;
        EXPECT_EQ(towerHead.frameCount, head.frameCount);
    }
    ClearLiftDefinitions();
}

TEST(SpriteSamplingTest, SampledFramesCoverTheTimelineAndMapBack)
{
    struct TCase
    {
        int32_t timeline, step, count;
    };
    // The count is the timeline divided by the step, rounded up: 31 at step 3 gives 11. A step of
    // 0 keeps every frame, and an empty timeline still gives one sample.
    const TCase cases[] = {{685, 3, 229}, {685, 1, 685}, {30, 3, 10}, {31, 3, 11}, {1, 3, 1}, {10, 0, 10}, {0, 3, 1}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.timeline) + " step " + std::to_string(c.step));
        const int32_t count = SampledFrameCount(c.timeline, c.step);
        EXPECT_EQ(count, c.count);
        // Every sample maps back to itself, and every whole position to the last sample at or before it.
        float last = -1.0f;
        for (int32_t f = 0; f < count; ++f) {
            const float at = SampledFramePosition(f, count, c.timeline);
            EXPECT_GT(at, last);
            // An empty timeline is treated as one frame long here, so its single sample at
            // position 0 passes.
            EXPECT_LT(at, static_cast<float>(std::max(c.timeline, 1)));
            EXPECT_EQ(SampledFrameIndex(at, count, c.timeline), f);
            last = at;
        }
        for (int32_t p = 0; p < c.timeline; ++p) {
            const int32_t f = SampledFrameIndex(static_cast<float>(p), count, c.timeline);
            ASSERT_GE(f, 0);
            ASSERT_LT(f, count);
            // The small margin allows for float rounding in a sample that should fall exactly on
            // p.
            EXPECT_LE(SampledFramePosition(f, count, c.timeline), static_cast<float>(p) + 1e-3f);
            // The last sample has no successor, so it answers for every position up to the end of
            // the timeline.
            if (f + 1 < count) {
                EXPECT_GT(SampledFramePosition(f + 1, count, c.timeline), static_cast<float>(p));
            }
        }
    }
    // Positions outside the timeline stay on its ends.
    EXPECT_EQ(SampledFrameIndex(-5.0f, 229, 685), 0);
    // Not-a-number compares false with everything and has no defined conversion to an integer, so
    // it needs its own answer, the first frame.
    EXPECT_EQ(SampledFrameIndex(std::nanf(""), 229, 685), 0);
    // The last valid index is one less than the count, 228 of 229.
    EXPECT_EQ(SampledFrameIndex(1.0e9f, 229, 685), 228);
    EXPECT_EQ(SampledFrameIndex(700.0f, 685, 685), 684);
}

TEST(SpriteSamplingTest, StepOptionIsParsedAndChecked)
{
    std::vector<TSpriteManifestEntry> entries;
    std::string error;
    // A line holds the mesh path, the mode and then options. Leaving step out yields 0, which the
    // rest of the code reads as no stepping.
    ASSERT_TRUE(ParseSpriteManifest("a.mesh 4 step=3\nb.mesh 2\n", entries, error)) << error;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].m_Step, 3);
    EXPECT_EQ(entries[1].m_Step, 0);
    // Writing step=0 is refused although 0 is what an absent step gives. Text that is not a number
    // and a step as large as 300 are refused as well.
    for (const char* bad : {"a.mesh 4 step=0\n", "a.mesh 4 step=x\n", "a.mesh 4 step=300\n"})
        EXPECT_FALSE(ParseSpriteManifest(bad, entries, error)) << bad;
}

// A people mesh's timeline is longer than a sprite file holds: baked at every third frame, each baked frame shows
// the pose of its place in the whole timeline, not the first frames of it.
TEST(SpriteSamplingTest, ASteppedBakePosesEachFrameAtItsTimelinePosition)
{
    CMesh mesh;
    ASSERT_TRUE(mesh.Load(std::string(VALMORA_SPRITE_TEST_GAME_DIR) + "/data/scenery/people/skiers/skier_blue.mesh",
                          nullptr, 0, false, false));
    CMeshInstance probe;
    probe.Init(&mesh);
    const int32_t timeline = SpriteFrameCount(probe, true, 1);
    // Guards the premise of the test: if the timeline fitted into a file, no step would be needed.
    ASSERT_GT(timeline, SPRITE_MAX_FRAMES_PER_DIRECTION);
    TSpriteBakeOptions options;
    options.m_Mode = 0;
    options.m_Step = 3;
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(BakeSpriteFile(mesh, options, file, error)) << error;
    TSpriteFileHead head;
    ASSERT_TRUE(ReadSpriteFileHead(file.data(), file.size(), file.size(), 1, head, error)) << error;
    const int32_t count = SampledFrameCount(timeline, 3);
    ASSERT_EQ(head.framesPerDirection, count);
    const TVector3 anchor(1000.0f, 1000.0f, 1000.0f);
    const TVector3* table = nullptr;
    // Confirms the single direction assumed by the literal 1 passed to ReadSpriteFileHead above.
    // It also lets a frame number index the offsets directly, as zoom 0 comes first.
    ASSERT_EQ(GetLookDirections(0, &table), 1);
    int32_t differsFromUnsampled = 0;
    // Samples from the start, middle and very end. Each must stay below count, because it indexes
    // the file's offsets.
    for (int32_t f : {0, 40, 70, 100, 160, count - 1}) {
        SCOPED_TRACE(f);
        TSpriteFrame frame;
        const uint64_t at = static_cast<uint64_t>(head.indexOffset) + static_cast<uint64_t>(head.offsets[f]);
        ASSERT_TRUE(ParseSpriteFrame(file.data() + at, file.data() + head.ChunkEnd(0, file.size()), frame));
        // Renders the mesh at a timeline position and returns the width and height of the box
        // around its covered pixels. Each call makes a new instance, so no pose carries over from
        // the one before.
        auto extent = [&](float position) {
            CMeshInstance instance;
            instance.Init(&mesh);
            TSpriteView view;
            // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda
            // has to return a pair.
            EXPECT_TRUE(RenderSpriteView(instance, anchor, table[0], position, timeline, 0, options.m_Camera, view));
            // The box starts inside out, so the first covered pixel sets all four sides.
            int32_t x0 = view.width, y0 = view.height, x1 = -1, y1 = -1;
            for (int32_t y = 0; y < view.height; ++y)
                for (int32_t x = 0; x < view.width; ++x)
                    if (view.coverage[static_cast<size_t>(y) * view.width + x]) {
                        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
                    }
            return std::pair<int32_t, int32_t>(x1 - x0 + 1, y1 - y0 + 1);
        };
        const auto sampled = extent(SampledFramePosition(f, count, timeline));
        // This works because a baked frame is cropped to its covered pixels, so its size gives
        // away which pose was baked.
        EXPECT_EQ(frame.width, sampled.first);
        EXPECT_EQ(frame.height, sampled.second);
        // The size the frame would have if f were taken as a plain timeline frame. For f = 40 that
        // is position 40, while the sample lies near 120.
        const auto unsampled = extent(static_cast<float>(f));
        differsFromUnsampled += unsampled != sampled ? 1 : 0;
    }
    // Frame 0 is the same pose either way, so not every pick can differ. At least one must, or
    // matching sizes would not show that the step was applied.
    EXPECT_GT(differsFromUnsampled, 0);
}
