// Little-endian writer.
#include "core/ByteWriter.h"

#include <cstring>

// Appends raw blocks and text fields behind the small fields still staged. The stage is flushed
// before m_Bytes is touched directly, or bytes would land out of order.
void CByteWriter::WriteBytes(const void* data, size_t size)
{
    if (size == 0)
        return;
    Flush();
    const auto* p = static_cast<const uint8_t*>(data);
    m_Bytes.insert(m_Bytes.end(), p, p + size);
}

void CByteWriter::WriteFixedString(std::string_view text, size_t size)
{
    if (size == 0)
        return;
    // One byte is kept for the closing zero: size 8 holds at most 7 characters.
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    if (size <= STAGE_BYTES / 4) {
        uint8_t* p = Stage(size);
        if (n)
            std::memcpy(p, text.data(), n);
        std::memset(p + n, 0, size - n);
        return;
    }
    WriteBytes(text.data(), n);
    // Needed for empty text, where WriteBytes returns before flushing.
    Flush();
    m_Bytes.insert(m_Bytes.end(), size - n, 0);
}

void CByteWriter::PatchU32(size_t offset, uint32_t v)
{
    Flush();
    if (offset + 4 > m_Bytes.size())
        return;
    for (int i = 0; i < 4; ++i)
        m_Bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
