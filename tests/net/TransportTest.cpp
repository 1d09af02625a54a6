// The socket transports: framing of the TCP stream whatever its pieces, sizes a peer may not declare, the hold set,
// the queue of blocked critical messages, the host's accepts, datagram routing and adverts, the client's advert
// table, all over a scripted socket service that moves bytes exactly as each case says.
#include "core/MessageHeader.h"
#include "core/MessageReceiver.h"
#include "net/Connection.h"
#include "net/DatagramChannel.h"
#include "net/HostAdvert.h"
#include "net/NetClient.h"
#include "net/NetServer.h"
#include "net/SocketUtilities.h"
#include "tests/DebugCapture.h"
#include "tests/ScriptedSockets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds a message as it travels: size in bytes 0 to 3, target in 4 to 7, type in byte 8, then the
// body. The buffer has at least the 9 header bytes, so a smaller size can be declared without the
// header writes running past its end; the size field keeps the value given, not the enlarged one.
std::vector<uint8_t> Message(int32_t size, int32_t target = 7, uint8_t type = 30)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max(size, 9)), 0);
    // The body pattern changes from byte to byte (63 at index 9, 70 at index 10, wrapping to 3 at
    // index 37), so a lost, repeated or shifted piece shows up when the bytes are compared.
    for (size_t i = 9; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    std::memcpy(bytes.data(), &size, 4);
    std::memcpy(bytes.data() + 4, &target, 4);
    bytes[8] = type;
    return bytes;
}

// A view into the vector, not a copy: it holds only as long as the vector lives and is not
// resized.
const TMessageHeader* AsMessage(const std::vector<uint8_t>& bytes)
{
    return reinterpret_cast<const TMessageHeader*>(bytes.data());
}

// Trusts the size field for the length of the copy, so it is for messages a transport has already
// let through. Being a copy, the result can still be compared after later receives.
std::vector<uint8_t> Bytes(const TMessageHeader* message)
{
    const auto* p = reinterpret_cast<const uint8_t*>(message);
    return std::vector<uint8_t>(p, p + message->size);
}

// What a transport hands on: messages with their senders, and lost connections.
class CRecorder : public CMessageReceiver
{
public:
    void ReceiveMessage(int32_t sender, TMessageHeader* message) override
    {
        senders.push_back(sender);
        messages.push_back(Bytes(message));
    }
    // A first word of 0 tells of a lost connection, and the second word is then its key: the
    // peer's address from the host, 0 from the client. Other system messages are ignored.
    void HandleSystemMessage(const int32_t* words) override
    {
        if (words[0] == 0)
            lost.push_back(words[1]);
    }
    std::vector<int32_t> senders;
    std::vector<std::vector<uint8_t>> messages;
    std::vector<int32_t> lost;
};

// One open connection over a scripted stream socket, with a datagram channel.
struct TConnectionRig
{
    // The shared datagram socket is opened before the connection is set up with the channel. The
    // two state pointers belong to the scripted service; once a socket is closed, look it up again
    // with Find, which then gives null, instead of using the stored pointer.
    TConnectionRig()
    {
        channel.OpenSharedDatagramSocket(2490);
        const TSocket socket = sockets.Open(ESocketKind::STREAM);
        connection.Init(MakeIpv4(10, 0, 0, 5), socket, 2490, &channel);
        stream = sockets.Find(socket);
        datagram = sockets.Find(channel.m_Socket);
    }
    // Declared first so that it is constructed before the channel and the connection and destroyed
    // after them; their sockets live in it.
    CScriptedSockets sockets;
    CDatagramChannel channel;
    CConnection connection;
    CScriptedSockets::TSocketState* stream = nullptr;
    CScriptedSockets::TSocketState* datagram = nullptr;
};

constexpr uint32_t PEER_A = MakeIpv4(10, 0, 0, 2);
constexpr uint32_t PEER_B = MakeIpv4(10, 0, 0, 3);

} // namespace

