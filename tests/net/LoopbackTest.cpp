// A host and clients in one process over real loopback sockets on ports the system picks: the connect, a join
// answered by the host's session, datagrams routed by their sender, a peer's close reported at once, a peer that
// has gone never ending the process, and no descriptor left open afterwards.
#include "core/MessageHeader.h"
#include "core/MessageReceiver.h"
#include "hub/GameWorld.h"
#include "net/NetClient.h"
#include "net/NetServer.h"
#include "net/SessionLink.h"
#include "net/SessionManager.h"
#include "net/SessionMessages.h"
#include "tests/DebugCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

namespace {

// Runs real hosts and clients in a single thread over loopback, so nothing moves unless a test
// polls both sides. Helpers pick free ports, build raw messages and record what a receiver was
// given. Each test counts the process's open descriptors before it creates a transport and again
// after the block that owns them has ended, and the two counts must agree. The count comes from
// /proc/self/fd; listing that directory opens a descriptor too, but it does so in each count and
// cancels out.
size_t OpenDescriptors()
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// A port nobody uses now, as the system hands it out.
uint16_t FreePort(ESocketKind kind)
{
    // Binding to port 0 makes the system choose. The socket is closed again so that the transport
    // can bind the port itself, which means the port is free now but not reserved. A failure at
    // any step gives 0.
    ISocketService& sockets = PlatformSockets();
    const TSocket socket = sockets.Open(kind);
    uint16_t port = 0;
    if (socket != NO_SOCKET) {
        if (sockets.Bind(socket, IPV4_LOOPBACK, 0) == 0)
            sockets.GetBoundPort(socket, port);
        sockets.Close(socket);
    }
    return port;
}

// Polls until the condition holds; false when it never does within the time a loopback exchange may take.
bool PollUntil(const std::function<void()>& poll, const std::function<bool()>& done)
{
    // The condition is tested after each poll, so poll runs at least once. With a pause of a
    // millisecond per round, a failure takes at least two seconds to be reported.
    for (int i = 0; i < 2000; ++i) {
        poll();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Lays out the size at offset 0, the target at 4 and the type at 8, with 0x5A in the rest. The
// size must be at least 9 for the type to fit.
std::vector<uint8_t> Message(int32_t size, int32_t target, uint8_t type)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(size), 0x5A);
    std::memcpy(bytes.data(), &size, 4);
    std::memcpy(bytes.data() + 4, &target, 4);
    bytes[8] = type;
    return bytes;
}

// A view into the vector, not a copy; the vector has to live, unresized, for as long as the
// pointer is used.
TMessageHeader* AsMessage(std::vector<uint8_t>& bytes) { return reinterpret_cast<TMessageHeader*>(bytes.data()); }

class CRecorder : public CMessageReceiver
{
public:
    void ReceiveMessage(int32_t sender, TMessageHeader* message) override
    {
        senders.push_back(sender);
        // Copies the whole message by its own size field, so the tests can compare it long after
        // the receiver's call is over.
        const auto* p = reinterpret_cast<const uint8_t*>(message);
        messages.emplace_back(p, p + message->size);
    }
    void HandleSystemMessage(const int32_t* words) override
    {
        // First word 0 reports a lost connection, and the second word is its key: the peer's
        // address on the host, 0 on a client.
        if (words[0] == 0)
            lost.push_back(words[1]);
    }
    // Filled in step with messages, so senders[i] is the sender of messages[i].
    std::vector<int32_t> senders;
    std::vector<std::vector<uint8_t>> messages;
    std::vector<int32_t> lost;
};

// Host settings on loopback: the system's choice of TCP and datagram ports, clients' datagrams on clientPort.
TTransportSettings HostSettings(uint16_t clientPort)
{
    TTransportSettings settings;
    // With 0 the system picks the port, so tests can run beside other programs. The real number is
    // known only once the host has started.
    settings.tcpPort = 0;
    settings.datagramPort = 0;
    settings.peerDatagramPort = clientPort;
    settings.advertAddress = IPV4_LOOPBACK;
    settings.bindAddress = IPV4_LOOPBACK;
    return settings;
}

// Call it after StartHosting, because it reads the ports the host was really bound to. Clients may
// share clientPort as long as their addresses differ.
TTransportSettings ClientSettings(const CNetServer& host, uint16_t clientPort, uint32_t address)
{
    TTransportSettings settings;
    settings.tcpPort = host.GetBoundTcpPort();
    settings.datagramPort = clientPort;
    settings.peerDatagramPort = host.GetBoundDatagramPort();
    settings.advertAddress = IPV4_LOOPBACK;
    settings.bindAddress = address;
    return settings;
}

// Whether this machine lets a socket use another loopback address than 127.0.0.1.
bool CanBind(uint32_t address)
{
    ISocketService& sockets = PlatformSockets();
    const TSocket socket = sockets.Open(ESocketKind::DATAGRAM);
    const bool ok = socket != NO_SOCKET && sockets.Bind(socket, address, 0) == 0;
    if (socket != NO_SOCKET)
        sockets.Close(socket);
    return ok;
}

} // namespace

