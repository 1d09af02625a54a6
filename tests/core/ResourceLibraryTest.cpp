// The resource library on small fixture trees, with a loader that records what it is asked for.
#include "core/ResourceLibrary.h"
#include "core/Settings.h"
#include "hub/GameWorld.h"
#include "platform/DebugOutput.h"
#include "platform/Files.h"
#include "tests/TestScratchDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Loads a file as its text; "kind50"/"kind51" at the start make a mesh a rigid-body or vehicle model; "fail" fails.
class CRecordingLoader : public IResourceLoader
{
public:
    // The path and context are recorded before the file is read, so failed attempts count in
    // m_Loads as well. The type goes in as the library's choice and may come out changed.
    void* Load(const char* path, int32_t& type, const TResourceLoadContext& context) override
    {
        m_Loads.push_back(path);
        m_LastContext = context;
        std::vector<uint8_t> bytes;
        if (!ReadWholeFile(path, bytes) && !m_AcceptMissing)
            return nullptr;
        std::string text(bytes.begin(), bytes.end());
        // The prefix is tested first, so only "fail" files use up m_Failures. Starting from 1, the
        // first such load sees 1 > 0 and fails; the second sees 0 > 0 and succeeds.
        if (text.rfind("fail", 0) == 0 && m_Failures-- > 0)
            return nullptr;
        if (type == RESOURCE_MESH && text.rfind("kind50", 0) == 0)
            type = RESOURCE_RIGID_BODY;
        if (type == RESOURCE_MESH && text.rfind("kind51", 0) == 0)
            type = RESOURCE_VEHICLE;
        ++m_Live;
        // The object is the path it was loaded from, so a test can tell from the object which file
        // was used. It lives until Unload deletes it.
        return new std::string(path);
    }
    // Keeps the type it is given, which lets a test check that a type changed by Load comes back
    // here.
    void Unload(void* object, int32_t type) override
    {
        m_Unloads.push_back(type);
        --m_Live;
        delete static_cast<std::string*>(object);
    }
    std::vector<std::string> m_Loads;
    std::vector<int32_t> m_Unloads;
    TResourceLoadContext m_LastContext;
    // Loads that gave an object minus unloads. TearDown expects zero, so a leaked object or a
    // double unload fails whichever test caused it.
    int m_Live = 0;
    int m_Failures = 1;
    bool m_AcceptMissing = false;
};

// Runs a test inside a scratch game folder (the library works with paths relative to it).
class ResourceLibraryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PlatformSetDebugEcho(false);
        // The sink captures this fixture, so TearDown has to remove it before the fixture goes.
        PlatformSetDebugSink([this](const char* text) { m_Lines.emplace_back(text); });
        for (int32_t type = 1; type < RESOURCE_TYPE_COUNT; ++type)
            m_Library.SetLoader(type, &m_Loader);
    }
    void TearDown() override
    {
        // Unloading comes first, while the loader can still count what is given back.
        m_Library.UnloadAll();
        EXPECT_EQ(m_Loader.m_Live, 0);
        PlatformSetDebugSink({});
        PlatformSetDebugEcho(true);
    }
    // Loads the resource if needed. The id must be one that loads, because the result is
    // dereferenced without a check.
    const std::string& Name(int32_t id) { return *static_cast<std::string*>(m_Library.Get(id)); }
    // Matches whole lines, including the newline at the end.
    bool HasLine(const std::string& line) const
    {
        return std::find(m_Lines.begin(), m_Lines.end(), line) != m_Lines.end();
    }

    // The current directory while the test runs.
    CScratchCurrentDir m_Dir;
    // Declared before the library, so it is destroyed after it; the library is given its address
    // for each type in SetUp.
    CRecordingLoader m_Loader;
    CResourceLibrary m_Library;
    std::vector<std::string> m_Lines;
};

} // namespace

