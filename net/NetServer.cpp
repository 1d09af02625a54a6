// The host transport.
#include "net/NetServer.h"

#include "core/DebugPrintf.h"
#include "core/MessageHeader.h"
#include "net/HostAdvert.h"

#include <algorithm>
#include <cstring>

namespace {

// Runs the host's sockets from Poll: it accepts at most one peer, sends the advert when due,
// services each peer and delivers its messages, then drains the shared datagram socket. Peers live
// in m_Connections under their IPv4 address, which doubles as the connection id, so datagrams are
// matched to peers by sender address alone. StartHosting must succeed before anyone can be
// accepted. The sink may change the connections during a delivery, so Poll looks peers up again
// instead of holding on to them.
void PrintAddress(const char* format, uint32_t ip)
{
    uint8_t b[4];
    std::memcpy(b, &ip, 4);
    DebugPrintf(format, b[0], b[1], b[2], b[3]);
}

// Connection ids the session layer gives other meanings: everybody, the local machine, no connection yet.
bool IsUsableKey(uint32_t key)
{
    // Ids are signed in the session layer, so the address 0xFFFFFFFF would become -1 and clash
    // with a reserved value.
    const auto id = static_cast<int32_t>(key);
    return id != 0 && id != -1 && id != -2;
}

} // namespace

CNetServer::CNetServer(const TTransportSettings& settings)
    : CNetTransport(settings), m_ConnectionLimit(settings.connectionLimit)
{
    InitWinsock();
}

CNetServer::~CNetServer() { CloseAll(); }

void CNetServer::Shutdown()
{
    CloseAll();
    m_Advert.clear();
}

TSocket CNetServer::CreateListenSocket()
{
    ISocketService& sockets = PlatformSockets();
    const TSocket socket = sockets.Open(ESocketKind::STREAM);
    if (socket == NO_SOCKET) {
        DebugPrintf("Error calling socket, %s\n", LastSocketErrorText());
        return NO_SOCKET;
    }
    if (SetNonBlocking(socket) == SOCKET_FAILED)
        DebugPrintf("Error calling ioctl, %s\n", LastSocketErrorText());
    if (sockets.Bind(socket, m_Settings.bindAddress, m_Settings.tcpPort) == SOCKET_FAILED) {
        DebugPrintf("Error calling bind, %s\n", LastSocketErrorText());
        sockets.Close(socket);
        return NO_SOCKET;
    }
    // Read back after the bind, since port 0 in the settings lets the system choose.
    sockets.GetBoundPort(socket, m_BoundTcpPort);
    sockets.SetNoDelay(socket);
    return socket;
}

bool CNetServer::StartHosting(const char* name, const void* payload, size_t payloadSize)
{
    ISocketService& sockets = PlatformSockets();
    // Hosting again replaces the listen socket; peers already connected stay.
    if (m_ListenSocket != NO_SOCKET)
        sockets.Close(m_ListenSocket);
    m_ListenSocket = CreateListenSocket();
    m_Datagrams.OpenSharedDatagramSocket(m_Settings.datagramPort, m_Settings.bindAddress);
    if (m_Datagrams.m_Socket != NO_SOCKET)
        sockets.GetBoundPort(m_Datagrams.m_Socket, m_BoundDatagramPort);
    m_Advert = BuildAdvert(name, payload, payloadSize);
    // Tested only now, so the datagram socket is open and the advert built even when this returns
    // false. CloseAll releases the socket.
    if (m_ListenSocket == NO_SOCKET)
        return false;
    if (sockets.Listen(m_ListenSocket, NET_LISTEN_BACKLOG) == SOCKET_FAILED) {
        DebugPrintf("Error calling listen, %s\n", LastSocketErrorText());
        sockets.Close(m_ListenSocket);
        // Cleared so that Accept skips the closed handle and CloseAll does not close it again.
        m_ListenSocket = NO_SOCKET;
        return false;
    }
    return true;
}

CConnection* CNetServer::FindConnection(uint32_t key)
{
    const auto it = m_Connections.find(key);
    return it == m_Connections.end() ? nullptr : it->second.get();
}

void CNetServer::Send(int32_t connection, TMessageHeader* message, bool reliable, bool critical)
{
    if (!message)
        return;
    // Id 0 addresses every peer, which is one reason Accept refuses a peer with that address. An
    // id with no connection drops the message silently.
    if (connection == 0) {
        for (auto& [key, peer] : m_Connections)
            peer->SendMessage(message, reliable, critical);
    } else if (CConnection* peer = FindConnection(static_cast<uint32_t>(connection))) {
        peer->SendMessage(message, reliable, critical);
    }
}

