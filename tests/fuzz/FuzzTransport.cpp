// Arbitrary peers against the transports: the input is a script of connections, TCP stream pieces, datagrams,
// adverts, closes and stalls, played over scripted sockets into a host world (whose session reads what the
// connections deliver) and a client. Whatever arrives, a delivered message is one whole message of a sound size,
// and no socket is left open at the end.
#include "core/MessageHeader.h"
#include "core/MessageReceiver.h"
#include "hub/GameWorld.h"
#include "net/NetClient.h"
#include "net/NetServer.h"
#include "net/SessionLink.h"
#include "net/SessionManager.h"
#include "platform/DebugOutput.h"
#include "tests/ScriptedSockets.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Plays a fuzz input as a script against a hosting world and a client that share one set of
// scripted sockets. The world creates its transport through the session link, which leaves the
// host in g_Host for the entry point to drive directly. Each script step reads an operation and a
// peer byte, then queues socket input, changes a socket's state, sends or polls. Limits are
// checked after each step, and open sockets are counted once the world and the client have been
// destroyed.
CNetServer* g_Host = nullptr;

// Lets the base link build the transport and remembers it on the way out, since the entry point
// needs the host itself and not just the world around it.
class CFuzzLink : public CSessionLink
{
public:
    INetTransport* CreateTransport(int32_t mode, CGameWorld* world) override
    {
        INetTransport* transport = CSessionLink::CreateTransport(mode, world);
        // The cast gives null for a transport that is not a CNetServer, so g_Host follows the
        // latest transport made, whatever the mode.
        g_Host = dynamic_cast<CNetServer*>(transport);
        return transport;
    }
};

// Aborting makes a broken rule count as a crash for the fuzzer, and unlike assert it stays in
// builds that define NDEBUG.
void Check(bool condition)
{
    if (!condition)
        abort();
}

// The client's deliveries must be whole messages of a size a message may have.
class CCheckingSink : public CMessageReceiver
{
public:
    void ReceiveMessage(int32_t sender, TMessageHeader* message) override
    {
        // The client has a single peer, the host, and its messages are delivered under sender 0.
        Check(sender == 0);
        Check(message->size >= NET_MIN_MESSAGE_SIZE && message->size <= NET_MAX_MESSAGE_SIZE);
    }
};

// The script's reader: every read past the end gives zeros, so every input is a script.
struct TScript
{
    // Borrowed from the fuzzer, not copied, so a script must not outlive the call it was made in.
    const uint8_t* data;
    size_t size;
    // Stays at or below size: Byte moves it only while input is left, and Bytes clips its count
    // first.
    size_t at = 0;
    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    std::vector<uint8_t> Bytes(size_t n)
    {
        // Clips the count to what is left, so a length taken from the script cannot run past the
        // input. With size 10 and at 8, asking for 5 gives 2 bytes.
        n = std::min(n, size - std::min(at, size));
        std::vector<uint8_t> bytes(data + at, data + at + n);
        at += n;
        return bytes;
    }
};

uint32_t PeerIp(uint8_t index) { return MakeIpv4(10, 0, 0, static_cast<uint8_t>(1 + (index & 7))); }

// Builds a message with its size at offset 0, its target at 4 and its type at 8, over a body of
// 0x33. The size must be at least 9, or the type byte would land outside the buffer.
std::vector<uint8_t> OutgoingMessage(int32_t size)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(size), 0x33);
    std::memcpy(bytes.data(), &size, 4);
    const int32_t target = 1;
    std::memcpy(bytes.data() + 4, &target, 4);
    bytes[8] = 99;
    return bytes;
}

} // namespace

extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    // A peer connects and sends a join request in two pieces, then a datagram; the host polls between.
    std::vector<uint8_t> join = {0, 0, 6};
    std::vector<uint8_t> message(81, 0);
    const int32_t size = 81, target = 1;
    std::memcpy(message.data(), &size, 4);
    std::memcpy(message.data() + 4, &target, 4);
    message[8] = 14;
    join.insert(join.end(), {1, 0, 3});
    join.insert(join.end(), message.begin(), message.begin() + 3);
    join.push_back(6);
    join.insert(join.end(), {1, 0, 78});
    join.insert(join.end(), message.begin() + 3, message.end());
    join.insert(join.end(), {6, 2, 0, 9, 0, 9, 0, 0, 0, 1, 0, 0, 0, 5, 6, 5, 0, 6});
    seeds.push_back(join);
    // A client's adverts and stream.
    std::vector<uint8_t> adverts = {3, 76, 0};
    std::vector<uint8_t> advert(76, 0);
    const int32_t advertSize = 76;
    const uint32_t magic = 0x5EB1A7C3;
    std::memcpy(advert.data(), &advertSize, 4);
    std::memcpy(advert.data() + 4, &magic, 4);
    advert[8] = 100;
    adverts.insert(adverts.end(), advert.begin(), advert.end());
    adverts.insert(adverts.end(), {11, 9, 9, 0, 0, 0, 1, 0, 0, 0, 15, 11, 5});
    seeds.push_back(adverts);
    // A largest message over many pieces while the host's sends stall and resume, then a peer's close.
    std::vector<uint8_t> large = {0, 1, 6, 0};
    std::vector<uint8_t> body(2048, 0x21);
    const int32_t largeSize = 2048;
    std::memcpy(body.data(), &largeSize, 4);
    std::memcpy(body.data() + 4, &target, 4);
    body[8] = 12;
    // A piece's length is written as a single byte, so a piece must stay at or below 255 bytes.
    // The 2048 bytes make ten pieces of 200 and a last one of 48.
    for (size_t at = 0; at < body.size(); at += 200) {
        const size_t n = std::min<size_t>(200, body.size() - at);
        large.insert(large.end(), {1, 1, static_cast<uint8_t>(n)});
        large.insert(large.end(), body.begin() + static_cast<std::ptrdiff_t>(at),
                     body.begin() + static_cast<std::ptrdiff_t>(at + n));
        large.insert(large.end(), {4, 1, static_cast<uint8_t>(at & 255), 8, 1, 3, 6, 0});
    }
    large.insert(large.end(), {4, 1, 255, 6, 0, 5, 1, 6, 0, 6, 0});
    seeds.push_back(large);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The link stays installed when the call returns, so it has to live as long as the process.
    static CFuzzLink link;
    static bool quiet = [] {
        PlatformSetDebugEcho(false);
        return true;
    }();
    (void)quiet;
    // Declared outside the inner block so that it outlives the world and the client; their sockets
    // are counted after both are gone.
    CScriptedSockets sockets;
    SetSessionLink(&link);
    {
        CGameWorld world(nullptr, nullptr);
        // Switching to mode 2 makes the world ask the link for its transport, which fills g_Host.
        // The host cannot be used before this.
        world.SetNetworkMode(2);
        Check(g_Host != nullptr);
        CNetServer& host = *g_Host;
        CSessionManager* session = world.GetSessionManager();
        session->Setup(3, 4, true, true, false, "fuzz", nullptr, false);
        host.StartHosting("fuzz host", "p", 1);
        host.SetAdvertising(true);
        CScriptedSockets::TSocketState* listen = sockets.Find(host.m_ListenSocket);
        const TSocket hostDatagram = sockets.FindBound(ESocketKind::DATAGRAM, NET_DATAGRAM_PORT);

        CCheckingSink sink;
        TTransportSettings clientSettings;
        // A port of its own lets operation 11 find the client's datagram socket by number.
        clientSettings.datagramPort = 3000;
        clientSettings.advertPort = 3001;
        CNetClient client(clientSettings);
        client.Bind(&sink);
        client.SetListening(true);
        client.Poll(33);
        client.ConnectTo(PeerIp(0));
        // Connecting turned listening off; the advert socket is gone with it, so listen again.
        client.SetListening(true);
        client.Poll(33);

        TScript script{data, size};
        // The step limit bounds the run time of long inputs. A script that ends in the middle of a
        // step still completes it, with zeros for the missing bytes.
        for (int step = 0; step < 256 && script.More(); ++step) {
            const uint8_t op = script.Byte() % 16;
            const uint8_t peer = script.Byte();
            // Looked up afresh in each step, because an earlier poll or send may have dropped the
            // connection. An operation on a stream does nothing when the peer has none.
            CConnection* connection = host.FindConnection(PeerIp(peer));
            CScriptedSockets::TSocketState* stream = connection ? sockets.Find(connection->m_Socket) : nullptr;
            switch (op) {
            case 0:
                if (listen)
                    listen->pending.push_back(PeerIp(peer));
                break;
            case 1: {
                std::vector<uint8_t> piece = script.Bytes(script.Byte());
                if (stream)
                    stream->pieces.push_back(std::move(piece));
                break;
            }
            case 2: {
                // Three bits of one byte on top of another give lengths from 0 to 2047; Bytes then
                // cuts that to the input left.
                const size_t length = script.Byte() | static_cast<size_t>(script.Byte() & 7) << 8;
                std::vector<uint8_t> datagram = script.Bytes(length);
                if (CScriptedSockets::TSocketState* s = sockets.Find(hostDatagram))
                    s->inbox.push_back({PeerIp(peer), NET_DATAGRAM_PORT, std::move(datagram)});
                break;
            }
            case 3: {
                // Here the peer byte is the low part of the length, so the sender's address is
                // read separately, after the datagram.
                const size_t length = peer | static_cast<size_t>(script.Byte() & 7) << 8;
                std::vector<uint8_t> datagram = script.Bytes(length);
                if (CScriptedSockets::TSocketState* s = sockets.Find(client.m_AdvertSocket))
                    s->inbox.push_back({PeerIp(script.Byte()), 3001, std::move(datagram)});
                break;
            }
            case 4:
                if (stream)
                    stream->room = peer == 255 ? SIZE_MAX : peer;
                break;
            case 5:
                if (stream)
                    stream->peerClosed = true;
                break;
            case 6:
            case 7: host.Poll(33u * (1 + (peer & 63))); break;
            // Time steps run from 33 to 64 times that, 2112, so a script can reach timeouts in few
            // steps.
            case 8: {
                // Sizes run from 9, the least OutgoingMessage can fill, to 9 + 127 * 16 = 2041.
                std::vector<uint8_t> out = OutgoingMessage(9 + (peer & 127) * 16);
                // The top bit chooses key 0, which addresses all connections, instead of one
                // peer's address.
                const int32_t key = (peer & 128) ? 0 : static_cast<int32_t>(PeerIp(peer));
                const uint8_t flags = script.Byte();
                host.Send(key, reinterpret_cast<TMessageHeader*>(out.data()), flags & 1, flags & 2);
                break;
            }
            case 9:
                if (peer & 1)
                    host.HoldConnection(PeerIp(peer >> 1));
                else
                    host.ReleaseConnection(PeerIp(peer >> 1));
                break;
            case 10: {
                std::vector<uint8_t> piece = script.Bytes(peer);
                if (CScriptedSockets::TSocketState* s = sockets.Find(client.GetConnection().m_Socket))
                    s->pieces.push_back(std::move(piece));
                break;
            }
            case 11: {
                const size_t length = script.Byte() | static_cast<size_t>(script.Byte() & 7) << 8;
                std::vector<uint8_t> datagram = script.Bytes(length);
                if (CScriptedSockets::TSocketState* s = sockets.Find(sockets.FindBound(ESocketKind::DATAGRAM, 3000)))
                    s->inbox.push_back({PeerIp(peer), NET_DATAGRAM_PORT, std::move(datagram)});
                break;
            }
            case 12: {
                std::vector<uint8_t> out = OutgoingMessage(9 + (peer & 127) * 16);
                const uint8_t flags = script.Byte();
                client.Send(0, reinterpret_cast<TMessageHeader*>(out.data()), flags & 1, flags & 2);
                break;
            }
            case 13:
                if (CScriptedSockets::TSocketState* s = sockets.Find(client.GetConnection().m_Socket))
                    s->room = peer == 255 ? SIZE_MAX : peer;
                break;
            case 14:
                if (CScriptedSockets::TSocketState* s = sockets.Find(client.GetConnection().m_Socket))
                    s->peerClosed = true;
                break;
            default:
                client.Poll(33);
                // Reconnects only from a fully idle client, and only when the low bit asks for it,
                // so scripts can also keep polling a disconnected one. Listening is switched on
                // afterwards because connecting turns it off.
                if (!client.m_Connected && !client.m_Connecting && (peer & 1))
                    client.ConnectTo(PeerIp(0));
                client.SetListening(true);
                break;
            }
            Check(client.m_Adverts.size() <= ADVERT_TABLE_LIMIT);
            // Eight values cover every address PeerIp can give, so no connection from a scripted
            // peer escapes the queue check.
            for (uint8_t i = 0; i < 8; ++i)
                if (const CConnection* c = host.FindConnection(PeerIp(i)))
                    Check(c->GetQueuedBytes() <= CONNECTION_MAX_QUEUED_BYTES);
        }
        session->Update(1.1f);
        world.SetNetworkMode(1);
    }
    // The world that used this transport is gone, so the pointer must not survive into the next
    // input.
    g_Host = nullptr;
    // Meaningful only after the inner block, when the world and the client have had their chance
    // to close what they opened.
    Check(sockets.OpenCount() == 0);
    return 0;
}