TEST_F(ResourceLibraryTest, WalkedFilesFillTheFreeIdsInWalkOrder)
{
    for (char c = 'a'; c <= 't'; ++c)
        m_Dir.Write(std::string("data/sounds/") + c + ".wav", "w");
    m_Dir.Write("data/sounds/sub/zz.wav", "w"); // subfolders after the folder's own files
    m_Dir.Write("data/music/A.WAV", "w");       // patterns match without case
    m_Dir.Write("data/music/notes.txt", "x");
    m_Dir.Write("data/bodies/.hidden/h.mesh", "m"); // folders beginning with "." are not walked
    m_Dir.Write("data/textures/dust.tga", "t");     // already in the fixed table
    m_Dir.Write("data/particles/spray.psys", "p");
    m_Dir.Write("data/particles/spark.tga", "t");
    // The folders are walked during this call, so every file has to be written before it.
    RegisterGameResources(m_Library);

    EXPECT_EQ(m_Library.Find("data/sounds/a.wav"), 3);
    EXPECT_EQ(m_Library.Find("data/sounds/r.wav"), 20); // the 18th
    EXPECT_EQ(m_Library.Find("data/sounds/s.wav"), 23); // the 19th: 21 and 22 are built in
    EXPECT_EQ(m_Library.Find("data/sounds/t.wav"), 24);
    // The id after 24 is 26, so 25 is taken as well, like 21 and 22.
    EXPECT_EQ(m_Library.Find("data/sounds/sub/zz.wav"), 26);
    EXPECT_EQ(m_Library.Find("data/music/A.WAV"), 27);
    EXPECT_EQ(m_Library.Find("data/particles/spark.tga"), 28); // textures, then particle textures
    EXPECT_EQ(m_Library.Find("data/particles/spray.psys"), 29);
    // Several ids carry this name, as the loop below shows; Find gives the lowest.
    EXPECT_EQ(m_Library.Find("data/textures/dust.tga"), 53);
    EXPECT_EQ(m_Library.Find("data/music/notes.txt"), -1);
    EXPECT_EQ(m_Library.Find("data/bodies/.hidden/h.mesh"), -1);
    EXPECT_EQ(m_Library.GetType(3), RESOURCE_SOUND);
    EXPECT_EQ(m_Library.GetType(29), RESOURCE_PARTICLES);
    // The count is the highest id plus one, 82 + 1, and includes entries without a name such as
    // 49.
    EXPECT_EQ(m_Library.GetCount(), 83);

    // The built-in names, several ids sharing one file.
    for (int32_t id : {53, 58, 76, 77})
        EXPECT_STREQ(m_Library.GetName(id), "data/textures/dust.tga") << id;
    EXPECT_STREQ(m_Library.GetName(41), m_Library.GetName(47));
    EXPECT_STREQ(m_Library.GetName(0), "data/terrain/testhill/terrain.mesh");
    EXPECT_STREQ(m_Library.GetName(82), "data/items/health_pickup.mesh");
    EXPECT_EQ(m_Library.GetType(2), RESOURCE_TGA);
    // An unnamed entry inside the table gives an empty name, whereas an id outside the table gives
    // a null pointer.
    EXPECT_STREQ(m_Library.GetName(49), "");
    EXPECT_EQ(m_Library.GetType(49), RESOURCE_NONE);

    // Nothing loads until asked for.
    EXPECT_TRUE(m_Loader.m_Loads.empty());
    // The first request loads the file, under the name it was registered with.
    EXPECT_EQ(Name(3), "data/sounds/a.wav");
}

TEST_F(ResourceLibraryTest, NumberedFramesFormOneSequence)
{
    m_Dir.Write("data/fx/snow1.tga", "1");
    m_Dir.Write("data/fx/snow2.tga", "2");
    m_Dir.Write("data/fx/snow10.tga", "10");
    m_Dir.Write("data/fx/snow.tga", "plain"); // no number: not a frame
    m_Dir.Write("data/fx/snowx1.tga", "x");   // letters between: not a frame
    m_Dir.Write("data/models/wheel.mesh", "m");
    std::vector<std::string> found;
    FindFiles("data/fx", "*.tga", found, true);
    FindFiles("data/models", "*.mesh", found, true);
    std::vector<int32_t> ids;
    // Add stores a numbered name as its pattern. Looking up "data/fx/snow2.tga" does not match the
    // stored "data/fx/snow*.tga", so each of the three frame files gets an entry of its own.
    for (const std::string& path : found)
        if (m_Library.Find(path.c_str()) < 0)
            ids.push_back(m_Library.Add(path.c_str()));
    // snow.tga, snow1, snow10, snow2, snowx1 (a name is contained in its own pattern only when it has no digits)
    const int32_t snow1 = m_Library.Find("data/fx/snow*.tga");
    ASSERT_GE(snow1, 0);
    EXPECT_EQ(m_Library.GetKind(snow1), RESOURCE_TGA | RESOURCE_SEQUENCE);
    int sequences = 0;
    for (int32_t id : ids)
        if (std::string(m_Library.GetName(id)) == "data/fx/snow*.tga")
            ++sequences;
    // Three ids share the pattern; Find returned one of them, and the checks below use only that
    // one.
    EXPECT_EQ(sequences, 3);

    ASSERT_EQ(m_Library.GetFrameCount(snow1), 3);
    void* const* frames = m_Library.GetFrames(snow1);
    ASSERT_NE(frames, nullptr);
    // Frames are ordered by the value of their number, 1, 2, 10, and not as text, which would put
    // 10 before 2.
    EXPECT_EQ(*static_cast<std::string*>(frames[0]), "data/fx/snow1.tga");
    EXPECT_EQ(*static_cast<std::string*>(frames[1]), "data/fx/snow2.tga");
    EXPECT_EQ(*static_cast<std::string*>(frames[2]), "data/fx/snow10.tga");
    EXPECT_EQ(m_Library.Get(snow1), frames[0]);
    // The count, the frame list and Get were all asked for, yet each file was loaded once; the
    // other two entries with this pattern loaded nothing.
    EXPECT_EQ(m_Loader.m_Loads.size(), 3u); // loaded once
    EXPECT_TRUE(m_Library.IsLoaded(snow1));

    const int32_t wheel = m_Library.Find("data/models/wheel.mesh");
    // A name without digits stays as it is, has no sequence flag and counts as a single frame.
    EXPECT_EQ(m_Library.GetKind(wheel), RESOURCE_MESH);
    EXPECT_STREQ(m_Library.GetName(wheel), "data/models/wheel.mesh");
    EXPECT_EQ(m_Library.GetFrameCount(wheel), 1);
}

