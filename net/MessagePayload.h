// The definitions of WritePayload, ReadPayload and BuildMessage (declared in net/SessionMessages.h): a payload written
// and read through its one field list (a `Serialize` overload of the payload's own codec, visible where these are
// instantiated) after the game-message header; a read changes the payload only when the whole list read and passed
// its range checks. The session codec instantiates them for its payloads, the object codecs for theirs.
#pragma once

#include "core/ByteArchive.h"
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/MessageHeader.h"
#include "hub/GameWorld.h"
#include "net/SessionMessages.h"

#include <cstdint>
#include <utility>
#include <vector>

template <typename TPayload>
std::vector<uint8_t> WritePayload(const TPayload& payload)
{
    CByteWriter writer;
    CSaveArchive ar(writer);
    Serialize<CSaveArchive>(ar, payload);
    return std::move(writer.Bytes());
}

template <typename TPayload>
bool ReadPayload(const TMessageHeader* message, uint32_t messageSize, TPayload& payload)
{
    if (!message || messageSize < MESSAGE_PAYLOAD_OFFSET)
        return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(message);
    CByteReader reader(bytes + MESSAGE_PAYLOAD_OFFSET, messageSize - MESSAGE_PAYLOAD_OFFSET);
    CLoadArchive ar(reader);
    TPayload read;
    if (!Serialize<CLoadArchive>(ar, read) || !ar.Ok())
        return false;
    payload = std::move(read);
    return true;
}

template <typename TPayload>
TMessageHeader* BuildMessage(CGameWorld& world, int32_t target, uint8_t type, const TPayload& payload)
{
    const std::vector<uint8_t> bytes = WritePayload(payload);
    const uint32_t size = MESSAGE_PAYLOAD_OFFSET + static_cast<uint32_t>(bytes.size());
    TMessageHeader* message = world.AllocMessage(size);
    message->size = static_cast<int32_t>(size);
    message->target = target;
    message->type = type;
    auto* out = reinterpret_cast<uint8_t*>(message) + MESSAGE_PAYLOAD_OFFSET;
    // Unused bytes were written as the filler; keep the buffer's own filler there all the same.
    for (size_t i = 0; i < bytes.size(); ++i)
        out[i] = bytes[i];
    return message;
}
