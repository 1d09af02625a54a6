// Arbitrary bytes as messages to the objects of a running session: the session manager, the local player and a
// team, from the local machine or, on a host, from a client connection.
#include "core/MessageHeader.h"
#include "hub/GameWorld.h"
#include "net/SessionLink.h"
#include "net/SessionManager.h"
#include "platform/DebugOutput.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A host transport that sends nowhere.
class CNullTransport : public INetTransport
{
public:
    void Send(int32_t, TMessageHeader*, bool, bool) override {}
    void Update(uint32_t) override {}
    void Shutdown() override {}
    void GetByteCounts(uint32_t out[4]) const override
    {
        for (int i = 0; i < 4; ++i)
            out[i] = 0;
    }
};

class CFuzzLink : public CSessionLink
{
public:
    INetTransport* CreateTransport(int32_t, CGameWorld*) override { return new CNullTransport(); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CFuzzLink link;
    static bool quiet = [] {
        PlatformSetDebugEcho(false);
        return true;
    }();
    (void)quiet;
    if (size < 2)
        return 0;
    SetSessionLink(&link);
    CGameWorld world(nullptr, nullptr);
    // The first byte picks the mode and the sender, the second the target; the rest is the message.
    const uint8_t mode = data[0];
    world.SetNetworkMode((mode & 1) ? 2 : 1);
    CSessionManager* session = world.GetSessionManager();
    session->Setup(3, 4, true, (mode & 2) != 0, (mode & 4) != 0, "fuzz", "pw", false);
    session->JoinLocalPlayer("local", 1000, 0);
    const int32_t sender = (mode & 8) ? 3 : -1;
    const int32_t targets[4] = {1, session->m_LocalPlayerId, session->GetTeamId(1), 99};
    const int32_t target = targets[data[1] & 3];

    // The transport hands over whole messages: the size field is what arrived, at least the header.
    std::vector<uint8_t> bytes(data + 2, data + size);
    if (bytes.size() < MESSAGE_MIN_CREATE_SIZE)
        bytes.resize(MESSAGE_MIN_CREATE_SIZE, 0);
    const int32_t length = static_cast<int32_t>(bytes.size());
    std::memcpy(bytes.data(), &length, 4);
    std::memcpy(bytes.data() + 4, &target, 4);
    world.ReceiveMessage(sender, reinterpret_cast<TMessageHeader*>(bytes.data()));
    session->Update(1.1f);
    world.Tick(0.033f);
    world.SetNetworkMode(1);
    return 0;
}