TEST_F(ResourceLibraryTest, FindCutsNamesToBeginAtDataAndIgnoresCase)
{
    // Setting id 5 and then 9 leaves unnamed entries between and before them, which Find has to
    // pass over.
    m_Library.SetAt(5, "data/sounds/crash.wav");
    m_Library.SetAt(9, "data\\Scenery\\Hut.mesh");
    const struct
    {
        const char* name;
        int32_t id;
    } cases[] = {
        {"C:\\game\\data\\sounds\\crash.wav", 5},
        {"/home/x/game/DATA/SOUNDS/CRASH.WAV", 5},
        {"data/sounds/crash.wav", 5},
        {"sounds/crash", 5}, // a part of the name is enough
        {"data/scenery/hut.mesh", 9},
        {"data/sounds/crash.wav2", -1},
        {"other", -1},
        {"", -1},
    };
    // The name asked for, cut to begin at "data", has to be contained in the stored one.
    // "sounds/crash" therefore matches, while "data/sounds/crash.wav2" is longer than the stored
    // name and does not. Slashes of either kind match each other.
    for (const auto& c : cases)
        EXPECT_EQ(m_Library.Find(c.name), c.id) << c.name;
    EXPECT_EQ(m_Library.Find(nullptr), -1);
}

TEST_F(ResourceLibraryTest, MeshesBecomeModelsAndUnloadByTheirType)
{
    m_Dir.Write("data/bodies/crate.mesh", "kind50");
    m_Dir.Write("data/vehicles/buggy.mesh", "kind51");
    m_Dir.Write("data/scenery/hut.mesh", "plain");
    const int32_t crate = m_Library.Add("data/bodies/crate.mesh");
    const int32_t buggy = m_Library.Add("data/vehicles/buggy.mesh");
    const int32_t hut = m_Library.Add("data/scenery/hut.mesh");
    // The extension only says mesh; the final type is known once the loader has read the file, so
    // the loads come before the type checks.
    ASSERT_NE(m_Library.Get(crate), nullptr);
    ASSERT_NE(m_Library.Get(buggy), nullptr);
    ASSERT_NE(m_Library.Get(hut), nullptr);
    EXPECT_EQ(m_Library.GetType(crate), RESOURCE_RIGID_BODY);
    EXPECT_EQ(m_Library.GetType(buggy), RESOURCE_VEHICLE);
    EXPECT_EQ(m_Library.GetType(hut), RESOURCE_MESH);
    m_Library.UnloadAll();
    std::vector<int32_t> unloads = m_Loader.m_Unloads;
    // Sorted because the order of unloading is not part of what is tested; the expected list is in
    // ascending order of the type constants.
    std::sort(unloads.begin(), unloads.end());
    EXPECT_EQ(unloads, (std::vector<int32_t>{RESOURCE_MESH, RESOURCE_RIGID_BODY, RESOURCE_VEHICLE}));
    EXPECT_FALSE(m_Library.IsLoaded(crate));
    EXPECT_STREQ(m_Library.GetName(crate), "data/bodies/crate.mesh"); // names stay
    // The next request loads again, through the mesh loader.
    EXPECT_NE(m_Library.Get(crate), nullptr);
    // Three first loads and one more for the crate: UnloadAll drops the objects but not the
    // entries.
    EXPECT_EQ(m_Loader.m_Loads.size(), 4u);
    EXPECT_EQ(m_Library.GetType(crate), RESOURCE_RIGID_BODY);
    m_Library.Unload(crate);
    EXPECT_FALSE(m_Library.IsLoaded(crate));
}

