// The socket transports over loopback: messages a second from a host to one client (reliable over TCP and
// unreliable over UDP, small and largest messages), and the host's cost of one tick with 16 clients at the session's
// rates (client control and view messages every 0.1 s, the changed-object broadcast every 0.5 s, radar every 1 s).
#include "core/MessageHeader.h"
#include "core/MessageReceiver.h"
#include "net/NetClient.h"
#include "net/NetServer.h"
#include "platform/DebugOutput.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

class CCounter : public CMessageReceiver
{
public:
    void ReceiveMessage(int32_t, TMessageHeader* message) override
    {
        ++messages;
        bytes += static_cast<size_t>(message->size);
    }
    size_t messages = 0;
    size_t bytes = 0;
};

uint16_t FreePort()
{
    ISocketService& sockets = PlatformSockets();
    const TSocket socket = sockets.Open(ESocketKind::DATAGRAM);
    uint16_t port = 0;
    if (socket != NO_SOCKET) {
        if (sockets.Bind(socket, IPV4_LOOPBACK, 0) == 0)
            sockets.GetBoundPort(socket, port);
        sockets.Close(socket);
    }
    return port;
}

std::vector<uint8_t> Message(int32_t size)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(size), 0x42);
    std::memcpy(bytes.data(), &size, 4);
    const int32_t target = 100;
    std::memcpy(bytes.data() + 4, &target, 4);
    bytes[8] = 5;
    return bytes;
}

TMessageHeader* AsMessage(std::vector<uint8_t>& bytes) { return reinterpret_cast<TMessageHeader*>(bytes.data()); }

// The transports' debug lines stay quiet until the loopback rig (declared after this) has closed its sockets.
struct TQuiet
{
    TQuiet() { PlatformSetDebugEcho(false); }
    ~TQuiet() { PlatformSetDebugEcho(true); }
    TQuiet(const TQuiet&) = delete;
    TQuiet& operator=(const TQuiet&) = delete;
};

// A host and its clients on loopback, connected.
struct TLoopback
{
    explicit TLoopback(int count)
    {
        const uint16_t clientPort = FreePort();
        TTransportSettings hostSettings;
        hostSettings.tcpPort = 0;
        hostSettings.datagramPort = 0;
        hostSettings.peerDatagramPort = clientPort;
        hostSettings.advertAddress = IPV4_LOOPBACK;
        hostSettings.bindAddress = IPV4_LOOPBACK;
        host = std::make_unique<CNetServer>(hostSettings);
        host->Bind(&hostSink);
        ok = host->StartHosting("bench", nullptr, 0);
        for (int i = 0; i < count && ok; ++i) {
            TTransportSettings settings = hostSettings;
            settings.tcpPort = host->GetBoundTcpPort();
            settings.datagramPort = clientPort;
            settings.peerDatagramPort = host->GetBoundDatagramPort();
            // One loopback address per client: the host keeps one connection per address.
            settings.bindAddress = count == 1 ? IPV4_LOOPBACK : MakeIpv4(127, 0, 1, static_cast<uint8_t>(1 + i));
            clients.push_back(std::make_unique<CNetClient>(settings));
            clients.back()->Bind(&clientSink);
            clients.back()->ConnectTo(IPV4_LOOPBACK);
        }
        for (int round = 0; round < 5000 && ok; ++round) {
            PollAll();
            bool connected = static_cast<int>(host->GetConnectionCount()) == count;
            for (auto& client : clients)
                connected = connected && client->m_Connected;
            if (connected)
                return;
        }
        ok = false;
    }
    void PollAll()
    {
        host->Poll(33);
        for (auto& client : clients)
            client->Poll(33);
    }
    CCounter hostSink;
    CCounter clientSink;
    std::unique_ptr<CNetServer> host;
    std::vector<std::unique_ptr<CNetClient>> clients;
    bool ok = false;
};

void HostToClient(benchmark::State& state, bool reliable)
{
    const TQuiet quiet;
    TLoopback net(1);
    if (!net.ok) {
        state.SkipWithError("no loopback connection");
        return;
    }
    std::vector<uint8_t> message = Message(static_cast<int32_t>(state.range(0)));
    const int32_t key = static_cast<int32_t>(IPV4_LOOPBACK);
    // A batch is what the client's receive buffers hold, so that datagrams are not lost to a full socket.
    const size_t batch = reliable ? 64 : 8;
    size_t sent = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < batch; ++i)
            net.host->Send(key, AsMessage(message), reliable, true);
        sent += batch;
        // Until the client has them all (the host flushes what its socket would not take at once).
        for (int spins = 0; net.clientSink.messages < sent && spins < 100000; ++spins)
            net.PollAll();
        // A lost datagram is not waited for again.
        sent = net.clientSink.messages;
    }
    state.SetItemsProcessed(static_cast<int64_t>(net.clientSink.messages));
    state.SetBytesProcessed(static_cast<int64_t>(net.clientSink.bytes));
}

void BM_HostToClientReliable(benchmark::State& state) { HostToClient(state, true); }
void BM_HostToClientUnreliable(benchmark::State& state) { HostToClient(state, false); }

// One host tick with 16 clients: 33 ms of their traffic arrives, the host polls and sends its share.
void BM_HostTickWith16Clients(benchmark::State& state)
{
    const TQuiet quiet;
    TLoopback net(16);
    if (!net.ok) {
        state.SkipWithError("no loopback connections for 16 clients");
        return;
    }
    std::vector<uint8_t> control = Message(41);
    std::vector<uint8_t> view = Message(33);
    std::vector<uint8_t> objectState = Message(104);
    std::vector<uint8_t> radar = Message(13 + 6 * 32);
    int tick = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Every third tick (0.1 s) each client sends its control and view messages.
        if (tick % 3 == 0)
            for (auto& client : net.clients) {
                client->Send(0, AsMessage(control), false, false);
                client->Send(0, AsMessage(view), false, false);
            }
        state.ResumeTiming();
        net.host->Poll(33);
        // Every 15th tick (0.5 s) twenty changed objects go to everybody; every 30th (1 s) the radar.
        if (tick % 15 == 0)
            for (int i = 0; i < 20; ++i)
                net.host->Send(0, AsMessage(objectState), true, true);
        if (tick % 30 == 0)
            net.host->Send(0, AsMessage(radar), false, false);
        state.PauseTiming();
        for (auto& client : net.clients)
            client->Poll(33);
        state.ResumeTiming();
        ++tick;
    }
    state.counters["host_msgs_in"] = static_cast<double>(net.hostSink.messages);
}

} // namespace

BENCHMARK(BM_HostToClientReliable)->Arg(64)->Arg(2048);
BENCHMARK(BM_HostToClientUnreliable)->Arg(64)->Arg(2048);
BENCHMARK(BM_HostTickWith16Clients);
