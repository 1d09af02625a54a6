// Inventories: limits, selection, mounts, the use codes, aiming by the target search, and the host's and clients'
// copies kept in step through the item-use and inventory messages of the session codec.
#include "objects/Inventory.h"
#include "core/BoundedObject.h"
#include "core/Camera.h"
#include "hub/GameWorld.h"
#include "hub/GenericCam.h"
#include "hub/SessionLink.h"
#include "net/Player.h"
#include "net/SessionLink.h"
#include "net/SessionManager.h"
#include "net/SessionMessages.h"
#include "objects/ItemType.h"
#include "scene/Mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Stands in for a real item and records what the inventory asks of it. The two switches let a test
// make the item refuse a use or a general mount without changing anything else.
class CTestItem : public CItemType
{
public:
    // A null mount means that the item is used without one. Just that fact is kept, because the
    // transform itself may not outlive the call.
    void Use(CGameObject*, CBoundedObject*, const COrientation* mount, const TVector3* aim, int32_t) override
    {
        ++m_Uses;
        m_LastMounted = mount != nullptr;
    }
    // Has no side effects, so m_Uses stays unchanged when the inventory asks and is refused.
    bool CanUse(CGameObject*, CBoundedObject*, const COrientation*, const TVector3*, int32_t) override
    {
        return m_Allow;
    }
    bool AcceptsMount(const CMeshNode& mount) override { return m_AcceptsGeneral; }
    int32_t m_Uses = 0;
    bool m_LastMounted = false;
    bool m_Allow = true;
    bool m_AcceptsGeneral = true;
};

// A plain item: stored, counted, consumed.
CTestItem* Register(uint32_t maximum = 10)
{
    // The registry takes ownership, and the raw pointer is read out before the move empties the
    // unique_ptr. It stays valid until ClearItemTypes, which the fixture calls after its world is
    // gone.
    auto item = std::make_unique<CTestItem>();
    item->m_MaximumCount = maximum;
    item->m_Consumes = true;
    CTestItem* raw = item.get();
    EXPECT_GE(RegisterItemType(std::move(item)), 0);
    return raw;
}

// Inventories and messages name a type by its index in the registry, while the tests hold
// pointers. The result is -1 for a type that is not registered.
int32_t IndexOf(const CItemType* type)
{
    for (int32_t i = 0; i < GetItemTypeCount(); ++i)
        if (GetItemType(i) == type)
            return i;
    return -1;
}

// A transport that keeps what is sent.
struct TSent
{
    int32_t connection;
    bool reliable;
    // The whole message with its header, copied because the sender's buffer need not last beyond
    // the call.
    std::vector<uint8_t> bytes;
};

class CRecordingTransport : public INetTransport
{
public:
    // Keeps a reference to the link's list, so the link has to outlive the transports. The fixture
    // ensures this by destroying the world first.
    explicit CRecordingTransport(std::vector<TSent>& sent) : m_Sent(sent) {}
    void Send(int32_t connection, TMessageHeader* message, bool reliable, bool) override
    {
        const auto* p = reinterpret_cast<const uint8_t*>(message);
        // The size in the header counts the header too, so copying that many bytes from its start
        // takes the complete message.
        m_Sent.push_back({connection, reliable, std::vector<uint8_t>(p, p + message->size)});
    }
    void Update(uint32_t) override {}
    void Shutdown() override {}
    void GetByteCounts(uint32_t out[4]) const override
    {
        for (int i = 0; i < 4; ++i)
            out[i] = 0;
    }

private:
    std::vector<TSent>& m_Sent;
};

class CRecordingLink : public CSessionLink
{
public:
    // The transports share one list, so messages to different connections appear in the order in
    // which they were sent.
    INetTransport* CreateTransport(int32_t, CGameWorld*) override { return new CRecordingTransport(m_Sent); }
    std::vector<TSent> m_Sent;
};

// Both a game object and a bounded object, because SetOwner takes these two sides as separate
// arguments. Each base has its own m_Flags, so the tests name the base when they set one.
class COwner : public CGameObject, public CBoundedObject
{
public:
    COwner() { SetFlags(true, false, false, false, false, true, false); }
};

