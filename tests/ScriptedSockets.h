// A socket service that moves bytes only as a test says: streams deliver their bytes in the pieces given, sends
// take what the peer has room for, datagrams and connections wait in queues, and every call can be made to fail.
// Installed for the life of the object.
#pragma once

#include "platform/Sockets.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

// Keeps one state record per open socket: a test fetches it with Find, fills its queues and sets
// its errors, and the code under test uses them up through the ISocketService calls. Nothing here
// blocks; a call with no data, room or connection waiting fails with WSA_EWOULDBLOCK instead.
// Failures pass through Fail, which stores the code that LastError returns. The constructor
// installs the object as the socket service and the destructor puts null in its place, so it must
// outlive the socket calls of the test.
class CScriptedSockets : public ISocketService
{
public:
    struct TDatagram
    {
        uint32_t ip = 0;
        uint16_t port = 0;
        std::vector<uint8_t> bytes;
    };
    struct TSocketState
    {
        ESocketKind kind = ESocketKind::STREAM;
        uint16_t port = 0;
        bool listening = false;
        // Stream: what arrives, in the pieces one Recv may take, then the peer's close (or an error).
        std::deque<std::vector<uint8_t>> pieces;
        bool peerClosed = false;
        // Reported once the queued pieces are used up, and ahead of peerClosed when both are set.
        int32_t recvError = 0;
        // Stream: what the peer has room for (bytes); what it has been sent; a send error to give.
        size_t room = SIZE_MAX;
        std::vector<uint8_t> sent;
        int32_t sendError = 0;
        // Datagram: waiting and sent datagrams.
        std::deque<TDatagram> inbox;
        std::vector<TDatagram> outbox;
        // Listening: connections waiting to be accepted (peer addresses).
        std::deque<uint32_t> pending;
        int32_t connectResult = 0;
        // Read by Wait alone; Send goes by room and sendError.
        bool writable = true;
        bool shutDown = false;
    };

    CScriptedSockets() { PlatformSetSockets(this); }
    ~CScriptedSockets() override { PlatformSetSockets(nullptr); }
    CScriptedSockets(const CScriptedSockets&) = delete;
    CScriptedSockets& operator=(const CScriptedSockets&) = delete;

    // The socket or null when it is not open.
    TSocketState* Find(TSocket socket)
    {
        // A std::map keeps its elements in place, so the pointer stays good while other sockets
        // open and close, until this one is closed.
        const auto it = m_Sockets.find(socket);
        return it == m_Sockets.end() ? nullptr : &it->second;
    }
    size_t OpenCount() const { return m_Sockets.size(); }
    // The open socket bound to the port, NO_SOCKET when none.
    TSocket FindBound(ESocketKind kind, uint16_t port) const
    {
        // The map runs in handle order, so the earliest opened of several matches is returned.
        // Sockets not yet bound carry port 0.
        for (const auto& [socket, state] : m_Sockets)
            if (state.kind == kind && state.port == port)
                return socket;
        return NO_SOCKET;
    }
    // Counts sockets made by Accept too, and still names the last handle after that socket is
    // closed.
    TSocket LastOpened() const { return m_Next - 1; }
    // Failed calls count here, whereas m_Opens counts successes only, those through Accept
    // included.
    int32_t m_AcceptCalls = 0;
    int32_t m_Opens = 0;
    // The next Open fails when set.
    bool m_FailOpen = false;

    TSocket Open(ESocketKind kind) override
    {
        // The flag is not cleared here, so opens keep failing until the test resets it.
        if (m_FailOpen)
            return Fail(WSA_EMFILE);
        ++m_Opens;
        TSocketState& state = m_Sockets[m_Next];
        state.kind = kind;
        // Handles only go up and are not reused, so a call on a closed socket gets WSA_ENOTSOCK
        // rather than reaching a newer one.
        return m_Next++;
    }
    int32_t Close(TSocket socket) override { return m_Sockets.erase(socket) ? 0 : Fail(WSA_ENOTSOCK); }
    int32_t Shutdown(TSocket socket) override
    {
        TSocketState* state = Find(socket);
        if (!state)
            return Fail(WSA_ENOTSOCK);
        // Only recorded for the test to look at; Send and Recv do not consult it.
        state->shutDown = true;
        return 0;
    }
    int32_t Bind(TSocket socket, uint32_t, uint16_t port) override
    {
        TSocketState* state = Find(socket);
        if (!state)
            return Fail(WSA_ENOTSOCK);
        state->port = port;
        return 0;
    }
    int32_t GetBoundPort(TSocket socket, uint16_t& port) override
    {
        TSocketState* state = Find(socket);
        if (!state)
            return Fail(WSA_ENOTSOCK);
        port = state->port;
        return 0;
    }
    int32_t Listen(TSocket socket, int32_t) override
    {
        TSocketState* state = Find(socket);
        if (!state)
            return Fail(WSA_ENOTSOCK);
        state->listening = true;
        return 0;
    }
    TSocket Accept(TSocket socket, uint32_t& peerIp, uint16_t& peerPort) override
    {
        ++m_AcceptCalls;
        TSocketState* state = Find(socket);
        if (!state || !state->listening)
            return Fail(WSA_EINVAL);
        if (state->pending.empty())
            return Fail(WSA_EWOULDBLOCK);
        peerIp = state->pending.front();
        peerPort = 40000;
        // The connection leaves the queue before Open runs, so with m_FailOpen set it is lost and
        // the caller sees WSA_EMFILE.
        state->pending.pop_front();
        return Open(ESocketKind::STREAM);
    }
    int32_t Connect(TSocket socket, uint32_t, uint16_t) override
    {
        // Connecting is never finished at once: the caller gets would-block and learns the outcome
        // from ConnectResult, which is 0 unless the test sets another value.
        return Find(socket) ? Fail(WSA_EWOULDBLOCK) : Fail(WSA_ENOTSOCK);
    }
    int32_t ConnectResult(TSocket socket) override
    {
        TSocketState* state = Find(socket);
        // The code is returned directly and not through Fail, so LastError keeps its earlier
        // value.
        return state ? state->connectResult : WSA_ENOTSOCK;
    }

