// The ski world: level start and end through the two layer variants, the cameras, zoom and quarter turns, the
// ground point under a pixel, the overhead picture cache's decisions and the editor's differences.
#include "world/SkiWorld.h"
#include "core/ByteWriter.h"
#include "core/Camera.h"
#include "core/InputMan.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "play/CorvaneLayer.h"
#include "play/SkiEditLayer.h"
#include "render/DisplayDrivers.h"
#include "render/SoftwareRasterizer.h"
#include "scene/AmbientLight.h"
#include "scene/DirectionalLight.h"
#include "scene/LightSet.h"
#include "scene/MeshRenderer.h"
#include "terrain/QuadBucketNode.h"
#include "tests/DebugCapture.h"
#include "tests/TestScratchDir.h"
#include "tests/world/WorldFixture.h"
#include "ui/kit/TrueTypeFont.h"
#include "ui/kit/UILabel.h"
#include "world/CorvaneElement.h"
#include "world/LevelFile.h"
#include "world/OverheadViewCache.h"
#include "world/SkiObserverCam.h"
#include "world/UISkiActionLayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>

namespace {

// A world with nothing else on its layer stack and a fake clock.
class SkiWorldTest : public ::testing::Test
{
protected:
    // The fake clock goes in before the world is made, so the world never sees real time. The two
    // flags are global and may still hold what an earlier test left.
    void SetUp() override
    {
        PlatformSetClock(&m_Clock);
        m_World = std::make_unique<CSkiWorld>(nullptr, nullptr);
        MenuOpenFlag = 0;
        TextEntryFlag = 0;
    }
    // The order matters: unloading only ends the level, the following Tick removes its layers, and
    // the world has to go before its clock is taken away. A test that destroys m_World must
    // therefore make a new one before it ends.
    void TearDown() override
    {
        if (m_World->GetLogicLayer())
            m_World->UnloadLogicLayer();
        m_World->Tick(0.033f);
        m_World.reset();
        PlatformSetClock(nullptr);
    }
    // A play level over the given heights, written as a level file and started from it.
    CCorvaneLayer* StartPlayLevel(int32_t size, const std::vector<double>& heights)
    {
        // A layer without a world is enough as the source of a level file: it gets the heights,
        // builds its terrain and is written out.
        CCorvaneLayer writer(nullptr);
        EXPECT_TRUE(writer.SetHeightGrid(size, size, heights));
        writer.BuildTerrain(false);
        CByteWriter bytes;
        EXPECT_TRUE(CLevelFile::Write(writer, bytes));
        // ctest runs tests side by side (and other checkouts may run the same ones): each fixture its own folder.
        m_LevelPath = m_Scratch / "level.lev";
        // The checks here are EXPECTs, as the function returns a value. After a failure the test
        // goes on with the layer it gets back.
        EXPECT_TRUE(CLevelFile::WriteFileSafely(m_Scratch.Path(), m_LevelPath, bytes.Bytes()));
        // The world takes the layer over, even if the start fails, so no test deletes it.
        auto* layer = new CCorvaneLayer(m_World.get());
        EXPECT_TRUE(m_World->BeginLevel(layer, true, false, m_LevelPath, 0)) << m_World->GetLevelError();
        // The file can go at once, since the level has been read into memory by now.
        std::filesystem::remove(m_LevelPath);
        return layer;
    }
    CSkiEditLayer* StartBlankMap(int32_t size)
    {
        // An empty path together with a size asks for a blank map; the size counts height points,
        // not cells.
        auto* layer = new CSkiEditLayer(m_World.get());
        EXPECT_TRUE(m_World->BeginLevel(layer, true, false, "", size)) << m_World->GetLevelError();
        return layer;
    }
    // The reference belongs to the current world and must not be kept across m_World.reset().
    CSkiObserverCam& Overhead() { return *m_World->GetObserverCam(); }

