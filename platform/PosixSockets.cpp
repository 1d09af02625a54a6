// The socket service on POSIX sockets.
#include "platform/Sockets.h"

#include <arpa/inet.h>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Gives callers IPv4 stream and datagram sockets behind ISocketService, with failures reported as
// WSA codes. System call results pass through Result or Failed, which translate errno into
// t_LastError; after SOCKET_FAILED the caller reads LastError on the same thread. Callers pass IP
// addresses in wire byte order and ports in host order, and Address and FromAddress convert
// between that form and sockaddr_in. PlatformSockets returns whichever service g_Sockets points
// to, so PlatformSetSockets can swap in another.
static_assert(std::endian::native == std::endian::little, "IPv4 addresses are held in wire byte order");

namespace {

// One value per thread, so a failure on one thread does not overwrite another's. Success does not
// clear it: it means something only right after a failed call.
thread_local int32_t t_LastError = 0;

// Several errno values can share one code, so the mapping cannot be reversed.
int32_t MapErrno(int error)
{
    switch (error) {
    case EINTR: return WSA_EINTR;
    case EACCES:
    case EPERM: return WSA_EACCES;
    case EFAULT: return WSA_EFAULT;
    case EINVAL: return WSA_EINVAL;
    case EMFILE:
    case ENFILE: return WSA_EMFILE;
    // On Linux EWOULDBLOCK has the same value as EAGAIN, so this label covers both; a second one
    // would be a duplicate case.
    case EAGAIN: return WSA_EWOULDBLOCK;
    case EINPROGRESS: return WSA_EINPROGRESS;
    case EALREADY: return WSA_EALREADY;
    case ENOTSOCK:
    case EBADF: return WSA_ENOTSOCK;
    case EMSGSIZE: return WSA_EMSGSIZE;
    case EPROTOTYPE: return WSA_EPROTOTYPE;
    case ENOPROTOOPT: return WSA_ENOPROTOOPT;
    case EPROTONOSUPPORT: return WSA_EPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return WSA_ESOCKTNOSUPPORT;
    case EOPNOTSUPP: return WSA_EOPNOTSUPP;
    case EAFNOSUPPORT: return WSA_EAFNOSUPPORT;
    case EADDRINUSE: return WSA_EADDRINUSE;
    case EADDRNOTAVAIL: return WSA_EADDRNOTAVAIL;
    case ENETDOWN: return WSA_ENETDOWN;
    case ENETUNREACH:
    case EHOSTUNREACH: return WSA_ENETUNREACH;
    case ENETRESET: return WSA_ENETRESET;
    case ECONNABORTED: return WSA_ECONNABORTED;
    case ECONNRESET:
    // With SIGPIPE suppressed, writing to a closed connection gives EPIPE, which callers see as a
    // reset.
    case EPIPE: return WSA_ECONNRESET;
    case ENOBUFS:
    case ENOMEM: return WSA_ENOBUFS;
    case EISCONN: return WSA_EISCONN;
    case ENOTCONN: return WSA_ENOTCONN;
    case ESHUTDOWN: return WSA_ESHUTDOWN;
    case ETIMEDOUT: return WSA_ETIMEDOUT;
    case ECONNREFUSED: return WSA_ECONNREFUSED;
    default: return WSA_EUNKNOWN;
    }
}

// Records errno and gives the failed-call result.
int32_t Failed()
{
    t_LastError = MapErrno(errno);
    return SOCKET_FAILED;
}

// Takes long so that both int and ssize_t results fit. Only negative values are failures: a recv
// result of 0 passes through unchanged.
int32_t Result(long result) { return result < 0 ? Failed() : static_cast<int32_t>(result); }

sockaddr_in Address(uint32_t ip, uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    std::memcpy(&address.sin_addr.s_addr, &ip, 4);
    return address;
}

void FromAddress(const sockaddr_in& address, uint32_t& ip, uint16_t& port)
{
    std::memcpy(&ip, &address.sin_addr.s_addr, 4);
    port = ntohs(address.sin_port);
}

int32_t SetIntOption(int socket, int level, int name, int value)
{
    return Result(setsockopt(socket, level, name, &value, sizeof value));
}

// Holds no data of its own: a TSocket is the descriptor itself, and the caller must close it.
class CPosixSockets : public ISocketService
{
public:
    TSocket Open(ESocketKind kind) override
    {
        // Descriptors never leak into programs this one starts.
        const int type = (kind == ESocketKind::STREAM ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC;
        return Result(socket(AF_INET, type, 0));
    }
    int32_t Close(TSocket socket) override { return Result(close(socket)); }
    int32_t Shutdown(TSocket socket) override { return Result(shutdown(socket, SHUT_RDWR)); }
    int32_t Bind(TSocket socket, uint32_t ip, uint16_t port) override
    {
        const sockaddr_in address = Address(ip, port);
        return Result(bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address));
    }
    // After a bind to port 0 this tells which port the system chose. On failure port is left
    // untouched.
    int32_t GetBoundPort(TSocket socket, uint16_t& port) override
    {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) < 0)
            return Failed();
        uint32_t ip = 0;
        FromAddress(address, ip, port);
        return 0;
    }
    int32_t Listen(TSocket socket, int32_t backlog) override { return Result(listen(socket, backlog)); }
    // The peer's address is written only on success. On Linux the new socket does not inherit
    // non-blocking mode, so SetNonBlocking must be called on it too.
    TSocket Accept(TSocket socket, uint32_t& peerIp, uint16_t& peerPort) override
    {
        sockaddr_in address{};
        // The call reads this as the buffer's size and overwrites it with the address's length, so
        // it must be set first.
        socklen_t length = sizeof address;
        const int accepted = accept4(socket, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
        if (accepted < 0)
            return Failed();
        FromAddress(address, peerIp, peerPort);
        return accepted;
    }
    // On a non-blocking socket, expect WSA_EWOULDBLOCK first, then Wait for WRITABLE, then ask
    // ConnectResult how it ended.
    int32_t Connect(TSocket socket, uint32_t ip, uint16_t port) override
    {
        const sockaddr_in address = Address(ip, port);
        if (connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return 0;
        // A non-blocking connect under way is the "would block" of a connect.
        if (errno == EINPROGRESS) {
            t_LastError = WSA_EWOULDBLOCK;
            return SOCKET_FAILED;
        }
        return Failed();
    }
    // Returns the error code itself, not SOCKET_FAILED, and leaves t_LastError alone. Reading
    // SO_ERROR also clears it, so the outcome can be fetched only once.
    int32_t ConnectResult(TSocket socket) override
    {
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) < 0)
            return MapErrno(errno);
        return error == 0 ? 0 : MapErrno(error);
    }

    // May accept fewer bytes than asked on a stream; the result is the number taken.
    int32_t Send(TSocket socket, const void* data, int32_t bytes) override
    {
        // A peer that has gone must give an error, not end the process.
        return Result(send(socket, data, static_cast<size_t>(bytes), MSG_NOSIGNAL));
    }
    int32_t Recv(TSocket socket, void* data, int32_t bytes) override
    {
        return Result(recv(socket, data, static_cast<size_t>(bytes), 0));
    }
    int32_t SendTo(TSocket socket, const void* data, int32_t bytes, uint32_t ip, uint16_t port) override
    {
        const sockaddr_in address = Address(ip, port);
        return Result(sendto(socket, data, static_cast<size_t>(bytes), MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&address), sizeof address));
    }
    // The result can exceed the buffer: a 300-byte datagram read into 100 bytes returns 300 with
    // 100 filled, so compare it with bytes before using the data. A peek leaves the datagram
    // queued.
    int32_t RecvFrom(TSocket socket, void* data, int32_t bytes, uint32_t& ip, uint16_t& port, bool peek) override
    {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        // MSG_TRUNC makes Linux report the datagram's real length where Windows would report a short buffer.
        const ssize_t got = recvfrom(socket, data, static_cast<size_t>(bytes), MSG_TRUNC | (peek ? MSG_PEEK : 0),
                                     reinterpret_cast<sockaddr*>(&address), &length);
        if (got < 0)
            return Failed();
        FromAddress(address, ip, port);
        return static_cast<int32_t>(got);
    }

    int32_t SetNonBlocking(TSocket socket) override
    {
        // The current flags are read first so that setting O_NONBLOCK keeps the others.
        const int flags = fcntl(socket, F_GETFL, 0);
        if (flags < 0)
            return Failed();
        return Result(fcntl(socket, F_SETFL, flags | O_NONBLOCK));
    }
    int32_t SetBroadcast(TSocket socket) override { return SetIntOption(socket, SOL_SOCKET, SO_BROADCAST, 1); }
    int32_t SetReuseAddress(TSocket socket) override { return SetIntOption(socket, SOL_SOCKET, SO_REUSEADDR, 1); }
    int32_t SetNoDelay(TSocket socket) override { return SetIntOption(socket, IPPROTO_TCP, TCP_NODELAY, 1); }
    // Returns the size in force, not the one asked for. Linux doubles the request for its own
    // bookkeeping, so 8192 normally reads back as 16384.
    int32_t SetBufferSize(TSocket socket, bool sendBuffer, int32_t bytes) override
    {
        const int name = sendBuffer ? SO_SNDBUF : SO_RCVBUF;
        if (SetIntOption(socket, SOL_SOCKET, name, bytes) < 0)
            return SOCKET_FAILED;
        int value = 0;
        socklen_t length = sizeof value;
        if (getsockopt(socket, SOL_SOCKET, name, &value, &length) < 0)
            return Failed();
        return value;
    }

    // Returns 1 when ready, 0 when the time ran out and SOCKET_FAILED on error.
    int32_t Wait(TSocket socket, ESocketWait what, int32_t microseconds) override
    {
        pollfd entry{};
        entry.fd = socket;
        entry.events = what == ESocketWait::READABLE ? POLLIN : what == ESocketWait::WRITABLE ? POLLOUT : POLLPRI;
        // 2500000 microseconds become 2 seconds and 500000000 nanoseconds; the nanosecond part
        // must stay below one second.
        const timespec timeout{microseconds / 1000000, static_cast<long>(microseconds % 1000000) * 1000};
        const int ready = ppoll(&entry, 1, &timeout, nullptr);
        if (ready < 0)
            return Failed();
        if (ready == 0)
            return 0;
        // ppoll succeeds even for a descriptor that is not open and reports it only here, without
        // errno, so the code is set by hand.
        if (entry.revents & POLLNVAL) {
            t_LastError = WSA_ENOTSOCK;
            return SOCKET_FAILED;
        }
        // A failed connect is also reported writable; the caller reads ConnectResult to tell the two apart.
        return (entry.revents & (entry.events | POLLERR | POLLHUP)) != 0 ? 1 : 0;
    }
    int32_t LastError() override { return t_LastError; }
};

CPosixSockets g_PosixSockets;
ISocketService* g_Sockets = &g_PosixSockets;

} // namespace

ISocketService& PlatformSockets() { return *g_Sockets; }

// Null brings back the built-in service. The pointer is not owned, so the service must outlive its
// use.
void PlatformSetSockets(ISocketService* service) { g_Sockets = service ? service : &g_PosixSockets; }