// An id whose peer has already gone is ignored, here and in ReleaseConnection.
void CNetServer::HoldConnection(int32_t connection)
{
    if (CConnection* peer = FindConnection(static_cast<uint32_t>(connection)))
        peer->SetReady(false);
}

void CNetServer::ReleaseConnection(int32_t connection)
{
    if (CConnection* peer = FindConnection(static_cast<uint32_t>(connection)))
        peer->SetReady(true);
}

void CNetServer::CloseAll()
{
    ISocketService& sockets = PlatformSockets();
    if (m_ListenSocket != NO_SOCKET && sockets.Close(m_ListenSocket) == SOCKET_FAILED)
        DebugPrintf("Error calling close, %s\n", LastSocketErrorText());
    if (m_BroadcastSocket != NO_SOCKET && sockets.Close(m_BroadcastSocket) == SOCKET_FAILED)
        DebugPrintf("Error calling close broadcast, %s\n", LastSocketErrorText());
    // Peers were given a pointer to m_Datagrams in Accept, so they are closed and destroyed before
    // the channel's socket is. No loss is reported for them.
    for (auto& [key, peer] : m_Connections)
        peer->Close();
    m_ListenSocket = NO_SOCKET;
    m_BroadcastSocket = NO_SOCKET;
    m_Connections.clear();
    m_Datagrams.CloseSharedDatagramSocket();
    m_Advertising = false;
}

void CNetServer::Accept()
{
    if (m_ListenSocket == NO_SOCKET)
        return;
    ISocketService& sockets = PlatformSockets();
    uint32_t peerIp = 0;
    uint16_t peerPort = 0;
    const TSocket socket = sockets.Accept(m_ListenSocket, peerIp, peerPort);
    if (socket == NO_SOCKET) {
        // The listen socket does not block, so having nobody waiting also ends up here and is not
        // logged.
        const int32_t error = sockets.LastError();
        if (IsRealSocketError(error))
            DebugPrintf("Error calling accept, %s\n", WinsockErrorText(error));
        return;
    }
    // Refused before a connection object exists, so only the raw socket needs closing.
    if (!IsUsableKey(peerIp)) {
        PrintAddress("Refusing a connection from %u.%u.%u.%u\n", peerIp);
        sockets.Close(socket);
        return;
    }
    if (SetNonBlocking(socket) == SOCKET_FAILED)
        DebugPrintf("ioctl failed, %s\n", LastSocketErrorText());
    sockets.SetNoDelay(socket);
    auto peer = std::make_unique<CConnection>();
    peer->Init(peerIp, socket, m_Settings.peerDatagramPort, &m_Datagrams);
    // For a new address this inserts an empty slot, which the move below fills.
    auto& slot = m_Connections[peerIp];
    if (slot) {
        // Two connections from one address cannot be told apart: both end, and the next poll reports the loss.
        slot->Close();
        peer->Close();
    }
    // In the duplicate case this stores the closed newcomer and destroys the older connection. The
    // entry has to stay in the map, because Poll finds losses by walking it.
    slot = std::move(peer);
    PrintAddress("Connected to by %u.%u.%u.%u\n", peerIp);
}

void CNetServer::SendAdvert()
{
    ISocketService& sockets = PlatformSockets();
    if (m_BroadcastSocket == NO_SOCKET) {
        m_BroadcastSocket = sockets.Open(ESocketKind::DATAGRAM);
        if (m_BroadcastSocket == NO_SOCKET) {
            DebugPrintf("Error calling socket, %s\n", LastSocketErrorText());
            return;
        }
        if (SetBroadcast(m_BroadcastSocket) == SOCKET_FAILED)
            DebugPrintf("Error SetSocketForBroadcast, %s\n", LastSocketErrorText());
        if (SetNonBlocking(m_BroadcastSocket) == SOCKET_FAILED)
            DebugPrintf("Error calling ioctl, %s\n", LastSocketErrorText());
        // The call that opens the socket sends nothing; the first advert goes out when the timer
        // next runs out.
        return;
    }
    // The advert is empty until StartHosting builds it and again after Shutdown; writing the count
    // into it would run past its end.
    if (m_Advert.size() < ADVERT_MIN_SIZE)
        return;
    // The count has one byte in the datagram, so 300 connections are advertised as 255 instead of
    // wrapping to 44.
    m_Advert[ADVERT_COUNT_OFFSET] = static_cast<uint8_t>(std::min<size_t>(m_Connections.size(), 255));
    if (sockets.SendTo(m_BroadcastSocket, m_Advert.data(), static_cast<int32_t>(m_Advert.size()),
                       m_Settings.advertAddress, m_Settings.advertPort) == SOCKET_FAILED)
        DebugPrintf("Error calling sendto, %s\n", LastSocketErrorText());
}

