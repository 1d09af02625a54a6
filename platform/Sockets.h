// The socket service: IPv4 stream and datagram sockets with the Winsock-style results the transports expect (-1 and
// a numbered last error; "would block" is one code whatever the call), no SIGPIPE, and waits through poll so any
// descriptor number works. Tests install a scripted service to drive the transports byte by byte.
#pragma once

#include <cstdint>

using TSocket = int32_t;
constexpr TSocket NO_SOCKET = -1;
// The result of a failed call; LastError then tells why.
constexpr int32_t SOCKET_FAILED = -1;

// The error numbers the transports print texts for (the Winsock numbering).
constexpr int32_t WSA_EINTR = 10004;
constexpr int32_t WSA_EACCES = 10013;
constexpr int32_t WSA_EFAULT = 10014;
constexpr int32_t WSA_EINVAL = 10022;
constexpr int32_t WSA_EMFILE = 10024;
constexpr int32_t WSA_EWOULDBLOCK = 10035;
constexpr int32_t WSA_EINPROGRESS = 10036;
constexpr int32_t WSA_EALREADY = 10037;
constexpr int32_t WSA_ENOTSOCK = 10038;
constexpr int32_t WSA_EMSGSIZE = 10040;
constexpr int32_t WSA_EPROTOTYPE = 10041;
constexpr int32_t WSA_ENOPROTOOPT = 10042;
constexpr int32_t WSA_EPROTONOSUPPORT = 10043;
constexpr int32_t WSA_ESOCKTNOSUPPORT = 10044;
constexpr int32_t WSA_EOPNOTSUPP = 10045;
constexpr int32_t WSA_EAFNOSUPPORT = 10047;
constexpr int32_t WSA_EADDRINUSE = 10048;
constexpr int32_t WSA_EADDRNOTAVAIL = 10049;
constexpr int32_t WSA_ENETDOWN = 10050;
constexpr int32_t WSA_ENETUNREACH = 10051;
constexpr int32_t WSA_ENETRESET = 10052;
constexpr int32_t WSA_ECONNABORTED = 10053;
constexpr int32_t WSA_ECONNRESET = 10054;
constexpr int32_t WSA_ENOBUFS = 10055;
constexpr int32_t WSA_EISCONN = 10056;
constexpr int32_t WSA_ENOTCONN = 10057;
constexpr int32_t WSA_ESHUTDOWN = 10058;
constexpr int32_t WSA_ETIMEDOUT = 10060;
constexpr int32_t WSA_ECONNREFUSED = 10061;
// Errors with no number of their own in that list.
constexpr int32_t WSA_EUNKNOWN = 10000;

// An IPv4 address is held as its four bytes in wire order (the first byte is the "a" of a.b.c.d), ports as plain
// numbers.
constexpr uint32_t MakeIpv4(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    // Built so that the bytes lie a, b, c, d in memory on a little-endian machine, the only kind this targets.
    return static_cast<uint32_t>(a) | static_cast<uint32_t>(b) << 8 | static_cast<uint32_t>(c) << 16 |
           static_cast<uint32_t>(d) << 24;
}
constexpr uint32_t IPV4_ANY = 0;
constexpr uint32_t IPV4_LOOPBACK = MakeIpv4(127, 0, 0, 1);
constexpr uint32_t IPV4_BROADCAST = MakeIpv4(255, 255, 255, 255);

enum class ESocketKind {
    STREAM,
    DATAGRAM,
};

enum class ESocketWait {
    READABLE,
    WRITABLE,
    EXCEPTION,
};

class ISocketService
{
public:
    virtual ~ISocketService() = default;

    virtual TSocket Open(ESocketKind kind) = 0;
    virtual int32_t Close(TSocket socket) = 0;
    // Shuts both directions down.
    virtual int32_t Shutdown(TSocket socket) = 0;
    virtual int32_t Bind(TSocket socket, uint32_t ip, uint16_t port) = 0;
    // The port the socket is bound to (the OS's choice after binding port 0).
    virtual int32_t GetBoundPort(TSocket socket, uint16_t& port) = 0;
    virtual int32_t Listen(TSocket socket, int32_t backlog) = 0;
    virtual TSocket Accept(TSocket socket, uint32_t& peerIp, uint16_t& peerPort) = 0;
    // A non-blocking connect that has begun fails with would-block; ConnectResult tells later how it ended (0
    // connected, else the error number) once the socket is writable.
    virtual int32_t Connect(TSocket socket, uint32_t ip, uint16_t port) = 0;
    virtual int32_t ConnectResult(TSocket socket) = 0;

    // Bytes moved, or SOCKET_FAILED. Recv gives 0 when the peer has closed its end.
    virtual int32_t Send(TSocket socket, const void* data, int32_t bytes) = 0;
    virtual int32_t Recv(TSocket socket, void* data, int32_t bytes) = 0;
    virtual int32_t SendTo(TSocket socket, const void* data, int32_t bytes, uint32_t ip, uint16_t port) = 0;
    // The datagram's whole length even when the buffer held only its start (the rest is lost unless peeking).
    virtual int32_t RecvFrom(TSocket socket, void* data, int32_t bytes, uint32_t& ip, uint16_t& port, bool peek) = 0;

    virtual int32_t SetNonBlocking(TSocket socket) = 0;
    virtual int32_t SetBroadcast(TSocket socket) = 0;
    virtual int32_t SetReuseAddress(TSocket socket) = 0;
    virtual int32_t SetNoDelay(TSocket socket) = 0;
    // Sets a buffer size and gives back the size the system then reports.
    virtual int32_t SetBufferSize(TSocket socket, bool sendBuffer, int32_t bytes) = 0;

    // 1 when the socket is ready within the time, 0 when not, SOCKET_FAILED on error.
    virtual int32_t Wait(TSocket socket, ESocketWait what, int32_t microseconds) = 0;
    // The error of the calling thread's last failed call, in the numbering above.
    virtual int32_t LastError() = 0;
};

// The installed service: the system's unless a test installed its own.
ISocketService& PlatformSockets();
// Null restores the system's service.
void PlatformSetSockets(ISocketService* service);