    int32_t Send(TSocket socket, const void* data, int32_t bytes) override
    {
        TSocketState* state = Find(socket);
        if (!state)
            return Fail(WSA_ENOTSOCK);
        if (state->sendError)
            return Fail(state->sendError);
        // With a room of 10, two sends of 6 bytes take 6 and then 4; the next fails with
        // would-block until the test raises room.
        const size_t take = std::min(state->room, static_cast<size_t>(bytes));
        if (take == 0)
            return Fail(WSA_EWOULDBLOCK);
        const auto* p = static_cast<const uint8_t*>(data);
        state->sent.insert(state->sent.end(), p, p + take);
        // SIZE_MAX means unlimited room and must not be counted down, or it would turn into an
        // ordinary limit.
        if (state->room != SIZE_MAX)
            state->room -= take;
        return static_cast<int32_t>(take);
    }
    int32_t Recv(TSocket socket, void* data, int32_t bytes) override
    {
        TSocketState* state = Find(socket);
        if (!state)
            return Fail(WSA_ENOTSOCK);
        // Empty pieces, including those a previous Recv used up, are dropped first, because a
        // result of 0 would read as the peer's close.
        while (!state->pieces.empty() && state->pieces.front().empty())
            state->pieces.pop_front();
        if (state->pieces.empty()) {
            if (state->recvError)
                return Fail(state->recvError);
            return state->peerClosed ? 0 : Fail(WSA_EWOULDBLOCK);
        }
        std::vector<uint8_t>& piece = state->pieces.front();
        // One call never joins two pieces: with 3 and 5 bytes queued, a buffer of 8 gets 3, then
        // 5. What does not fit stays at the front for the next call.
        const size_t take = std::min(piece.size(), static_cast<size_t>(bytes));
        std::memcpy(data, piece.data(), take);
        piece.erase(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(take));
        return static_cast<int32_t>(take);
    }
    int32_t SendTo(TSocket socket, const void* data, int32_t bytes, uint32_t ip, uint16_t port) override
    {
        TSocketState* state = Find(socket);
        if (!state)
            return Fail(WSA_ENOTSOCK);
        if (state->sendError)
            return Fail(state->sendError);
        const auto* p = static_cast<const uint8_t*>(data);
        state->outbox.push_back({ip, port, std::vector<uint8_t>(p, p + bytes)});
        return bytes;
    }
    int32_t RecvFrom(TSocket socket, void* data, int32_t bytes, uint32_t& ip, uint16_t& port, bool peek) override
    {
        TSocketState* state = Find(socket);
        if (!state)
            return Fail(WSA_ENOTSOCK);
        if (state->inbox.empty())
            return Fail(WSA_EWOULDBLOCK);
        const TDatagram& datagram = state->inbox.front();
        const size_t take = std::min(datagram.bytes.size(), static_cast<size_t>(bytes));
        if (take > 0)
            std::memcpy(data, datagram.bytes.data(), take);
        ip = datagram.ip;
        port = datagram.port;
        // The full length is returned even when the buffer was smaller: a datagram of 10 bytes
        // read into 4 copies 4 and returns 10, and without peek the other 6 are gone. It is taken
        // before the pop, which destroys the datagram referred to.
        const auto length = static_cast<int32_t>(datagram.bytes.size());
        if (!peek)
            state->inbox.pop_front();
        return length;
    }

    int32_t SetNonBlocking(TSocket socket) override { return Find(socket) ? 0 : Fail(WSA_ENOTSOCK); }
    int32_t SetBroadcast(TSocket socket) override { return Find(socket) ? 0 : Fail(WSA_ENOTSOCK); }
    int32_t SetReuseAddress(TSocket socket) override { return Find(socket) ? 0 : Fail(WSA_ENOTSOCK); }
    int32_t SetNoDelay(TSocket socket) override { return Find(socket) ? 0 : Fail(WSA_ENOTSOCK); }
    int32_t SetBufferSize(TSocket socket, bool, int32_t bytes) override
    {
        return Find(socket) ? bytes : Fail(WSA_ENOTSOCK);
    }
    int32_t Wait(TSocket socket, ESocketWait what, int32_t) override
    {
        TSocketState* state = Find(socket);
        if (!state)
            return Fail(WSA_ENOTSOCK);
        // Answers at once, whatever the timeout. Waiting for anything but WRITABLE gives 0, even
        // with data queued.
        return what == ESocketWait::WRITABLE && state->writable ? 1 : 0;
    }
    int32_t LastError() override { return m_LastError; }

private:
    int32_t Fail(int32_t error)
    {
        // Successful calls leave this alone, so it holds the latest failure and means something
        // only right after one.
        m_LastError = error;
        return SOCKET_FAILED;
    }

    std::map<TSocket, TSocketState> m_Sockets;
    TSocket m_Next = 3;
    int32_t m_LastError = 0;
};