// A world with the local session and an inventory owner registered in it; the session link records what leaves.
class InventoryTest : public ::testing::Test
{
protected:
    InventoryTest() : m_Previous(GetSessionLink())
    {
        // Comes before the world and its session are built, so that the transports they ask for
        // are the recording ones.
        SetSessionLink(&m_Link);
        // Drops types that may remain from elsewhere in the process, so the first type registered
        // in a test gets index 0.
        ClearItemTypes();
        m_World = std::make_unique<CGameWorld>(nullptr, nullptr);
        m_World->SetNetworkMode(1);
        m_Session = m_World->GetSessionManager();
        m_Session->Setup(3, 4, true, true, false, nullptr, nullptr, false);
        m_Session->JoinLocalPlayer("", 0, 0);
        m_Owner = new COwner();
        m_World->AddObject(m_Owner, -1);
        // The same object fills both owner roles, and 100 is the capacity that Add checks costs
        // against.
        m_Inventory.SetOwner(m_Owner, m_Owner, 100.0f);
    }
    ~InventoryTest() override
    {
        // The order matters: the world goes while the recording link is still installed, since its
        // teardown reaches the item registry through the session layer. The types go next, and the
        // earlier link is put back last.
        m_World.reset();
        ClearItemTypes();
        SetSessionLink(m_Previous);
    }
    // Makes the owner the local player's current avatar.
    void DriveOwner()
    {
        CPlayer* player = m_Session->GetLocalPlayer();
        // A failed assertion in a helper leaves the helper alone, not the test that called it.
        ASSERT_NE(player, nullptr);
        player->AddAvatar(m_Owner->m_Id);
        // The current avatar is an index into m_Avatars, not an object id. The one just added is
        // the last element.
        player->m_CurrentAvatar = int32_t(player->m_Avatars.size()) - 1;
        ASSERT_TRUE(m_Owner->IsLocalPlayerAvatar());
    }
    // Mount nodes of the given kinds, in order.
    void SetMountNodes(const std::vector<std::pair<int32_t, int32_t>>& nodes)
    {
        for (auto [kind, item] : nodes) {
            CMeshNode node;
            node.m_Type = kind;
            // The x coordinate is the node's own index, taken before it is added, so a transform
            // shows which node it came from.
            node.m_Transform.m_Position = TVector3(float(m_Mesh.m_Nodes.size()), 0.0f, 1.0f);
            // A negative item leaves the node without data. For an item mount the single byte
            // names the one type that may use it.
            if (item >= 0) {
                const uint8_t byte = static_cast<uint8_t>(item);
                node.SetData(&byte, 1);
            }
            m_Mesh.m_Nodes.push_back(node);
        }
        // Called once the nodes are in place. The inventory keeps the frame's address, so a test
        // can move m_Frame afterwards and the mounts follow.
        m_Inventory.SetMounts(&m_Mesh, &m_Frame);
    }

    ISessionLink* m_Previous;
    CRecordingLink m_Link;
    std::unique_ptr<CGameWorld> m_World;
    CSessionManager* m_Session = nullptr;
    COwner* m_Owner = nullptr;
    CInventory m_Inventory;
    CMesh m_Mesh;
    COrientation m_Frame;
};

TEST_F(InventoryTest, RegistryAnswersNullOutsideItsRangeAndEmptiesOnClear)
{
    CTestItem* item = Register();
    EXPECT_EQ(GetItemTypeCount(), 1);
    EXPECT_EQ(GetItemType(0), item);
    EXPECT_EQ(GetItemType(-1), nullptr);
    EXPECT_EQ(GetItemType(1), nullptr);
    // The world's nuke reaches the registry through the session layer.
    GetSessionLink()->ClearItemTypes();
    EXPECT_EQ(GetItemTypeCount(), 0);
    EXPECT_EQ(GetItemType(0), nullptr);
    // Fills the indices 0 to 255, all that one byte can name, so that the next registration has to
    // fail.
    for (int i = 0; i < 256; ++i)
        RegisterItemType(std::make_unique<CTestItem>());
    EXPECT_EQ(RegisterItemType(std::make_unique<CTestItem>()), -1) << "an index is one byte on the wire";
    EXPECT_EQ(RegisterItemType(nullptr), -1);
}

TEST_F(InventoryTest, AddLimitsTheCountSelectsTheFirstEntryAndChecksCapacity)
{
    CTestItem* three = Register(3);
    // Asking for more than the maximum is not a failure: the count is cut from 5 to 3 and the call
    // still reports success.
    EXPECT_TRUE(m_Inventory.Add(IndexOf(three), 5));
    EXPECT_EQ(m_Inventory.GetCount(IndexOf(three)), 3);
    EXPECT_EQ(m_Inventory.GetSelectedIndex(), 0);
    EXPECT_EQ(m_Inventory.GetSelectedItemType(), three);
    EXPECT_TRUE(m_Inventory.Add(IndexOf(three), 2));
    EXPECT_EQ(m_Inventory.GetCount(IndexOf(three)), 3) << "more of the same stays within the maximum";

    struct TCase
    {
        float capacity, cost;
        int32_t n;
        bool added;
    };
    // The total cost must stay strictly below the capacity. Four units at 2 cost 8 and fit in 10,
    // while five cost exactly 10 and do not. For the same reason a free item is refused when the
    // capacity is 0.
    const TCase cases[] = {{10, 2, 4, true}, {10, 2, 5, false}, {10, 0, 1000, true}, {0, 0, 1, false}};
    for (const TCase& c : cases) {
        // A new inventory for each case, so nothing stored earlier counts against its capacity.
        CInventory inventory;
        inventory.SetOwner(m_Owner, m_Owner, c.capacity);
        // The high maximum keeps the count limit out of the way, even for the case with 1000
        // units.
        CTestItem* item = Register(10000);
        item->m_Cost = c.cost;
        EXPECT_EQ(inventory.Add(IndexOf(item), c.n), c.added) << c.capacity << " " << c.cost << " " << c.n;
    }
    // The count is one past the last valid index.
    EXPECT_FALSE(m_Inventory.Add(GetItemTypeCount(), 1)) << "an unregistered type";
    EXPECT_FALSE(m_Inventory.Add(IndexOf(three), 0));
}

