// A peer's connection: framing, the hold set and the queue of blocked critical messages.
#include "net/Connection.h"

#include "core/DebugPrintf.h"
#include "core/MessageHeader.h"
#include "net/DatagramChannel.h"

#include <cstring>

CConnection::~CConnection()
{
    if (m_Socket != NO_SOCKET)
        PlatformSockets().Close(m_Socket);
}

void CConnection::Init(uint32_t peerIp, TSocket socket, uint16_t datagramPort, CDatagramChannel* datagrams)
{
    ISocketService& sockets = PlatformSockets();
    // A second Init with another socket closes the old one; with the same socket the handle must
    // stay open, as it is used again below.
    if (m_Socket != NO_SOCKET && m_Socket != socket)
        sockets.Close(m_Socket);
    m_Socket = socket;
    m_Datagrams = datagrams;
    // The system may round the sizes (Linux doubles them); what it settles on is only of interest to a debugger.
    sockets.SetBufferSize(socket, true, CONNECTION_SEND_BUFFER);
    sockets.SetBufferSize(socket, false, CONNECTION_RECEIVE_BUFFER);
    // Turns off the stream's batching delay, so that small messages leave at once.
    sockets.SetNoDelay(socket);
    m_State = CONNECTION_OPEN;
    m_Received = 0;
    m_PeerIp = peerIp;
    m_PeerPort = datagramPort;
    m_TcpBytesSent = 0;
    m_UdpBytesSent = 0;
    m_TcpBytesReceived = 0;
    // This counter belongs to the shared channel, so Init on one connection restarts it for every
    // connection using that channel.
    if (m_Datagrams)
        m_Datagrams->m_UdpBytesReceived = 0;
    m_Hold = false;
    m_BlockedQueue.clear();
    m_FrontSent = 0;
    m_QueuedBytes = 0;
}

// Send and receive failures only set the state to CONNECTION_BROKEN. The socket is closed here on
// the next call, which leaves the state CLOSED, and further calls then do nothing.
void CConnection::Service()
{
    if (m_State == CONNECTION_BROKEN) {
        if (m_Socket != NO_SOCKET)
            PlatformSockets().Shutdown(m_Socket);
        Close();
    } else if (m_State == CONNECTION_OPEN) {
        FlushQueue();
    }
}

void CConnection::Close()
{
    if (m_Socket != NO_SOCKET) {
        // Must come before the reset below, so that the log still shows the socket and the state
        // it ended in.
        DumpStats();
        PlatformSockets().Close(m_Socket);
    }
    m_Socket = NO_SOCKET;
    m_State = CONNECTION_CLOSED;
    // Messages still waiting are discarded unsent.
    m_BlockedQueue.clear();
    m_FrontSent = 0;
    m_QueuedBytes = 0;
}

void CConnection::DumpStats() const
{
    const TSocket datagram = m_Datagrams ? m_Datagrams->m_Socket : NO_SOCKET;
    DebugPrintf("Connection %d TCP %d DATAGRAM %d \n", m_State, m_Socket, datagram);
    uint8_t ip[4];
    // The bytes are printed in memory order, which reads as the usual dotted form when the address
    // is held in network byte order.
    std::memcpy(ip, &m_PeerIp, 4);
    DebugPrintf("\tAddress %u.%u.%u.%u, \n", ip[0], ip[1], ip[2], ip[3]);
    DebugPrintf("\tOut %d,%d In %d,%d, \n", static_cast<int32_t>(m_TcpBytesSent), static_cast<int32_t>(m_UdpBytesSent),
                static_cast<int32_t>(m_TcpBytesReceived),
                m_Datagrams ? static_cast<int32_t>(m_Datagrams->m_UdpBytesReceived) : 0);
}

void CConnection::SendFailed(int32_t error, const char* what, int32_t size)
{
    DebugPrintf("Error calling %s send, %s\n", what, WinsockErrorText(error));
    DebugPrintf("Msg size %d \n", size);
    DumpStats();
    m_State = CONNECTION_BROKEN;
}

