// Little-endian writer.
#include "core/ByteWriter.h"

#include <cstring>

void CByteWriter::WriteU16(uint16_t v)
{
    m_Bytes.push_back(static_cast<uint8_t>(v));
    m_Bytes.push_back(static_cast<uint8_t>(v >> 8));
}

void CByteWriter::WriteU32(uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        m_Bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void CByteWriter::WriteU64(uint64_t v)
{
    WriteU32(static_cast<uint32_t>(v));
    WriteU32(static_cast<uint32_t>(v >> 32));
}

void CByteWriter::WriteF32(float v)
{
    uint32_t bits;
    memcpy(&bits, &v, sizeof(bits));
    WriteU32(bits);
}

void CByteWriter::WriteF64(double v)
{
    uint64_t bits;
    memcpy(&bits, &v, sizeof(bits));
    WriteU64(bits);
}

void CByteWriter::WriteBytes(const void* data, size_t size)
{
    if (size == 0)
        return;
    const auto* p = static_cast<const uint8_t*>(data);
    m_Bytes.insert(m_Bytes.end(), p, p + size);
}

void CByteWriter::WriteFixedString(std::string_view text, size_t size)
{
    if (size == 0)
        return;
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    WriteBytes(text.data(), n);
    m_Bytes.insert(m_Bytes.end(), size - n, 0);
}

void CByteWriter::PatchU32(size_t offset, uint32_t v)
{
    if (offset + 4 > m_Bytes.size())
        return;
    for (int i = 0; i < 4; ++i)
        m_Bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