TEST_F(InventoryTest, InstantItemsAreUsedAtOnceAndNeverStored)
{
    CTestItem* item = Register();
    item->m_Instant = true;
    // Three units mean three uses during the call itself. Nothing is stored, so there is no entry
    // that could be selected or used later.
    EXPECT_TRUE(m_Inventory.Add(IndexOf(item), 3));
    EXPECT_EQ(item->m_Uses, 3);
    EXPECT_TRUE(m_Inventory.GetEntries().empty());
}

TEST_F(InventoryTest, UsingTheLastUnitRemovesTheEntryAndWrapsTheSelection)
{
    CTestItem* a = Register();
    CTestItem* b = Register();
    m_Inventory.Add(IndexOf(a), 2);
    m_Inventory.Add(IndexOf(b), 1);
    // The selection is on the first entry, so using the second by its type leaves the selection
    // where it was, even though the list shrinks.
    EXPECT_EQ(m_Inventory.Use(IndexOf(b)), ITEM_USED);
    EXPECT_EQ(b->m_Uses, 1);
    ASSERT_EQ(m_Inventory.GetEntries().size(), 1u);
    EXPECT_EQ(m_Inventory.GetSelectedIndex(), 0);
    EXPECT_EQ(m_Inventory.Use(IndexOf(b)), ITEM_NONE);
    EXPECT_EQ(m_Inventory.UseSelected(), ITEM_USED);
    EXPECT_EQ(m_Inventory.GetCount(IndexOf(a)), 1);
    EXPECT_EQ(m_Inventory.UseSelected(), ITEM_USED);
    // With no entries left the index is -1, and UseSelected then reports that there is nothing to
    // use instead of reading the list.
    EXPECT_EQ(m_Inventory.GetSelectedIndex(), -1);
    EXPECT_EQ(m_Inventory.UseSelected(), ITEM_NONE);
}

TEST_F(InventoryTest, UseCodesOfTimersAndRefusals)
{
    CTestItem* timed = Register();
    timed->m_Timed = true;
    // The first use starts the half second. Two updates of 0.25 add up to it exactly, without
    // rounding, so the third attempt succeeds right at the limit.
    timed->m_UseInterval = 0.5f;
    timed->m_Unlimited = true;
    m_Inventory.Add(IndexOf(timed), 1);
    EXPECT_EQ(m_Inventory.Use(IndexOf(timed)), ITEM_USED);
    EXPECT_EQ(m_Inventory.Use(IndexOf(timed)), ITEM_USE_TIMER) << "second use within the interval";
    m_Inventory.Update(0.25f);
    EXPECT_EQ(m_Inventory.Use(IndexOf(timed)), ITEM_USE_TIMER);
    m_Inventory.Update(0.25f);
    EXPECT_EQ(m_Inventory.Use(IndexOf(timed)), ITEM_USED);
    // The two successful uses are 0.5 s apart, and 1.5 intervals are 0.75 s. The refused attempts
    // between them do not count.
    EXPECT_EQ(m_Inventory.m_RapidUses, 1) << "a use within 1.5 intervals of the last counts as rapid";
    ASSERT_EQ(m_Inventory.GetEntries().size(), 1u) << "an unlimited item is never removed";
    // The first use takes the count from 1 to 0. The next is still allowed for an unlimited item
    // and does not push the count below zero.
    EXPECT_EQ(m_Inventory.GetCount(IndexOf(timed)), 0) << "but each use still consumes";
    EXPECT_EQ(m_Inventory.m_LastUsed, IndexOf(timed));

    CTestItem* reloading = Register();
    reloading->m_Timed = true;
    reloading->m_ReloadOnSelect = true;
    reloading->m_ReloadTime = 1.0f;
    // A new inventory, because the reload starts on selection and Add selects just the first
    // entry. In m_Inventory the timed item already holds the selection.
    CInventory fresh;
    fresh.SetOwner(m_Owner, m_Owner, 100.0f);
    fresh.Add(IndexOf(reloading), 2);
    EXPECT_EQ(fresh.Use(IndexOf(reloading)), ITEM_RELOAD_TIMER);
    fresh.Update(1.0f);
    EXPECT_EQ(fresh.Use(IndexOf(reloading)), ITEM_USED);

    CTestItem* refusing = Register();
    refusing->m_Allow = false;
    m_Inventory.Add(IndexOf(refusing), 1);
    // A refusal comes before any effect: the item is not used and its unit is not consumed.
    EXPECT_EQ(m_Inventory.Use(IndexOf(refusing)), ITEM_REFUSED);
    EXPECT_EQ(refusing->m_Uses, 0);
    EXPECT_EQ(m_Inventory.GetCount(IndexOf(refusing)), 1);
}

