// The world's layer walk, object registry and message delivery in local mode.
#include "hub/GameWorld.h"
#include "core/InputMan.h"
#include "hub/GameActionLayer.h"
#include "net/Player.h"
#include "net/SessionManager.h"
#include "platform/DebugOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Collects the debug lines of one test.
class CDebugCapture
{
public:
    // Tests that use a capture declare it before the world. It therefore sees lines written while
    // the world is built, and it outlives the world.
    CDebugCapture()
    {
        PlatformSetDebugEcho(false);
        PlatformSetDebugSink([this](const char* text) { m_Lines.emplace_back(text); });
    }
    ~CDebugCapture()
    {
        // The sink refers to this object, so it has to be removed before the line vector is
        // destroyed.
        PlatformSetDebugSink({});
        PlatformSetDebugEcho(true);
    }
    // Counts exact matches, newline included, so a test can also notice a line that was written
    // twice.
    int Count(const std::string& line) const
    {
        return static_cast<int>(std::count(m_Lines.begin(), m_Lines.end(), line));
    }
    std::vector<std::string> m_Lines;
};

// A layer that records what the world does to it. The log may be null; otherwise it must outlive
// the layer, because the destructor writes to it as well.
class CTestLayer : public CGameActionLayer
{
public:
    explicit CTestLayer(std::vector<std::string>* log, std::string name) : m_Log(log), m_Name(std::move(name)) {}
    ~CTestLayer() override
    {
        if (m_Log)
            m_Log->push_back(m_Name + " deleted");
    }
    bool BlocksLayersBelow() override { return m_Blocks; }
    void HandleInput(const TInputEvent& event) override { ++m_Events; }
    void Update(float dt) override
    {
        ++m_Updates;
        if (m_Log)
            m_Log->push_back(m_Name + " update");
        // Runs inside the world's walk over the layers, which lets a test change the stack in the
        // middle of a tick.
        if (m_OnUpdate)
            m_OnUpdate();
    }
    const char* GetName() override { return m_Name.c_str(); }

    std::vector<std::string>* m_Log;
    std::string m_Name;
    bool m_Blocks = false;
    int m_Events = 0;
    int m_Updates = 0;
    std::function<void()> m_OnUpdate;
};

// An object that records its calls. Its answer to a message is fixed at construction, and for a
// creation message a false answer makes the world delete it.
class CTestObject : public CGameObject
{
public:
    explicit CTestObject(bool accept = true, int* deletions = nullptr) : m_Accept(accept), m_Deletions(deletions)
    {
        SetFlags(true, false, false, false, false, false, false);
    }
    ~CTestObject() override
    {
        // The counter is optional; objects that a test makes directly leave it null.
        if (m_Deletions)
            ++*m_Deletions;
    }
    void OnAdded(bool announce) override { m_Added.push_back(announce); }
    bool HandleMessage(int32_t sender, TMessageHeader* message) override
    {
        // Recorded before the answer is given, so refused messages are listed too. Only the type
        // is kept, because the message lies in a buffer that AllocMessage hands out again.
        m_Handled.push_back(message->type);
        return m_Accept;
    }
    const char* GetName() override { return "CTestObject"; }

    bool m_Accept;
    int* m_Deletions;
    // One entry per OnAdded call, holding its announce value; an empty list means the object was
    // never added.
    std::vector<bool> m_Added;
    std::vector<int> m_Handled;
};

// A world whose factory makes test objects for type 200 (accepted) and 201 (refused).
class CTestWorld : public CGameWorld
{
public:
    CTestWorld() : CGameWorld(nullptr, nullptr) {}
    // Each object made here stays listed in m_Created even after the world deletes it. For the
    // refused type 201 only the number of entries may be used, not the pointer.
    CGameObject* CreateObject(uint8_t objectType) override
    {
        if (objectType == 200 || objectType == 201) {
            auto* object = new CTestObject(objectType == 200, &m_Deletions);
            m_Created.push_back(object);
            return object;
        }
        return CGameWorld::CreateObject(objectType);
    }
    int m_Deletions = 0;
    std::vector<CTestObject*> m_Created;
};

