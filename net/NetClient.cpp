// The client transport and the advert listener.
#include "net/NetClient.h"

#include "core/DebugPrintf.h"
#include "core/MessageHeader.h"

#include <algorithm>
#include <vector>

// Drives one connection to a host from Poll, without blocking. ConnectTo starts a connect, a later
// Poll sees it finish and hands the socket to m_Connection, and from then on Poll delivers stream
// messages and datagrams until the connection is no longer open. Adverts are collected
// independently of that while m_Listening is set. Close resets both halves and is the common path
// for a new connect, a loss and destruction.
CNetClient::CNetClient(const TTransportSettings& settings) : CNetTransport(settings) { InitWinsock(); }

CNetClient::~CNetClient() { Close(); }

void CNetClient::Shutdown()
{
    // Close keeps the adverts already heard, so a reconnect does not lose the host list; a
    // shutdown has to clear them itself.
    Close();
    m_Adverts.clear();
}

void CNetClient::ConnectTo(uint32_t hostIp)
{
    // StartConnect reads m_HostIp, and Close leaves it alone. Close also ends listening, so a
    // caller that still wants adverts must call SetListening again after this.
    m_HostIp = hostIp;
    Close();
    // On failure m_Connecting stays false, so Poll does nothing for the attempt and reports no
    // loss.
    m_ConnectSocket = StartConnect();
}

TSocket CNetClient::StartConnect()
{
    ISocketService& sockets = PlatformSockets();
    const TSocket socket = sockets.Open(ESocketKind::STREAM);
    if (socket == NO_SOCKET) {
        DebugPrintf("Error calling socket, %s\n", LastSocketErrorText());
        return NO_SOCKET;
    }
    // Must come before the connect, which would otherwise stall the caller until the host answers.
    if (SetNonBlocking(socket) == SOCKET_FAILED) {
        DebugPrintf("Error calling ioctl, %s\n", LastSocketErrorText());
        sockets.Close(socket);
        return NO_SOCKET;
    }
    sockets.SetNoDelay(socket);
    // The host tells its peers apart by address: a client given one connects from it.
    if (m_Settings.bindAddress != IPV4_ANY && sockets.Bind(socket, m_Settings.bindAddress, 0) == SOCKET_FAILED) {
        DebugPrintf("Error calling bind, %s\n", LastSocketErrorText());
        sockets.Close(socket);
        return NO_SOCKET;
    }
    if (sockets.Connect(socket, m_HostIp, m_Settings.tcpPort) == SOCKET_FAILED) {
        // A non-blocking connect normally fails here with a still-in-progress code, which is no
        // real error and falls through to the connecting state. The code is saved first because
        // later socket calls can overwrite it.
        const int32_t error = sockets.LastError();
        if (IsRealSocketError(error)) {
            Close();
            DebugPrintf("Error calling connect, %s\n", WinsockErrorText(error));
            // The new socket is not yet in m_ConnectSocket, so Close does not reach it.
            sockets.Close(socket);
            return NO_SOCKET;
        }
    }
    m_Connecting = true;
    return socket;
}

void CNetClient::Close()
{
    ISocketService& sockets = PlatformSockets();
    m_Connecting = false;
    m_Connected = false;
    // Once the connection has adopted the connect socket it is the connection's to close.
    m_Connection.Close();
    if (m_ConnectSocket != NO_SOCKET && sockets.Close(m_ConnectSocket) == SOCKET_FAILED)
        DebugPrintf("Error calling close, %s\n", LastSocketErrorText());
    if (m_AdvertSocket != NO_SOCKET && sockets.Close(m_AdvertSocket) == SOCKET_FAILED)
        DebugPrintf("Error calling close, %s\n", LastSocketErrorText());
    m_ConnectSocket = NO_SOCKET;
    m_AdvertSocket = NO_SOCKET;
    m_Listening = false;
    m_Datagrams.CloseSharedDatagramSocket();
    DebugPrintf("Closing connection()\n");
}

// The connection id is ignored, as there is only the host. Messages sent before Poll has completed
// the connect are dropped, not queued.
void CNetClient::Send(int32_t, TMessageHeader* message, bool reliable, bool critical)
{
    if (m_Connected)
        m_Connection.SendMessage(message, reliable, critical);
}

void CNetClient::OpenAdvertSocket()
{
    ISocketService& sockets = PlatformSockets();
    m_AdvertSocket = sockets.Open(ESocketKind::DATAGRAM);
    if (m_AdvertSocket == NO_SOCKET) {
        DebugPrintf("Error calling socket, %s\n", LastSocketErrorText());
        return;
    }
    if (sockets.Bind(m_AdvertSocket, m_Settings.bindAddress, m_Settings.advertPort) == SOCKET_FAILED)
        DebugPrintf("Error calling bind, %s\n", LastSocketErrorText());
    // With port 0 in the settings the system picks the port, so the real one is read back.
    sockets.GetBoundPort(m_AdvertSocket, m_BoundAdvertPort);
    if (SetNonBlocking(m_AdvertSocket) == SOCKET_FAILED)
        DebugPrintf("Error calling ioctl, %s\n", LastSocketErrorText());
    if (SetBroadcast(m_AdvertSocket) == SOCKET_FAILED)
        DebugPrintf("Error SetSocketForBroadcast, %s\n", LastSocketErrorText());
}

