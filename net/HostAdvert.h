// The host advert: one datagram a host sends once a second while it advertises, read by clients that look for hosts.
// size (int32, the datagram's length), magic, version, the host's number of connections, its name (63 characters
// and a 0) and the host's payload at +74; two zero bytes end it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t ADVERT_MAGIC = 0x5EB1A7C3;
constexpr uint8_t ADVERT_VERSION = 100;
constexpr size_t ADVERT_COUNT_OFFSET = 9;
constexpr size_t ADVERT_NAME_OFFSET = 10;
constexpr size_t ADVERT_NAME_SIZE = 64;
constexpr size_t ADVERT_PAYLOAD_OFFSET = 74;
constexpr size_t ADVERT_MIN_SIZE = 76;
// Adverts are small; a longer datagram on the advert port is read and dropped.
constexpr size_t ADVERT_MAX_SIZE = 2048;
constexpr size_t ADVERT_MAX_PAYLOAD = ADVERT_MAX_SIZE - ADVERT_MIN_SIZE;

// What a client keeps of the last valid advert of a host.
struct THostAdvert
{
    std::vector<uint8_t> bytes;
    uint8_t connections = 0;
    std::string name;
    std::vector<uint8_t> payload;
};

// The advert datagram, every byte written (the name cut to 63 characters, a payload over the cap cut to it).
std::vector<uint8_t> BuildAdvert(const char* name, const void* payload, size_t payloadSize);
// The magic and the version match; false for a datagram too short to hold them.
bool IsValidAdvert(const uint8_t* datagram, size_t length);
// A whole, valid advert whose size field is its length, read into out; false leaves out as it was.
bool ReadAdvert(const uint8_t* datagram, size_t length, THostAdvert& out);
