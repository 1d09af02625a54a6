// The datagram socket that every connection of a transport sends its unreliable messages from, with the receive
// buffer and the count of datagram bytes received. One per transport: a process runs one transport at a time, but
// a test runs a host and a client side by side.
#pragma once

#include "net/SocketUtilities.h"

#include <cstdint>

struct TMessageHeader;

class CDatagramChannel
{
public:
    CDatagramChannel() = default;
    ~CDatagramChannel() { CloseSharedDatagramSocket(); }
    CDatagramChannel(const CDatagramChannel&) = delete;
    CDatagramChannel& operator=(const CDatagramChannel&) = delete;

    // Opens the socket on the port (of the address, IPV4_ANY for every one) unless it is open already.
    void OpenSharedDatagramSocket(uint16_t port, uint32_t bindIp = IPV4_ANY);
    void CloseSharedDatagramSocket();
    // The next datagram as a message (valid until the next call) and its sender, or null when none is waiting.
    // A datagram that is not exactly one message of a sound size is dropped.
    TMessageHeader* ReceiveDatagram(uint32_t& senderIp);

    TSocket m_Socket = NO_SOCKET;
    uint32_t m_UdpBytesReceived = 0;

private:
    alignas(4) uint8_t m_Buffer[NET_MAX_MESSAGE_SIZE] = {};
};
