// Compiling ".psys" texts: global settings, flags, module entries and record sizes; blocks that arrive as bytes.
#include "ParticleTestUtil.h"

#include "core/DebugPrintf.h"
#include "platform/DebugOutput.h"
#include "scene/ParticleGenerator.h"
#include "scene/ParticleModule.h"
#include "scene/TimingFunction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Collects the debug lines printed while it lives, so a test can search them for the message it
// expects. The sink is a single global slot, so keep one instance alive at a time and declare it
// before the call whose output matters.
struct TLines
{
    TLines()
    {
        // The lambda holds this, so the object has to stay where it was built for as long as the
        // sink is installed. Lines are appended without a separator, which is enough for the
        // substring searches below.
        PlatformSetDebugSink([this](const char* line) { text += line; });
    }
    // The destructor body runs before the members are destroyed, so the sink is gone before text
    // is, and a later debug line cannot reach a dead string.
    ~TLines() { PlatformSetDebugSink(nullptr); }
    std::string text;
};

TEST(ParticleSystemDef, GlobalSettingsCompileByTheirRules)
{
    const struct
    {
        const char* text;
        // The definition keeps a rate per second rather than the lifespan: 0.5 seconds becomes 1 /
        // 0.5 = 2. A negative lifespan is stored as it stands and a missing one stays 0;
        // ParticleSystemTest.cpp shows that particles of neither kind age.
        float lifeRate;
        // The reference and its reciprocal are stored together. A reference of 0 is replaced by 1,
        // which keeps the reciprocal finite; 4 gives 0.25.
        float reference, inverse;
        // Whole numbers are cut towards zero, not rounded down: 12.9 gives 12 and -7.9 gives -7. A
        // word where a number belongs reads as 0.
        int32_t low;
    } cases[] = {
        {"DefaultLifespan = 0.5", 2.0f, 1.0f, 1.0f, 0},
        {"DefaultLifespan = -3", -3.0f, 1.0f, 1.0f, 0},
        {"", 0.0f, 1.0f, 1.0f, 0},
        {"EmitScalarReference = 0", 0.0f, 1.0f, 1.0f, 0},
        {"EmitScalarReference = 4", 0.0f, 4.0f, 0.25f, 0},
        {"MaxParticlesLowDetail = 12.9", 0.0f, 1.0f, 1.0f, 12},
        {"MaxParticlesLowDetail = -7.9", 0.0f, 1.0f, 1.0f, -7},
        {"MaxParticlesLowDetail = x", 0.0f, 1.0f, 1.0f, 0},
    };
    for (const auto& c : cases) {
        const auto def = CompileDef(c.text);
        EXPECT_FLOAT_EQ(def->GetLifeRate(), c.lifeRate) << c.text;
        EXPECT_FLOAT_EQ(def->GetEmitScalarReference(), c.reference) << c.text;
        EXPECT_FLOAT_EQ(def->GetInvEmitScalarReference(), c.inverse) << c.text;
        EXPECT_EQ(def->GetMaxParticlesLow(), c.low) << c.text;
        // None of these texts has a module block, so no module asks for record space and the
        // record size stays 0. The texture index of -1 means that no texture is set.
        EXPECT_EQ(def->GetModuleCount(), 0);
        EXPECT_EQ(def->GetRecordSize(), 0);
        EXPECT_EQ(def->GetTextureIndex(), -1);
    }
    // The remaining settings go into one text, several to a line, because white space of either
    // kind separates them.
    const auto def = CompileDef("name = AVeryLongParticleSystemNameOfMoreThan31\n sourceArt = data/a.tga\n"
                                "MaxParticlesHighDetail = 40 DefaultParticleSize = 0.25 MinEmitScalar = 0.5 "
                                "MaxEmitScalar = 3 Range = 12 NumTextureAnimationLoops = 2");
    // The name is cut to its first 31 characters, so the stored string ends in the middle of
    // "More".
    EXPECT_STREQ(def->GetName(), "AVeryLongParticleSystemNameOfMo");
    EXPECT_STREQ(def->GetSourceArt(), "data/a.tga");
    EXPECT_EQ(def->GetMaxParticlesHigh(), 40);
    EXPECT_FLOAT_EQ(def->GetDefaultSize(), 0.25f);
    EXPECT_FLOAT_EQ(def->GetMinEmitScalar(), 0.5f);
    EXPECT_FLOAT_EQ(def->GetMaxEmitScalar(), 3.0f);
    EXPECT_FLOAT_EQ(def->GetRange(), 12.0f);
    EXPECT_EQ(def->GetTextureLoops(), 2);
    // Without modules there are neither entries nor blocks, so the definition is exactly its
    // header.
    EXPECT_EQ(def->GetBytes().size(), PSYS_HEADER_SIZE);
}