TEST_F(InventoryTest, MountsAreFoundByKindAndTakenFromAnotherEntryWhenNoneIsFree)
{
    CTestItem* gun = Register();
    gun->m_NeedsMount = true;
    CTestItem* rocket = Register();
    rocket->m_NeedsMount = true;
    CTestItem* special = Register();
    // Node 0 is a mount for the special item only, node 1 the one general mount.
    SetMountNodes({{MESH_NODE_ITEM_MOUNT, IndexOf(special)}, {MESH_NODE_GENERAL_MOUNT, -1}});
    // Node 0 names the special type in its data, so the gun passes it over and gets node 1.
    EXPECT_EQ(m_Inventory.FindFreeMount(IndexOf(special)), 0);
    EXPECT_EQ(m_Inventory.FindFreeMount(IndexOf(gun)), 1);

    m_Inventory.Add(IndexOf(gun), 3);
    m_Inventory.Add(IndexOf(rocket), 3);
    EXPECT_EQ(m_Inventory.GetEntries()[0].mount, 1);
    // Adding without a free mount still succeeds. The entry is stored unmounted, and a mount is
    // looked for again when the item is used.
    EXPECT_EQ(m_Inventory.GetEntries()[1].mount, INVENTORY_NO_MOUNT);
    // The only general mount is taken from the gun, and since the rocket has no reload time the
    // use goes through in the same call.
    EXPECT_EQ(m_Inventory.Use(IndexOf(rocket)), ITEM_USED);
    EXPECT_TRUE(rocket->m_LastMounted);
    EXPECT_EQ(m_Inventory.GetEntries()[0].mount, INVENTORY_NO_MOUNT) << "the gun gave its mount up";
    EXPECT_EQ(m_Inventory.GetEntries()[1].mount, 1);

    COrientation mount;
    m_Frame.m_Position = TVector3(10, 0, 0);
    ASSERT_TRUE(m_Inventory.GetMountTransform(1, mount));
    // The node's own position (1, 0, 1) is carried by the frame at (10, 0, 0), which gives x = 11
    // and z = 1.
    EXPECT_FLOAT_EQ(mount.m_Position.x, 11.0f);
    EXPECT_FLOAT_EQ(mount.m_Position.z, 1.0f);
    // There are two nodes, so index 2 is just past the end and the call reports failure.
    EXPECT_FALSE(m_Inventory.GetMountTransform(2, mount));

    // A timed mounted item that has to reload after mounting reports it.
    gun->m_Timed = true;
    gun->m_ReloadTime = 0.5f;
    // The gun lost its mount to the rocket, so this use takes it back first. The new mounting
    // starts the 0.5 s reload, and the code says that both happened.
    EXPECT_EQ(m_Inventory.Use(IndexOf(gun)), ITEM_MOUNTED_RELOADING);
    EXPECT_EQ(m_Inventory.GetEntries()[0].mount, 1);

    // No general mount the type accepts: nothing to use it on.
    rocket->m_AcceptsGeneral = false;
    // The rocket is without a mount again after the gun's turn, so the search runs and now finds
    // no node that it accepts.
    EXPECT_EQ(m_Inventory.Use(IndexOf(rocket)), ITEM_NO_MOUNT);
}

TEST_F(InventoryTest, SelectionStepsAroundTheEntries)
{
    CTestItem* items[3] = {Register(), Register(), Register()};
    // Stepping through an empty inventory has to leave the selection at -1.
    m_Inventory.NextItem();
    EXPECT_EQ(m_Inventory.GetSelectedIndex(), -1);
    for (CTestItem* item : items)
        m_Inventory.Add(IndexOf(item), 1);
    // The first Add selected entry 0, so one step back wraps to the last entry and one step
    // forward returns to the start.
    m_Inventory.PreviousItem();
    EXPECT_EQ(m_Inventory.GetSelectedIndex(), 2);
    m_Inventory.NextItem();
    EXPECT_EQ(m_Inventory.GetSelectedIndex(), 0);
    // Select takes an item type index, not a position in the entry list.
    m_Inventory.Select(IndexOf(items[1]));
    EXPECT_EQ(m_Inventory.GetSelectedItemType(), items[1]);
}

