// What the host and the client transports share: where they bind and send, and the receiver they deliver every
// message and every lost connection to (the world, or a test's recorder).
#pragma once

#include "core/MessageReceiver.h"
#include "hub/SessionLink.h"
#include "net/SocketUtilities.h"

#include <cstdint>

constexpr int32_t NET_CONNECTION_LIMIT = 1000;

// Ports, addresses and limits of a session. The defaults are the game's; tests bind loopback on free ports and
// advertise to loopback, so nothing ever leaves the machine.
struct TTransportSettings
{
    uint16_t tcpPort = NET_TCP_PORT;
    // This side's datagram socket, and the port the peers' datagram sockets listen on.
    uint16_t datagramPort = NET_DATAGRAM_PORT;
    uint16_t peerDatagramPort = NET_DATAGRAM_PORT;
    uint16_t advertPort = NET_ADVERT_PORT;
    uint32_t advertAddress = NET_ADVERT_ADDRESS;
    // The local address every socket binds to; a client also connects from it.
    uint32_t bindAddress = IPV4_ANY;
    int32_t connectionLimit = NET_CONNECTION_LIMIT;
};

// The settings a transport made by the session layer starts with.
const TTransportSettings& GetTransportSettings();
void SetTransportSettings(const TTransportSettings& settings);

class CNetTransport : public INetTransport
{
public:
    explicit CNetTransport(const TTransportSettings& settings) : m_Settings(settings) {}
    void Bind(CMessageReceiver* sink) { m_Sink = sink; }
    CMessageReceiver* GetSink() const { return m_Sink; }
    const TTransportSettings& GetSettings() const { return m_Settings; }

protected:
    void Deliver(int32_t sender, TMessageHeader* message)
    {
        if (m_Sink)
            m_Sink->ReceiveMessage(sender, message);
    }
    // The world's system message 0 is "this connection is gone".
    void ReportConnectionLost(int32_t connection)
    {
        const int32_t words[2] = {0, connection};
        if (m_Sink)
            m_Sink->HandleSystemMessage(words);
    }

    TTransportSettings m_Settings;

private:
    CMessageReceiver* m_Sink = nullptr;
};
