// The game message: a packed little-endian header and a payload defined by the message type.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct TMessageHeader
{
    int32_t size;   // of the whole message in bytes
    int32_t target; // target object id
    uint8_t type;
    int32_t sender;     // sender object id (object messages)
    uint8_t objectType; // object type to create (types 2 and 3)
};
#pragma pack(pop)
static_assert(sizeof(TMessageHeader) == 14, "the message header is 14 packed bytes");
static_assert(offsetof(TMessageHeader, type) == 8 && offsetof(TMessageHeader, objectType) == 13);

constexpr uint8_t MSG_CREATE_ANNOUNCE = 2;
constexpr uint8_t MSG_CREATE_QUIET = 3;
constexpr uint8_t MSG_DESTROY = 8;
// Shortest message the world reads: through the type byte; creation messages need the object type byte too.
constexpr size_t MESSAGE_MIN_SIZE = 9;
constexpr size_t MESSAGE_MIN_CREATE_SIZE = 14;
