// The host advert datagram.
#include "net/HostAdvert.h"

#include <algorithm>
#include <cstring>

// Builds and parses the advert datagram, both by copying fields to and from fixed offsets.
// Integers are copied in the machine's own byte order, so sender and reader must share it. Reading
// checks the length bounds first, then magic and version, then the size field, before anything is
// copied out.
std::vector<uint8_t> BuildAdvert(const char* name, const void* payload, size_t payloadSize)
{
    if (!payload)
        payloadSize = 0;
    // A 5000-byte payload is cut to 1972, which makes the datagram exactly 2048 bytes, the longest
    // ReadAdvert accepts.
    payloadSize = std::min(payloadSize, ADVERT_MAX_PAYLOAD);
    // Zero-filled: no byte of the datagram is left unwritten.
    std::vector<uint8_t> advert(payloadSize + ADVERT_MIN_SIZE, 0);
    const int32_t size = static_cast<int32_t>(advert.size());
    std::memcpy(advert.data(), &size, 4);
    std::memcpy(advert.data() + 4, &ADVERT_MAGIC, 4);
    advert[8] = ADVERT_VERSION;
    advert[ADVERT_COUNT_OFFSET] = 0;
    if (name) {
        const size_t length = strnlen(name, ADVERT_NAME_SIZE - 1);
        std::memcpy(advert.data() + ADVERT_NAME_OFFSET, name, length);
    }
    if (payloadSize > 0)
        std::memcpy(advert.data() + ADVERT_PAYLOAD_OFFSET, payload, payloadSize);
    return advert;
}

bool IsValidAdvert(const uint8_t* datagram, size_t length)
{
    // The version byte at index 8 is the last one read here, hence 9.
    if (!datagram || length < 9)
        return false;
    uint32_t magic = 0;
    std::memcpy(&magic, datagram + 4, 4);
    return magic == ADVERT_MAGIC && datagram[8] == ADVERT_VERSION;
}

bool ReadAdvert(const uint8_t* datagram, size_t length, THostAdvert& out)
{
    if (!datagram || length < ADVERT_MIN_SIZE || length > ADVERT_MAX_SIZE || !IsValidAdvert(datagram, length))
        return false;
    int32_t size = 0;
    std::memcpy(&size, datagram, 4);
    if (size < 0 || static_cast<size_t>(size) != length)
        return false;
    THostAdvert advert;
    advert.bytes.assign(datagram, datagram + length);
    // The name is ours to terminate: a sender may fill all 64 bytes.
    advert.bytes[ADVERT_NAME_OFFSET + ADVERT_NAME_SIZE - 1] = 0;
    advert.connections = datagram[ADVERT_COUNT_OFFSET];
    advert.name.assign(
        reinterpret_cast<const char*>(advert.bytes.data() + ADVERT_NAME_OFFSET),
        strnlen(reinterpret_cast<const char*>(advert.bytes.data() + ADVERT_NAME_OFFSET), ADVERT_NAME_SIZE - 1));
    // The last two bytes are the end marker: a 100-byte datagram yields 24 payload bytes, the
    // minimum of 76 none.
    advert.payload.assign(datagram + ADVERT_PAYLOAD_OFFSET, datagram + length - 2);
    out = std::move(advert);
    return true;
}
