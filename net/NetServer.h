// The host side of the session transport: accepts TCP connections, keeps one connection per peer address (the
// address is the connection id the session layer stores), hands every message of a peer to the sink with that id,
// reports lost connections and, while advertising, sends a host advert once a second.
#pragma once

#include "net/Connection.h"
#include "net/DatagramChannel.h"
#include "net/NetTransport.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

constexpr int32_t NET_LISTEN_BACKLOG = 10;
constexpr int32_t NET_ADVERT_INTERVAL_MS = 1000;

class CNetServer : public CNetTransport
{
public:
    explicit CNetServer(const TTransportSettings& settings = GetTransportSettings());
    ~CNetServer() override;

    void Send(int32_t connection, TMessageHeader* message, bool reliable, bool critical) override;
    void Update(uint32_t elapsedMs) override { Poll(elapsedMs); }
    void Shutdown() override;
    void GetByteCounts(uint32_t out[4]) const override;

    // Listens, opens the datagram socket and makes the advert; false when the listen socket could not be made.
    bool StartHosting(const char* name, const void* payload, size_t payloadSize);
    void SetAdvertising(bool advertising) { m_Advertising = advertising; }
    void Poll(uint32_t elapsedMs);
    void HoldConnection(int32_t connection) override;
    void ReleaseConnection(int32_t connection) override;
    void CloseAll();

    int32_t GetTcpBytesSent() const;
    int32_t GetTcpBytesReceived() const;
    int32_t GetUdpBytesSent() const;
    int32_t GetUdpBytesReceived() const { return static_cast<int32_t>(m_Datagrams.m_UdpBytesReceived); }

    // The ports as bound (the system's choice where the settings ask for port 0).
    uint16_t GetBoundTcpPort() const { return m_BoundTcpPort; }
    uint16_t GetBoundDatagramPort() const { return m_BoundDatagramPort; }
    size_t GetConnectionCount() const { return m_Connections.size(); }
    CConnection* FindConnection(uint32_t key);
    const std::vector<uint8_t>& GetAdvert() const { return m_Advert; }

    TSocket m_ListenSocket = NO_SOCKET;
    TSocket m_BroadcastSocket = NO_SOCKET;
    bool m_Advertising = false;
    int32_t m_AdvertTimer = 0;
    int32_t m_ConnectionLimit = NET_CONNECTION_LIMIT;

private:
    TSocket CreateListenSocket();
    void Accept();
    void SendAdvert();

    std::map<uint32_t, std::unique_ptr<CConnection>> m_Connections;
    std::vector<uint32_t> m_PollKeys;
    std::vector<uint8_t> m_Advert;
    CDatagramChannel m_Datagrams;
    uint16_t m_BoundTcpPort = 0;
    uint16_t m_BoundDatagramPort = 0;
};