TEST_F(InventoryTest, AClientAsksTheHostAndUsesOnlyItsOwnAvatarsItems)
{
    CTestItem* hostOnly = Register();
    CTestItem* clientUse = Register();
    clientUse->m_ClientUse = true;
    // The items go in while the world is still in mode 1, because a client's own Add is refused.
    m_Inventory.Add(IndexOf(hostOnly), 2);
    m_Inventory.Add(IndexOf(clientUse), 2);
    m_World->SetNetworkMode(4);
    m_Link.m_Sent.clear();

    EXPECT_FALSE(m_Inventory.Add(IndexOf(hostOnly), 1)) << "only the host adds";
    // The owner is not yet the local player's avatar, so the use stops here and no request leaves.
    EXPECT_EQ(m_Inventory.Use(IndexOf(hostOnly)), ITEM_NOT_OWN_AVATAR);
    DriveOwner();
    m_Link.m_Sent.clear(); // the switch to the new avatar
    m_Inventory.m_Aim = TVector3(1, 2, 3);
    m_Inventory.m_TargetId = 42;
    // The client changes nothing itself: neither use nor count. It just passes its aim and target
    // along with the request.
    EXPECT_EQ(m_Inventory.Use(IndexOf(hostOnly)), ITEM_REQUEST_SENT);
    EXPECT_EQ(hostOnly->m_Uses, 0);
    EXPECT_EQ(m_Inventory.GetCount(IndexOf(hostOnly)), 2);
    ASSERT_EQ(m_Link.m_Sent.size(), 1u);
    // Refers into the list of sent messages, which may move its elements when the next one is
    // added. The checks on it are therefore finished before the next use.
    const auto& bytes = m_Link.m_Sent[0].bytes;
    ASSERT_EQ(bytes.size(), ITEM_USE_REQUEST_SIZE);
    TItemUseRequest request;
    ASSERT_TRUE(ReadPayload(reinterpret_cast<const TMessageHeader*>(bytes.data()), uint32_t(bytes.size()), request));
    EXPECT_EQ(reinterpret_cast<const TMessageHeader*>(bytes.data())->target, m_Owner->m_Id);
    EXPECT_EQ(request.itemType, IndexOf(hostOnly));
    // Action 0 asks for a use. The selection message at the end of the test has the same layout
    // with action 1.
    EXPECT_EQ(request.action, 0);
    EXPECT_EQ(request.targetId, 42);
    EXPECT_FLOAT_EQ(request.aim[2], 3.0f);

    EXPECT_EQ(m_Inventory.Use(IndexOf(clientUse)), ITEM_USED) << "a client-use item is used here and reported";
    EXPECT_EQ(clientUse->m_Uses, 1);
    EXPECT_EQ(m_Link.m_Sent.size(), 2u);

    // A change of selection is reported to the host as well, which makes it the third message.
    m_Inventory.NextItem();
    ASSERT_EQ(m_Link.m_Sent.size(), 3u);
    const auto& select = m_Link.m_Sent[2].bytes;
    ASSERT_TRUE(ReadPayload(reinterpret_cast<const TMessageHeader*>(select.data()), uint32_t(select.size()), request));
    EXPECT_EQ(request.action, 1);
    m_World->SetNetworkMode(1);
}

TEST_F(InventoryTest, TheHostActsOnUseRequestsAndRefusesBadAims)
{
    CTestItem* item = Register();
    m_Inventory.Add(IndexOf(item), 2);
    TItemUseRequest request;
    request.itemType = static_cast<uint8_t>(IndexOf(item));
    request.targetId = 7;
    request.aim[0] = 5.0f;
    // Builds the message by hand: a zeroed header, the payload, then the total size in the first
    // four bytes and the message type in byte 8. The size is written last because it covers the
    // payload too.
    std::vector<uint8_t> bytes(MESSAGE_PAYLOAD_OFFSET);
    const std::vector<uint8_t> payload = WritePayload(request);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    const int32_t size = int32_t(bytes.size());
    std::memcpy(bytes.data(), &size, 4);
    bytes[8] = CONTROL_MSG_ITEM_USE;
    m_World->SetNetworkMode(4);
    EXPECT_FALSE(m_Inventory.HandleMessage(reinterpret_cast<const TMessageHeader*>(bytes.data())))
        << "a client takes no use request";
    m_World->SetNetworkMode(1);
    // Shows that the client's refusal above had no effect. Two units are in stock, so the refusals
    // further down cannot come from an empty entry either.
    EXPECT_EQ(item->m_Uses, 0);
    EXPECT_TRUE(m_Inventory.HandleMessage(reinterpret_cast<const TMessageHeader*>(bytes.data())));
    EXPECT_EQ(item->m_Uses, 1);
    EXPECT_EQ(m_Inventory.m_TargetId, 7);
    EXPECT_FLOAT_EQ(m_Inventory.m_Aim.x, 5.0f);

    // One bad coordinate rejects the whole request before anything is stored, so the aim keeps its
    // earlier y of 0 and the item is not used.
    request.aim[1] = std::numeric_limits<float>::quiet_NaN();
    m_Inventory.HandleUseRequest(request);
    EXPECT_EQ(item->m_Uses, 1);
    EXPECT_FLOAT_EQ(m_Inventory.m_Aim.y, 0.0f);
    // Restores the good aim, so that the unregistered type is the one thing wrong with the next
    // request.
    request.aim[1] = 0.0f;
    request.itemType = 200;
    m_Inventory.HandleUseRequest(request);
    EXPECT_EQ(item->m_Uses, 1);

    // One byte short of the layout: refused by the codec.
    bytes.pop_back();
    // The size field is corrected to match the shorter buffer. The refusal then rests on the
    // payload's layout and not on a header that disagrees with the buffer.
    const int32_t shorter = int32_t(bytes.size());
    std::memcpy(bytes.data(), &shorter, 4);
    EXPECT_FALSE(m_Inventory.HandleMessage(reinterpret_cast<const TMessageHeader*>(bytes.data())));
    EXPECT_EQ(item->m_Uses, 1);
}