TEST(Connection, AMessageComesWholeOnTheCallThatCompletesItHoweverTheStreamIsCut)
{
    // Each list of pieces adds up to 40 bytes. The cuts fall inside the 4-byte size, exactly
    // behind it and inside the rest of the header: {3, 1, 1, 1, 34}, for instance, cuts after
    // bytes 3, 4, 5 and 6.
    const int32_t n = 40;
    struct TCase
    {
        std::vector<int32_t> pieces;
        int returnedOnCall; // 1-based
    } cases[] = {
        {{1, 3, n - 4}, 3}, {{n}, 1}, {{4, n - 4}, 2}, {{2, 2, 1, n - 5}, 4}, {{3, 1, 1, 1, n - 6}, 5},
    };
    for (const TCase& c : cases) {
        TConnectionRig rig;
        const std::vector<uint8_t> message = Message(n);
        size_t at = 0;
        for (int32_t piece : c.pieces) {
            rig.stream->pieces.emplace_back(message.begin() + static_cast<std::ptrdiff_t>(at),
                                            message.begin() + static_cast<std::ptrdiff_t>(at + piece));
            at += static_cast<size_t>(piece);
        }
        int returnedOn = 0;
        // Each round gives the connection one piece and puts the others back afterwards. With {1,
        // 3, 36} the first call gets one byte of the size, the second completes it, and the third
        // completes the message. Eight calls are more than the longest case needs, so a message
        // that never completes leaves returnedOn at 0 instead of looping on.
        for (int call = 1; call <= 8 && returnedOn == 0; ++call) {
            // Each call sees only the next piece, as a socket that has only that much waiting.
            auto later = rig.stream->pieces;
            // Pieces already read to their end may still stand at the front; without removing them
            // a call would be spent on an empty piece and the count would be off.
            while (!later.empty() && later.front().empty())
                later.pop_front();
            if (!later.empty()) {
                rig.stream->pieces = {later.front()};
                later.pop_front();
            }
            TMessageHeader* got = rig.connection.ReceiveMessage();
            // The remaining pieces go behind whatever the call left unread, which keeps the order
            // of the stream.
            for (auto& piece : later)
                rig.stream->pieces.push_back(piece);
            if (got) {
                returnedOn = call;
                EXPECT_EQ(Bytes(got), message);
            }
        }
        EXPECT_EQ(returnedOn, c.returnedOnCall) << c.pieces.size() << " pieces";
        EXPECT_EQ(rig.connection.GetState(), CONNECTION_OPEN);
        // The counter takes in all 40 bytes, the size field included, however many reads they
        // needed.
        EXPECT_EQ(rig.connection.m_TcpBytesReceived, static_cast<uint32_t>(n));
    }
}

// The accepted range runs from 9, a bare header, to 2048, both included. The cases sit on both
// edges, one step outside them, and at the extremes of a signed 32-bit number.
TEST(Connection, DeclaredSizesOutsideAMessageBreakTheConnection)
{
    struct TCase
    {
        int32_t declared;
        bool accepted;
    } cases[] = {{9, true},   {2048, true},  {8, false},          {4, false},        {0, false},
                 {-1, false}, {2049, false}, {0x7FFFFFFF, false}, {INT32_MIN, false}};
    for (const TCase& c : cases) {
        CDebugCapture capture;
        TConnectionRig rig;
        // A refused case still has 64 bytes waiting with only the size field overwritten, so the
        // refusal comes from the declared size and not from a shortage of bytes.
        std::vector<uint8_t> message = Message(c.accepted ? c.declared : 64);
        std::memcpy(message.data(), &c.declared, 4);
        rig.stream->pieces.push_back(message);
        TMessageHeader* got = rig.connection.ReceiveMessage();
        EXPECT_EQ(got != nullptr, c.accepted) << c.declared;
        EXPECT_EQ(rig.connection.GetState(), c.accepted ? CONNECTION_OPEN : CONNECTION_BROKEN) << c.declared;
        if (!c.accepted) {
            EXPECT_EQ(capture.Count("Bad message size"), 1) << c.declared;
            // Nothing more is read from a broken stream, and the next service closes it.
            EXPECT_EQ(rig.connection.ReceiveMessage(), nullptr);
            rig.connection.Service();
            EXPECT_EQ(rig.connection.GetState(), CONNECTION_CLOSED);
            EXPECT_EQ(rig.sockets.Find(rig.connection.m_Socket), nullptr);
        }
    }
}

