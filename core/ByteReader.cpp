// Bounds-checked little-endian reader.
#include "core/ByteReader.h"

#include <cstring>

// Take checks the bytes a read wants against what is left and latches m_Ok on the first shortfall;
// the caller moves m_Offset itself afterwards. Integers are assembled byte by byte, lowest first,
// so the result does not depend on the machine's byte order, and floats reinterpret those bits.
// Once m_Ok is false, nothing here sets it again, Seek included.
bool CByteReader::Take(size_t size)
{
    if (!m_Ok)
        return false;
    // m_Offset never exceeds m_Size, so the subtraction cannot wrap, whereas m_Offset + size could
    // for a huge size.
    if (size > m_Size - m_Offset) {
        m_Ok = false;
        return false;
    }
    return true;
}

uint8_t CByteReader::ReadU8()
{
    if (!Take(1))
        return 0;
    return m_Data[m_Offset++];
}

uint16_t CByteReader::ReadU16()
{
    if (!Take(2))
        return 0;
    const uint8_t* p = m_Data + m_Offset;
    m_Offset += 2;
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t CByteReader::ReadU32()
{
    if (!Take(4))
        return 0;
    const uint8_t* p = m_Data + m_Offset;
    m_Offset += 4;
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t CByteReader::ReadU64()
{
    const uint64_t lo = ReadU32();
    const uint64_t hi = ReadU32();
    // With only 4 bytes left the low word is read and the high one fails; the result is then 0,
    // not half a value.
    return m_Ok ? (lo | (hi << 32)) : 0;
}

float CByteReader::ReadF32()
{
    const uint32_t bits = ReadU32();
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}

double CByteReader::ReadF64()
{
    const uint64_t bits = ReadU64();
    double d;
    memcpy(&d, &bits, sizeof(d));
    return d;
}

bool CByteReader::ReadBytes(void* out, size_t size)
{
    if (!Take(size)) {
        if (out && size)
            memset(out, 0, size);
        return false;
    }
    if (size)
        memcpy(out, m_Data + m_Offset, size);
    m_Offset += size;
    return true;
}

std::string CByteReader::ReadFixedString(size_t size)
{
    if (!Take(size))
        return {};
    const char* p = reinterpret_cast<const char*>(m_Data + m_Offset);
    m_Offset += size;
    size_t n = 0;
    while (n < size && p[n] != 0)
        ++n;
    return std::string(p, n);
}

bool CByteReader::Skip(size_t size)
{
    if (!Take(size))
        return false;
    m_Offset += size;
    return true;
}

bool CByteReader::Seek(size_t offset)
{
    if (!m_Ok)
        return false;
    if (offset > m_Size) {
        m_Ok = false;
        return false;
    }
    m_Offset = offset;
    return true;
}

bool CByteReader::CanRead(uint64_t count, uint64_t itemSize, uint64_t limit) const
{
    if (!m_Ok || count > limit)
        return false;
    if (itemSize == 0)
        return true;
    // Dividing avoids an overflow in count * itemSize: with 10 bytes left and items of 4, 2 fit
    // and a count of 3 is refused.
    return count <= (m_Size - m_Offset) / itemSize;
}
