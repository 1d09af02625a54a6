// Attach objects: blocks compiled from keyword text, the node walk, activation by trigger, carrier and interval,
// and what each kind does when active.
#include "core/Orientation.h"
#include "scene/AttachObjectCarrier.h"
#include "scene/AttachParticleSystem.h"
#include "scene/AttachSmoke.h"
#include "scene/AttachSprite.h"
#include "scene/ContactEffects.h"
#include "scene/MeshInstance.h"
#include "scene/MeshNode.h"
#include "scene/PuffSystem.h"
#include "scene/RigidBodyMotion.h"
#include "scene/TriggeredSound.h"
#include "scene/TriggeredText.h"
#include "tests/scene/SceneTestUtil.h"
#include "tools/meshcompiler/MeshCompiler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Follows attach objects from keyword text to what they do at run time. CompileAttachNode packs
// entries into a mesh node, AttachMeshObjects reads the node through a mesh instance and fills the
// carrier's list, and the carrier then updates or renders the objects. How strongly an object acts
// depends on a trigger, the carrier's event value and an interval over game time. Hooks, clock and
// effects live in one shared attach world, which has to be reset between tests. This carrier
// answers event type 0 with 1 and other types with m_Event.
class CTestCarrier : public CAttachObjectCarrier
{
public:
    float GetTriggerValue(int32_t eventType) override { return eventType == 0 ? 1.0f : m_Event; }
    float m_Event = 0.0f;
};

// A cube mesh with one attach node holding the entries, an instance of it and its carrier's objects.
struct TAttached
{
    // The node must be in the mesh before the instance is initialised and the carrier attached,
    // since the objects are made from the nodes present then.
    explicit TAttached(const std::vector<std::pair<std::string, std::string>>& entries)
    {
        mesh = scenetest::PreparedCube(1.0f);
        CMeshNode node;
        node.m_Type = MESH_NODE_ATTACH_OBJECTS;
        node.m_Transform.m_Position = TVector3(0.0f, 0.0f, 2.0f);
        std::vector<uint8_t> data;
        // Not ASSERT_TRUE: gtest's fatal assertions return from the function, which does not
        // compile in a constructor.
        EXPECT_TRUE(CompileAttachNode(entries, mesh.get(), node.m_Transform, data));
        node.SetData(data.data(), uint32_t(data.size()));
        mesh->AddNode(node, false);
        instance = std::make_unique<CMeshInstance>();
        instance->Init(mesh.get());
        AttachMeshObjects(&carrier, instance.get());
    }
    std::unique_ptr<CMesh> mesh;
    std::unique_ptr<CMeshInstance> instance;
    // Declared last and so destroyed first: its objects were made from the instance, and the
    // instance from the mesh.
    CTestCarrier carrier;
};

// The attach world outlives a test. Clearing it on entry removes leftovers; clearing it on exit
// drops hooks and pointers that refer to the test's locals. Declare it first in a test, so that
// the final reset runs after the attached objects are gone.
struct TWorldScope
{
    TWorldScope() { GetAttachWorld() = TAttachWorld(); }
    ~TWorldScope() { GetAttachWorld() = TAttachWorld(); }
};

// Type 2 is on for the first value and off for the second, so {1, 1, 0} repeats every 2 s: 1.0 is
// still on, and 3.2 falls at 1.2, which is off. Type 3 is a triangle wave with the first value as
// its period, here 2, peaking at 1. Type 1 is on even with zero lengths, while type 2 with zero
// lengths and the unknown type 7 give 0.
TEST(AttachObject, IntervalsBlinkAndPulse)
{
    const float blink[3] = {1.0f, 1.0f, 0.0f};
    const struct
    {
        double time;
        float expected;
    } blinking[] = {{0.0, 1.0f}, {0.5, 1.0f}, {1.0, 1.0f}, {1.5, 0.0f}, {2.5, 1.0f}, {3.2, 0.0f}};
    for (const auto& c : blinking)
        EXPECT_FLOAT_EQ(EvaluateInterval(blink, c.time, 2), c.expected) << c.time;
    const float pulse[3] = {2.0f, 0.0f, 0.0f};
    const struct
    {
        double time;
        float expected;
    } pulsing[] = {{0.0, 0.0f}, {0.5, 0.5f}, {1.0, 1.0f}, {1.5, 0.5f}, {2.0, 0.0f}, {3.0, 1.0f}};
    for (const auto& c : pulsing)
        EXPECT_NEAR(EvaluateInterval(pulse, c.time, 3), c.expected, 1e-5f) << c.time;
    const float none[3] = {0.0f, 0.0f, 0.0f};
    EXPECT_FLOAT_EQ(EvaluateInterval(none, 1.0, 2), 0.0f);
    EXPECT_FLOAT_EQ(EvaluateInterval(none, 1.0, 1), 1.0f);
    EXPECT_FLOAT_EQ(EvaluateInterval(blink, 1.0, 7), 0.0f);
}