    // Declared before m_World, so that it would still outlive the world if the members were
    // destroyed in turn.
    CFakeClock m_Clock{1000};
    std::unique_ptr<CSkiWorld> m_World;
    CScratchDir m_Scratch{"skiworld"};
    std::string m_LevelPath;
};

// A steady rise of 2 a step along both axes, so point (10,10) stands at 40 and no two neighbours
// along an axis are level.
std::vector<double> Slope(int32_t size)
{
    return MakeHeights(size, [](int32_t c, int32_t r) { return 2.0 * (c + r); });
}

// ---- Level start and end ---------------------------------------------------------------------------------------

TEST_F(SkiWorldTest, ABlankEditorMapIsFlatLowGroundWithRestrictedBorders)
{
    CSkiEditLayer* layer = StartBlankMap(256);
    ASSERT_TRUE(layer->HasTerrain());
    EXPECT_EQ(layer->GetVertexColumns(), 256);
    EXPECT_EQ(layer->GetColumns(), 255);
    EXPECT_EQ(layer->GetRows(), 255);
    EXPECT_TRUE(layer->IsFreeEditing());
    EXPECT_EQ(layer->GetStats()->m_Cash, 0.0);
    EXPECT_EQ(m_World->m_ZoomIndex, 1);
    // The checks in these loops are fatal, so a broken map stops at its first bad point or cell
    // and does not report tens of thousands of them.
    for (double h : layer->Heights())
        ASSERT_EQ(h, 1.0);
    int32_t border = 0;
    for (int32_t r = 0; r < 255; ++r)
        for (int32_t c = 0; c < 255; ++c) {
            CQuadBucket* cell = layer->GetCellAt(c, r);
            ASSERT_TRUE(cell->HasFlags(CF_LOW_GROUND)) << c << "," << r;
            const bool edge = c == 0 || r == 0 || c == 254 || r == 254;
            // Both flags must be set together on the rim, and no inner cell may have the pair.
            ASSERT_EQ(cell->HasFlags(CF_RESTRICTED) && cell->HasFlags(CF_OCCUPIED), edge) << c << "," << r;
            border += edge;
        }
    // The rim of a square of 255 cells: four sides of 255 less the four corners counted twice,
    // 1016 cells.
    EXPECT_EQ(border, 4 * 254);
    // The editor puts no entrance on a new map.
    EXPECT_EQ(layer->GetEntrance(), nullptr);
}

TEST_F(SkiWorldTest, ABlankMapOutsideItsSizesIsRefusedAndTheLayersBelowKeepRunning)
{
    auto* menu = new CGameActionLayer();
    m_World->AddLayer(menu);
    // 31 and 257 lie just outside the accepted range of 32 to 256; zero and a negative size must
    // be refused as well.
    for (int32_t size : {31, 257, 0, -5}) {
        CDebugCapture log;
        auto* layer = new CSkiEditLayer(m_World.get());
        EXPECT_FALSE(m_World->BeginLevel(layer, true, false, "", size)) << size;
        EXPECT_FALSE(m_World->GetLevelError().empty());
        EXPECT_EQ(m_World->GetLogicLayer(), nullptr);
        // The failed layer leaves the stack only with the next Tick, so the layers are counted
        // after it.
        m_World->Tick(0.033f);
        ASSERT_EQ(m_World->GetLayers().size(), 1u) << "the failed layer is gone, the menu stays";
        EXPECT_EQ(m_World->GetLayers()[0], menu);
        EXPECT_EQ(m_World->GetLightSet()->GetEntries().size(), 0u);
    }
    for (int32_t size : {32, 256}) {
        CSkiEditLayer* layer = StartBlankMap(size);
        EXPECT_EQ(layer->GetVertexColumns(), size);
        m_World->UnloadLogicLayer();
        m_World->Tick(0.033f);
        // Ending a level takes all layers with it, the menu included. The old pointer is dead by
        // now and a fresh menu is needed for the next round.
        m_World->AddLayer(menu = new CGameActionLayer());
    }
}

TEST_F(SkiWorldTest, ALevelThatCannotBeLoadedLeavesTheMenuAndSaysWhy)
{
    auto* menu = new CGameActionLayer();
    m_World->AddLayer(menu);
    const std::string broken = m_Scratch / "broken.lev";
    {
        // Starts like a real level, with the tag and a version word of 2, but ends in the middle
        // of a later word.
        std::vector<uint8_t> bytes = {'s', 'k', 'i', 0, 2, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF};
        ASSERT_TRUE(CLevelFile::WriteFileSafely(m_Scratch.Path(), broken, bytes));
    }
    // Hostile versions of a good level: cut short, an unknown version, a grid past its cap, a count past the end.
    CCorvaneLayer source(nullptr);
    ASSERT_TRUE(source.SetHeightGrid(16, 16, Slope(16)));
    source.BuildTerrain(false);
    CByteWriter good;
    ASSERT_TRUE(CLevelFile::Write(source, good));
    // Copies the good level, makes one change and writes it under its own name, so each refusal
    // has a single cause. The source file's bytes stay as they are.
    auto variant = [&](const char* tag, const std::function<void(std::vector<uint8_t>&)>& change) {
        std::vector<uint8_t> bytes = good.Bytes();
        change(bytes);
        const std::string path = m_Scratch / tag;
        EXPECT_TRUE(CLevelFile::WriteFileSafely(m_Scratch.Path(), path, bytes));
        return path;
    };
    // Writes the value low byte first, whatever the byte order of the machine.
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    // The short file keeps three fifths of its bytes. The count is the largest signed 32-bit
    // number: a reader that made room for it before comparing it with the bytes left would ask for
    // a huge amount of memory.
    const std::string hostile[] = {
        variant("short.lev", [](std::vector<uint8_t>& b) { b.resize(b.size() * 3 / 5); }),
        variant("version.lev", [&](std::vector<uint8_t>& b) { put32(b, 4, 99); }),
        variant("grid.lev", [&](std::vector<uint8_t>& b) { put32(b, 104, 300); }),
        variant("count.lev", [&](std::vector<uint8_t>& b) { put32(b, 108, 0x7FFFFFFF); }),
    };
    // Besides the damaged files there are a path where nothing lies and an empty name, which
    // without a size is a failed load and not a blank map.
    std::vector<std::string> names = {broken, "data/levels/No Such Level.lev", ""};
    names.insert(names.end(), std::begin(hostile), std::end(hostile));
    for (const std::string& name : names) {
        auto* layer = new CCorvaneLayer(m_World.get());
        EXPECT_FALSE(m_World->BeginLevel(layer, true, false, name, 0)) << name;
        EXPECT_NE(m_World->GetLevelError().find("could not be loaded"), std::string::npos) << m_World->GetLevelError();
        m_World->Tick(0.033f);
        ASSERT_EQ(m_World->GetLayers().size(), 1u);
        EXPECT_EQ(m_World->GetLayers()[0], menu);
        EXPECT_EQ(m_World->GetLightSet()->GetEntries().size(), 0u) << "no light of the failed start is left";
    }
    // A height map that is not there fails the same way.
    auto* layer = new CCorvaneLayer(m_World.get());
    // With the second argument false the path is taken as a height map and not as a level file,
    // hence the other message.
    EXPECT_FALSE(m_World->BeginLevel(layer, false, false, "data/HEIGHT_MAPS/none.bmp", 0));
    EXPECT_NE(m_World->GetLevelError().find("could not be read"), std::string::npos);
    std::filesystem::remove(broken);
    for (const std::string& path : hostile)
        std::filesystem::remove(path);
}

TEST_F(SkiWorldTest, APlayLevelMakesTheThreeCamerasTheLightsAndTheEntrance)
{
    CCorvaneLayer* layer = StartPlayLevel(40, Slope(40));
    ASSERT_EQ(m_World->GetCameraCount(), 3);
    EXPECT_EQ(m_World->GetCurrentCameraIndex(), CAMERA_OVERHEAD);
    auto* follow = dynamic_cast<CObserverCam*>(m_World->GetCamera(CAMERA_FOLLOW));
    auto* wide = dynamic_cast<CSkiObserverCam*>(m_World->GetCamera(CAMERA_WIDE));
    // Both casts must succeed before the cameras are used below, so this check is fatal.
    ASSERT_TRUE(follow && wide);
    EXPECT_EQ(follow->GetCameraKind(), 0);
    EXPECT_FALSE(follow->m_Camera.m_Orthographic);
    EXPECT_FLOAT_EQ(follow->m_Camera.m_Far, 4420.0f);
    EXPECT_FLOAT_EQ(follow->m_Damping, 0.95f);
    EXPECT_EQ(Overhead().GetCameraKind(), SKI_OBSERVER_CAMERA_KIND);
    EXPECT_TRUE(Overhead().m_Camera.m_Orthographic);
    EXPECT_FLOAT_EQ(Overhead().m_Damping, 0.8f);
    EXPECT_TRUE(wide->m_Camera.m_Orthographic);
    EXPECT_FLOAT_EQ(wide->m_Camera.m_OrthoWidth, 2000.0f);
    EXPECT_FLOAT_EQ(Overhead().m_Camera.m_OrthoWidth, m_World->OrthoWidthForZoom(1));

    ASSERT_NE(layer->GetSunLight(), nullptr);
    ASSERT_NE(layer->GetAmbientLight(), nullptr);
    // The layer has a sun and an ambient light, but only the sun is an entry in the light set.
    ASSERT_EQ(m_World->GetLightSet()->GetEntries().size(), 1u);
    EXPECT_EQ(m_World->GetLightSet()->GetEntries()[0].m_Light, layer->GetSunLight());
    // A new level starts by day, so the sun has its day colour before any phase update has run.
    EXPECT_FLOAT_EQ(layer->GetSunLight()->m_Color[0], layer->GetDaySun().x);

    ASSERT_NE(layer->GetEntrance(), nullptr);
    EXPECT_EQ(layer->GetEntrance()->GetName(), std::string("Reduv Ori Rova"));
    EXPECT_TRUE(layer->IsLevelStarted());
    EXPECT_FALSE(layer->IsFreeEditing());
    EXPECT_EQ(layer->Play().GetMode(), MODE_DEFAULT);
    // The octree covers the terrain.
    const TBox& terrain = layer->GetQuadTreeRoot()->m_Box;
    std::vector<CBoundedObject*> none;
    EXPECT_TRUE(m_World->GetOctree().QueryBox(terrain, &none, 0).empty());
}

TEST_F(SkiWorldTest, StartingAndEndingFiftyLevelsLeavesNothingBehind)
{
    // Many rounds bring out anything that adds up from level to level, such as lights, layers or
    // cameras. Both the unload and the Tick belong to a round.
    for (int i = 0; i < 50; ++i) {
        auto* menu = new CGameActionLayer();
        m_World->AddLayer(menu);
        CCorvaneLayer* layer = StartPlayLevel(24, Slope(24));
        ASSERT_TRUE(layer->HasTerrain());
        m_World->Tick(0.033f);
        m_World->UnloadLogicLayer();
        EXPECT_EQ(m_World->GetLogicLayer(), nullptr);
        m_World->Tick(0.033f);
        ASSERT_FALSE(m_World->HasLayers()) << "every layer goes with the level, round " << i;
        ASSERT_EQ(m_World->GetLightSet()->GetEntries().size(), 0u) << "round " << i;
        // The cameras belong to the world and not to the level. If each start made its own, the
        // count would grow by three a round.
        ASSERT_EQ(m_World->GetCameraCount(), 3) << "the cameras are made once";
    }
    // The overhead camera is back at the starting view.
    EXPECT_FLOAT_EQ(Overhead().m_Camera.m_Frame.m_Position.x, 1500.0f);
    EXPECT_FLOAT_EQ(Overhead().m_Camera.m_OrthoWidth, 100.0f);
    EXPECT_FLOAT_EQ(m_World->m_OrbitAngle, ORBIT_START_ANGLE);
}

// The menu-open flag holds a level's drawing and simulation: every level start clears what the menus before it
// left, and a world that goes takes its menus and text fields with it, so the next world starts with none open.
TEST_F(SkiWorldTest, ALevelStartsWithNoMenuOpenAndAWorldTakesItsMenusWithIt)
{
    // The flag is raised by hand, as a menu left open would do, and raised again before the editor
    // start, because the two layer variants are checked separately.
    MenuOpenFlag = 1;
    StartPlayLevel(16, Slope(16));
    EXPECT_EQ(MenuOpenFlag, 0) << "a play level";
    m_World->UnloadLogicLayer();
    m_World->Tick(0.033f);
    MenuOpenFlag = 1;
    StartBlankMap(32);
    EXPECT_EQ(MenuOpenFlag, 0) << "an editor map";
    m_World->UnloadLogicLayer();
    m_World->Tick(0.033f);

    MenuOpenFlag = 1;
    TextEntryFlag = 1;
    m_World.reset();
    EXPECT_EQ(MenuOpenFlag, 0);
    EXPECT_EQ(TextEntryFlag, 0);
    // TearDown uses m_World without a null check, so the test must leave a world behind.
    m_World = std::make_unique<CSkiWorld>(nullptr, nullptr);
}

// A layer that notes whether the world it goes with is still a whole ski world.
struct TTeardownProbe : CGameActionLayer
{
    // While a base class destructor runs, an object no longer counts as its derived class. The
    // cast therefore finds a CSkiWorld only if the layers are deleted in that class's own
    // destructor; if they were left to its base, it would give null. The answer is static because
    // the probe is gone when it is read.
    ~TTeardownProbe() override { s_SawSkiWorld = dynamic_cast<CSkiWorld*>(GetGameWorld()) != nullptr; }
    static inline bool s_SawSkiWorld = false;
};

// A world may go while its level is still open (the program quits from inside a level): the level ends as a
// level does, and every layer, the level's among them, goes while the world is still a whole ski world.
TEST_F(SkiWorldTest, AWorldTornDownWithItsLevelOpenEndsTheLevelWhileItIsWhole)
{
    for (bool ended : {false, true}) {
        // Reset for each pass, or the second one could succeed on the first one's answer.
        TTeardownProbe::s_SawSkiWorld = false;
        CCorvaneLayer* layer = StartPlayLevel(24, Slope(24));
        ASSERT_TRUE(layer->HasTerrain());
        ASSERT_NE(layer->GetEntrance(), nullptr);
        m_World->AddLayer(new TTeardownProbe());
        m_World->Tick(0.033f);
        // Ended but not yet ticked away: the level's layer is still on the stack.
        if (ended)
            m_World->UnloadLogicLayer();
        ASSERT_EQ(GetGameWorld(), m_World.get());
        m_World.reset();
        EXPECT_TRUE(TTeardownProbe::s_SawSkiWorld) << (ended ? "ended level" : "open level");
        // The global pointer must not go on pointing at the destroyed world.
        EXPECT_EQ(GetGameWorld(), nullptr);
        // The second pass and TearDown both need a world again.
        m_World = std::make_unique<CSkiWorld>(nullptr, nullptr);
    }
}

TEST_F(SkiWorldTest, TheSunFollowsTheDayPhases)
{
    CCorvaneLayer* layer = StartPlayLevel(16, Slope(16));
    // Puts the day at its last tick, so that a single update turns it to dusk.
    layer->SetDayPhase(DAY_PHASE_DAY, DAY_TICKS);
    layer->UpdateDayPhase(); // dusk
    while (layer->GetDayPhase() == DAY_PHASE_DUSK)
        layer->UpdateDayPhase();
    ASSERT_EQ(layer->GetDayPhase(), DAY_PHASE_NIGHT);
    // One more update with the phase already at night, so that the lights have taken their night
    // colours.
    layer->UpdateDayPhase();
    EXPECT_FLOAT_EQ(layer->GetSunLight()->m_Color[1], layer->GetNightSun().y);
    EXPECT_FLOAT_EQ(layer->GetAmbientLight()->m_Color[1], layer->GetDayAmbient().y)
        << "the ambient light keeps the day";
    // Night ambience reaches the scene through the light set's base colour, not through the
    // ambient light object, which keeps its day value.
    EXPECT_FLOAT_EQ(m_World->GetLightSet()->m_BaseColor[1], layer->GetNightAmbient().y);
    // The sky darkens with the light.
    layer->SetDayPhase(DAY_PHASE_DAY);
    // The sky colour follows from the phase alone, so it can be read right after SetDayPhase
    // without an update.
    const uint32_t day = m_World->SkyColour();
    layer->SetDayPhase(DAY_PHASE_NIGHT);
    EXPECT_EQ(m_World->SkyColour(), 0xFF1C2750u);
    EXPECT_EQ(day, 0xFFA1B3F4u);
}

// ---- Zoom and quarter turns ------------------------------------------------------------------------------------

TEST_F(SkiWorldTest, ZoomStepsThroughThreeWidthsAndStopsAtTheEnds)
{
    CCorvaneLayer* layer = StartPlayLevel(32, Slope(32));
    // A reference into the layer's own vertices: when a zoom step projects the terrain anew, the
    // changed screen position shows up here.
    const CTerrainVertex& v = layer->GetVertex(10, 10);
    ASSERT_EQ(m_World->m_ZoomIndex, 1);
    // At either end a further step must leave the index alone and also spare the work of
    // projecting every vertex again, which the unchanged screen position shows.
    struct
    {
        void (CSkiWorld::*step)();
        int32_t index;
        bool reprojects;
    } steps[] = {{&CSkiWorld::ZoomIn, 0, true},
                 {&CSkiWorld::ZoomIn, 0, false},
                 {&CSkiWorld::ZoomOut, 1, true},
                 {&CSkiWorld::ZoomOut, 2, true},
                 {&CSkiWorld::ZoomOut, 2, false}};
    for (const auto& s : steps) {
        const float before = v.m_ScreenX;
        (m_World.get()->*s.step)();
        EXPECT_EQ(m_World->m_ZoomIndex, s.index);
        EXPECT_EQ(v.m_ScreenX != before, s.reprojects) << s.index;
        EXPECT_FLOAT_EQ(Overhead().m_Camera.m_OrthoWidth, m_World->OrthoWidthForZoom(s.index));
    }
    // Widths are stated for a window 640 wide and grow with it, so a wider window shows more
    // ground at the same scale.
    EXPECT_FLOAT_EQ(m_World->OrthoWidthForZoom(0), m_World->GetClientWidth() / 640.0f * 90.0f);
    EXPECT_FLOAT_EQ(m_World->OrthoWidthForZoom(2), m_World->GetClientWidth() / 640.0f * 1100.0f);
    // In the follow view the steps change the field of view instead.
    m_World->SetCurrentCamera(CAMERA_FOLLOW);
    CCamera& follow = *m_World->GetCurrentCamera()->GetView();
    follow.SetFieldOfView(1.0f);
    m_World->ZoomOut();
    EXPECT_FLOAT_EQ(follow.m_FieldOfView, 1.3f);
    m_World->ZoomIn();
    EXPECT_NEAR(follow.m_FieldOfView, 1.0f, 1e-6f);
    // Still 2 from the steps above: zooming in the follow view leaves the overhead zoom alone.
    EXPECT_EQ(m_World->m_ZoomIndex, 2);
}

TEST_F(SkiWorldTest, AQuarterTurnTakesFiftyStepsAndTurnsTheViewDirectionOnce)
{
    CCorvaneLayer* layer = StartPlayLevel(32, Slope(32));
    const float start = m_World->m_OrbitAngle;
    // The turn is the total since the start, not that of one request: left gives +90 degrees, the
    // first right goes back to 0 and the second reaches -90. The direction wraps round from 0 to
    // 3.
    struct
    {
        bool left;
        int32_t direction;
        float turn;
    } turns[] = {{true, 1, 1.5707963f}, {false, 0, 0.0f}, {false, 3, -1.5707963f}};
    for (const auto& t : turns) {
        layer->RequestViewRotation(t.left);
        // A request only starts the turn; each update then moves it one step until m_Rotating
        // drops.
        int32_t steps = 0;
        do {
            layer->UpdateViewRotation();
            ++steps;
            // A turn that never ended would keep the test in this loop for good.
            ASSERT_LE(steps, 60);
            // 90 degrees in 50 even steps are 1.8 each, so step 24 stands at 43.2 degrees, just
            // short of the 45 at which the direction changes.
            if (steps == 24) {
                EXPECT_NE(layer->Play().GetViewDirection(), t.direction) << "not yet at the eighth turn";
            }
        } while (m_World->m_Rotating);
        EXPECT_EQ(steps, 50);
        EXPECT_EQ(layer->Play().GetViewDirection(), t.direction);
        EXPECT_NEAR(m_World->m_OrbitAngle - start, t.turn, 1e-3f);
        // Nothing more until the next request.
        layer->UpdateViewRotation();
        EXPECT_FALSE(m_World->m_Rotating);
    }
}

// ---- The overhead camera ---------------------------------------------------------------------------------------

TEST_F(SkiWorldTest, TheOverheadCameraKeepsTheTerrainAheadAndOverTheViewCentre)
{
    CCorvaneLayer* layer = StartPlayLevel(32, Slope(32));
    const TBox& box = layer->GetQuadTreeRoot()->m_Box;
    // The last point lies outside the grid, which starts at 1000; the distance must be held there
    // too.
    for (const TVector3& at : {TVector3(1100, 1100, 1000), TVector3(1300, 1050, 1000), TVector3(900, 900, 900)}) {
        Overhead().SetPosition(at.x, at.y, at.z);
        float nearest = 1e30f;
        for (int i = 0; i < 8; ++i)
            nearest = std::min(nearest, Overhead().m_Camera.WorldToView(box.GetCorner(i)).x);
        // View x is the depth. SetPosition must leave the camera where the nearest corner of the
        // terrain box is 100 ahead, so no ground falls behind it.
        EXPECT_NEAR(nearest, 100.0f, 1e-2f);
    }
    // Far outside, the clamp brings the view centre back over the terrain.
    Overhead().m_Camera.m_Frame.m_Position = TVector3(-5000, -5000, 3000);
    Overhead().ClampToTerrain();
    float minY = 1e30f, maxY = -1e30f;
    for (int i = 0; i < 8; ++i) {
        const TVector3 p = Overhead().m_Camera.WorldToView(box.GetCorner(i));
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // The view centre is at y = 0. One corner on each side of it, or on it, means that the centre
    // has terrain in that direction.
    EXPECT_LE(minY, 0.01f);
    EXPECT_GE(maxY, -0.01f);
}

TEST_F(SkiWorldTest, EdgeScrollingAcceleratesTowardsItsSpeed)
{
    CCorvaneLayer* layer = StartPlayLevel(64, FlatHeights(64, 20.0));
    // The ground runs from 1000 to 1630, so the camera starts well inside and the terrain limits
    // do not disturb its speed.
    Overhead().SetPosition(1300, 1300, 1020);
    // The top left corner touches two screen edges at once, so the camera must move along both
    // view axes.
    layer->Play().SetPointerX(0);
    layer->Play().SetPointerY(0);
    float previous = 0.0f;
    for (int tick = 0; tick < 40; ++tick) {
        Overhead().UpdateSkiCamera(Overhead().m_Camera.m_Frame, 0.033f, 1, 0);
        const TVector3 local = Overhead().m_Camera.WorldToViewDir(Overhead().m_Velocity);
        const float speed = ApproxLength(Overhead().m_Velocity);
        // The bound is 200 * 0.033 * 1.26, about 8.3 a tick. At that rate it takes at least 22
        // ticks to reach 180, so the speed cannot jump, and 40 ticks leave time to get there.
        EXPECT_LE(speed - previous, 200.0f * 0.033f * 1.26f) << tick;
        EXPECT_GT(local.y, 0.0f);
        EXPECT_GT(local.z, 0.0f);
        EXPECT_NEAR(local.x, 0.0f, 0.01f) << "the camera moves across the view, not along it";
        previous = speed;
    }
    EXPECT_NEAR(Overhead().m_Velocity.Length(), 180.0f, 1.0f);
    // Away from the edges the camera slows to a stop.
    layer->Play().SetPointerX(320);
    layer->Play().SetPointerY(240);
    for (int tick = 0; tick < 200; ++tick)
        Overhead().UpdateSkiCamera(Overhead().m_Camera.m_Frame, 0.033f, 1, 0);
    // Exactly zero: slowing by a factor alone would always leave a remainder, so the camera has to
    // be stopped outright once it is slow enough.
    EXPECT_EQ(Overhead().m_Velocity.Length(), 0.0f);
}

TEST_F(SkiWorldTest, AFollowedElementUnderTheViewCentreStopsTheCamera)
{
    CCorvaneLayer* layer = StartPlayLevel(32, FlatHeights(32, 20.0));
    CCorvaneElement* entrance = layer->GetEntrance();
    ASSERT_NE(entrance, nullptr);
    layer->SetFocusElement(entrance->GetElementId());
    // Set 500 back along the camera's own line of sight, so the entrance lies exactly under the
    // view centre.
    Overhead().m_Camera.m_Frame.m_Position = *entrance->GetPosition() - Overhead().m_Camera.m_Frame.m_XAxis * 500.0f;
    // The frame was changed by hand, so the reference is brought into line with it before the
    // update.
    Overhead().m_Reference = Overhead().m_Camera.m_Frame;
    Overhead().m_Velocity = TVector3(5, 5, 5);
    Overhead().UpdateSkiCamera(Overhead().m_Camera.m_Frame, 0.033f, 1, 0);
    EXPECT_LT(Overhead().m_Velocity.Length(), 0.5f);
    // Away from it the camera glides towards it.
    *entrance->GetPosition() += Overhead().m_Camera.m_Frame.m_YAxis * 100.0f;
    Overhead().UpdateSkiCamera(Overhead().m_Camera.m_Frame, 0.033f, 1, 0);
    EXPECT_NEAR(Overhead().m_Velocity.Length(), 180.0f, 2.0f);
    // Nearly all of the speed of 180 must point along the axis on which the element was moved.
    EXPECT_GT(Overhead().m_Velocity.Dot(Overhead().m_Camera.m_Frame.m_YAxis), 170.0f);
}

TEST_F(SkiWorldTest, EveryPixelHasAGroundPointEvenPastTheTerrainEdge)
{
    CCorvaneLayer* layer = StartPlayLevel(32, Slope(32));
    // The widest zoom shows the most ground round the map. The index is only a number until
    // RefreshCamera applies it to the camera.
    m_World->m_ZoomIndex = 2;
    m_World->RefreshCamera();
    // 32 height points span 31 cells.
    const float lo = GRID_ORIGIN, hi = GRID_ORIGIN + 31 * CELL_SIZE;
    const int32_t w = m_World->GetViewWidth(), h = m_World->GetViewHeight();
    int32_t onTerrain = 0;
    for (int32_t y = 0; y < h; y += 40)
        for (int32_t x = 0; x < w; x += 40) {
            const TVector3 p = Overhead().ScreenToGround(x, y);
            ASSERT_GE(p.x, lo - 0.01f);
            ASSERT_LE(p.x, hi + 0.01f);
            ASSERT_GE(p.y, lo - 0.01f);
            ASSERT_LE(p.y, hi + 0.01f);
            // The point must lie on the ground surface itself, not just within its outline.
            EXPECT_NEAR(p.z, layer->GetHeightAt(p.x, p.y, nullptr, false), 1e-3f);
            // Counts the points more than one unit inside the edges. Without this, a version that
            // pushed every pixel to the rim would pass all the checks above.
            onTerrain += p.x > lo + 1 && p.x < hi - 1 && p.y > lo + 1 && p.y < hi - 1;
        }
    EXPECT_GT(onTerrain, 0);
    // The pixel at the view centre is the camera's ground point.
    const TVector3 centre = Overhead().ScreenToGround(w / 2, h / 2);
    const TVector3 ground = Overhead().ProjectToGround(Overhead().m_Camera.m_Frame.m_Position);
    EXPECT_NEAR(centre.x, ground.x, 0.5f);
    EXPECT_NEAR(centre.y, ground.y, 0.5f);
    // A line of sight that misses the terrain box altogether ends at the nearest grid corner.
    const TVector3 corner = Overhead().ProjectToGround(TVector3(-20000, -20000, 1000));
    EXPECT_FLOAT_EQ(corner.x, GRID_ORIGIN);
    EXPECT_FLOAT_EQ(corner.y, GRID_ORIGIN);
}

// ---- The picture cache ---------------------------------------------------------------------------------------

struct TCacheRun
{
    COverheadViewCache cache;
    CCamera camera;
    TViewCacheFrame frame;
    // The frame keeps the address of the camera member, so a test can move the camera and the next
    // BeginFrame sees it. For the same reason a TCacheRun must not be copied.
    TCacheRun()
    {
        camera.SetOrthographic();
        camera.SetOrthoWidth(640.0f); // one unit a pixel at 640 wide
        camera.m_Frame.m_Position = TVector3(0, 0, 0);
        frame.camera = &camera;
        cache.CreateSurfaces(640, 480);
    }
    // Plays one drawn frame: the cache decides first, and if it wants the picture, the camera it
    // was drawn with is noted. Without that note the next frame has nothing to compare with.
    void Frame()
    {
        cache.BeginFrame(frame);
        if (cache.Saves())
            cache.MarkSaved(camera);
    }
};

TEST(OverheadViewCache, MovesOfHalfAPixelOrLessKeepThePictureAndLargerOnesScroll)
{
    // With one unit a pixel the limits can be read off: up to and including 0.5 the picture stays,
    // beyond that it scrolls, and past half the surface, 320 across or 240 down, it is drawn anew.
    // Exactly -320 still scrolls.
    const struct
    {
        float dy, dz;
        bool valid, scroll;
    } cases[] = {
        {0.0f, 0.0f, true, false},    {0.5f, 0.0f, true, false},    {0.0f, -0.5f, true, false},
        {0.51f, 0.0f, false, true},   {0.0f, 3.0f, false, true},    {-320.0f, 0.0f, false, true},
        {320.5f, 0.0f, false, false}, {0.0f, 240.5f, false, false}, {0.0f, -241.0f, false, false},
    };
    for (const auto& c : cases) {
        TCacheRun run;
        run.Frame();
        ASSERT_TRUE(run.cache.m_Valid);
        run.camera.m_Frame.m_Position = TVector3(0, c.dy, c.dz);
        // BeginFrame is called alone, because Frame might save a new picture after the decision
        // that is being checked.
        run.cache.BeginFrame(run.frame);
        EXPECT_EQ(run.cache.m_Valid, c.valid) << c.dy << " " << c.dz;
        EXPECT_EQ(run.cache.m_Scroll, c.scroll) << c.dy << " " << c.dz;
    }
}

TEST(OverheadViewCache, AnyChangeOfWhatThePictureShowsRedrawsIt)
{
    // The flag tells two kinds of redraw apart. Where it is true the cache stays in use and only
    // the old picture is useless; where it is false the cache is off for as long as the condition
    // lasts.
    const struct
    {
        const char* what;
        void (*change)(TCacheRun&);
        bool allowed;
    } cases[] = {
        {"zoom", [](TCacheRun& r) { r.camera.SetOrthoWidth(300.0f); }, true},
        {"far move", [](TCacheRun& r) { r.camera.m_Frame.m_Position = TVector3(1001, 0, 0); }, true},
        {"turn", [](TCacheRun& r) { r.camera.m_Frame.RotateAboutZ(0.01f); }, true},
        {"snow", [](TCacheRun& r) { r.frame.snowFraction = 0.051f; }, true},
        {"rotation", [](TCacheRun& r) { r.frame.rotating = true; }, false},
        {"menu", [](TCacheRun& r) { r.frame.menuOpen = true; }, false},
        {"avalanche", [](TCacheRun& r) { r.frame.avalancheSliding = true; }, false},
        {"perspective", [](TCacheRun& r) { r.frame.orthographic = false; }, false},
        {"invalidated", [](TCacheRun& r) { r.cache.Invalidate(); }, true},
    };
    for (const auto& c : cases) {
        TCacheRun run;
        run.Frame();
        ASSERT_TRUE(run.cache.Restores() || run.cache.m_Valid);
        c.change(run);
        run.cache.BeginFrame(run.frame);
        EXPECT_FALSE(run.cache.m_Valid) << c.what;
        EXPECT_FALSE(run.cache.m_Scroll) << c.what;
        EXPECT_EQ(run.cache.m_Allowed, c.allowed) << c.what;
    }
    // A snow change of 0.05 keeps the picture.
    TCacheRun run;
    run.frame.snowFraction = 0.5f;
    run.Frame();
    // 0.049 away from the saved value, a little under the limit, so that float rounding cannot
    // decide the result. The 0.051 in the table lies just above it.
    run.frame.snowFraction = 0.549f;
    run.cache.BeginFrame(run.frame);
    EXPECT_TRUE(run.cache.m_Valid);
}

TEST(OverheadViewCache, TheHundredAndFirstReusedFrameIsAFullRedraw)
{
    TCacheRun run;
    run.Frame();
    int32_t reused = 0;
    // Nothing changes between these frames, so only the reuse counter can end the loop.
    while (true) {
        run.cache.BeginFrame(run.frame);
        if (!run.cache.Restores())
            break;
        ++reused;
        ASSERT_LT(reused, 1000);
    }
    EXPECT_EQ(reused, 100);
    // The count starts again with the full redraw, so the next picture gets its own hundred uses.
    EXPECT_EQ(run.cache.m_ReuseCounter, 0);
}

TEST(OverheadViewCache, AScrollShiftsTheSavedPictureAndTakesTheExposedStripsFromTheFrame)
{
    COverheadViewCache cache;
    cache.CreateSurfaces(8, 6);
    // Every saved pixel gets its own value, 100 to 147, and the frame is 7 throughout, so each
    // merged pixel shows where it came from.
    for (int32_t i = 0; i < 48; ++i)
        cache.m_SurfaceB[static_cast<size_t>(i)] = static_cast<uint16_t>(100 + i);
    std::vector<uint16_t> frame(48, 7);
    cache.m_PixelOffset = TVector3(0, 2.4f, -1.0f); // right by 2, up by 1
    cache.m_Scroll = true;
    // The second argument is the length of a row in bytes: 8 pixels of 2 bytes.
    cache.MergeScrolled(frame.data(), 8 * 2);
    int32_t x0, x1, y0, y1;
    cache.ExposedStrips(x0, x1, y0, y1);
    // The ends are exclusive, and each strip is one pixel wider than the shift: 2 to the right
    // exposes columns 0 to 2, and 1 upwards exposes rows 4 and 5.
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(x1, 3);
    EXPECT_EQ(y0, 4);
    EXPECT_EQ(y1, 6);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const uint16_t got = cache.m_SurfaceA[static_cast<size_t>(y) * 8 + x];
            const bool strip = x < 3 || y >= 4;
            // Looks up the saved pixel that moved here: (3,0) came from (1,1), so it must be 100 +
            // 8 + 1 = 109.
            const uint16_t want = strip ? 7 : static_cast<uint16_t>(100 + (y + 1) * 8 + (x - 2));
            ASSERT_EQ(got, want) << x << "," << y;
        }
    // Rounding: below half a pixel nothing moves.
    EXPECT_EQ(COverheadViewCache::RoundOffset(0.49f), 0);
    // Halves go away from zero on both sides. Adding a half and rounding down would give 0 here,
    // and rounding to even would give 2 in the next line.
    EXPECT_EQ(COverheadViewCache::RoundOffset(-0.5f), -1);
    EXPECT_EQ(COverheadViewCache::RoundOffset(2.5f), 3);
}

// ---- The two variants ------------------------------------------------------------------------------------------

TEST_F(SkiWorldTest, TheEditorRunsNoSimulationAndIgnoresTheWheel)
{
    CSkiEditLayer* editor = StartBlankMap(64);
    // The values are noted first because the map does not start at known ones, and the tick
    // counter is global and runs on from earlier tests.
    const int32_t phase = editor->GetPhaseTime();
    const float seconds = editor->GetStats()->m_GameSeconds;
    const int32_t ticks = GetSimulationTickCounter();
    // A wheel step is left waiting. The editor's updates must not turn it into a zoom, while the
    // play level below gets the same step and must.
    m_World->m_WheelBack = 1;
    for (int i = 0; i < 30; ++i)
        editor->Update(0.033f);
    EXPECT_EQ(editor->GetPhaseTime(), phase) << "the day never advances in the editor";
    EXPECT_EQ(editor->GetStats()->m_GameSeconds, seconds);
    EXPECT_EQ(GetSimulationTickCounter(), ticks + 30) << "the tick counter still counts";
    EXPECT_EQ(m_World->m_ZoomIndex, 1) << "the wheel does not zoom";
    EXPECT_FALSE(editor->Autosave());
    m_World->UnloadLogicLayer();
    m_World->Tick(0.033f);

    CCorvaneLayer* play = StartPlayLevel(32, Slope(32));
    const int32_t playPhase = play->GetPhaseTime();
    m_World->m_WheelBack = 1;
    for (int i = 0; i < 30; ++i)
        play->Update(0.033f);
    EXPECT_GT(play->GetPhaseTime(), playPhase);
    // From 1 to 2, which is also the last step, so the index could not go further whatever the
    // later updates do.
    EXPECT_EQ(m_World->m_ZoomIndex, 2) << "the wheel zooms in play";
    EXPECT_FALSE(play->IsFreeEditing());
}

TEST_F(SkiWorldTest, TheActionSuppressionFollowsTheMenuAndTextFlags)
{
    CInputMan input;
    m_World->SetInputMan(&input);
    CSkiEditLayer* editor = StartBlankMap(32);
    // The menu flag suppresses at 1, but the text flag only when it is exactly 1: the value 2
    // leaves the actions running.
    const struct
    {
        uint8_t menu, text;
        bool suppressed;
    } cases[] = {{0, 0, false}, {0, 1, true}, {1, 0, true}, {1, 1, true}, {0, 2, false}};
    for (const auto& c : cases) {
        MenuOpenFlag = c.menu;
        TextEntryFlag = c.text;
        editor->Update(0.033f);
        EXPECT_EQ(input.AreActionsSuspended(), c.suppressed) << int(c.menu) << int(c.text);
    }
    MenuOpenFlag = 0;
    TextEntryFlag = 0;
    m_World->UnloadLogicLayer();
    m_World->Tick(0.033f);
    CCorvaneLayer* play = StartPlayLevel(16, Slope(16));
    // The same table again, as each layer variant has to apply the rule in its own update.
    for (const auto& c : cases) {
        MenuOpenFlag = c.menu;
        TextEntryFlag = c.text;
        play->Update(0.033f);
        EXPECT_EQ(input.AreActionsSuspended(), c.suppressed) << int(c.menu) << int(c.text);
    }
    MenuOpenFlag = 0;
    TextEntryFlag = 0;
    // The input object is local to this test, while the world lives on and is ticked in TearDown,
    // so it must let go of the pointer here.
    m_World->SetInputMan(nullptr);
}

TEST_F(SkiWorldTest, TheEditorReadsLevelFilesButNoSavedGames)
{
    CCorvaneLayer* play = StartPlayLevel(24, Slope(24));
    // SaveFile takes a bare name and puts the file in the saved games folder with its own ending,
    // which is why the path is spelled out below.
    ASSERT_TRUE(play->SaveFile("skiworld-editor-test"));
    const std::string saved = "data\\saved_games\\skiworld-editor-test.sav";
    m_World->UnloadLogicLayer();
    m_World->Tick(0.033f);
    auto* editor = new CSkiEditLayer(m_World.get());
    // The third argument marks the file as a saved game. It exists and was just written, so the
    // refusal comes from the editor layer itself.
    EXPECT_FALSE(m_World->BeginLevel(editor, true, true, saved, 0)) << "a saved game is no level file";
    // The save is not in the fixture's scratch folder, so it has to be deleted by hand.
    DeleteFilePath(saved);
}

} // namespace