// Builds a message that is just a header. The header fields are set by hand because AllocMessage
// fills the memory with 0xCD. The world has a single message buffer, so each message must be sent
// before the next one is made.
TMessageHeader* MakeMessage(CGameWorld& world, int32_t target, uint8_t type, uint8_t objectType = 0)
{
    TMessageHeader* m = world.AllocMessage(sizeof(TMessageHeader));
    m->size = sizeof(TMessageHeader);
    m->target = target;
    m->type = type;
    m->sender = 0;
    m->objectType = objectType;
    return m;
}

} // namespace

TEST(GameWorld, ResetRegistersTheSessionManagerAsObjectOne)
{
    CDebugCapture capture;
    CTestWorld world;
    EXPECT_NE(world.GetSessionManager(), nullptr);
    // The session manager took ID 1 while the world was being built, so objects start at 2.
    EXPECT_EQ(world.GetNextId(), 2);
    EXPECT_EQ(world.GetNetworkMode(), 1);
    EXPECT_EQ(capture.Count("GameWorld: Added New Object, <Session Manager>, ID = 1.\n"), 1);
}

TEST(GameWorld, IdAssignmentInLocalMode)
{
    CDebugCapture capture;
    CTestWorld world;
    auto* a = new CTestObject();
    auto* b = new CTestObject();
    auto* c = new CTestObject();
    // -1 asks the world to choose the ID, and the next free one is 2.
    EXPECT_EQ(world.AddObject(a, -1), 2);
    EXPECT_EQ(world.AddObject(b, 50), 50);
    // A given ID above the counter moves it on, so automatic IDs cannot run into 50 later. The
    // lower ID 10 does not pull it back.
    EXPECT_EQ(world.GetNextId(), 51);
    EXPECT_EQ(world.AddObject(c, 10), 10);
    EXPECT_EQ(world.GetNextId(), 51);
    EXPECT_EQ(world.FindObject(50), b);
    EXPECT_EQ(a->m_Added, std::vector<bool>{true});
    EXPECT_EQ(capture.Count("GameWorld: Added New Object, CTestObject, ID = 50.\n"), 1);
}

TEST(GameWorld, ATakenIdKeepsItsObjectAndRefusesTheNewcomer)
{
    CDebugCapture capture;
    CTestWorld world;
    auto* first = new CTestObject();
    ASSERT_EQ(world.AddObject(first, 7), 7);
    auto* second = new CTestObject();
    // 0 means refused. The newcomer gets no OnAdded call and the world does not take it over.
    EXPECT_EQ(world.AddObject(second, 7), 0);
    EXPECT_TRUE(second->m_Added.empty());
    EXPECT_EQ(world.FindObject(7), first);
    delete second; // refused: still the caller's
}

TEST(GameWorld, MessagesToObjects)
{
    CDebugCapture capture;
    CTestWorld world;
    auto* object = new CTestObject();
    const int32_t id = world.AddObject(object, -1);

    world.SendMessage(id, MakeMessage(world, id, 5), true, true);
    EXPECT_EQ(object->m_Handled, std::vector<int>{5});

    world.SendMessage(id, MakeMessage(world, id, MSG_DESTROY), true, true);
    EXPECT_EQ(object->m_Handled, std::vector<int>{5}); // destroy is the world's, not the object's
    // Destroy only marks the object here, which is why its flags can still be read through the
    // pointer.
    EXPECT_TRUE(object->m_Flags & OBJECT_PENDING_DELETE);
    EXPECT_EQ(
        capture.Count("GameWorld: Handling Destroy Message for Object ID=" + std::to_string(id) + ", CTestObject\n"),
        1);

    // Type 5 does not create anything, so a missing target leads to a warning and no new object.
    world.SendMessage(999, MakeMessage(world, 999, 5), true, true);
    EXPECT_EQ(capture.Count("GameWorld: warning: Object ID 999 Does not Exist to Receive Message!!!\n"), 1);
    EXPECT_EQ(world.FindObject(999), nullptr);
}