TEST(AttachObject, BlocksCompileWithTheirSizesAndDefaults)
{
    TAttached a({{"text", "text = \"Welcome aboard\" region = 2"},
                 {"sound", "filename = data/sounds/bell.wav volume = 3 looping = true"},
                 {"SPRITE", "colorOff = 10, 20, 30, 0 colorOn = 255, 240, 160 halfWidth = 0.5 halfHeight = 0.5"},
                 {"smoke", "smoketype = 1 frequency = 4 smokesize = 2 velocity = 1 duration = 3"},
                 {"particlesystem", "source = data/particles/Fire.psys triggerID = 0 trigger = 7"}});
    ASSERT_EQ(a.carrier.m_AttachObjects.size(), 5u);
    auto* text = dynamic_cast<CTriggeredText*>(a.carrier.m_AttachObjects[0]);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->GetCommon().m_TriggerId, -1);
    EXPECT_EQ(text->GetCommon().m_IntervalType, 1);
    std::vector<uint8_t> block;
    // A text block is 37 fixed bytes plus the characters, two for "Hi", and the returned size has
    // to match the bytes written.
    EXPECT_EQ(CTriggeredText().CompileParams(&block, "text = \"Hi\"", nullptr, COrientation()), 37u + 2u);
    EXPECT_EQ(block.size(), 39u);
    block.clear();
    EXPECT_EQ(CTriggeredSound().CompileParams(&block, "filename = a.wav volume = 3", nullptr, COrientation()), 48u);
    float volume;
    memcpy(&volume, block.data() + CTriggeredSound::VOLUME, 4);
    EXPECT_FLOAT_EQ(volume, 1.0f); // outside 0 < v <= 1 it is 1
    // The entry gives both triggerID = 0 and trigger = 7, and the 7 wins.
    EXPECT_EQ(dynamic_cast<CAttachParticleSystem*>(a.carrier.m_AttachObjects[4])->GetCommon().m_TriggerId, 7);
    EXPECT_EQ(CAttachSprite().CompileParams(nullptr, "", nullptr, COrientation()), 52u);
    EXPECT_EQ(CAttachSmoke().CompileParams(nullptr, "", nullptr, COrientation()), 52u);
    EXPECT_EQ(CAttachParticleSystem().CompileParams(nullptr, "", nullptr, COrientation()), 92u);
    EXPECT_EQ(CreateAttachObject("light"), nullptr);
    EXPECT_EQ(CreateAttachObject(nullptr), nullptr);
}

TEST(AttachObject, TheNodeWalkStopsAtAnUnknownKindOrTheNodesEnd)
{
    TAttached unknown(std::vector<std::pair<std::string, std::string>>{{"text", "text = \"a\""}});
    // Rebuild the node by hand: a valid entry, an unknown kind, then a valid one that is never reached.
    std::vector<uint8_t> data;
    // A node starts with a 4-byte count; an entry is a zero-terminated kind name followed by its
    // block.
    ASSERT_TRUE(CompileAttachNode({{"text", "text = \"a\""}}, nullptr, COrientation(), data));
    const uint32_t three = 3;
    memcpy(data.data(), &three, 4);
    const std::string bogus = "lamp";
    data.insert(data.end(), bogus.begin(), bogus.end());
    data.push_back(0);
    std::vector<uint8_t> tail;
    ASSERT_TRUE(CompileAttachNode({{"text", "text = \"b\""}}, nullptr, COrientation(), tail));
    // Leaves out the second node's own count, which would otherwise be read as part of an entry.
    data.insert(data.end(), tail.begin() + 4, tail.end());
    CMeshNode& node = unknown.mesh->m_Nodes.back();
    node.SetData(data.data(), uint32_t(data.size()));
    std::vector<CAttachObject*> list;
    ReadAttachObjects(&unknown.carrier, unknown.instance.get(), uint32_t(unknown.mesh->m_Nodes.size() - 1), list);
    // Nothing in the data tells where an unknown entry ends, so the walk gives up there and the
    // valid third entry is lost too.
    EXPECT_EQ(list.size(), 1u);
    // The caller owns the objects that ReadAttachObjects puts in the list.
    for (CAttachObject* o : list)
        delete o;
    list.clear();
    // A node cut inside its first block, and one whose count promises more than it holds.
    for (size_t cut : {size_t(10), data.size() - 1}) {
        // The count takes 4 bytes and "text" with its zero 5, so a cut at 10 leaves one byte of
        // the block. The other cut takes the last byte off the third entry.
        node.SetData(data.data(), uint32_t(cut));
        ReadAttachObjects(&unknown.carrier, unknown.instance.get(), uint32_t(unknown.mesh->m_Nodes.size() - 1), list);
        EXPECT_LE(list.size(), 1u) << cut;
        for (CAttachObject* o : list)
            delete o;
        list.clear();
    }
}