// Sends the same message twice, first on hold and then released, for each mix of reliable and
// critical.
TEST(Connection, OnHoldOnlyReliableCriticalMessagesGoOut)
{
    struct TCase
    {
        bool reliable, critical, sentOnHold;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    for (const TCase& c : cases) {
        CDebugCapture capture;
        TConnectionRig rig;
        rig.connection.SetReady(false);
        const std::vector<uint8_t> message = Message(20);
        rig.connection.SendMessage(AsMessage(message), c.reliable, c.critical);
        // A message may leave by the stream or as a datagram depending on its flags, so both ways
        // out are checked.
        const bool sent = !rig.stream->sent.empty() || !rig.datagram->outbox.empty();
        EXPECT_EQ(sent, c.sentOnHold) << c.reliable << c.critical;
        // Dropped without a word.
        EXPECT_EQ(capture.Text(), "");
        rig.connection.SetReady(true);
        rig.connection.SendMessage(AsMessage(message), c.reliable, c.critical);
        // The stream counts bytes while the outbox counts datagrams, so a datagram is entered as
        // its 20 bytes. The total is 40 where both sends went out and 20 elsewhere; 20 also shows
        // that a message refused on hold is gone and does not follow after the release.
        const size_t out = rig.stream->sent.size() + (rig.datagram->outbox.empty() ? 0 : 20);
        EXPECT_EQ(out, c.sentOnHold ? 40u : 20u);
    }
}

// Follows a stream that takes no bytes, then some, then everything. The three messages differ in
// size and target, so the log lines and the final bytes show which of them went where.
TEST(Connection, BlockedCriticalMessagesWaitInOrderAndOthersAreDropped)
{
    CDebugCapture capture;
    TConnectionRig rig;
    rig.stream->room = 0;
    const std::vector<uint8_t> first = Message(30, 1);
    const std::vector<uint8_t> second = Message(31, 2);
    const std::vector<uint8_t> other = Message(32, 3);

    // With nothing queued yet, a reliable non-critical message is tried on the stream and dropped
    // when it blocks. Its log text differs from the one used once a queue is waiting, so the two
    // counts do not mix.
    rig.connection.SendMessage(AsMessage(other), true, false);
    EXPECT_EQ(capture.Count("CConnection: Non-Critical Reliable Message Dropped!\n"), 1);
    rig.connection.SendMessage(AsMessage(first), true, true);
    EXPECT_EQ(capture.Count("CConnection: Adding Blocking Critical Message to queue. MsgSize=30, QueueSize=1\n"), 1);
    // With a queue waiting, everything but reliable critical is dropped; reliable critical joins the queue.
    rig.connection.SendMessage(AsMessage(other), false, false);
    rig.connection.SendMessage(AsMessage(other), true, false);
    // Critical alone is not enough to be queued: an unreliable message is dropped here too, and
    // counts as the third.
    rig.connection.SendMessage(AsMessage(other), false, true);
    EXPECT_EQ(capture.Count("CConnection: Non-Critical Message Dropped!\n"), 3);
    rig.connection.SendMessage(AsMessage(second), true, true);
    EXPECT_EQ(rig.connection.GetQueuedMessages(), 2u);
    EXPECT_TRUE(rig.stream->sent.empty());
    EXPECT_TRUE(rig.datagram->outbox.empty());

    // Room for the first and half the second: the second's rest follows on the next service.
    rig.stream->room = 30 + 15;
    // Of the 45 bytes of room the first message takes 30 and the second 15 of its 31. Only the
    // first is reported as sent, with a queue size of 1 because the second is still unfinished.
    rig.connection.Service();
    EXPECT_EQ(capture.Count("CConnection: Blocked Critical Message Sent! MsgSize: 30, QueueSize: 1\n"), 1);
    rig.stream->room = SIZE_MAX;
    rig.connection.Service();
    EXPECT_EQ(capture.Count("CConnection: Blocked Critical Message Sent! MsgSize: 31, QueueSize: 0\n"), 1);
    // The remaining 16 bytes must continue where the stream stopped. The total of 30 + 31 = 61
    // bytes leaves no space for a repeated start or for one of the dropped messages.
    std::vector<uint8_t> expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(rig.stream->sent, expected);
    EXPECT_EQ(rig.connection.m_TcpBytesSent, 61u);
    EXPECT_EQ(rig.connection.GetState(), CONNECTION_OPEN);
}

// Messages on the stream are told apart only by their declared sizes. After 5 of 50 bytes have
// gone, the receiver takes the next 45 as the same message, so the tail has to be kept even though
// the message is not critical.
TEST(Connection, APartlyTakenMessageIsFinishedBeforeAnythingElse)
{
    CDebugCapture capture;
    TConnectionRig rig;
    rig.stream->room = 5;
    const std::vector<uint8_t> first = Message(50, 1);
    const std::vector<uint8_t> second = Message(20, 2);
    rig.connection.SendMessage(AsMessage(first), true, false);
    EXPECT_EQ(rig.stream->sent.size(), 5u);
    // The unsent tail blocks the stream: a non-critical message must not cut into it.
    rig.connection.SendMessage(AsMessage(second), true, false);
    rig.stream->room = SIZE_MAX;
    // No Service call is made here: the send itself pushes out the waiting 45 bytes before its own
    // 20. The total is 70 and not 90 because the earlier non-critical copy of the second message
    // was dropped.
    rig.connection.SendMessage(AsMessage(second), true, true);
    EXPECT_EQ(rig.stream->sent.size(), 70u);
    std::vector<uint8_t> expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(rig.stream->sent, expected);
}

TEST(Connection, APeerThatNeverReadsIsDroppedBeforeItsQueueGrowsWithoutBound)
{
    CDebugCapture capture;
    TConnectionRig rig;
    rig.stream->room = 0;
    const std::vector<uint8_t> message = Message(2048);
    size_t sends = 0;
    // The limit on sends ends the loop even if the connection never breaks; the checks below would
    // then fail instead of the test hanging.
    while (rig.connection.GetState() == CONNECTION_OPEN && sends < 10000) {
        rig.connection.SendMessage(AsMessage(message), true, true);
        ++sends;
    }
    EXPECT_EQ(rig.connection.GetState(), CONNECTION_BROKEN);
    EXPECT_LE(rig.connection.GetQueuedBytes(), CONNECTION_MAX_QUEUED_BYTES);
    // As many whole messages as fit under the cap are queued, and the next one breaks the
    // connection instead of being added. The division rounds down, so the count also holds if the
    // cap is not a multiple of 2048.
    EXPECT_EQ(sends, CONNECTION_MAX_QUEUED_BYTES / 2048 + 1);
}

// Each case scripts one fault: an orderly close, a failing receive or a failing send. A fault only
// marks the connection broken; the socket stays open until Service closes it.
TEST(Connection, APeerCloseOrErrorBreaksTheConnectionAndTheNextServiceClosesIt)
{
    struct TCase
    {
        bool closed;
        int32_t recvError, sendError;
        const char* line;
    } cases[] = {
        {true, 0, 0, "Connection closed normally\n"},
        {false, WSA_ECONNRESET, 0, "Error calling recv, The virtual circuit was reset by the remote side"},
        {false, 0, WSA_ECONNRESET, "Error calling TCP send, The virtual circuit was reset"},
    };
    for (const TCase& c : cases) {
        CDebugCapture capture;
        TConnectionRig rig;
        rig.stream->peerClosed = c.closed;
        rig.stream->recvError = c.recvError;
        rig.stream->sendError = c.sendError;
        // The handle is kept from before the fault, so that the same socket can be looked up both
        // while the connection is broken and after it is closed.
        const TSocket socket = rig.connection.m_Socket;
        // A send error shows only when something is sent, the other two faults only on a receive,
        // so the case decides which call is made.
        if (c.sendError) {
            const std::vector<uint8_t> message = Message(12);
            rig.connection.SendMessage(AsMessage(message), true, true);
            EXPECT_EQ(capture.Count("Msg size 12 \n"), 1);
        } else {
            EXPECT_EQ(rig.connection.ReceiveMessage(), nullptr);
        }
        EXPECT_EQ(capture.Count(c.line), 1) << c.line;
        EXPECT_EQ(rig.connection.GetState(), CONNECTION_BROKEN);
        EXPECT_NE(rig.sockets.Find(socket), nullptr);
        rig.connection.Service();
        EXPECT_EQ(rig.connection.GetState(), CONNECTION_CLOSED);
        EXPECT_EQ(rig.sockets.Find(socket), nullptr);
        EXPECT_EQ(capture.Count("\tAddress 10.0.0.5, \n"), c.sendError ? 2 : 1);
    }
}

// One receive call skips unusable datagrams until it finds a whole message or the inbox is empty,
// and logs the skipped ones in a single line.
TEST(Connection, DatagramsThatAreNotOneWholeMessageAreDropped)
{
    CDebugCapture capture;
    CScriptedSockets sockets;
    CDatagramChannel channel;
    channel.OpenSharedDatagramSocket(2490);
    CScriptedSockets::TSocketState* socket = sockets.Find(channel.m_Socket);
    // Twenty bytes that declare forty: the declared size has to match the length of the datagram,
    // since nothing that arrives later can complete it.
    std::vector<uint8_t> shortSize = Message(20);
    const int32_t claims = 40;
    std::memcpy(shortSize.data(), &claims, 4);
    const std::vector<std::vector<uint8_t>> bad = {{},        {1, 2, 3},     Message(9, 1, 1),
                                                   shortSize, Message(2049), std::vector<uint8_t>(8, 0)};
    for (const auto& bytes : bad)
        socket->inbox.push_back({PEER_A, 2490, bytes});
    // The 9-byte message is whole and sound: the only one kept.
    socket->inbox.push_back({PEER_B, 2490, Message(64)});
    uint32_t sender = 0;
    // This call passes over the empty and the 3-byte datagram before it finds the 9-byte message.
    // The next passes over the one claiming 40, the one of 2049 bytes and the 8 zero bytes before
    // it finds the 64-byte message.
    TMessageHeader* first = channel.ReceiveDatagram(sender);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->size, 9);
    EXPECT_EQ(sender, PEER_A);
    TMessageHeader* second = channel.ReceiveDatagram(sender);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->size, 64);
    EXPECT_EQ(sender, PEER_B);
    EXPECT_EQ(channel.ReceiveDatagram(sender), nullptr);
    // Only delivered messages count: 9 + 64 = 73.
    EXPECT_EQ(channel.m_UdpBytesReceived, 73u);
    // Three bytes are too few to hold a size field, so the log gives the declared size as 0.
    EXPECT_EQ(capture.Count("Dropped 2 datagrams that were not one message (the last 3 bytes, declaring 0)\n"), 1);
    EXPECT_EQ(capture.Count("Dropped 3 datagrams that were not one message (the last 8 bytes, declaring 0)\n"), 1);
}