TEST(GameWorld, CreationMessagesForMissingIds)
{
    CDebugCapture capture;
    CTestWorld world;
    // A creation message is acted on because its target does not exist; the missing ID is not
    // given to the new object.
    world.SendMessage(500, MakeMessage(world, 500, MSG_CREATE_ANNOUNCE, 200), true, true);
    ASSERT_EQ(world.m_Created.size(), 1u);
    CTestObject* announced = world.m_Created[0];
    EXPECT_EQ(world.FindObject(2), announced); // next free id in local mode, not the target id
    EXPECT_EQ(world.FindObject(500), nullptr);
    EXPECT_EQ(announced->m_Added, std::vector<bool>{true});

    world.SendMessage(501, MakeMessage(world, 501, MSG_CREATE_QUIET, 200), true, true);
    ASSERT_EQ(world.m_Created.size(), 2u);
    // The message type decides what OnAdded receives: true for the announcing kind, false for the
    // quiet one.
    EXPECT_EQ(world.m_Created[1]->m_Added, std::vector<bool>{false});

    world.SendMessage(502, MakeMessage(world, 502, MSG_CREATE_ANNOUNCE, 201), true, true);
    EXPECT_EQ(world.m_Deletions, 1); // refused: deleted at once
    // IDs 2 and 3 went to the two accepted objects, so 4 was the next one; the refused object must
    // not remain registered there.
    EXPECT_EQ(world.FindObject(4), nullptr);

    world.SendMessage(503, MakeMessage(world, 503, MSG_CREATE_ANNOUNCE, 77), true, true); // nothing made for 77
    // Type 77 goes to the base factory. The three entries are the two accepted objects and the
    // refused one.
    EXPECT_EQ(world.m_Created.size(), 3u);
}

TEST(GameWorld, ShortMessagesAreDroppedAndSendsToAnUnconnectedIdGoNowhere)
{
    CDebugCapture capture;
    CTestWorld world;
    auto* object = new CTestObject();
    const int32_t id = world.AddObject(object, -1);
    TMessageHeader* shortMessage = MakeMessage(world, id, 5);
    // Less than the 14-byte header, whose size appears in the log line further down, so the object
    // never sees the message.
    shortMessage->size = 8;
    world.SendMessage(id, shortMessage, true, true);
    EXPECT_TRUE(object->m_Handled.empty());

    TMessageHeader* truncatedCreate = MakeMessage(world, 600, MSG_CREATE_ANNOUNCE, 200);
    // One byte short of a full header, the closest size that must be dropped; nothing is created
    // even though type 200 is known.
    truncatedCreate->size = 13;
    world.SendMessage(600, truncatedCreate, true, true);
    EXPECT_TRUE(world.m_Created.empty());

    TMessageHeader* m = MakeMessage(world, id, 6);
    // The first argument decides where the message goes. The header still names a registered
    // object, but with -2 it is not delivered there; the header's target appears only in the
    // warning.
    world.SendMessage(-2, m, true, true);
    EXPECT_TRUE(object->m_Handled.empty());
    EXPECT_EQ(capture.Count("CGameWorld: Warning - ignoring send to unitialized network ID, objID=" +
                            std::to_string(id) + ", type=6, size=14\n"),
              1);
}

TEST(GameWorld, AllocMessageReusesOneBufferFilledWithCD)
{
    CTestWorld world;
    auto* big = reinterpret_cast<uint8_t*>(world.AllocMessage(100));
    // Clearing the buffer makes the next fill visible: the first 10 bytes turn to 0xCD while byte
    // 10 stays 0, so only the requested length is filled. A pointer from an earlier call refers to
    // the same memory and loses its contents.
    memset(big, 0, 100);
    auto* small = reinterpret_cast<uint8_t*>(world.AllocMessage(10));
    EXPECT_EQ(big, small);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(small[i], 0xCD);
    EXPECT_EQ(small[10], 0);
}