void CNetClient::ReceiveAdverts()
{
    if (m_AdvertSocket == NO_SOCKET)
        OpenAdvertSocket();
    if (m_AdvertSocket == NO_SOCKET)
        return;
    ISocketService& sockets = PlatformSockets();
    uint8_t scratch[ADVERT_PEEK_SIZE];
    std::vector<uint8_t> datagram;
    // Caps the work of one poll, so a flood of datagrams cannot hold up the caller.
    for (int32_t n = 0; n < NET_MAX_DATAGRAMS_PER_POLL; ++n) {
        uint32_t ip = 0;
        uint16_t port = 0;
        // Only peeks: the datagram stays queued and its size decides the buffer for the real read
        // below.
        const int32_t size = sockets.RecvFrom(m_AdvertSocket, scratch, sizeof scratch, ip, port, true);
        if (size == SOCKET_FAILED) {
            const int32_t error = sockets.LastError();
            if (IsRealSocketError(error))
                DebugPrintf("Error calling recvfrom, %s\n", WinsockErrorText(error));
            return;
        }
        // Every datagram is taken off the socket, an empty or oversized one too, or it would block the ones after.
        const bool fits = static_cast<size_t>(size) <= ADVERT_MAX_SIZE;
        // A 200-byte advert gets 200 bytes; an empty or oversized one gets a single byte, just
        // enough to take it off the queue with a valid buffer.
        datagram.resize(fits ? std::max<size_t>(static_cast<size_t>(size), 1) : 1);
        const int32_t length =
            sockets.RecvFrom(m_AdvertSocket, datagram.data(), static_cast<int32_t>(datagram.size()), ip, port, false);
        if (length == SOCKET_FAILED) {
            const int32_t error = sockets.LastError();
            if (IsRealSocketError(error))
                DebugPrintf("Error calling recvfrom, %s\n", WinsockErrorText(error));
            return;
        }
        if (length != size || static_cast<size_t>(size) < ADVERT_MIN_SIZE)
            continue;
        THostAdvert advert;
        if (!fits || !ReadAdvert(datagram.data(), static_cast<size_t>(length), advert)) {
            // A datagram of at least the minimum size that does not parse makes the client forget
            // that sender's earlier advert. Shorter ones were skipped above and leave the entry in
            // place.
            m_Adverts.erase(ip);
            continue;
        }
        // With 256 hosts in the table a new address is ignored, while a known one is still
        // refreshed.
        if (m_Adverts.size() < ADVERT_TABLE_LIMIT || m_Adverts.count(ip) != 0)
            m_Adverts[ip] = std::move(advert);
    }
}

void CNetClient::ConnectionLost()
{
    // Closing comes before the report, so a connect started in response to it is not torn down
    // afterwards.
    Close();
    ReportConnectionLost(0);
}

void CNetClient::Poll(uint32_t elapsedMs)
{
    if (m_Listening)
        ReceiveAdverts();
    if (m_Connecting && WaitSocket(1, m_ConnectSocket) == 1) {
        // A refused connect is writable too; only the socket's own error tells the two apart.
        const int32_t result = PlatformSockets().ConnectResult(m_ConnectSocket);
        if (result != 0) {
            DebugPrintf("Error calling connect, %s\n", WinsockErrorText(result));
            ConnectionLost();
            return;
        }
        m_Connected = true;
        m_Connecting = false;
        // Starts the count at zero for each connection; the elapsed time of this same poll is
        // added further down.
        m_ConnectedTime = 0;
        m_Connection.Init(m_HostIp, m_ConnectSocket, m_Settings.peerDatagramPort, &m_Datagrams);
        // The connection owns the socket now. Keeping the handle here would make Close close it
        // twice.
        m_ConnectSocket = NO_SOCKET;
        m_Datagrams.OpenSharedDatagramSocket(m_Settings.datagramPort, m_Settings.bindAddress);
        if (m_Datagrams.m_Socket != NO_SOCKET)
            PlatformSockets().GetBoundPort(m_Datagrams.m_Socket, m_BoundDatagramPort);
    }
    if (!m_Connected)
        return;
    m_ConnectedTime += elapsedMs;
    for (int32_t n = 0; n < NET_MAX_MESSAGES_PER_POLL; ++n) {
        TMessageHeader* message = m_Connection.ReceiveMessage();
        if (!message)
            break;
        Deliver(0, message);
        // The receiver of the message may have called Close or ConnectTo; both clear m_Connected,
        // and the rest of this poll would then work on a closed connection.
        if (!m_Connected)
            return;
    }
    uint32_t senderIp = 0;
    for (int32_t n = 0; n < NET_MAX_DATAGRAMS_PER_POLL; ++n) {
        TMessageHeader* message = m_Datagrams.ReceiveDatagram(senderIp);
        if (!message)
            break;
        // A datagram from another address is dropped but still uses up one of this poll's reads.
        if (senderIp == m_HostIp)
            Deliver(0, message);
        if (!m_Connected)
            return;
    }
    m_Connection.Service();
    // Checked last, so messages already received in this poll are delivered before the loss is
    // reported.
    if (m_Connection.GetState() != CONNECTION_OPEN)
        ConnectionLost();
}

void CNetClient::GetByteCounts(uint32_t out[4]) const
{
    out[0] = m_Connection.m_TcpBytesSent;
    out[1] = m_Connection.m_TcpBytesReceived;
    out[2] = m_Connection.m_UdpBytesSent;
    out[3] = m_Datagrams.m_UdpBytesReceived;
}
