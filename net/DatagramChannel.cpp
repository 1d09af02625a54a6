// The shared datagram socket of a transport.
#include "net/DatagramChannel.h"

#include "core/DebugPrintf.h"
#include "core/MessageHeader.h"

#include <cstring>

void CDatagramChannel::OpenSharedDatagramSocket(uint16_t port, uint32_t bindIp)
{
    if (m_Socket != NO_SOCKET)
        return;
    ISocketService& sockets = PlatformSockets();
    m_Socket = sockets.Open(ESocketKind::DATAGRAM);
    if (m_Socket == NO_SOCKET) {
        DebugPrintf("Error creating dgram, %s\n", LastSocketErrorText());
        return;
    }
    if (sockets.Bind(m_Socket, bindIp, port) == SOCKET_FAILED)
        DebugPrintf("Error calling bind, %s\n", LastSocketErrorText());
    // Without this, ReceiveDatagram would wait in its read when no datagram is there.
    if (SetNonBlocking(m_Socket) == SOCKET_FAILED)
        DebugPrintf("Error doing non-blocking, %s\n", LastSocketErrorText());
}

void CDatagramChannel::CloseSharedDatagramSocket()
{
    if (m_Socket != NO_SOCKET)
        PlatformSockets().Close(m_Socket);
    // Clearing the handle makes a second close, such as the destructor's, do nothing and lets the
    // socket be opened again.
    m_Socket = NO_SOCKET;
}

// The sender address is written by every read, dropped datagrams included, so it belongs to a
// message only when one is returned.
TMessageHeader* CDatagramChannel::ReceiveDatagram(uint32_t& senderIp)
{
    if (m_Socket == NO_SOCKET)
        return nullptr;
    // A peer may send anything: datagrams that are not one whole message are read and dropped here, so that no
    // handler ever reads past what arrived. One line tells of them, however many a flood brings.
    TMessageHeader* message = nullptr;
    int32_t dropped = 0;
    int32_t lastLength = 0;
    int32_t lastDeclared = 0;
    // The cap on drops ends the call even while unusable datagrams keep coming; the rest wait for
    // the next call.
    while (!message && dropped < NET_MAX_DATAGRAMS_PER_POLL) {
        uint16_t senderPort = 0;
        const int32_t length =
            PlatformSockets().RecvFrom(m_Socket, m_Buffer, sizeof m_Buffer, senderIp, senderPort, false);
        if (length == SOCKET_FAILED) {
            const int32_t error = LastSocketError();
            // An empty socket also ends up here, and is not logged.
            if (IsRealSocketError(error))
                DebugPrintf("Error calling recv, %s\n", WinsockErrorText(error));
            break;
        }
        int32_t declared = 0;
        // For a length out of range, declared stays 0 and the comparison below fails.
        if (length >= NET_MIN_MESSAGE_SIZE && length <= NET_MAX_MESSAGE_SIZE)
            std::memcpy(&declared, m_Buffer, 4);
        // The length test is needed for an empty datagram, where declared and length are both 0
        // and match. A datagram of 24 bytes declaring 20 fails the first test.
        if (declared != length || length < NET_MIN_MESSAGE_SIZE) {
            ++dropped;
            lastLength = length;
            lastDeclared = declared;
            continue;
        }
        // Only accepted datagrams are counted.
        m_UdpBytesReceived += static_cast<uint32_t>(length);
        message = reinterpret_cast<TMessageHeader*>(m_Buffer);
    }
    if (dropped > 0)
        DebugPrintf("Dropped %d datagrams that were not one message (the last %d bytes, declaring %d)\n", dropped,
                    lastLength, lastDeclared);
    return message;
}