TEST(GameWorld, OwnerChains)
{
    CDebugCapture capture;
    CTestWorld world;
    auto* player = new CPlayer();
    player->SetFlags(true, false, false, false, false, false, false);
    const int32_t playerId = world.AddObject(player, -1);
    auto* vehicle = new CTestObject();
    world.AddObject(vehicle, -1);
    auto* gun = new CTestObject();
    world.AddObject(gun, -1);
    vehicle->SetOwner(playerId);
    gun->SetOwner(vehicle->m_Id);
    // The walk goes from the gun to the vehicle and on to the player, where it ends with the
    // player's ID.
    EXPECT_EQ(gun->GetOwnerPlayerId(), playerId);
    auto* orphan = new CTestObject();
    world.AddObject(orphan, -1);
    orphan->SetOwner(4242); // not registered
    EXPECT_EQ(orphan->GetOwnerPlayerId(), -1);
    // An ownership cycle ends the walk instead of hanging it.
    vehicle->SetOwner(gun->m_Id);
    // The gun and the vehicle now own each other. The player is still registered, but no link
    // leads to it any more.
    EXPECT_EQ(gun->GetOwnerPlayerId(), -1);
}

TEST(GameWorld, SetFlagsTable)
{
    CGameObject o;
    o.SetFlags(true, true, true, true, true, false, true);
    // Six set arguments give seven bits. The sixth is off here and yet 0x200 is set, which the
    // next call gets from the sixth alone, so 0x200 has more than one source.
    EXPECT_EQ(o.m_Flags, 0x1u | 0x200u | 0x2u | 0x8u | 0x4u | 0x20u | 0x100u);
    o.SetFlags(false, false, false, false, false, true, false);
    // The bits of the first call are gone, so SetFlags replaces these flags and does not add to
    // them.
    EXPECT_EQ(o.m_Flags, 0x200u);
    o.SetFlags(false, false, false, false, false, false, false);
    EXPECT_EQ(o.m_Flags, 0u);
}

TEST(GameWorld, BlockingLayerKeepsEventsFromLayersBelowButAllAreUpdated)
{
    CDebugCapture capture;
    std::vector<std::string> log;
    CTestWorld world;
    CInputMan input;
    world.SetInputMan(&input);
    auto* bottom = new CTestLayer(&log, "bottom");
    auto* middle = new CTestLayer(&log, "middle");
    auto* top = new CTestLayer(&log, "top");
    middle->m_Blocks = true;
    world.AddLayer(bottom);
    world.AddLayer(middle);
    // The layer added last is on top and is visited first.
    world.AddLayer(top);
    EXPECT_EQ(capture.Count("Adding Layer\n"), 3);
    input.m_Events = {TInputEvent{5, 0, 0, 1}, TInputEvent{-5, 0, 0, 1}};
    world.Tick(0.033f);
    EXPECT_EQ(top->m_Events, 2);
    // A blocking layer still receives the events itself; only the layers under it go without.
    EXPECT_EQ(middle->m_Events, 2);
    EXPECT_EQ(bottom->m_Events, 0);
    // The mark is set on the layer that was cut off, not on the one that blocks.
    EXPECT_EQ(bottom->m_InputBlocked, 1);
    EXPECT_EQ(middle->m_InputBlocked, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"top update", "middle update", "bottom update"}));
    // The tick uses up the queue, so the same events are not delivered again on the next one.
    EXPECT_TRUE(input.m_Events.empty());
}

TEST(GameWorld, PendingDeleteLayerGoesBeforeLayersBelowAreUpdated)
{
    CDebugCapture capture;
    std::vector<std::string> log;
    CTestWorld world;
    auto* bottom = new CTestLayer(&log, "bottom");
    auto* top = new CTestLayer(&log, "top");
    world.AddLayer(bottom);
    world.AddLayer(top);
    // This only marks the layer. The deletion happens when the next tick reaches it, and it gets
    // no last update.
    top->MarkDeleted();
    world.Tick(0.033f);
    EXPECT_EQ(log, (std::vector<std::string>{"top deleted", "bottom update"}));
    EXPECT_EQ(capture.Count("Erasing Layer\n"), 1);
    EXPECT_EQ(world.GetLayers().size(), 1u);
}