TEST(SocketUtilities, ErrorTextsAndWaitModes)
{
    EXPECT_STREQ(WinsockErrorText(WSA_EWOULDBLOCK),
                 "The socket is marked as nonblocking and the receive operation would block. ");
    EXPECT_STREQ(WinsockErrorText(WSA_EALREADY), "A nonblocking connect call is in progress on the specified socket.");
    EXPECT_STREQ(WinsockErrorText(10093), "A successful WSAStartup must occur before using this function. ");
    // Codes without a text of their own get the common fallback, so a caller can print the result
    // for any number.
    for (int32_t unknown : {0, 10000, 10046, 10059, 10062, -1})
        EXPECT_STREQ(WinsockErrorText(unknown), "Unknown Error") << unknown;
    // On a nonblocking socket this code only means that nothing can be done right now, so it must
    // not break a connection. A call in progress, by contrast, does count as an error here.
    EXPECT_FALSE(IsRealSocketError(WSA_EWOULDBLOCK));
    EXPECT_TRUE(IsRealSocketError(WSA_EINPROGRESS));
    CScriptedSockets sockets;
    const TSocket socket = sockets.Open(ESocketKind::STREAM);
    EXPECT_EQ(WaitSocket(1, socket), 1);
    EXPECT_EQ(WaitSocket(0, socket), 0);
    EXPECT_EQ(WaitSocket(3, socket), 0);
    EXPECT_EQ(WaitSocket(-1, socket), 0);
}