void CConnection::Enqueue(const uint8_t* bytes, int32_t size, int32_t alreadySent)
{
    // The limit is 262144 bytes: with 262000 waiting, a message of 100 still fits and one of 200
    // breaks the connection.
    if (m_QueuedBytes + static_cast<size_t>(size) > CONNECTION_MAX_QUEUED_BYTES) {
        DebugPrintf("CConnection: Blocked queue over %zu bytes, dropping the connection\n",
                    CONNECTION_MAX_QUEUED_BYTES);
        m_State = CONNECTION_BROKEN;
        return;
    }
    // m_FrontSent describes the front message only, so alreadySent counts only when this message
    // becomes the front.
    if (m_BlockedQueue.empty())
        m_FrontSent = static_cast<size_t>(alreadySent);
    m_BlockedQueue.emplace_back(bytes, bytes + size);
    // The full size is counted even for a partly sent message: 100 bytes with 40 sent add 100
    // here, and FlushQueue takes off the same 100 when the message is done.
    m_QueuedBytes += static_cast<size_t>(size);
}

bool CConnection::FlushQueue()
{
    ISocketService& sockets = PlatformSockets();
    while (!m_BlockedQueue.empty()) {
        // Answers true although nothing can be sent, so that a caller does not go on to write to
        // the socket.
        if (m_Socket == NO_SOCKET || m_State != CONNECTION_OPEN)
            return true;
        // The rest of the front message and the whole ones behind it go out in one send: a stream of small
        // segments would fill the socket's buffer with their overhead long before their bytes.
        const std::vector<uint8_t>& front = m_BlockedQueue.front();
        m_Gather.assign(front.begin() + static_cast<std::ptrdiff_t>(m_FrontSent), front.end());
        // Gathering stops at the first message that would pass the limit, which keeps the order.
        // With 3000 left of the front, then 4000 and 2000, the send holds 7000 bytes. The front
        // goes out whatever its size.
        for (size_t i = 1;
             i < m_BlockedQueue.size() && m_Gather.size() + m_BlockedQueue[i].size() <= FLUSH_GATHER_BYTES; ++i)
            m_Gather.insert(m_Gather.end(), m_BlockedQueue[i].begin(), m_BlockedQueue[i].end());
        const auto gathered = static_cast<int32_t>(m_Gather.size());
        const int32_t sent = sockets.Send(m_Socket, m_Gather.data(), gathered);
        if (sent == SOCKET_FAILED) {
            const int32_t error = sockets.LastError();
            // A send that would merely block changes nothing: the queue and m_FrontSent stay as
            // they are for the next attempt.
            if (IsRealSocketError(error))
                SendFailed(error, "TCP", static_cast<int32_t>(front.size()));
            return true;
        }
        m_TcpBytesSent += static_cast<uint32_t>(sent);
        size_t taken = static_cast<size_t>(sent);
        // Shares the accepted bytes out over the messages. With a front of 100 bytes, 40 of them
        // sent, and a second of 50, 110 are gathered; if 80 are taken, 60 finish the front and
        // m_FrontSent becomes 20 for the second.
        while (taken > 0) {
            const size_t size = m_BlockedQueue.front().size();
            const size_t left = size - m_FrontSent;
            if (taken < left) {
                m_FrontSent += taken;
                break;
            }
            taken -= left;
            m_BlockedQueue.pop_front();
            m_FrontSent = 0;
            m_QueuedBytes -= size;
            DebugPrintf("CConnection: Blocked Critical Message Sent! MsgSize: %d, QueueSize: %d\n",
                        static_cast<int32_t>(size), static_cast<int32_t>(m_BlockedQueue.size()));
        }
        // A short send means the socket has no more room for now, so the rest waits for a later
        // call.
        if (sent < gathered)
            return true;
    }
    return false;
}