// A flag counts wherever its word stands, even inside a module block, but only as a whole token in
// either case. TagRenderX therefore sets nothing, and AnimateTexturesPingPong does not also set
// the shorter AnimateTextures flag. A comment hides the flag even when the slashes touch the word.
TEST(ParticleSystemDef, FlagsAreTokensAnywhereOutsideComments)
{
    const struct
    {
        const char* text;
        int32_t flags;
    } cases[] = {
        {"TagRender", PSYS_TAG_RENDER},
        {"//TagRender", 0},
        {"// TagRender AdditiveTextures", 0},
        {"aNiMaTeTeXtUrEs", PSYS_ANIMATE_TEXTURES},
        {"AnimateTexturesPingPong", PSYS_ANIMATE_PING_PONG},
        {"TagRenderX", 0},
        {"StandardRenderer = { ScaleInitialSizeByEmitter }", PSYS_SCALE_SIZE_BY_EMITTER},
        {"VisCheckOnCreation LightOnCreation ClipParticlesWithinRange WrapParticlesWithinRange "
         "ShadeWithEmitterColor TickGeneratorsSeparate",
         PSYS_VIS_CHECK_ON_CREATION | PSYS_LIGHT_ON_CREATION | PSYS_CLIP_WITHIN_RANGE | PSYS_WRAP_WITHIN_RANGE |
             PSYS_SHADE_WITH_EMITTER_COLOR | PSYS_TICK_GENERATORS_SEPARATE},
    };
    // Comparing the whole flag word, not single bits, also catches a flag that was set by mistake.
    for (const auto& c : cases)
        EXPECT_EQ(CompileDef(c.text)->GetFlags(), c.flags) << c.text;
}

// Each module needs a record of a certain size and the definition takes the largest of them.
// PositionUpdater needs 32 bytes and 3DRotation 108, so any system with a 3DRotation has records
// of 108, wherever that block stands in the text. An unknown module is skipped together with its
// block.
TEST(ParticleSystemDef, ModulesRunInTextOrderWithTheLargestRecord)
{
    const struct
    {
        const char* text;
        // Expected keywords in text order and in the spelling the module itself uses: a block
        // written as linearDRAG is reported as LinearDrag.
        std::vector<std::string> modules;
        int32_t recordSize;
    } cases[] = {
        {"InitialMass = { }", {"InitialMass"}, 48},
        {"3DRotation = { } StandardRenderer = { }", {"3DRotation", "StandardRenderer"}, 108},
        {"PositionUpdater = { GlobalVelocity = 1 } PositionUpdater = { }", {"PositionUpdater", "PositionUpdater"}, 32},
        {"StandardRenderer = { } VolumeGenerator = { } PositionUpdater = { }",
         {"StandardRenderer", "VolumeGenerator", "PositionUpdater"},
         32},
        {"StretchAmount = { 2 } DirectedRenderer = { }", {"StretchAmount", "DirectedRenderer"}, 52},
        {"NoSuchModule = { } LinearDrag = { DragConstant = -1 }", {"LinearDrag"}, 48},
        // A keyword without a block of its own compiles the next real block once more.
        {"PositionUpdater PositionUpdater = { }", {"PositionUpdater", "PositionUpdater"}, 32},
        {"PositionUpdater = ", {}, 0},
        {"linearDRAG = { }", {"LinearDrag"}, 48},
    };
    for (const auto& c : cases) {
        const auto def = CompileDef(c.text);
        // This has to be an ASSERT, because the loop below uses the expected count to index the
        // compiled modules.
        ASSERT_EQ(def->GetModuleCount(), static_cast<int32_t>(c.modules.size())) << c.text;
        for (size_t i = 0; i < c.modules.size(); ++i)
            EXPECT_STREQ(def->GetModuleKeyword(static_cast<int32_t>(i)), c.modules[i].c_str()) << c.text;
        EXPECT_EQ(def->GetRecordSize(), c.recordSize) << c.text;
        // The definition is one block: entries, then the blocks one after the other.
        std::unique_ptr<CParticleSystemDef> copy(
            CParticleSystemDef::FromBytes(def->GetBytes().data(), def->GetBytes().size()));
        // Bytes made by the compiler must pass the checks of FromBytes, so compiling and loading
        // have to agree on the layout and on the record size.
        EXPECT_TRUE(copy) << c.text;
    }
}