namespace {

// A host listening on scripted sockets, with a recorder as its sink.
struct THostRig
{
    // The sink is bound before hosting starts. EXPECT is used because the ASSERT macros return
    // from the function and cannot be used in a constructor; if hosting fails, the pointers below
    // may be null.
    THostRig()
    {
        host.Bind(&sink);
        EXPECT_TRUE(host.StartHosting("Alpine Host", "pay", 3));
        listen = sockets.Find(host.m_ListenSocket);
        datagram = sockets.Find(sockets.FindBound(ESocketKind::DATAGRAM, NET_DATAGRAM_PORT));
    }
    // Stands before the host so that it is destroyed after it, since the host's sockets live in
    // it.
    CScriptedSockets sockets;
    CRecorder sink;
    CNetServer host{TTransportSettings{}};
    CScriptedSockets::TSocketState* listen = nullptr;
    CScriptedSockets::TSocketState* datagram = nullptr;
};

} // namespace

TEST(NetServer, AcceptsOneConnectionPerPollUpToTheLimit)
{
    CDebugCapture capture;
    THostRig rig;
    rig.host.m_ConnectionLimit = 3;
    for (uint8_t i = 1; i <= 5; ++i)
        rig.listen->pending.push_back(MakeIpv4(10, 0, 1, i));
    // Five polls for five waiting peers: without the limit all would get in, so stopping at three
    // is the work of the limit and not of too few polls.
    for (int poll = 0; poll < 5; ++poll)
        rig.host.Poll(33);
    EXPECT_EQ(rig.host.GetConnectionCount(), 3u);
    // At the limit no accept is even tried.
    EXPECT_EQ(rig.sockets.m_AcceptCalls, 3);
    EXPECT_EQ(capture.Count("Connected to by 10.0.1.3\n"), 1);
    // Losing one makes room for the next.
    rig.sockets.Find(rig.host.FindConnection(MakeIpv4(10, 0, 1, 1))->m_Socket)->peerClosed = true;
    rig.host.Poll(33);
    rig.host.Poll(33);
    EXPECT_EQ(rig.sink.lost, std::vector<int32_t>{static_cast<int32_t>(MakeIpv4(10, 0, 1, 1))});
    rig.host.Poll(33);
    EXPECT_EQ(rig.host.GetConnectionCount(), 3u);
    EXPECT_NE(rig.host.FindConnection(MakeIpv4(10, 0, 1, 4)), nullptr);
}

TEST(NetServer, TheDefaultLimitHoldsAThousandConnections)
{
    CDebugCapture capture;
    THostRig rig;
    // Splitting the index over the last two bytes gives each peer its own address: 1099 becomes
    // 10.1.4.75. Repeated addresses would not do, as a second connection from one address ends
    // both.
    for (int i = 0; i < 1100; ++i)
        rig.listen->pending.push_back(MakeIpv4(10, 1, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i & 255)));
    for (int poll = 0; poll < 1100; ++poll)
        rig.host.Poll(33);
    EXPECT_EQ(rig.host.GetConnectionCount(), static_cast<size_t>(NET_CONNECTION_LIMIT));
    EXPECT_EQ(rig.sockets.m_AcceptCalls, NET_CONNECTION_LIMIT);
    // The listen and datagram sockets are closed along with the connections, so no socket is left
    // open.
    rig.host.CloseAll();
    EXPECT_EQ(rig.sockets.OpenCount(), 0u);
}

TEST(NetServer, ASecondConnectionFromAnAddressEndsBoth)
{
    CDebugCapture capture;
    THostRig rig;
    rig.listen->pending.push_back(PEER_A);
    rig.host.Poll(33);
    // Keep the handle and not the connection: the next poll removes the connection, while the
    // handle can still be looked up.
    const TSocket first = rig.host.FindConnection(PEER_A)->m_Socket;
    rig.listen->pending.push_back(PEER_A);
    rig.host.Poll(33);
    // Both sockets are closed at the accept, and the connections pass of that same poll reports the address.
    EXPECT_EQ(rig.sockets.Find(first), nullptr);
    // Two connections end but the sink hears of the address once, as both share the same key.
    EXPECT_EQ(rig.sink.lost, std::vector<int32_t>{static_cast<int32_t>(PEER_A)});
    EXPECT_EQ(rig.host.GetConnectionCount(), 0u);
    // Listen and datagram sockets only.
    EXPECT_EQ(rig.sockets.OpenCount(), 2u);
}