// The reliable flag picks the stream or the datagram socket; the critical flag decides whether a
// reliable message that cannot go out now is queued or dropped.
void CConnection::SendMessage(const TMessageHeader* message, bool reliable, bool critical)
{
    if (!message || m_Socket == NO_SOCKET || m_State != CONNECTION_OPEN)
        return;
    if (m_Hold && !(reliable && critical))
        return;
    const int32_t size = message->size;
    if (size < NET_MIN_MESSAGE_SIZE || size > NET_MAX_MESSAGE_SIZE) {
        DebugPrintf("CConnection: Not sending a message of %d bytes\n", size);
        return;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(message);
    ISocketService& sockets = PlatformSockets();
    // Older messages go first. While some still wait, even datagrams are dropped. A true answer
    // can also mean that the flush broke the connection, hence the state check before queueing.
    if (FlushQueue()) {
        if (!(reliable && critical)) {
            DebugPrintf("CConnection: Non-Critical Message Dropped!\n");
            return;
        }
        // Behind what waits, so that the stream keeps its order.
        if (m_State == CONNECTION_OPEN) {
            Enqueue(bytes, size, 0);
            DebugPrintf("CConnection: Adding Blocking Critical Message to queue. MsgSize=%d, QueueSize=%d\n", size,
                        static_cast<int32_t>(m_BlockedQueue.size()));
        }
        return;
    }
    if (reliable) {
        const int32_t sent = sockets.Send(m_Socket, bytes, size);
        if (sent == SOCKET_FAILED) {
            const int32_t error = sockets.LastError();
            if (IsRealSocketError(error)) {
                SendFailed(error, "TCP", size);
            } else if (critical) {
                Enqueue(bytes, size, 0);
                DebugPrintf("CConnection: Adding Blocking Critical Message to queue. MsgSize=%d, QueueSize=%d\n", size,
                            static_cast<int32_t>(m_BlockedQueue.size()));
            } else {
                DebugPrintf("CConnection: Non-Critical Reliable Message Dropped!\n");
            }
            return;
        }
        // Counts only what the socket took; FlushQueue adds the remainder as it leaves.
        m_TcpBytesSent += static_cast<uint32_t>(sent);
        // The stream took only the start: the rest must follow before anything else, or the peer loses the frame.
        if (sent < size)
            Enqueue(bytes, size, sent);
        return;
    }
    const TSocket datagram = m_Datagrams ? m_Datagrams->m_Socket : NO_SOCKET;
    const int32_t sent = sockets.SendTo(datagram, bytes, size, m_PeerIp, m_PeerPort);
    // A datagram that would block is lost without a retry, while a real error here breaks the
    // whole connection, stream included.
    if (sent == SOCKET_FAILED) {
        const int32_t error = sockets.LastError();
        if (IsRealSocketError(error))
            SendFailed(error, "UDP", size);
        return;
    }
    m_UdpBytesSent += static_cast<uint32_t>(sent);
}

bool CConnection::CheckReceive(int32_t result)
{
    if (result > 0)
        return true;
    // On a stream, zero bytes means that the peer has closed its side. The state becomes broken,
    // so that Service closes ours.
    if (result == 0) {
        DebugPrintf("Connection closed normally\n");
        m_State = CONNECTION_BROKEN;
        return false;
    }
    const int32_t error = LastSocketError();
    if (IsRealSocketError(error)) {
        DebugPrintf("Error calling recv, %s\n", WinsockErrorText(error));
        m_State = CONNECTION_BROKEN;
    }
    return false;
}

// Progress is kept in m_Received, so a message may arrive over several calls. With a declared size
// of 20 and 10 bytes in, this call returns null and the next one skips the size step and asks for
// the other 10.
TMessageHeader* CConnection::ReceiveMessage()
{
    if (m_Socket == NO_SOCKET || m_State != CONNECTION_OPEN)
        return nullptr;
    ISocketService& sockets = PlatformSockets();
    if (m_Received < 4) {
        const int32_t got = sockets.Recv(m_Socket, m_ReceiveBuffer + m_Received, static_cast<int32_t>(4 - m_Received));
        if (!CheckReceive(got))
            return nullptr;
        m_Received += static_cast<uint32_t>(got);
        if (m_Received < 4)
            return nullptr;
    }
    // The size field is read in the machine's own byte order and counts its own four bytes.
    int32_t declared = 0;
    std::memcpy(&declared, m_ReceiveBuffer, 4);
    // This check must precede the second read: the buffer holds NET_MAX_MESSAGE_SIZE bytes, and
    // the size decides how many are requested.
    if (declared < NET_MIN_MESSAGE_SIZE || declared > NET_MAX_MESSAGE_SIZE) {
        DebugPrintf("CConnection: Bad message size %d, dropping the connection\n", declared);
        m_State = CONNECTION_BROKEN;
        return nullptr;
    }
    // Asks for no more than the rest of this message, so the start of the next one stays in the
    // socket.
    const int32_t got =
        sockets.Recv(m_Socket, m_ReceiveBuffer + m_Received, declared - static_cast<int32_t>(m_Received));
    if (!CheckReceive(got))
        return nullptr;
    m_Received += static_cast<uint32_t>(got);
    if (m_Received < static_cast<uint32_t>(declared))
        return nullptr;
    // The next call starts a new message and overwrites the buffer.
    m_Received = 0;
    m_TcpBytesReceived += static_cast<uint32_t>(declared);
    return reinterpret_cast<TMessageHeader*>(m_ReceiveBuffer);
}