namespace {

// A dialog that answers with a fixed element id. FindDialogById asks through this virtual method,
// so the search can be tested without any real element.
class CElementDialog : public CUISkiActionLayer
{
public:
    explicit CElementDialog(int32_t id) : m_Id(id) {}
    int32_t GetDialogElementId() const override { return m_Id; }
    int32_t m_Id;
};

TEST(FindDialogById, FindsTheFirstOpenDialogOfAnElementBottomUp)
{
    CSkiWorld world(nullptr, nullptr);
    auto* plain = new CGameActionLayer();
    // Two dialogs share id 7, so the order of the search shows in which one is found.
    auto* first = new CElementDialog(7);
    auto* second = new CElementDialog(7);
    auto* other = new CElementDialog(9);
    // The list's type is written out because the pointers have different types, from which none
    // could be deduced. The order is also the stacking order, the first at the bottom.
    for (CGameActionLayer* layer : std::initializer_list<CGameActionLayer*>{plain, first, second, other})
        world.AddLayer(layer);
    EXPECT_EQ(FindDialogById(&world, 7), first);
    EXPECT_EQ(FindDialogById(&world, 9), other);
    EXPECT_EQ(FindDialogById(&world, 8), nullptr);
    EXPECT_EQ(FindDialogById(&world, 0), nullptr) << "0 names no element";
    first->Hide();
    EXPECT_EQ(FindDialogById(&world, 7), first) << "a hidden dialog is still there";
    first->Close();
    // Closing takes effect for the search at once, while the layer itself is removed only by the
    // next Tick. After that Tick the pointer must not be used.
    EXPECT_EQ(FindDialogById(&world, 7), second) << "a closed one is gone at once";
    world.Tick(0.033f);
    // Four layers less the closed one.
    EXPECT_EQ(world.GetLayers().size(), 3u);
    second->Close();
    other->Close();
    world.Tick(0.033f);
    EXPECT_EQ(FindDialogById(&world, 7), nullptr);
    EXPECT_EQ(FindDialogById(&world, 9), nullptr);
}

} // namespace