// The stream message from the second peer reaches the sink ahead of the datagrams, which then
// follow in order of arrival. Different sizes tell them apart: the stranger's 21 bytes must be
// missing between 20 and 22.
TEST(NetServer, MessagesGoToTheSinkWithTheirConnectionAndStrangersAreIgnored)
{
    CDebugCapture capture;
    THostRig rig;
    rig.listen->pending = {PEER_A, PEER_B};
    // Two polls, because each accepts one connection.
    rig.host.Poll(33);
    rig.host.Poll(33);
    rig.sockets.Find(rig.host.FindConnection(PEER_B)->m_Socket)->pieces.push_back(Message(12, 1, 14));
    rig.datagram->inbox.push_back({PEER_A, 2490, Message(20, 5, 5)});
    rig.datagram->inbox.push_back({MakeIpv4(10, 9, 9, 9), 2490, Message(21, 5, 5)});
    rig.datagram->inbox.push_back({PEER_B, 2490, Message(22, 5, 5)});
    rig.host.Poll(33);
    ASSERT_EQ(rig.sink.senders.size(), 3u);
    EXPECT_EQ(rig.sink.senders[0], static_cast<int32_t>(PEER_B));
    EXPECT_EQ(rig.sink.messages[0], Message(12, 1, 14));
    EXPECT_EQ(rig.sink.senders[1], static_cast<int32_t>(PEER_A));
    EXPECT_EQ(rig.sink.messages[1].size(), 20u);
    EXPECT_EQ(rig.sink.senders[2], static_cast<int32_t>(PEER_B));
    EXPECT_EQ(rig.sink.messages[2].size(), 22u);

    // Key 0 goes to everybody, another key to that connection, an unknown key nowhere.
    const std::vector<uint8_t> out = Message(16);
    rig.host.Send(0, const_cast<TMessageHeader*>(AsMessage(out)), false, false);
    rig.host.Send(static_cast<int32_t>(PEER_A), const_cast<TMessageHeader*>(AsMessage(out)), false, false);
    rig.host.Send(12345, const_cast<TMessageHeader*>(AsMessage(out)), false, false);
    // The send to everybody makes two datagrams and the one to a single peer makes the third, at
    // index 2; the unknown key adds none. That gives 3 x 16 = 48 bytes sent.
    ASSERT_EQ(rig.datagram->outbox.size(), 3u);
    EXPECT_EQ(rig.datagram->outbox[2].ip, PEER_A);
    EXPECT_EQ(rig.datagram->outbox[2].port, NET_DATAGRAM_PORT);
    EXPECT_EQ(rig.host.GetUdpBytesSent(), 48);
    EXPECT_EQ(rig.host.GetTcpBytesReceived(), 12);
}

TEST(NetServer, HeldConnectionsPassOnlyCriticalReliableMessagesUntilReleased)
{
    CDebugCapture capture;
    THostRig rig;
    rig.listen->pending = {PEER_A};
    rig.host.Poll(33);
    rig.host.HoldConnection(PEER_A);
    const std::vector<uint8_t> out = Message(16);
    rig.host.Send(static_cast<int32_t>(PEER_A), const_cast<TMessageHeader*>(AsMessage(out)), true, false);
    rig.host.Send(static_cast<int32_t>(PEER_A), const_cast<TMessageHeader*>(AsMessage(out)), false, true);
    // Both counters are added up, so neither message can have slipped out by the stream or as a
    // datagram.
    EXPECT_EQ(rig.host.GetTcpBytesSent() + rig.host.GetUdpBytesSent(), 0);
    rig.host.Send(static_cast<int32_t>(PEER_A), const_cast<TMessageHeader*>(AsMessage(out)), true, true);
    EXPECT_EQ(rig.host.GetTcpBytesSent(), 16);
    rig.host.ReleaseConnection(PEER_A);
    rig.host.Send(static_cast<int32_t>(PEER_A), const_cast<TMessageHeader*>(AsMessage(out)), false, false);
    // Sixteen bytes are the new message alone; the unreliable one refused during the hold does not
    // follow after the release.
    EXPECT_EQ(rig.host.GetUdpBytesSent(), 16);
}

// There are two waits in a row: one until the broadcast socket is opened, another until the first
// advert goes out.
TEST(NetServer, TheFirstAdvertLeavesASecondAfterTheSocketIsOpened)
{
    CDebugCapture capture;
    TTransportSettings settings;
    settings.advertAddress = IPV4_LOOPBACK;
    CScriptedSockets sockets;
    CNetServer host(settings);
    ASSERT_TRUE(host.StartHosting("Alpine Host", "pay", 3));
    host.SetAdvertising(true);
    const size_t before = sockets.OpenCount();
    int polls = 0;
    while (host.m_BroadcastSocket == NO_SOCKET && polls < 100) {
        host.Poll(100);
        ++polls;
    }
    // Ten polls of 100 make 1000 and the socket is not open yet; the eleventh opens it. The advert
    // follows the same count from there: ten quiet polls, then one that sends.
    EXPECT_EQ(polls, 11);
    EXPECT_EQ(sockets.OpenCount(), before + 1);
    CScriptedSockets::TSocketState* broadcast = sockets.Find(host.m_BroadcastSocket);
    ASSERT_NE(broadcast, nullptr);
    EXPECT_TRUE(broadcast->outbox.empty());
    for (int i = 0; i < 10; ++i)
        host.Poll(100);
    EXPECT_TRUE(broadcast->outbox.empty());
    host.Poll(100);
    ASSERT_EQ(broadcast->outbox.size(), 1u);
    const CScriptedSockets::TDatagram& advert = broadcast->outbox[0];
    EXPECT_EQ(advert.ip, IPV4_LOOPBACK);
    EXPECT_EQ(advert.port, NET_ADVERT_PORT);
    THostAdvert read;
    ASSERT_TRUE(ReadAdvert(advert.bytes.data(), advert.bytes.size(), read));
    EXPECT_EQ(read.name, "Alpine Host");
    EXPECT_EQ(read.payload, (std::vector<uint8_t>{'p', 'a', 'y'}));
    EXPECT_EQ(read.connections, 0);
}