// Pins the byte layout: the header, one entry for each module, then the parameter blocks in the
// same order with no gap between them. A change to a parameter struct moves every block after it
// and shows up here.
TEST(ParticleSystemDef, BlockLayoutFollowsTheEntries)
{
    const auto def = CompileDef("name = Spray\n"
                                "VolumeGenerator = { ParticlesPerSecond = 25 EmitCount = 2.7 EmitOffset = -1, -2\n"
                                "  EmitDimensions = 2 GeometryType = cone timing = { 1 } }\n"
                                "LinearDrag = { DragConstant = -0.5 }\n");
    ASSERT_EQ(def->GetModuleCount(), 2);
    const std::vector<uint8_t>& bytes = def->GetBytes();
    const size_t first = PSYS_HEADER_SIZE + 2 * PSYS_ENTRY_SIZE;
    EXPECT_EQ(def->GetModuleBlock(0), bytes.data() + first);
    // A generator block is its fixed parameters followed by its timing nodes. The constant 1
    // compiles to a single node head with no table behind it.
    const size_t generatorSize = sizeof(CParticleGenerator::TParams) + TIMING_NODE_HEAD_SIZE;
    EXPECT_EQ(def->GetModuleBlock(1), bytes.data() + first + generatorSize);
    // The LinearDrag block is 4 bytes, one float, and it ends the definition.
    EXPECT_EQ(bytes.size(), first + generatorSize + 4);
    const auto p = ReadParams<CParticleGenerator::TParams>(def->GetModuleBlock(0));
    EXPECT_FLOAT_EQ(p.m_ParticlesPerSecond, 25.0f);
    // 2.7 is cut to 2, like the whole numbers among the global settings.
    EXPECT_EQ(p.m_EmitCount, 2);
    EXPECT_FLOAT_EQ(p.m_EmitOffset.x, -1.0f);
    EXPECT_FLOAT_EQ(p.m_EmitOffset.z, -2.0f); // missing components repeat the last one
    EXPECT_FLOAT_EQ(p.m_EmitDimensions.y, 2.0f);
    EXPECT_EQ(p.m_GeometryType, 4);
    // The timing function reads its nodes straight from the block, just past the fixed parameters.
    // A constant gives 1 at any time, even at 7, far outside the 0 to 1 span of a particle's life.
    EXPECT_FLOAT_EQ(CTimingFunction(def->GetModuleBlock(0) + sizeof(p)).Evaluate(7.0f), 1.0f);
}