TEST(Loopback, AClientConnectsAndTheHostsSessionAnswersItsJoin)
{
    CDebugCapture capture;
    const size_t descriptors = OpenDescriptors();
    const uint16_t clientPort = FreePort(ESocketKind::DATAGRAM);
    ASSERT_NE(clientPort, 0);
    // The world makes its host transport through the session layer, with the settings in force.
    struct TLink : CSessionLink
    {
        INetTransport* CreateTransport(int32_t mode, CGameWorld* world) override
        {
            INetTransport* transport = CSessionLink::CreateTransport(mode, world);
            // Keeps the host the world has just made, so the test can poll it directly; null if
            // the transport is of another kind.
            host = dynamic_cast<CNetServer*>(transport);
            return transport;
        }
        CNetServer* host = nullptr;
    };
    TLink link;
    // The link and the settings are global to the process, so both are saved here and put back at
    // the end for the tests that follow.
    ISessionLink* saved = GetSessionLink();
    SetSessionLink(&link);
    const TTransportSettings savedSettings = GetTransportSettings();
    // Must come before SetNetworkMode(2), which creates the transport with the settings in force
    // at that moment.
    SetTransportSettings(HostSettings(clientPort));
    {
        CGameWorld world(nullptr, nullptr);
        world.SetNetworkMode(2);
        ASSERT_NE(link.host, nullptr);
        CNetServer& host = *link.host;
        CSessionManager* session = world.GetSessionManager();
        session->Setup(3, 8, true, true, false, nullptr, nullptr, false);
        ASSERT_TRUE(host.StartHosting("Loopback resort", nullptr, 0));
        ASSERT_NE(host.GetBoundTcpPort(), 0);

        CRecorder sink;
        CNetClient client(ClientSettings(host, clientPort, IPV4_LOOPBACK));
        client.Bind(&sink);
        client.ConnectTo(IPV4_LOOPBACK);
        // Waits for both ends: the client may see its connect succeed before the host has accepted
        // it.
        ASSERT_TRUE(PollUntil(
            [&] {
                host.Poll(33);
                client.Poll(33);
            },
            [&] { return client.m_Connected && host.GetConnectionCount() == 1; }));
        EXPECT_EQ(capture.Count("Connected to by 127.0.0.1\n"), 1);

        TJoinRequest join;
        join.name = "Skier";
        join.bandwidth = 100000;
        const std::vector<uint8_t> payload = WritePayload(join);
        // The size covers the header and the payload, which is copied in behind the header next.
        std::vector<uint8_t> request =
            Message(static_cast<int32_t>(MESSAGE_PAYLOAD_OFFSET + payload.size()), 1, SESSION_MSG_JOIN_REQUEST);
        std::memcpy(request.data() + MESSAGE_PAYLOAD_OFFSET, payload.data(), payload.size());
        client.Send(0, AsMessage(request), true, true);

        // Gives the position of the first message of a type, or -1 when there is none yet.
        // Positions also show the order of arrival.
        auto indexOf = [&](uint8_t type) {
            for (size_t i = 0; i < sink.messages.size(); ++i)
                if (sink.messages[i][8] == type)
                    return static_cast<int>(i);
            return -1;
        };
        // The running message is the last one the test needs, so once it is here the local player
        // message must be here too.
        ASSERT_TRUE(PollUntil(
            [&] {
                host.Poll(33);
                client.Poll(33);
            },
            [&] { return indexOf(SESSION_MSG_RUNNING) >= 0; }));
        const int localPlayer = indexOf(SESSION_MSG_LOCAL_PLAYER);
        ASSERT_GE(localPlayer, 0);
        // The client has to learn which player is its own before it is told that the session is
        // running.
        EXPECT_LT(localPlayer, indexOf(SESSION_MSG_RUNNING));
        TObjectIdMessage id;
        const std::vector<uint8_t>& answer = sink.messages[static_cast<size_t>(localPlayer)];
        ASSERT_TRUE(ReadPayload(reinterpret_cast<const TMessageHeader*>(answer.data()),
                                static_cast<uint32_t>(answer.size()), id));
        // The id in the answer must name an object that really exists in the host's world.
        EXPECT_NE(world.FindObject(id.id), nullptr);
        EXPECT_EQ(session->m_PlayerIds.size(), 1u);
        for (int32_t sender : sink.senders)
            EXPECT_EQ(sender, 0);
        // The new player's connection is held until the session is ready for it.
        ASSERT_NE(host.FindConnection(IPV4_LOOPBACK), nullptr);
        EXPECT_TRUE(host.FindConnection(IPV4_LOOPBACK)->m_Hold);

        // The client goes: the host sees the close and reports the player's connection lost on the next poll.
        client.Close();
        // Only the host is polled now, so the loss has to be noticed from the closed connection
        // alone.
        ASSERT_TRUE(PollUntil([&] { host.Poll(33); }, [&] { return host.GetConnectionCount() == 0; }));
        EXPECT_EQ(capture.Count("Connection closed normally\n"), 1);
        EXPECT_EQ(capture.Count("CGameWorld: Handling Player Disconnect...\n"), 1);
        // Leaves host mode while the test's link is still installed.
        world.SetNetworkMode(1);
    }
    SetTransportSettings(savedSettings);
    SetSessionLink(saved);
    // Taken after the block, when the world and the client have been destroyed.
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST(Loopback, DatagramsAreRoutedBySenderAndALostPeerIsReportedWithinOnePoll)
{
    // Two addresses on one machine stand in for two machines, as the host tells its connections
    // apart by address.
    const uint32_t addressA = MakeIpv4(127, 0, 0, 2);
    const uint32_t addressB = MakeIpv4(127, 0, 0, 3);
    if (!CanBind(addressA) || !CanBind(addressB))
        GTEST_SKIP() << "this machine's loopback has only 127.0.0.1";
    CDebugCapture capture;
    const size_t descriptors = OpenDescriptors();
    {
        const uint16_t clientPort = FreePort(ESocketKind::DATAGRAM);
        CRecorder hostSink;
        CNetServer host(HostSettings(clientPort));
        host.Bind(&hostSink);
        ASSERT_TRUE(host.StartHosting("Loopback resort", "ab", 2));
        CRecorder sinkA;
        CRecorder sinkB;
        // Both clients use the same datagram port, so a sender can be recognised by its address
        // and not by its port.
        CNetClient clientA(ClientSettings(host, clientPort, addressA));
        CNetClient clientB(ClientSettings(host, clientPort, addressB));
        clientA.Bind(&sinkA);
        clientB.Bind(&sinkB);
        clientA.ConnectTo(IPV4_LOOPBACK);
        clientB.ConnectTo(IPV4_LOOPBACK);
        auto pollAll = [&] {
            host.Poll(33);
            clientA.Poll(33);
            clientB.Poll(33);
        };
        ASSERT_TRUE(PollUntil(
            pollAll, [&] { return clientA.m_Connected && clientB.m_Connected && host.GetConnectionCount() == 2; }));
        ASSERT_NE(host.FindConnection(addressA), nullptr);
        ASSERT_NE(host.FindConnection(addressB), nullptr);

        // Client to host: each datagram arrives under its sender's connection.
        std::vector<uint8_t> fromA = Message(20, 300, 5);
        std::vector<uint8_t> fromB = Message(30, 301, 5);
        clientA.Send(0, AsMessage(fromA), false, false);
        clientB.Send(0, AsMessage(fromB), false, false);
        ASSERT_TRUE(PollUntil(pollAll, [&] { return hostSink.messages.size() == 2; }));
        // The two datagrams may arrive in either order, so the size tells them apart: 20 bytes
        // came from A and 30 from B.
        for (size_t i = 0; i < 2; ++i) {
            const bool isA = hostSink.messages[i].size() == 20;
            EXPECT_EQ(hostSink.senders[i], static_cast<int32_t>(isA ? addressA : addressB));
        }
        // Host to one client: only that client hears it; to everybody: both do.
        std::vector<uint8_t> toB = Message(40, 302, 6);
        std::vector<uint8_t> toAll = Message(2048, 303, 6);
        host.Send(static_cast<int32_t>(addressB), AsMessage(toB), false, false);
        // Key 0 addresses all connections, while the send above names B's address.
        host.Send(0, AsMessage(toAll), true, true);
        // A must have one message and B two. A message for B that went to A as well would give A a
        // second one.
        ASSERT_TRUE(PollUntil(pollAll, [&] { return sinkA.messages.size() == 1 && sinkB.messages.size() == 2; }));
        EXPECT_EQ(sinkA.messages[0], toAll);
        // The two sends use different flags and no order between them is promised, so both orders
        // pass.
        EXPECT_TRUE((sinkB.messages[0] == toB && sinkB.messages[1] == toAll) ||
                    (sinkB.messages[0] == toAll && sinkB.messages[1] == toB));

        // Client A goes away. Sending to it must give errors, never a signal that ends the process.
        clientA.Close();
        std::vector<uint8_t> ping = Message(64, 304, 6);
        // The first send to a closed peer can still succeed, and the error comes back later.
        // Repeating with short pauses makes sure some sends hit a connection already known to be
        // broken, where a plain write would raise SIGPIPE.
        for (int i = 0; i < 20; ++i) {
            host.Send(static_cast<int32_t>(addressA), AsMessage(ping), true, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Stops at either stage of the loss, with the connection already removed or still listed
        // but no longer open.
        ASSERT_TRUE(PollUntil([&] { host.Poll(33); },
                              [&] {
                                  const CConnection* a = host.FindConnection(addressA);
                                  return !a || a->GetState() != CONNECTION_OPEN;
                              }));
        if (host.FindConnection(addressA)) {
            // Seen broken in this poll: the next one reports it.
            EXPECT_TRUE(hostSink.lost.empty());
            host.Poll(33);
        }
        // One report for the lost peer, however many of the twenty sends failed.
        EXPECT_EQ(hostSink.lost, std::vector<int32_t>{static_cast<int32_t>(addressA)});
        // Client B's connection must survive the loss of A.
        EXPECT_EQ(host.GetConnectionCount(), 1u);

        // The host goes: the client reports it in the poll that sees the close.
        host.CloseAll();
        ASSERT_TRUE(PollUntil([&] { clientB.Poll(33); }, [&] { return !sinkB.lost.empty(); }));
        // A client knows the host under key 0, so that is the key it reports as lost.
        EXPECT_EQ(sinkB.lost, std::vector<int32_t>{0});
        EXPECT_FALSE(clientB.m_Connected);
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST(Loopback, AdvertsReachAListeningClientOnTheAdvertPort)
{
    CDebugCapture capture;
    const size_t descriptors = OpenDescriptors();
    {
        const uint16_t advertPort = FreePort(ESocketKind::DATAGRAM);
        TTransportSettings settings = HostSettings(FreePort(ESocketKind::DATAGRAM));
        // The host sends its adverts to this port and the client listens on it, so both settings
        // must carry the same number.
        settings.advertPort = advertPort;
        CNetServer host(settings);
        ASSERT_TRUE(host.StartHosting("Loopback resort", "level-7", 7));
        host.SetAdvertising(true);
        // Copying keeps the advert port, while a datagram port of 0 still lets the client have a
        // different one from the host.
        TTransportSettings clientSettings = settings;
        clientSettings.bindAddress = IPV4_LOOPBACK;
        CNetClient client(clientSettings);
        client.SetListening(true);
        ASSERT_TRUE(PollUntil(
            [&] {
                host.Poll(600);
                client.Poll(600);
            },
            [&] { return !client.m_Adverts.empty(); }));
        // The table is keyed by the host's address, and there is a single host here.
        const THostAdvert& advert = client.m_Adverts.begin()->second;
        EXPECT_EQ(client.m_Adverts.begin()->first, IPV4_LOOPBACK);
        EXPECT_EQ(advert.name, "Loopback resort");
        EXPECT_EQ(std::string(advert.payload.begin(), advert.payload.end()), "level-7");
        // The client listens without connecting, so the advert must report no connections.
        EXPECT_EQ(advert.connections, 0);
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST(Loopback, AFloodOfConnectionsFromOneAddressNeverHoldsMoreThanOne)
{
    CDebugCapture capture;
    const size_t descriptors = OpenDescriptors();
    {
        CRecorder sink;
        CNetServer host(HostSettings(FreePort(ESocketKind::DATAGRAM)));
        host.Bind(&sink);
        ASSERT_TRUE(host.StartHosting("Loopback resort", nullptr, 0));
        // Counted with the host already running, so its own sockets are part of the base and the
        // later growth comes from connections.
        const size_t hosting = OpenDescriptors();
        ISocketService& sockets = PlatformSockets();
        // Peers that connect and never send or leave: each new one from the address ends the one before.
        std::vector<TSocket> peers;
        size_t mostHeld = 0;
        // One poll follows each connect, so the host meets the newcomers one by one, and its
        // connection count is sampled after each.
        for (int i = 0; i < 300; ++i) {
            const TSocket peer = sockets.Open(ESocketKind::STREAM);
            ASSERT_NE(peer, NO_SOCKET);
            ASSERT_EQ(sockets.Connect(peer, IPV4_LOOPBACK, host.GetBoundTcpPort()), 0);
            // Kept open on purpose: the host must drop the older connection itself and not because
            // the peer left.
            peers.push_back(peer);
            host.Poll(33);
            mostHeld = std::max(mostHeld, host.GetConnectionCount());
        }
        // Gives the host time to accept what is still waiting and to finish closing replaced
        // connections before descriptors are counted.
        for (int i = 0; i < 50; ++i)
            host.Poll(33);
        EXPECT_LE(mostHeld, 1u);
        // The host keeps at most one descriptor per address beside its own, whatever the peers hold open.
        EXPECT_LE(OpenDescriptors(), hosting + peers.size() + 1);
        // These raw sockets have no owner that closes them, so they must be closed here for the
        // final count to match.
        for (TSocket peer : peers)
            sockets.Close(peer);
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
}