// Layout of the 80 bytes: size at 0, magic at 4, version at 8, the name in 64 bytes from 10, the
// payload from 74. A name of 100 characters is cut to 63 so that its closing 0 at byte 73 stays
// inside the field.
TEST(HostAdvert, TheDatagramIsFullyWrittenAndTheNameCut)
{
    const std::string longName(100, 'n');
    const std::vector<uint8_t> advert = BuildAdvert(longName.c_str(), "abcd", 4);
    ASSERT_EQ(advert.size(), 80u);
    int32_t size = 0;
    uint32_t magic = 0;
    std::memcpy(&size, advert.data(), 4);
    std::memcpy(&magic, advert.data() + 4, 4);
    EXPECT_EQ(size, 80);
    EXPECT_EQ(magic, 0x5EB1A7C3u);
    EXPECT_EQ(advert[8], 100);
    EXPECT_EQ(advert[9], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(advert.data() + 10)), std::string(63, 'n'));
    EXPECT_EQ(advert[73], 0);
    EXPECT_EQ(std::memcmp(advert.data() + 74, "abcd", 4), 0);
    // The payload ends at byte 77; the last two bytes of the datagram have to be 0 and not
    // leftover memory.
    EXPECT_EQ(advert[78], 0);
    EXPECT_EQ(advert[79], 0);
    // A null payload counts as empty whatever length comes with it, so the 50 is ignored, and a
    // null name is accepted. A payload of 5000 bytes is cut so that the advert ends at the maximum
    // size.
    EXPECT_EQ(BuildAdvert(nullptr, nullptr, 50).size(), ADVERT_MIN_SIZE);
    EXPECT_EQ(BuildAdvert("x", std::vector<uint8_t>(5000).data(), 5000).size(), ADVERT_MAX_SIZE);
}

namespace {

// A client listening for adverts on scripted sockets.
struct TClientRig
{
    // The advert socket is looked up only after listening is switched on and a poll has run.
    TClientRig()
    {
        client.Bind(&sink);
        client.SetListening(true);
        client.Poll(33);
        adverts = sockets.Find(client.m_AdvertSocket);
    }
    CScriptedSockets sockets;
    CRecorder sink;
    CNetClient client{TTransportSettings{}};
    CScriptedSockets::TSocketState* adverts = nullptr;
};

std::vector<uint8_t> Advert(const char* name, size_t payload = 4)
{
    // The temporary payload lives until the end of this statement, and the advert is returned as a
    // vector of its own.
    return BuildAdvert(name, std::vector<uint8_t>(payload, 0x55).data(), payload);
}

} // namespace

TEST(NetClient, AdvertsAreKeptPerHostWhenWholeAndValid)
{
    CDebugCapture capture;
    TClientRig rig;
    ASSERT_NE(rig.adverts, nullptr);
    rig.adverts->inbox.push_back({PEER_A, 2746, Advert("first")});
    rig.adverts->inbox.push_back({PEER_B, 2746, Advert("second")});
    rig.client.Poll(33);
    ASSERT_EQ(rig.client.m_Adverts.size(), 2u);
    EXPECT_EQ(rig.client.m_Adverts[PEER_A].name, "first");

    // Each spoiled advert differs from a good one in a single respect, so a case tests one check.
    // Flipping bit 1 of the size, for example, makes it declare 82 in a datagram of 80 bytes.
    std::vector<uint8_t> wrongMagic = Advert("x");
    wrongMagic[4] ^= 1;
    std::vector<uint8_t> wrongVersion = Advert("x");
    wrongVersion[8] = 101;
    std::vector<uint8_t> wrongSize = Advert("x");
    wrongSize[0] ^= 2;
    std::vector<uint8_t> unterminated = Advert("x");
    const std::vector<uint8_t> whole = Advert("x");
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + 75);
    std::vector<uint8_t> oversized = Advert("big");
    oversized.resize(ADVERT_MAX_SIZE + 1);
    const auto oversizedLength = static_cast<int32_t>(oversized.size());
    // The size field is brought in line with the new length; otherwise the advert would be refused
    // for a wrong size and the cap would go untested.
    std::memcpy(oversized.data(), &oversizedLength, 4);
    // Fills all 64 bytes of the name, leaving no closing 0. The reader has to stop at 63
    // characters instead of running on into the payload.
    std::memset(unterminated.data() + 10, 'z', 64);
    // Three outcomes are told apart: datagrams that are too short leave the sender's entry as it
    // was, long enough but invalid ones remove it, and valid ones replace it.
    struct TCase
    {
        const char* what;
        std::vector<uint8_t> datagram;
        bool kept;     // the sender's entry afterwards
        bool replaced; // with this datagram
    } cases[] = {
        {"75 bytes", cut, true, false},
        {"empty", {}, true, false},
        {"a newer advert", Advert("renamed"), true, true},
        {"the wrong magic", wrongMagic, false, false},
        {"the wrong version", wrongVersion, false, false},
        {"a size field that is not its length", wrongSize, false, false},
        {"over the advert cap", oversized, false, false},
        {"a name without its 0", unterminated, true, true},
    };
    for (const TCase& c : cases) {
        // Set afresh for each case, because the one before may have removed or replaced the entry.
        rig.client.m_Adverts[PEER_A] = THostAdvert{};
        rig.client.m_Adverts[PEER_A].name = "before";
        rig.adverts->inbox.push_back({PEER_A, 2746, c.datagram});
        rig.client.Poll(33);
        EXPECT_TRUE(rig.adverts->inbox.empty()) << c.what;
        // Uses count because the index operator would insert a missing entry and hide its removal.
        EXPECT_EQ(rig.client.m_Adverts.count(PEER_A) == 1, c.kept) << c.what;
        if (c.kept) {
            EXPECT_EQ(rig.client.m_Adverts[PEER_A].name != "before", c.replaced) << c.what;
        }
        EXPECT_EQ(rig.client.m_Adverts.count(PEER_B), 1u) << c.what;
    }
    // Relies on the advert without a closing 0 being the last case in the table.
    EXPECT_EQ(rig.client.m_Adverts[PEER_A].name, std::string(63, 'z'));
}