// Goes from text to block to text to block and compares the two blocks, so WriteParams has to
// print every fixed parameter in a form the compiler reads back to the same bytes. The blocks use
// values that differ from field to field, so that swapped or dropped fields show.
TEST(ParticleSystemDef, WrittenParametersCompileBack)
{
    const char* blocks[] = {
        "VolumeGenerator = { ParticlesPerSecond = 3 EmitCount = 4 EmitOffset = 1, 2, 3 EmitDimensions = 4, 5, 6 "
        "BoundaryVariance = 0.5 GeometryType = SPHERE_CW }",
        "InitialVariance = { SizeVariance = 0.25 LifeVariance = 2 Color1 = 10, 20, 30, 40 Color2 = 50, 60, 70 }",
        "InitialMass = { DefaultMass = 2 LinkMassToSize MinMass = 3 MaxMass = 1 }",
        "InitialVelocity = { RelativeEmitDirection CalculateAsImpulse BoundaryOffset = 1, 1, 2 "
        "BoundaryDimensions = 0.5 GeometryType = BOX }",
        "2DRotation = { MinInitialRotationalVelocity = 1 MaxInitialRotationalVelocity = 2 "
        "LinkRotationSpeedToLinearSpeed }",
        "PlanarAcceleration = { direction = 0, 0, -9.8 location = 1, 2, 3 RelativeToEmitter CalculateAsForce }",
        "LinearDrag = { DragConstant = -2 }",
        "PositionUpdater = { GlobalVelocity = 0, 0, 1 RelativeEmitVelocity }",
        "ParticleCollision = { LifeCostPerCollision = 0.5 BounceFactor = 0.3 FrictionFactor = 0.1 "
        "CollisionRadiusOverSize = 1 CollideWithAllTerrain Material = snow SpawnCount = 2 SpawnSystemName = Puff }",
        "ParticleSpawner = { SpawnRate = 2 MaxSpawnCount = 3 NumSpawnedAtOnce = 4 SpawnSystemName = Sparks "
        "InheritSpawnCounter }",
        "ColorBlendFunction = { DestColor1 = 1, 2, 3, 4 DestColor2 = 5, 6, 7, 8 BlendOverParticleLife }",
        "FixedDirectionRenderer = { OrientType = Camera LeftVectorFacingCamera UpVector = 0, 0, 1 LeftVector = 0, 1, 0 "
        "}",
        "MotionBlurRenderer = { UseHeadColor RenderAsSingleStreak TailColor = 1, 2, 3, 4 HeadColor = 9, 8, 7, 6 "
        "StreakDelay = 0.1 SegmentSpacing = 0.5 MaxSegments = 6 }",
    };
    for (const char* block : blocks) {
        const auto def = CompileDef(block);
        ASSERT_EQ(def->GetModuleCount(), 1) << block;
        // The registered prototype can write any block of its kind, since the parameters are
        // passed in; no running system is needed.
        const CParticleModule* module = GetParticleSystemManager().FindModulePrototype(def->GetModuleKeyword(0));
        ASSERT_TRUE(module);
        // WriteParams prints only the inside of the block, so the keyword and the braces are added
        // here.
        std::string text = std::string(module->GetName()) + " = {\r\n";
        module->WriteParams(def->GetModuleBlock(0), text);
        text += "}\r\n";
        const auto again = CompileDef(text);
        ASSERT_EQ(again->GetModuleCount(), 1) << text;
        // Only the fixed part is compared. Timing nodes follow it in the block and are left out of
        // this check.
        const size_t fixed = module->GetFixedParamSize();
        EXPECT_EQ(memcmp(def->GetModuleBlock(0), again->GetModuleBlock(0), fixed), 0) << text;
    }
}

// Pins the registration order through its first and last entry. Lookup ignores case but wants the
// whole keyword, so "Volume" finds nothing, and a null keyword gives null instead of a crash.
TEST(ParticleSystemDef, ModuleKeywordsMatchInTheirFirst31Characters)
{
    CParticleSystemManager& manager = GetParticleSystemManager();
    EXPECT_EQ(manager.GetModuleCount(), 22);
    EXPECT_STREQ(manager.GetModule(0)->GetName(), "VolumeGenerator");
    EXPECT_STREQ(manager.GetModule(21)->GetName(), "MotionBlurRenderer");
    EXPECT_EQ(manager.FindModulePrototype("volumegenerator"), manager.GetModule(0));
    EXPECT_EQ(manager.FindModulePrototype("Volume"), nullptr);
    EXPECT_EQ(manager.FindModulePrototype(nullptr), nullptr);
}