TEST(AttachObject, ATextWithMaxCountOneShowsOnce)
{
    TWorldScope scope;
    std::vector<std::string> shown;
    GetAttachWorld().m_AddText = [&](const char* text, int32_t region) {
        shown.push_back(std::string(text) + "@" + std::to_string(region));
    };
    TAttached a({{"text", "text = \"Lift open\" region = 3 waitTime = 0.5 maxCount = 1"},
                 {"text", "text = \"Again\" waitTime = 0.5 maxCount = 3"}});
    // 100 steps of 0.1 s make 10 s, far more than the 0.5 s waits need, so it is maxCount that
    // stops the texts at 1 and 3.
    for (int i = 0; i < 100; ++i)
        a.carrier.UpdateAttachObjects(0.1f);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Lift open@3"), 1);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Again@0"), 3);
}

TEST(AttachObject, ActivationFollowsTriggerCarrierAndInterval)
{
    TWorldScope scope;
    float trigger = 0.0f;
    // Hands out the address of a live value, so a later change to trigger reaches the sprite
    // without attaching it again; null means that there is no such trigger.
    GetAttachWorld().m_FindTrigger = [&](int32_t id) { return id == 5 ? &trigger : nullptr; };
    TAttached a({{"sprite", "triggerID = 5 eventType = 1 colorOff = 0, 0, 0, 0 colorOn = 200, 100, 50, 255 "
                            "halfWidth = 1 halfHeight = 1"},
                 {"sprite", "intervalType = 2 emitInterval = 1, 1, 0 colorOn = 255, 255, 255, 255"}});
    const CAttachObject& lamp = *a.carrier.m_AttachObjects[0];
    EXPECT_LE(lamp.GetActivation(), 0.0f); // the trigger is off
    trigger = 1.0f;
    EXPECT_FLOAT_EQ(lamp.GetActivation(), 0.0f); // the carrier's event value for type 1 is 0 ...
    a.carrier.m_Event = 0.5f;
    EXPECT_FLOAT_EQ(lamp.GetActivation(), 0.5f); // ... until it says otherwise
    // Halfway from all zeros, alpha 255 and colour 200, 100, 50 become 127, 100, 50, 25, packed as
    // 7F 64 32 19. The 127.5 is cut, not rounded up.
    EXPECT_EQ(static_cast<const CAttachSprite&>(lamp).ColorAt(0.5f), 0x7F643219u);
    // Names no event type and still reaches 1 while m_Event is 0.5, so the default is type 0.
    const CAttachObject& blinker = *a.carrier.m_AttachObjects[1];
    GetAttachWorld().m_GameTime = 0.5;
    EXPECT_FLOAT_EQ(blinker.GetActivation(), 1.0f);
    GetAttachWorld().m_GameTime = 1.5;
    EXPECT_FLOAT_EQ(blinker.GetActivation(), 0.0f);
}

// A carrier that is a moving body, as the physics' bodies are.
class CMovingCarrier : public CAttachObjectCarrier, public IRigidBodyMotion
{
public:
    TVector3 GetBodyPosition() const override { return {}; }
    TVector3 GetBodyVelocity() const override { return {2.0f, 0.0f, 0.0f}; }
};

TEST(AttachObject, SmokeFromAMovingBodyLeavesWithTheBodysSpeed)
{
    TWorldScope scope;
    CContactEffects effects(nullptr);
    GetAttachWorld().m_Effects = &effects;
    for (bool moving : {false, true}) {
        auto mesh = scenetest::PreparedCube(1.0f);
        CMeshNode node;
        node.m_Type = MESH_NODE_ATTACH_OBJECTS;
        std::vector<uint8_t> data;
        ASSERT_TRUE(CompileAttachNode({{"smoke", "smoketype = 1 frequency = 1000 smokesize = 1 velocity = 1.5"}},
                                      mesh.get(), node.m_Transform, data));
        node.SetData(data.data(), uint32_t(data.size()));
        mesh->AddNode(node, false);
        CMeshInstance instance;
        instance.Init(mesh.get());
        CMovingCarrier body;
        CTestCarrier still;
        // The cast gives both branches one type. The objects see just a carrier, so whether it is
        // a moving body has to be found out at run time.
        CAttachObjectCarrier& carrier = moving ? static_cast<CAttachObjectCarrier&>(body) : still;
        AttachMeshObjects(&carrier, &instance);
        // Both rounds share one puff system, and the first round's puff may still be there in the
        // second, so only the difference counts.
        const int32_t before = effects.GetPuffSystem().GetCount(PUFF_SMOKE);
        GetAttachWorld().m_GameTime += 0.1;
        carrier.RenderAttachObjects(nullptr);
        ASSERT_EQ(effects.GetPuffSystem().GetCount(PUFF_SMOKE), before + 1);
        // Up the node's z axis at its speed, plus the body's velocity when the carrier moves.
        const TVector3 expected = moving ? TVector3(2.0f, 0.0f, 1.5f) : TVector3(0.0f, 0.0f, 1.5f);
        bool found = false;
        // Puffs are linked by index through m_Next, and a negative index ends the list.
        for (int32_t i = effects.GetPuffSystem().GetHead(PUFF_SMOKE); i >= 0 && !found;) {
            const TPuffRecord& r = effects.GetPuffSystem().GetRecord(i);
            found = r.m_Velocity == expected;
            i = r.m_Next;
        }
        EXPECT_TRUE(found) << (moving ? "moving" : "still");
        for (CAttachObject* object : carrier.m_AttachObjects)
            delete object;
        // Emptied after the deletes, so the carrier holds no dangling pointers when it is
        // destroyed.
        carrier.m_AttachObjects.clear();
    }
}