TEST(NetClient, TheAdvertTableStopsGrowingAtItsLimit)
{
    CDebugCapture capture;
    TClientRig rig;
    // Fifty more senders than the table holds, each with its own address, all waiting for one
    // poll. Those beyond the limit are not added.
    for (size_t i = 0; i < ADVERT_TABLE_LIMIT + 50; ++i)
        rig.adverts->inbox.push_back(
            {MakeIpv4(10, 2, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i & 255)), 2746, Advert("h")});
    rig.client.Poll(33);
    EXPECT_EQ(rig.client.m_Adverts.size(), ADVERT_TABLE_LIMIT);
}

TEST(NetClient, OnlyTheHostsDatagramsAreTakenAndALostHostIsReportedInThatPoll)
{
    CDebugCapture capture;
    CScriptedSockets sockets;
    CRecorder sink;
    CNetClient client{TTransportSettings{}};
    client.Bind(&sink);
    client.ConnectTo(PEER_A);
    EXPECT_TRUE(client.m_Connecting);
    client.Poll(33);
    ASSERT_TRUE(client.m_Connected);
    CScriptedSockets::TSocketState* stream = sockets.Find(client.GetConnection().m_Socket);
    CScriptedSockets::TSocketState* datagram = sockets.Find(sockets.FindBound(ESocketKind::DATAGRAM, 2490));
    ASSERT_NE(stream, nullptr);
    ASSERT_NE(datagram, nullptr);
    // Both kinds of message wait for the same poll. The stream's 15 bytes arrive first, then the
    // host's 21; the 20 bytes from the other address are left out.
    stream->pieces.push_back(Message(15, 1, 15));
    datagram->inbox.push_back({PEER_B, 2490, Message(20)});
    datagram->inbox.push_back({PEER_A, 2490, Message(21)});
    client.Poll(33);
    ASSERT_EQ(sink.messages.size(), 2u);
    EXPECT_EQ(sink.messages[0].size(), 15u);
    EXPECT_EQ(sink.messages[1].size(), 21u);
    // The client gives the host's messages the sender key 0, not the host's address; a lost host
    // is reported under the same 0.
    EXPECT_EQ(sink.senders, (std::vector<int32_t>{0, 0}));
    // Two polls of 33: the one that completed the connection counts as well.
    EXPECT_EQ(client.m_ConnectedTime, 66u);

    stream->peerClosed = true;
    client.Poll(33);
    EXPECT_EQ(sink.lost, std::vector<int32_t>{0});
    EXPECT_FALSE(client.m_Connected);
    EXPECT_EQ(capture.Count("Connection closed normally\n"), 1);
    // Losing the host also closes the client's datagram socket, not just the stream.
    EXPECT_EQ(sockets.OpenCount(), 0u);
}

TEST(NetClient, ARefusedConnectIsReportedAndLeavesNoSocket)
{
    CDebugCapture capture;
    CScriptedSockets sockets;
    CRecorder sink;
    CNetClient client{TTransportSettings{}};
    client.Bind(&sink);
    client.ConnectTo(PEER_A);
    // The refusal is scripted after ConnectTo and still takes effect, because the outcome of the
    // attempt is picked up in the next poll.
    sockets.Find(client.m_ConnectSocket)->connectResult = WSA_ECONNREFUSED;
    client.Poll(33);
    EXPECT_FALSE(client.m_Connected);
    EXPECT_FALSE(client.m_Connecting);
    // A failed attempt reaches the sink in the same form as a lost host, so the receiver has one
    // case to handle.
    EXPECT_EQ(sink.lost, std::vector<int32_t>{0});
    EXPECT_EQ(capture.Count("Error calling connect, The attempt to connect was forcefully rejected. \n"), 1);
    EXPECT_EQ(sockets.OpenCount(), 0u);
}
