// Arbitrary bytes as item-use requests (6) and inventories (7) to an inventory with a few item types and mounts, on
// a host, in local mode and on a client; the inventory is then used, stepped and drawn as the game would.
#include "core/BoundedObject.h"
#include "core/MessageHeader.h"
#include "hub/GameWorld.h"
#include "net/SessionLink.h"
#include "net/SessionManager.h"
#include "net/SessionMessages.h"
#include "objects/Inventory.h"
#include "objects/ItemType.h"
#include "platform/DebugOutput.h"
#include "scene/Mesh.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Builds a world, a session and an inventory for each input, hands the inventory one message made
// from the input, then works it for four rounds. The first byte sets the network mode and message
// type, and the remaining bytes become the message once the length, owner id and type are patched
// in. Setup and teardown both run in network mode 1, whatever mode the message is handled in. The
// item types and the session link are shared by the process, so the types are rebuilt for each
// input and cleared after it.
class CNullTransport : public INetTransport
{
public:
    void Send(int32_t, TMessageHeader*, bool, bool) override {}
    void Update(uint32_t) override {}
    void Shutdown() override {}
    void GetByteCounts(uint32_t out[4]) const override
    {
        // Fills all four counts, since the caller's array may hold no values yet.
        for (int i = 0; i < 4; ++i)
            out[i] = 0;
    }
};

// Installed through SetSessionLink, so a transport made through it is the silent one above.
class CFuzzLink : public CSessionLink
{
public:
    INetTransport* CreateTransport(int32_t, CGameWorld*) override { return new CNullTransport(); }
};

// Joins both bases in one object, so the same pointer can serve as both owner arguments of
// SetOwner.
class COwner : public CGameObject, public CBoundedObject
{
public:
    COwner() { SetFlags(true, false, false, false, false, true, false); }
};

// The order counts: the setup and the seeds refer to these types by number, 0 for the first and 1
// for the second.
void RegisterTypes()
{
    ClearItemTypes();
    auto mounted = std::make_unique<CItemType>();
    mounted->m_NeedsMount = true;
    mounted->m_Timed = true;
    // One 0.3 step of the loop below is longer than the use interval but shorter than the reload
    // time, which needs two steps.
    mounted->m_ReloadTime = 0.5f;
    mounted->m_UseInterval = 0.2f;
    mounted->m_Consumes = true;
    mounted->m_MaximumCount = 50;
    RegisterItemType(std::move(mounted));
    auto unlimited = std::make_unique<CItemType>();
    unlimited->m_Unlimited = true;
    unlimited->m_ClientUse = true;
    unlimited->m_AutoTarget = true;
    unlimited->m_SearchRange = 20.0f;
    RegisterItemType(std::move(unlimited));
    auto instant = std::make_unique<CItemType>();
    instant->m_Instant = true;
    RegisterItemType(std::move(instant));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Static, because its address stays installed after this call returns.
    static CFuzzLink link;
    static bool quiet = [] {
        PlatformSetDebugEcho(false);
        return true;
    }();
    (void)quiet;
    // One byte for the mode and at least one for the message.
    if (size < 2)
        return 0;
    SetSessionLink(&link);
    RegisterTypes();
    {
        CGameWorld world(nullptr, nullptr);
        world.SetNetworkMode(1);
        CSessionManager* session = world.GetSessionManager();
        session->Setup(3, 4, true, true, false, "fuzz", "", false);
        session->JoinLocalPlayer("local", 1000, 0);
        auto* owner = new COwner();
        world.AddObject(owner, -1);
        CMesh mesh;
        CMeshNode node;
        node.m_Type = MESH_NODE_GENERAL_MOUNT;
        mesh.m_Nodes.push_back(node);
        node.m_Type = MESH_NODE_ITEM_MOUNT;
        const uint8_t index = 1;
        node.SetData(&index, 1);
        mesh.m_Nodes.push_back(node);
        COrientation frame;
        // Declared after the mesh, the frame and the world, so it is destroyed before the objects
        // it was given pointers to.
        CInventory inventory;
        inventory.SetOwner(owner, owner, 1000.0f);
        inventory.SetMounts(&mesh, &frame);
        inventory.Add(0, 3);
        inventory.Add(1, 1);

        // The first byte picks the mode and the message type; the rest is the message.
        const uint8_t mode = data[0];
        // The low two bits give 0 to mode 1, 1 to mode 2, and both 2 and 3 to mode 4.
        world.SetNetworkMode((mode & 3) == 0 ? 1 : (mode & 3) == 1 ? 2 : 4);
        std::vector<uint8_t> bytes(data + 1, data + size);
        // A short input is padded with zeros to a whole header, so the patches below and the
        // handler stay inside the buffer.
        if (bytes.size() < MESSAGE_PAYLOAD_OFFSET)
            bytes.resize(MESSAGE_PAYLOAD_OFFSET, 0);
        // Taken after the padding, so the message states the size it really has.
        const int32_t length = static_cast<int32_t>(bytes.size());
        std::memcpy(bytes.data(), &length, 4);
        std::memcpy(bytes.data() + 4, &owner->m_Id, 4);
        // Bit 4 picks the type: a first byte of 6 means an inventory message handled in network
        // mode 4.
        bytes[8] = (mode & 4) ? CONTROL_MSG_INVENTORY : CONTROL_MSG_ITEM_USE;
        inventory.HandleMessage(reinterpret_cast<const TMessageHeader*>(bytes.data()));

        for (int step = 0; step < 4; ++step) {
            inventory.UseSelected();
            inventory.NextItem();
            inventory.Update(0.3f);
            inventory.TargetSearch(0.5f);
            inventory.Draw(nullptr);
        }
        world.SetNetworkMode(1);
    }
    // The block above has already destroyed the inventory and the world, so neither can still
    // refer to a type.
    ClearItemTypes();
    return 0;
}

extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    auto seed = [&](uint8_t mode, const std::vector<uint8_t>& payload) {
        // The header stays zero here because the harness patches its length, id and type for every
        // input.
        std::vector<uint8_t> s(1 + MESSAGE_PAYLOAD_OFFSET, 0);
        s[0] = mode;
        s.insert(s.end(), payload.begin(), payload.end());
        seeds.push_back(s);
    };
    TItemUseRequest use;
    use.itemType = 0;
    use.aim[0] = 3.0f;
    seed(1, WritePayload(use));
    use.action = 1;
    use.itemType = 1;
    seed(0, WritePayload(use));
    TInventoryMessage inventory;
    inventory.sinceReload = 0.25f;
    // Beside a plain entry these hold a negative number, 0xFFFF, and a 7 where just three types
    // are registered.
    inventory.entries = {{0, 5, 0}, {1, -3, 0xFFFF}, {7, 2, 1}};
    seed(6, WritePayload(inventory));
}