TEST_F(ResourceLibraryTest, FailedLoadsAreTriedAgainAndMissingLoadersSaidOnce)
{
    m_Dir.Write("data/textures/odd.tga", "fail once");
    const int32_t odd = m_Library.Add("data/textures/odd.tga");
    // A failure is not remembered. This request fails, the next one goes to the loader again and
    // gets the object, which makes two recorded loads.
    EXPECT_EQ(m_Library.Get(odd), nullptr);
    EXPECT_FALSE(m_Library.IsLoaded(odd));
    EXPECT_NE(m_Library.Get(odd), nullptr);
    EXPECT_EQ(m_Loader.m_Loads.size(), 2u);

    // Takes away the loader that SetUp installed for sounds.
    m_Library.SetLoader(RESOURCE_SOUND, nullptr);
    const int32_t a = m_Library.Add("data/sounds/a.wav");
    const int32_t b = m_Library.Add("data/sounds/b.wav");
    EXPECT_EQ(m_Library.Get(a), nullptr);
    EXPECT_EQ(m_Library.Get(b), nullptr);
    int said = 0;
    // Each comparison adds 1 or 0. Only the start of the line is compared, so the rest of the
    // message may vary. Two requests failed, but the message must appear once.
    for (const std::string& line : m_Lines)
        said += line.rfind("CResourceLibrary: no loader for resources of type 6", 0) == 0;
    EXPECT_EQ(said, 1);

    // A name of no known kind never loads.
    const int32_t text = m_Library.Add("data/readme.txt");
    EXPECT_EQ(m_Library.Get(text), nullptr);
    EXPECT_EQ(m_Library.GetType(text), RESOURCE_NONE);
}

TEST_F(ResourceLibraryTest, IdsOutsideTheTableGiveNothing)
{
    // Filling id 2 makes a table of three entries, so 3 is the first id past its end.
    m_Library.SetAt(2, "data/x.tga");
    for (int32_t id : {-1, -7, 3, 1000000}) {
        EXPECT_EQ(m_Library.Get(id), nullptr) << id;
        EXPECT_EQ(m_Library.GetFrameCount(id), 0) << id;
        EXPECT_EQ(m_Library.GetFrames(id), nullptr) << id;
        EXPECT_EQ(m_Library.GetType(id), RESOURCE_NONE) << id;
        EXPECT_EQ(m_Library.GetName(id), nullptr) << id;
        EXPECT_FALSE(m_Library.IsLoaded(id)) << id;
        // Unloading an id outside the table must be harmless.
        m_Library.Unload(id);
    }
    EXPECT_TRUE(HasLine("invalid id\n"));
    // Asking for id 1000000 must not have enlarged the table.
    EXPECT_EQ(m_Library.GetCount(), 3);
}

TEST_F(ResourceLibraryTest, AddFillsTheFirstFreeEntryAndSumsTheChecksums)
{
    // Id 0 stays free, so the first Add takes it; the second finds 0 and 1 in use and extends the
    // table with id 2.
    m_Library.SetAt(1, "data/b.wav");
    EXPECT_EQ(m_Library.Add("data/a.wav"), 0);
    EXPECT_EQ(m_Library.Add("data/c.wav"), 2);
    // Only names given to Add are summed; "data/b.wav", placed with SetAt, is not part of the
    // total.
    EXPECT_EQ(m_Library.GetChecksumTotal(),
              CResourceLibrary::NameChecksum("data/a.wav") + CResourceLibrary::NameChecksum("data/c.wav"));
    // The sum starts at 7 and adds each character times its place, counted from 1: 7 + 97 + 196 =
    // 300. It is shifted up by 8 bits and the length goes below it, which gives 76802.
    EXPECT_EQ(CResourceLibrary::NameChecksum("ab"), ((7 + 97 + 2 * 98) << 8) | 2);
    // As a signed byte 0xff is -1, so the sum is 7 - 1 = 6; read as unsigned it would be 262.
    EXPECT_EQ(CResourceLibrary::NameChecksum("\xff"), (6 << 8) | 1); // characters count as signed bytes
    EXPECT_EQ(CResourceLibrary::NameChecksum(""), 7 << 8);
}

