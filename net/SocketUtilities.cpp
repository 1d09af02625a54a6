// The socket helpers and the error texts the transports print.
#include "net/SocketUtilities.h"

#include "core/DebugPrintf.h"

#include <algorithm>
#include <iterator>

namespace {

// Hands the transports' socket settings and short waits on to the platform's socket service, and
// turns socket error numbers into readable text. The helpers keep no state of their own; the one
// piece of data here is a constant table of error rows, searched by number. For a failure line,
// the last error number is fetched from the service and then looked up in that table. The number
// therefore has to be asked for soon after the call that failed, before further socket calls can
// replace it.
struct TErrorText
{
    // Windows Sockets numbering. The binary search in WinsockErrorText relies on ascending codes,
    // so a new row has to go in at its place, or lookups can miss rows that are present.
    int32_t code;
    // Points at a string literal, so a returned text stays valid for the whole run and must not be
    // freed.
    const char* text;
};

// Sorted by code.
constexpr TErrorText ERROR_TEXTS[] = {
    {10004, "The (blocking) call was canceled through WSACancelBlockingCall. "},
    {10013, "Attempt to connect datagram socket to broadcast address failed because setsockopt option SO_BROADCAST is "
            "not enabled. "},
    {10014, "The name or the namelen parameter is not a valid part of the user address space, the namelen parameter is "
            "too small, the name parameter contains incorrect address format for the associated address family, or the "
            "first two bytes of the memory block specified by name does not match the address family associated with "
            "the socket descriptor s. "},
    {10022, "The parameter s is a listening socket, or the destination address specified is not consistent with that "
            "of the constrained group the socket belongs to. "},
    {10024, "No more socket descriptors are available. "},
    {10035, "The socket is marked as nonblocking and the receive operation would block. "},
    {10036, "A blocking Windows Sockets 1.1 call is in progress, or the service provider is still processing a "
            "callback function. "},
    {10037, "A nonblocking connect call is in progress on the specified socket."},
    {10038, "The descriptor s is not a socket. "},
    {10040, "The message was too large to fit into the specified buffer and was truncated. "},
    {10041, "The specified protocol is the wrong type for this socket. "},
    {10042, "The option is unknown or unsupported for the specified provider or socket. "},
    {10043, "The specified protocol is not supported. "},
    {10044, "The specified socket type is not supported in this address family. "},
    {10045, "MSG_OOB was specified, but the socket is not stream-style such as type SOCK_STREAM, out-of-band data is "
            "not supported in the communication domain associated with this socket, or the socket is unidirectional "
            "and supports only send operations. "},
    {10047, "Addresses in the specified family cannot be used with this socket. "},
    {10048, " A process on the machine is already bound to the same fully-qualified address and the socket has not "
            "been marked to allow address re-use with SO_REUSEADDR. For example, IP address and port are bound in the "
            "af_inet case) . (See the SO_REUSEADDR socket option under setsockopt.) "},
    {10049, "The remote address is not a valid address (such as ADDR_ANY). "},
    {10050, "The network subsystem or the associated service provider has failed. "},
    {10051, "The network cannot be reached from this host at this time. "},
    {10052, "The connection has been broken due to the keep-alive activity detecting a failure while the operation was "
            "in progress. "},
    {10053, "The virtual circuit was terminated due to a time-out or other failure. The application should close the "
            "socket as it is no longer usable. "},
    {10054, "The virtual circuit was reset by the remote side executing a \"hard\" or \"abortive\" close. The "
            "application should close the socket as it is no longer usable. On a UDP datagram socket this error would "
            "indicate that a previous send operation resulted in an ICMP \"Port Unreachable\" message. "},
    {10055, "No buffer space is available. The socket cannot be connected. "},
    {10056, "The socket is already connected (connection-oriented sockets only). "},
    {10057, "The socket is not connected. "},
    {10058, "The socket has been shut down; it is not possible to recv on a socket after shutdown has been invoked "
            "with how set to SD_RECEIVE or SD_BOTH. "},
    {10060, "Attempt to connect timed out without establishing a connection. "},
    {10061, "The attempt to connect was forcefully rejected. "},
    {10093, "A successful WSAStartup must occur before using this function. "},
};

} // namespace

// Prints one fixed line and touches no socket; the other helpers here do not depend on it having
// run.
void InitWinsock() { DebugPrintf("Initialized %s, %s\n", "POSIX sockets 2.2", "Running"); }

int32_t SetNonBlocking(TSocket socket) { return PlatformSockets().SetNonBlocking(socket); }

// Sockets refuse to send to a broadcast address until this option is set, so it has to come before
// the first such send.
int32_t SetBroadcast(TSocket socket) { return PlatformSockets().SetBroadcast(socket); }

// Takes effect at bind time, so it has to be called before the socket is bound.
int32_t SetReuseAddress(TSocket socket) { return PlatformSockets().SetReuseAddress(socket); }

int32_t LastSocketError() { return PlatformSockets().LastError(); }

// A non-blocking socket reports "would block" when it merely has no data or no room yet, so the
// caller can try again later. Every other number counts as a failure, so ask only after a call has
// failed.
bool IsRealSocketError(int32_t code) { return code != WSA_EWOULDBLOCK; }

int32_t WaitSocket(int32_t mode, TSocket socket)
{
    // Has to come before the mapping below, whose last branch would otherwise treat a mode such as
    // 3 as a wait for an exception.
    if (mode < 0 || mode > 2)
        return 0;
    const ESocketWait what = mode == 0   ? ESocketWait::READABLE
                             : mode == 1 ? ESocketWait::WRITABLE
                                         : ESocketWait::EXCEPTION;
    // Waits at most 100 microseconds, a tenth of a millisecond, so a caller that goes through many
    // sockets pays up to that much for each.
    return PlatformSockets().Wait(socket, what, NET_WAIT_MICROSECONDS);
}

const char* WinsockErrorText(int32_t code)
{
    const auto* end = std::end(ERROR_TEXTS);
    // Finds the first row whose code is not below the one asked for. 10035 lands on its own row,
    // 10015 on the row of 10022, and 10094 runs past the last row.
    const auto* it =
        std::lower_bound(std::begin(ERROR_TEXTS), end, code, [](const TErrorText& e, int32_t c) { return e.code < c; });
    // The end test comes first because there is no row to read there. The equality test then
    // rejects a neighbour, so 10015 gives "Unknown Error" and not the text of 10022.
    return it != end && it->code == code ? it->text : "Unknown Error";
}

const char* LastSocketErrorText() { return WinsockErrorText(LastSocketError()); }