TEST(AttachObject, SmokeAddsPuffsByItsKind)
{
    TWorldScope scope;
    CContactEffects effects(nullptr);
    GetAttachWorld().m_Effects = &effects;
    TAttached a({{"smoke", "smoketype = 1 frequency = 1000 smokesize = 1 velocity = 1 duration = 2"},
                 {"smoke", "smoketype = 4 frequency = 1000 smokesize = 1 velocity = 1 duration = 2"}});
    for (int i = 1; i <= 10; ++i) {
        GetAttachWorld().m_GameTime = i * 0.1;
        a.carrier.RenderAttachObjects(nullptr);
    }
    // Ten render calls give ten puffs: a call adds one even at a frequency of 1000, and the clock
    // has moved on by 0.1 s before each.
    EXPECT_EQ(static_cast<CAttachSmoke*>(a.carrier.m_AttachObjects[0])->m_Emitted, 10);
    EXPECT_EQ(static_cast<CAttachSmoke*>(a.carrier.m_AttachObjects[1])->m_Emitted, 0); // kind 4 emits nothing
    EXPECT_EQ(effects.GetPuffSystem().GetCount(PUFF_SMOKE), 10);
}

} // namespace

namespace {

// The mesh compiler writes attach objects from recipe lines; the file keeps them and a carrier brings them up.
TEST(AttachObject, CompiledRecipesCarryTheirAttachObjects)
{
    const char* recipe = "mesh lamp\nmaterial a ff808080\nbox a 0 0 0 1 1 1\n"
                         "attachobject sprite 0.5 0.5 2 colorOn = 255, 230, 150 halfWidth = 0.4 halfHeight = 0.4 "
                         "eventType = 1\n"
                         "attachobject particlesystem 0.5 0.5 3 source = data/particles/ChimneySmoke.psys\n";
    std::string error;
    auto compiled = CompileMeshRecipe(recipe, "lamp.recipe", error);
    ASSERT_NE(compiled, nullptr) << error;
    // Writing and parsing take the nodes through the file format, so the checks below see what a
    // loaded mesh has, not what the compiler held in memory.
    const std::vector<uint8_t> bytes = compiled->Write();
    CMesh mesh;
    ASSERT_TRUE(mesh.Parse(bytes.data(), bytes.size()));
    std::vector<int32_t> nodes;
    mesh.CollectNodesByType(MESH_NODE_ATTACH_OBJECTS, nodes);
    // Each attachobject line becomes a node of its own, placed at the line's three numbers, unlike
    // TAttached, which packs its entries into one node.
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(mesh.m_Nodes[size_t(nodes[0])].m_Transform.m_Position, TVector3(0.5f, 0.5f, 2.0f));
    CMeshInstance instance;
    instance.Init(&mesh);
    CTestCarrier carrier;
    AttachMeshObjects(&carrier, &instance);
    ASSERT_EQ(carrier.m_AttachObjects.size(), 2u);
    EXPECT_NE(dynamic_cast<CAttachSprite*>(carrier.m_AttachObjects[0]), nullptr);
    EXPECT_EQ(carrier.m_AttachObjects[0]->GetCommon().m_EventType, 1);
    EXPECT_NE(dynamic_cast<CAttachParticleSystem*>(carrier.m_AttachObjects[1]), nullptr);
    std::string bad;
    // An unknown kind makes the compiler reject the whole recipe, whereas the run-time walk keeps
    // the entries before it.
    EXPECT_EQ(CompileMeshRecipe("mesh x\nattachobject lamp 0 0 0 a = 1\n", "x.recipe", bad), nullptr);
}

} // namespace