namespace {

TEST(SkiWorldText, TheHelpTextBoxStaysOnScreenAndTheStylesComeFromTheTable)
{
    CSoftwareRasterizer rasterizer;
    TDisplayDescription display;
    display.width = 640;
    display.height = 480;
    // No window is needed: the rasterizer is set up with a size alone.
    rasterizer.CreateForWindow(nullptr, display);
    CMeshRenderer context;
    CSkiWorld world(nullptr, nullptr);
    context.Setup(&rasterizer, nullptr, world.GetFogParams(), world.GetLightSet(), 0);
    world.SetRenderContext(&context);
    CTrueTypeFont* font = world.GetStyleFont(8);
    ASSERT_NE(font, nullptr);
    CUILabel label(-1, font, " ", 10, 10, 650, 490);
    world.SetHelpTextLabel(&label);
    world.SetHelpText("Small Cabin");
    // The label sits 19 above the pointer but no higher than -1: 200 gives 181, 30 gives 11, and 5
    // would give -14 and is held at -1.
    const struct
    {
        int32_t x, y;
        bool rightEdge;
        int32_t top;
    } cases[] = {{635, 5, true, -1}, {320, 200, false, 181}, {2, 30, false, 11}};
    for (const auto& c : cases) {
        world.m_PointerX = c.x;
        world.m_PointerY = c.y;
        world.DrawEndOfFrame(&context, nullptr);
        const int32_t w = label.m_TextWidth;
        ASSERT_GT(w, 0);
        // The box is the text width rounded up to a full ten, plus 14: a text of 47 gets 50 + 14 =
        // 64.
        const int32_t d = (w + 9) / 10 * 10 + 14;
        // The box is centred on the pointer and pushed back inside the screen. With a width of 64,
        // a pointer at 2 would start it at -30, so it starts at 0; at 635 it would run over the
        // right edge, so it ends at 640.
        const int32_t boxLeft = c.rightEdge ? 640 - d : std::max(0, c.x - d / 2);
        // The text is centred in the box: for 47 in 64 it starts 8 to the right of the box's edge.
        EXPECT_EQ(label.m_Left, boxLeft + (d - w) / 2) << c.x;
        EXPECT_EQ(label.m_Top, c.top) << c.y;
    }
    // The label was made after the world and is destroyed before it, so the world must drop its
    // pointer first.
    world.SetHelpTextLabel(nullptr);
    // Thirteen styles; 12 repeats 0; others give none.
    EXPECT_EQ(world.GetStyleFont(12), world.GetStyleFont(0));
    EXPECT_NE(world.GetStyleFont(4), world.GetStyleFont(9)) << "same size and colour, other shadow offset";
    EXPECT_EQ(world.GetStyleFont(13), nullptr);
    EXPECT_EQ(world.GetStyleFont(-1), nullptr);
}

} // namespace