void CNetServer::Poll(uint32_t elapsedMs)
{
    // At the limit nobody is accepted; further peers wait in the system's listen queue until a
    // connection ends.
    if (static_cast<int32_t>(m_Connections.size()) < m_ConnectionLimit)
        Accept();
    if (m_Advertising) {
        // The cap keeps the sum within int32_t after a huge step. A stall of 5000 ms adds 2000,
        // which leads to one advert, not five, because the timer restarts from 0.
        m_AdvertTimer += static_cast<int32_t>(std::min<uint32_t>(elapsedMs, NET_ADVERT_INTERVAL_MS * 2));
        // Strictly greater: at exactly 1000 ms nothing is sent yet.
        if (m_AdvertTimer > NET_ADVERT_INTERVAL_MS) {
            SendAdvert();
            m_AdvertTimer = 0;
        }
    }
    // From a copy of the keys: what the sink does with a message may change the connections.
    m_PollKeys.clear();
    for (const auto& [key, peer] : m_Connections)
        m_PollKeys.push_back(key);
    for (uint32_t key : m_PollKeys) {
        // The copied key may be stale by now, for instance when a delivery to the sink led to
        // CloseAll; the lookup then gives null.
        CConnection* peer = FindConnection(key);
        if (!peer)
            continue;
        peer->Service();
        if (peer->GetState() == CONNECTION_CLOSED) {
            // The entry is erased before the report, so the sink no longer finds the peer. The
            // return leaves the remaining peers and the datagrams to the next poll, which means
            // one loss is reported per poll.
            m_Connections.erase(key);
            ReportConnectionLost(static_cast<int32_t>(key));
            return;
        }
        // The cap keeps one busy peer from starving those after it.
        for (int32_t n = 0; n < NET_MAX_MESSAGES_PER_POLL; ++n) {
            TMessageHeader* message = peer->ReceiveMessage();
            if (!message)
                break;
            Deliver(static_cast<int32_t>(key), message);
            // The sink may have closed everything.
            if (FindConnection(key) != peer)
                break;
        }
    }
    uint32_t senderIp = 0;
    for (int32_t n = 0; n < NET_MAX_DATAGRAMS_PER_POLL; ++n) {
        TMessageHeader* message = m_Datagrams.ReceiveDatagram(senderIp);
        if (!message)
            break;
        // Datagrams carry no connection of their own: the sender's address must belong to a
        // connected peer, or the message is dropped.
        if (FindConnection(senderIp))
            Deliver(static_cast<int32_t>(senderIp), message);
    }
}

// Sums the peers connected now, so the total can fall when one leaves.
int32_t CNetServer::GetTcpBytesSent() const
{
    uint32_t total = 0;
    for (const auto& [key, peer] : m_Connections)
        total += peer->m_TcpBytesSent;
    // The sum is unsigned and wraps past 32 bits. A total of 3,000,000,000 comes out negative
    // here, and GetByteCounts casts it back to the same value.
    return static_cast<int32_t>(total);
}

int32_t CNetServer::GetTcpBytesReceived() const
{
    uint32_t total = 0;
    for (const auto& [key, peer] : m_Connections)
        total += peer->m_TcpBytesReceived;
    return static_cast<int32_t>(total);
}

int32_t CNetServer::GetUdpBytesSent() const
{
    uint32_t total = 0;
    for (const auto& [key, peer] : m_Connections)
        total += peer->m_UdpBytesSent;
    return static_cast<int32_t>(total);
}

// The order is TCP sent, TCP received, UDP sent, UDP received, the same as on the client. Received
// datagrams are counted on the shared channel, so that figure does not drop when a peer leaves.
void CNetServer::GetByteCounts(uint32_t out[4]) const
{
    out[0] = static_cast<uint32_t>(GetTcpBytesSent());
    out[1] = static_cast<uint32_t>(GetTcpBytesReceived());
    out[2] = static_cast<uint32_t>(GetUdpBytesSent());
    out[3] = static_cast<uint32_t>(GetUdpBytesReceived());
}