TEST_F(InventoryTest, InventoryMessagesRoundTripAndRefuseWhatTheyCannotHold)
{
    CTestItem* a = Register();
    CTestItem* b = Register();
    b->m_UseInterval = 2.0f;
    b->m_Timed = true;
    a->m_ReloadTime = 3.0f;
    m_Inventory.Add(IndexOf(a), 4);
    m_Inventory.Add(IndexOf(b), 6);
    // Leaves b with 5 of its 6 units and makes it the last used type. Selecting a afterwards gives
    // the sender a different selection from the receiver's.
    m_Inventory.Use(IndexOf(b));
    m_Inventory.Select(IndexOf(a));
    m_Inventory.Update(0.5f);

    const TInventoryMessage built = m_Inventory.BuildInventoryMessage();
    std::vector<uint8_t> bytes(MESSAGE_PAYLOAD_OFFSET);
    const std::vector<uint8_t> payload = WritePayload(built);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    ASSERT_EQ(bytes.size(), InventoryMessageSize(2));
    const int32_t size = int32_t(bytes.size());
    std::memcpy(bytes.data(), &size, 4);
    bytes[8] = CONTROL_MSG_INVENTORY;

    CInventory copy;
    copy.SetOwner(m_Owner, m_Owner, 100.0f);
    // Known to the receiver but absent from the message, so its entry shows whether the list is
    // replaced or merged.
    CTestItem* c = Register();
    copy.Add(IndexOf(c), 1);
    copy.Add(IndexOf(b), 1);
    copy.Select(IndexOf(b));
    EXPECT_FALSE(copy.HandleMessage(reinterpret_cast<const TMessageHeader*>(bytes.data())))
        << "a host takes no inventory from a peer";
    EXPECT_EQ(copy.GetCount(IndexOf(c)), 1);
    m_World->SetNetworkMode(4);
    ASSERT_TRUE(copy.HandleMessage(reinterpret_cast<const TMessageHeader*>(bytes.data())));
    // The received list replaces the old one: the entry for c is gone, and a and b are there with
    // the sender's counts.
    ASSERT_EQ(copy.GetEntries().size(), 2u);
    EXPECT_EQ(copy.GetCount(IndexOf(a)), 4);
    EXPECT_EQ(copy.GetCount(IndexOf(b)), 5);
    EXPECT_EQ(copy.GetSelectedItemType(), b) << "the selection stays on its item type";
    EXPECT_EQ(copy.m_LastUsed, IndexOf(b));
    // The interval of b is 2 s and the sender moved on 0.5 s after using it, so 1.5 s remain. The
    // receiver works this out from its own item type and the time in the message.
    EXPECT_FLOAT_EQ(copy.m_UseTimer, 1.5f) << "use interval minus the time since the last use";
    EXPECT_FLOAT_EQ(copy.m_SinceSelected, m_Inventory.m_SinceSelected);

    // Unknown types dropped, negative counts read as none, bad clocks refuse the whole message.
    TInventoryMessage odd;
    // Type 200 is not registered and gets no entry. The count of -5 becomes 0, but its entry
    // stays, so one entry is left.
    odd.entries = {{200, 3, INVENTORY_NO_MOUNT}, {uint8_t(IndexOf(a)), -5, INVENTORY_NO_MOUNT}};
    ASSERT_TRUE(copy.HandleInventory(odd));
    ASSERT_EQ(copy.GetEntries().size(), 1u);
    EXPECT_EQ(copy.GetCount(IndexOf(a)), 0);
    EXPECT_EQ(copy.GetSelectedIndex(), 0) << "its item type is gone: the first entry";
    EXPECT_EQ(copy.m_LastUsed, 0);
    odd.sinceUse = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(copy.HandleInventory(odd));
    // Made finite again, so that the second refusal comes from sinceReload alone.
    odd.sinceUse = 0.0f;
    odd.sinceReload = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(copy.HandleInventory(odd));

    // A count the message cannot hold.
    bytes.resize(InventoryMessageSize(1));
    const int32_t cut = int32_t(bytes.size());
    std::memcpy(bytes.data(), &cut, 4);
    EXPECT_FALSE(copy.HandleMessage(reinterpret_cast<const TMessageHeader*>(bytes.data())));
    m_World->SetNetworkMode(1);
}

TEST_F(InventoryTest, TheHostSendsTheInventoryToRemotePlayers)
{
    m_World->SetNetworkMode(2);
    auto* driver = new CPlayer();
    // The third argument is the connection on which the player is reached: 5 for the driver and 6
    // for the watcher. The checks below tell the two apart by it.
    driver->Init("driver", m_Session->GetTeamId(1), 5, 1000);
    const int32_t driverId = m_World->AddObject(driver, -1);
    auto* watcher = new CPlayer();
    watcher->Init("watcher", m_Session->GetTeamId(2), 6, 1000);
    const int32_t watcherId = m_World->AddObject(watcher, -1);
    ASSERT_GT(driverId, 0);
    ASSERT_GT(watcherId, 0);
    // Adds the ids by hand if they are not in the session's list yet. A player listed twice would
    // get each message twice and upset the counts.
    if (std::find(m_Session->m_PlayerIds.begin(), m_Session->m_PlayerIds.end(), driverId) ==
        m_Session->m_PlayerIds.end()) {
        m_Session->AddPlayerId(driverId);
        m_Session->AddPlayerId(watcherId);
    }
    driver->AddAvatar(m_Owner->m_Id);
    driver->m_CurrentAvatar = int32_t(driver->m_Avatars.size()) - 1;
    // The clock is set by hand because the interval between sends to everybody is measured on it.
    // No tick moves it during the test.
    m_World->m_WorldClock = 100.0;
    // Discards what was sent while the players joined, so the list holds inventory messages alone.
    m_Link.m_Sent.clear();

    CTestItem* item = Register();
    item->m_Unlimited = false;
    m_Inventory.Add(IndexOf(item), 2); // a new entry: forced, to everybody, reliably
    ASSERT_EQ(m_Link.m_Sent.size(), 2u);
    for (const TSent& s : m_Link.m_Sent) {
        EXPECT_TRUE(s.reliable);
        EXPECT_EQ(s.bytes.size(), InventoryMessageSize(1));
        EXPECT_EQ(s.bytes[8], CONTROL_MSG_INVENTORY);
    }
    m_Link.m_Sent.clear();
    m_World->m_WorldClock = 101.0;
    // The clock stands 1 s after the send to everybody. The driver needs the new count at once,
    // while the watcher can wait.
    m_Inventory.Use(IndexOf(item)); // within 2 s: only the driver
    ASSERT_EQ(m_Link.m_Sent.size(), 1u);
    EXPECT_EQ(m_Link.m_Sent[0].connection, 5);
    EXPECT_TRUE(m_Link.m_Sent[0].reliable);
    m_Link.m_Sent.clear();
    m_World->m_WorldClock = 103.5;
    m_Inventory.Add(IndexOf(item), 1); // more than 2 s later: everybody, the watcher unreliably
    ASSERT_EQ(m_Link.m_Sent.size(), 2u);
    // The driver's copy has to arrive, so it goes reliably. The watcher's goes unreliably, as this
    // update was not forced by a new entry.
    for (const TSent& s : m_Link.m_Sent)
        EXPECT_EQ(s.reliable, s.connection == 5);
    m_World->SetNetworkMode(1);
}