TEST_F(ResourceLibraryTest, ExtensionTable)
{
    const struct
    {
        const char* name;
        int32_t type;
    } cases[] = {
        {"a.MESH", RESOURCE_MESH}, {"a.tex", RESOURCE_TEXTURE},    {"a.Tga", RESOURCE_TGA},
        {"a.wav", RESOURCE_SOUND}, {"a.psys", RESOURCE_PARTICLES}, {"a.bin", RESOURCE_NONE},
        {"noext", RESOURCE_NONE},  {"dir.v2/file", RESOURCE_NONE}, {"a.meshx", RESOURCE_NONE},
        {"", RESOURCE_NONE},
    };
    // The whole extension has to match, without regard to case: ".meshx" is not a mesh, and the
    // dot in "dir.v2/file" belongs to the folder.
    for (const auto& c : cases)
        EXPECT_EQ(CResourceLibrary::GetTypeForName(c.name), c.type) << c.name;
}

TEST_F(ResourceLibraryTest, LoadersGetTheMipSkipAndTheRendererChoice)
{
    m_Dir.Write("data/t.tga", "t");
    CSettings settings;
    SetSettings(&settings);
    const struct
    {
        float textureDetail;
        int32_t renderer;
        int32_t mipSkip;
        bool hardware;
    } cases[] = {{1.0f, 0, 0, true}, {0.5f, 0, 1, true}, {0.0f, 1, 2, false}, {0.75f, 1, 0, false}};
    // The mip skip goes in steps, as a detail of 0.75 still skips none and 0.5 skips one. The
    // hardware choice follows the renderer alone.
    for (const auto& c : cases) {
        settings.m_Display.textureDetail = c.textureDetail;
        settings.m_Display.renderer = c.renderer;
        int32_t type = RESOURCE_TGA;
        void* object = m_Library.LoadResource("data/t.tga", type, nullptr);
        ASSERT_NE(object, nullptr);
        // LoadResource makes no table entry, so UnloadAll would not find this object; the test
        // gives it back itself.
        m_Loader.Unload(object, type);
        EXPECT_EQ(m_Loader.m_LastContext.mipSkip, c.mipSkip) << c.textureDetail;
        EXPECT_EQ(m_Loader.m_LastContext.hardwareTextures, c.hardware);
        EXPECT_EQ(m_Loader.m_LastContext.meshLoadFlags, 3);
    }
    int32_t bad = 9;
    EXPECT_EQ(m_Library.LoadResource("data/t.tga", bad, nullptr), nullptr);
    // The settings are a local object, so the global pointer is cleared before they go out of
    // scope.
    SetSettings(nullptr);
}

TEST_F(ResourceLibraryTest, WorldBaseDirectoryAndEnvironmentReset)
{
    m_Dir.Write("install/data/scenery/hut.mesh", "m");
    CGameWorld world(nullptr, nullptr);
    // The base directory ends in "data/" and takes the place of the same start in the resource
    // name, so "data/scenery/hut.mesh" is looked for as "install/data/scenery/hut.mesh" in the
    // scratch folder.
    world.m_BaseDirectory = m_Dir / "install/data/";
    m_Library.SetWorld(&world);
    world.SetResourceLibrary(&m_Library);
    const int32_t hut = m_Library.Add("data/scenery/hut.mesh");
    ASSERT_NE(GetResourceObject(hut), nullptr);
    EXPECT_EQ(m_Loader.m_Loads.back(), m_Dir / "install/data/scenery/hut.mesh");
    EXPECT_TRUE(m_Library.IsLoaded(hut));
    // Resetting the world also unloads the library attached to it; the entry stays and can be
    // loaded again.
    world.Reset();
    EXPECT_FALSE(m_Library.IsLoaded(hut));
    EXPECT_EQ(m_Loader.m_Unloads.size(), 1u);
    // A file found as given is used as given.
    m_Dir.Write("data/scenery/hut.mesh", "local");
    // The same name now exists below the current directory, so the path is used unchanged and the
    // base directory plays no part.
    EXPECT_NE(m_Library.Get(hut), nullptr);
    EXPECT_EQ(m_Loader.m_Loads.back(), "data/scenery/hut.mesh");
    // The world is destroyed at the end of this test, before TearDown uses the library, so the
    // links are cut in both directions.
    world.SetResourceLibrary(nullptr);
    m_Library.SetWorld(nullptr);
    EXPECT_EQ(GetResourceObject(-1), nullptr);
}