TEST(GameWorld, LayerInsertedDuringUpdateSitsAboveAndWaitsForTheNextTick)
{
    CDebugCapture capture;
    std::vector<std::string> log;
    CTestWorld world;
    auto* bottom = new CTestLayer(&log, "bottom");
    auto* top = new CTestLayer(&log, "top");
    world.AddLayer(bottom);
    world.AddLayer(top);
    CTestLayer* inserted = nullptr;
    bottom->m_OnUpdate = [&] {
        // The hook runs on every tick, so without this test the second one would insert another
        // layer.
        if (!inserted) {
            inserted = new CTestLayer(&log, "inserted");
            world.InsertLayer(inserted);
        }
    };
    world.Tick(0.033f);
    ASSERT_NE(inserted, nullptr);
    // The new layer goes directly above the one being updated. The walk moves downwards and has
    // already passed that place, so the first tick does not update it.
    EXPECT_EQ(world.GetLayers(), (std::vector<CGameActionLayer*>{bottom, inserted, top}));
    EXPECT_EQ(inserted->m_Updates, 0);
    world.Tick(0.033f);
    EXPECT_EQ(inserted->m_Updates, 1);
}

TEST(GameWorld, InactiveLayerStaysButIsNeitherUpdatedNorGivenEvents)
{
    CTestWorld world;
    CInputMan input;
    world.SetInputMan(&input);
    auto* layer = new CTestLayer(nullptr, "sleeping");
    // Inactive differs from deleted: the tick passes over the layer but leaves it in the stack.
    layer->m_Active = 0;
    world.AddLayer(layer);
    input.m_Events = {TInputEvent{3, 0, 0, 1}};
    world.Tick(0.033f);
    EXPECT_EQ(layer->m_Updates, 0);
    EXPECT_EQ(layer->m_Events, 0);
    EXPECT_TRUE(world.HasLayers());
}

TEST(GameWorld, MarkAllLayersDeletedEmptiesTheStackInOneTick)
{
    CDebugCapture capture;
    CTestWorld world;
    world.AddLayer(new CTestLayer(nullptr, "a"));
    world.AddLayer(new CTestLayer(nullptr, "b"));
    world.MarkAllLayersDeleted();
    world.Tick(0.033f);
    EXPECT_FALSE(world.HasLayers());
    // Both layers go in the same walk, so erasing one must not make the world skip the next.
    EXPECT_EQ(capture.Count("Erasing Layer\n"), 2);
}

TEST(GameWorld, BringLayerIntoFocusMovesTheTickedLayerToTheTop)
{
    CDebugCapture capture;
    std::vector<std::string> log;
    CTestWorld world;
    auto* bottom = new CTestLayer(&log, "bottom");
    auto* top = new CTestLayer(&log, "top");
    world.AddLayer(bottom);
    world.AddLayer(top);
    // Each starting value is the opposite of the expected result, so the checks also show that
    // both hooks ran.
    bool moved = false, again = true;
    // BringLayerIntoFocus takes no layer; it acts on the one being updated, so it is called from
    // inside an update.
    bottom->m_OnUpdate = [&] { moved = world.BringLayerIntoFocus(); };
    top->m_OnUpdate = [&] {
        // The top layer is visited first and asks while it is still last in the list. The
        // condition keeps it from moving itself back up should it be updated after the bottom
        // layer has passed it.
        if (world.GetLayers().back() == top)
            again = world.BringLayerIntoFocus();
    };
    world.Tick(0.033f);
    EXPECT_TRUE(moved);
    EXPECT_FALSE(again); // the top layer is already on top
    EXPECT_EQ(world.GetLayers(), (std::vector<CGameActionLayer*>{top, bottom}));
    EXPECT_EQ(capture.Count("Bringing Layer Into Focus\n"), 1);
}

TEST(GameWorld, CurrentCameraWithoutCamerasIsTheDefaultAndViewSizeIsTheClientSize)
{
    CTestWorld world;
    CGenericCam* camera = world.GetCurrentCamera();
    EXPECT_NE(camera, nullptr);
    // A second call returns the same camera, so the default is not made anew each time.
    EXPECT_EQ(world.GetCurrentCamera(), camera);
    // Compared with the client size and not with fixed numbers, so the test does not depend on a
    // particular window size.
    EXPECT_EQ(world.GetViewWidth(), world.GetClientWidth());
    EXPECT_EQ(world.GetViewHeight(), world.GetClientHeight());
}
