// The small socket helpers the host and the client transports share, over the platform's socket service.
#pragma once

#include "platform/Sockets.h"

#include <cstdint>

// The wire ports and the advert destination of a session; tests move them so that nothing leaves the machine.
constexpr uint16_t NET_TCP_PORT = 2234;
constexpr uint16_t NET_DATAGRAM_PORT = 2490;
constexpr uint16_t NET_ADVERT_PORT = 2746;
constexpr uint32_t NET_ADVERT_ADDRESS = IPV4_BROADCAST;

// The largest message either side sends or accepts, and the smallest (a bare message header).
constexpr int32_t NET_MAX_MESSAGE_SIZE = 2048;
constexpr int32_t NET_MIN_MESSAGE_SIZE = 9;

// What one poll takes in at most, so that a peer that floods cannot keep the game inside a poll: complete messages
// per connection, and datagrams (kept or dropped).
constexpr int32_t NET_MAX_MESSAGES_PER_POLL = 1024;
constexpr int32_t NET_MAX_DATAGRAMS_PER_POLL = 4096;

// The wait of WaitSocket, in microseconds.
constexpr int32_t NET_WAIT_MICROSECONDS = 100;

// Starts the socket layer (nothing to start on POSIX; the start line stays for the log's sake).
void InitWinsock();
int32_t SetNonBlocking(TSocket socket);
int32_t SetBroadcast(TSocket socket);
int32_t SetReuseAddress(TSocket socket);
int32_t LastSocketError();
// Everything but "would block" is a real failure.
bool IsRealSocketError(int32_t code);
// Mode 0 readable, 1 writable, 2 an exception; 1 when ready, 0 when not (and for any other mode).
int32_t WaitSocket(int32_t mode, TSocket socket);
// The text of an error number; "Unknown Error" for numbers it does not know.
const char* WinsockErrorText(int32_t code);
// The text of the last error, for the transports' failure lines.
const char* LastSocketErrorText();