// A box the target search can find.
class CTarget : public CGameObject, public CBoundedObject
{
public:
    // The box reaches 0.5 to each side of the centre. The flags decide which searches and rays can
    // find the object, and the base is named because both bases have a member called m_Flags.
    CTarget(const TVector3& centre, uint32_t flags)
    {
        SetFlags(true, false, false, false, false, true, false);
        m_Box.FromCenterRadius(centre, 0.5f);
        CBoundedObject::m_Flags = flags;
    }
};

TEST_F(InventoryTest, TheTargetSearchTakesTheBestAlignedVisibleObjectAndLetsItGo)
{
    CTestItem* gun = Register();
    gun->m_AutoTarget = true;
    gun->m_SearchRange = 50.0f;
    gun->m_SearchWidth = 0.5f;
    gun->m_AcquireAlignment = 0.5f;
    gun->m_KeepAlignment = 0.5f;
    SetMountNodes({{MESH_NODE_GENERAL_MOUNT, -1}});
    m_Frame.m_Position = TVector3(0, 0, 0);
    // Moves the mount to the origin, away from the height of 1 that SetMountNodes gives it, so
    // distances and alignments can be read from the target positions.
    m_Mesh.m_Nodes[0].m_Transform.m_Position = TVector3(0, 0, 0);
    m_Owner->m_Box.FromCenterRadius(TVector3(0, 0, 0), 1.0f);
    // The owner can be found by the search and surrounds its own mount, so it has to be left out
    // while the search runs.
    m_Owner->CBoundedObject::m_Flags = TARGET_SEARCH_MASK;
    m_World->GetOctree().Init(TBox(TVector3(-100, -100, -100), TVector3(100, 100, 100)));
    // The owner joined the world before the octree was set up, so it is inserted by hand. The
    // targets below get there through AddObject.
    m_World->GetOctree().InsertObject(m_Owner);

    // Seen from the origin along +x, the alignments are 20/25 = 0.8 for this one, about 0.999 for
    // the one ahead and -1 for the one behind. The one ahead wins although it is farther away, at
    // 30 against 25.
    auto* aside = new CTarget(TVector3(20, 15, 0), TARGET_SEARCH_MASK);
    auto* ahead = new CTarget(TVector3(30, 1, 0), TARGET_SEARCH_MASK);
    auto* behind = new CTarget(TVector3(-10, 0, 0), TARGET_SEARCH_MASK);
    for (CTarget* t : {aside, ahead, behind})
        m_World->AddObject(t, -1);
    m_Inventory.Add(IndexOf(gun), 1);

    m_Inventory.TargetSearch(0.1f);
    EXPECT_EQ(m_Inventory.m_TargetId, -1) << "searches only every half second";
    EXPECT_FLOAT_EQ(m_Inventory.m_Aim.x, 10.0f) << "without a target the aim is 10 ahead";
    // Together with the 0.1 s before, this makes the half second at which a search is due.
    m_Inventory.TargetSearch(0.4f);
    EXPECT_EQ(m_Inventory.m_TargetId, ahead->m_Id);
    EXPECT_FLOAT_EQ(m_Inventory.m_Aim.x, 30.0f);
    EXPECT_EQ(m_Owner->CBoundedObject::m_Flags & TARGET_SEARCH_MASK, TARGET_SEARCH_MASK) << "own flag restored";

    // The target slides out of the keep cone: dropped on the next tick.
    ahead->m_Box.FromCenterRadius(TVector3(5, 30, 0), 0.5f);
    // Changing the box does not move the object in the octree. Without this call the search would
    // still look for it in its old place.
    m_World->GetOctree().UpdateObject(ahead);
    // The alignment is now about 5/30.4 = 0.16, below the 0.5 needed to keep a target. This check
    // runs on each tick, while a new search is not due yet, so the visible one aside is not taken
    // at once.
    m_Inventory.TargetSearch(0.1f);
    EXPECT_EQ(m_Inventory.m_TargetId, -1);

    // Something in the line of sight hides a target from a new search.
    ahead->m_Box.FromCenterRadius(TVector3(30, 1, 0), 0.5f);
    m_World->GetOctree().UpdateObject(ahead);
    // The line to the one ahead passes x = 8 at a height of about 0.27 in y, inside this box,
    // which spans -0.3 to 0.7. The line to the one aside is already near y = 6 there and stays
    // clear. The wall blocks sight but is no target itself.
    auto* wall = new CTarget(TVector3(8, 0.2f, 0), TARGET_SIGHT_MASK);
    m_World->AddObject(wall, -1);
    m_Inventory.TargetSearch(0.5f);
    EXPECT_EQ(m_Inventory.m_TargetId, aside->m_Id) << "the hidden one ahead loses to the visible one aside";
    // The one aside moves behind: it is dropped and nothing else is visible, so the short ray takes the aim.
    aside->m_Box.FromCenterRadius(TVector3(-20, 15, 0), 0.5f);
    m_World->GetOctree().UpdateObject(aside);
    // The ray would reach 10 ahead, but the wall's near face is at 8 - 0.5 = 7.5. The one behind
    // is outside the cone and the one ahead is still hidden.
    m_Inventory.TargetSearch(0.5f);
    EXPECT_EQ(m_Inventory.m_TargetId, -1);
    EXPECT_FLOAT_EQ(m_Inventory.m_Aim.x, 7.5f) << "the short ray stops at the wall";
}

