// One peer of a session: a TCP stream that carries the reliable messages, each framed by its own size field, and
// the peer's address on the game datagram port, to which the unreliable messages go through the transport's shared
// datagram socket. Nothing a peer sends is trusted: a size outside what a message can be breaks the connection.
#pragma once

#include "net/SocketUtilities.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

class CDatagramChannel;
struct TMessageHeader;

constexpr int32_t CONNECTION_OPEN = 0;
constexpr int32_t CONNECTION_BROKEN = 1;
constexpr int32_t CONNECTION_CLOSED = 2;

constexpr int32_t CONNECTION_SEND_BUFFER = 8192;
constexpr int32_t CONNECTION_RECEIVE_BUFFER = 32000;
// A peer that stops reading must not make us hold its messages for ever: past this many waiting bytes the
// connection is broken.
constexpr size_t CONNECTION_MAX_QUEUED_BYTES = 256 * 1024;
// Waiting messages are sent together up to this many bytes.
constexpr size_t FLUSH_GATHER_BYTES = 8192;

class CConnection
{
public:
    CConnection() = default;
    // Closes the socket if the owner has not: no path leaves a descriptor open.
    ~CConnection();
    CConnection(const CConnection&) = delete;
    CConnection& operator=(const CConnection&) = delete;

    // Adopts the connected socket; unreliable messages go to the peer's address on the datagram port through the
    // channel (which outlives the connection).
    void Init(uint32_t peerIp, TSocket socket, uint16_t datagramPort, CDatagramChannel* datagrams);
    void SetState(int32_t state) { m_State = state; }
    int32_t GetState() const { return m_State; }
    // While not ready only reliable critical messages go out.
    void SetReady(bool ready) { m_Hold = !ready; }
    // Once per poll, before reading: closes a broken connection, else sends what waits.
    void Service();
    void Close();
    void DumpStats() const;

    void SendMessage(const TMessageHeader* message, bool reliable, bool critical);
    // The next whole message of the stream (valid until the next call), or null while it is still arriving.
    TMessageHeader* ReceiveMessage();

    size_t GetQueuedMessages() const { return m_BlockedQueue.size(); }
    size_t GetQueuedBytes() const { return m_QueuedBytes; }

    TSocket m_Socket = NO_SOCKET;
    uint32_t m_PeerIp = 0;
    uint16_t m_PeerPort = 0;
    int32_t m_State = CONNECTION_CLOSED;
    bool m_Hold = false;
    uint32_t m_Received = 0;
    // Counters wrap rather than overflow on a long session.
    uint32_t m_TcpBytesSent = 0;
    uint32_t m_UdpBytesSent = 0;
    uint32_t m_TcpBytesReceived = 0;

private:
    // True while messages are still waiting.
    bool FlushQueue();
    void Enqueue(const uint8_t* bytes, int32_t size, int32_t alreadySent);
    // Checks one receive result: false when nothing came (would block, an error or the peer's close).
    bool CheckReceive(int32_t result);
    void SendFailed(int32_t error, const char* what, int32_t size);

    CDatagramChannel* m_Datagrams = nullptr;
    alignas(4) uint8_t m_ReceiveBuffer[NET_MAX_MESSAGE_SIZE] = {};
    // Whole messages waiting to go out; the front one may be partly sent already.
    std::deque<std::vector<uint8_t>> m_BlockedQueue;
    size_t m_FrontSent = 0;
    size_t m_QueuedBytes = 0;
    std::vector<uint8_t> m_Gather;
};