// Broken definitions in bytes (as a mesh node carries them): each is refused with its line.
TEST(ParticleSystemDef, MalformedBytesAreRefused)
{
    // The first block carries a timing function with parameters, so that there is a table count to
    // damage; the second gives an entry whose offset can be put out of order.
    const auto good = CompileDef("VolumeGenerator = { timing = { function( type=(1, 2) ) } } LinearDrag = { }");
    const std::vector<uint8_t> bytes = good->GetBytes();
    // Returns a damaged copy with four bytes replaced and leaves the good bytes alone, so each
    // case has exactly one defect. The offsets used below are 140 for the record size, 148 for the
    // module count, and 32 within an entry for the block offset.
    auto patched = [&](size_t at, int32_t value) {
        std::vector<uint8_t> b = bytes;
        memcpy(b.data() + at, &value, 4);
        return b;
    };
    const size_t entry0 = PSYS_HEADER_SIZE, entry1 = PSYS_HEADER_SIZE + PSYS_ENTRY_SIZE;
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* line;
    } cases[] = {
        {"short header", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 100), "too short"},
        {"negative module count", patched(148, -1), "bad module count"},
        {"module count past the entries", patched(148, 1000), "bad module count"},
        {"one past the module cap", patched(148, MAX_PARTICLE_MODULES + 1), "bad module count"},
        {"block offset outside", patched(entry0 + 32, 1 << 28), "lies outside"},
        {"blocks out of order", patched(entry1 + 32, static_cast<int32_t>(entry1)), "lies outside"},
        {"truncated last block", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1), "malformed block"},
        {"trailing bytes",
         [&] {
             // One byte too many is refused just like one too few: the last block has to end
             // exactly where the data ends.
             auto b = bytes;
             b.push_back(0);
             return b;
         }(),
         "malformed block"},
        {"wrong record size", patched(140, 108), "record size"},
        {"timing table count too large", patched(entry1 + PSYS_ENTRY_SIZE + 40 + 12 + 24, 1 << 20), "malformed block"},
    };
    for (const auto& c : cases) {
        // A fresh collector for each case, so that a message from an earlier case cannot satisfy
        // this one.
        TLines lines;
        std::unique_ptr<CParticleSystemDef> def(CParticleSystemDef::FromBytes(c.bytes.data(), c.bytes.size()));
        EXPECT_FALSE(def) << c.what;
        EXPECT_NE(lines.text.find(c.line), std::string::npos) << c.what << ": " << lines.text;
    }
    // The unpatched bytes load, which shows that the refusals above come from the patches and not
    // from the base definition.
    std::unique_ptr<CParticleSystemDef> def(CParticleSystemDef::FromBytes(bytes.data(), bytes.size()));
    EXPECT_TRUE(def);
}

// Broken texts: compiled without a crash into something bounded, with a line where the text is refused.
TEST(ParticleSystemDef, HostileTextsCompileBounded)
{
    {
        // Blocks past the cap of 64 are dropped with a message, while the first 64 still make a
        // usable definition.
        std::string many;
        for (int i = 0; i < 200; ++i)
            many += "PositionUpdater = { } ";
        TLines lines;
        const auto def = CompileDef(many);
        EXPECT_EQ(def->GetModuleCount(), MAX_PARTICLE_MODULES);
        EXPECT_NE(lines.text.find("more than 64 module blocks"), std::string::npos);
    }
    {
        // Every bare keyword compiles the next real block again, so this text asks for 20001
        // modules out of one block. The cap has to hold for these repeats too.
        std::string keywords;
        for (int i = 0; i < 20000; ++i)
            keywords += "VolumeGenerator ";
        const auto def = CompileDef(keywords + "VolumeGenerator = { EmitCount = 1 }");
        EXPECT_EQ(def->GetModuleCount(), MAX_PARTICLE_MODULES);
    }
    // The end of the text closes whatever is still open, so the module is kept.
    EXPECT_EQ(CompileDef("VolumeGenerator = { EmitCount = 1 timing = { 1 ")->GetModuleCount(), 1); // unterminated
    EXPECT_EQ(CompileDef("}}}} VolumeGenerator = {{{{")->GetModuleCount(), 1);
    {
        TLines lines;
        // One byte over the limit and nothing but spaces, so size is the only possible reason for
        // the refusal.
        const std::string big(MAX_PSYS_TEXT_SIZE + 1, ' ');
        std::unique_ptr<CParticleSystemDef> def(
            CParticleSystemLoader::Compile("big.psys", reinterpret_cast<const uint8_t*>(big.data()), big.size()));
        EXPECT_FALSE(def);
        EXPECT_NE(lines.text.find("more than a particle system may be"), std::string::npos);
    }
    {
        TLines lines;
        // The array form keeps the zero in the middle, and sizeof(text) - 1 drops only the
        // terminator. Passing a plain C string length would end the text at "name = a" and hide
        // the byte under test.
        const char text[] = "name = a\0VolumeGenerator = { }";
        std::unique_ptr<CParticleSystemDef> def(
            CParticleSystemLoader::Compile("zero.psys", reinterpret_cast<const uint8_t*>(text), sizeof(text) - 1));
        EXPECT_FALSE(def);
        EXPECT_NE(lines.text.find("zero byte"), std::string::npos);
    }
    {
        TLines lines;
        const char text[] = "name = empty";
        std::unique_ptr<CParticleSystemDef> def(
            CParticleSystemLoader::Compile("empty.psys", reinterpret_cast<const uint8_t*>(text), sizeof(text) - 1));
        // Unlike the two cases above, a text without modules is reported but still compiled.
        ASSERT_TRUE(def);
        EXPECT_NE(lines.text.find("no module blocks"), std::string::npos);
    }
}

} // namespace