TEST_F(InventoryTest, AimingFromTheViewTakesTheFirstHitAndWhatTheMuzzleSees)
{
    CTestItem* gun = Register();
    gun->m_AimFromView = true;
    gun->m_NeedsMount = true;
    SetMountNodes({{MESH_NODE_GENERAL_MOUNT, -1}});
    // With the mount at the origin and the camera 5 above it, the view ray and the line of fire
    // differ, which the last part of the test depends on.
    m_Mesh.m_Nodes[0].m_Transform.m_Position = TVector3(0, 0, 0);
    m_Inventory.Add(IndexOf(gun), 1);
    ASSERT_EQ(m_Inventory.GetEntries()[0].mount, 0);

    CCamera view;
    view.m_Frame.m_Position = TVector3(0, 0, 5); // looking along +x, the pointer in the middle
    auto* camera = new CGenericCam();
    camera->m_View = &view;
    m_World->SetCurrentCamera(m_World->AddCamera(camera));
    // Large enough to hold the whole view ray, which ends 500 units from the camera.
    m_World->GetOctree().Init(TBox(TVector3(-600, -600, -600), TVector3(600, 600, 600)));
    // The owner sits around the camera: its own aim flag is cleared for the rays.
    m_Owner->m_Box.FromCenterRadius(TVector3(0, 0, 5), 1.0f);
    m_Owner->CBoundedObject::m_Flags = AIM_RAY_MASK;
    m_World->GetOctree().InsertObject(m_Owner);

    m_Inventory.AimFromView();
    EXPECT_TRUE(m_Inventory.m_AimValid);
    EXPECT_EQ(m_Inventory.m_TargetId, -1);
    EXPECT_NEAR(m_Inventory.m_Aim.x, 500.0f, 1e-3f) << "nothing hit: the ray's end";

    // A distance other than zero replaces the ray: the aim is the camera position plus 25 along
    // the view. Setting it back to zero brings the ray back.
    gun->m_ViewDistance = 25.0f;
    m_Inventory.AimFromView();
    EXPECT_EQ(m_Inventory.m_Aim, TVector3(25, 0, 5)) << "a fixed distance, no ray";
    gun->m_ViewDistance = 0.0f;

    auto* ahead = new CTarget(TVector3(30, 0, 5), AIM_RAY_MASK);
    m_World->AddObject(ahead, -1);
    m_Inventory.AimFromView();
    EXPECT_EQ(m_Inventory.m_TargetId, ahead->m_Id);
    // The ray stops at the near face of the box, 30 - 0.5, and not at its centre.
    EXPECT_NEAR(m_Inventory.m_Aim.x, 29.5f, 1e-3f);
    // The owner's flag is cleared just for the rays and has to be back afterwards, or others could
    // no longer hit the owner.
    EXPECT_EQ(m_Owner->CBoundedObject::m_Flags & AIM_RAY_MASK, AIM_RAY_MASK);

    // Something between the mount (at the owner's origin) and the aim point takes the shot; the view ray misses it.
    auto* between = new CTarget(TVector3(14.75f, 0, 2.5f), AIM_RAY_MASK);
    m_World->AddObject(between, -1);
    m_Inventory.AimFromView();
    EXPECT_EQ(m_Inventory.m_TargetId, between->m_Id);
    // The second ray, from the mount, enters the box at x = 14.25. Both the aim and the target now
    // come from that hit and no longer from the view.
    EXPECT_LT(m_Inventory.m_Aim.x, 15.0f);
}

} // namespace
