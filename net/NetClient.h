// The client side of the session transport: one connection to the host, opened without blocking, the datagram
// socket for the game datagrams, and an optional listener that keeps the last valid advert of every host heard.
// Everything it receives is handed on as from the host (sender 0); a datagram from anyone else is dropped.
#pragma once

#include "net/Connection.h"
#include "net/DatagramChannel.h"
#include "net/HostAdvert.h"
#include "net/NetTransport.h"

#include <cstddef>
#include <cstdint>
#include <map>

// Scratch for learning a waiting advert's size.
constexpr int32_t ADVERT_PEEK_SIZE = 1000;
// Hosts remembered at once; adverts of further hosts are dropped until one is forgotten.
constexpr size_t ADVERT_TABLE_LIMIT = 256;

class CNetClient : public CNetTransport
{
public:
    explicit CNetClient(const TTransportSettings& settings = GetTransportSettings());
    ~CNetClient() override;

    void Send(int32_t connection, TMessageHeader* message, bool reliable, bool critical) override;
    void Update(uint32_t elapsedMs) override { Poll(elapsedMs); }
    void Shutdown() override;
    void GetByteCounts(uint32_t out[4]) const override;

    void ConnectTo(uint32_t hostIp);
    void Close();
    void SetListening(bool listening) { m_Listening = listening; }
    void Poll(uint32_t elapsedMs);

    int32_t GetTcpBytesSent() const { return static_cast<int32_t>(m_Connection.m_TcpBytesSent); }
    int32_t GetTcpBytesReceived() const { return static_cast<int32_t>(m_Connection.m_TcpBytesReceived); }
    int32_t GetUdpBytesSent() const { return static_cast<int32_t>(m_Connection.m_UdpBytesSent); }
    int32_t GetUdpBytesReceived() const { return static_cast<int32_t>(m_Datagrams.m_UdpBytesReceived); }
    uint16_t GetBoundDatagramPort() const { return m_BoundDatagramPort; }
    uint16_t GetBoundAdvertPort() const { return m_BoundAdvertPort; }
    CConnection& GetConnection() { return m_Connection; }

    std::map<uint32_t, THostAdvert> m_Adverts;
    bool m_Listening = false;
    bool m_Connected = false;
    bool m_Connecting = false;
    uint32_t m_HostIp = 0;
    TSocket m_ConnectSocket = NO_SOCKET;
    TSocket m_AdvertSocket = NO_SOCKET;
    uint32_t m_ConnectedTime = 0;

private:
    TSocket StartConnect();
    void OpenAdvertSocket();
    void ReceiveAdverts();
    void ConnectionLost();

    CConnection m_Connection;
    CDatagramChannel m_Datagrams;
    uint16_t m_BoundDatagramPort = 0;
    uint16_t m_BoundAdvertPort = 0;
};
