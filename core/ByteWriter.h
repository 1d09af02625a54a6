// Little-endian writing into a growing byte buffer, the counterpart of CByteReader.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class CByteWriter
{
public:
    void WriteU8(uint8_t v) { *Stage(1) = v; }
    void WriteI8(int8_t v) { WriteU8(static_cast<uint8_t>(v)); }
    void WriteU16(uint16_t v)
    {
        uint8_t* p = Stage(2);
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
    }
    void WriteI16(int16_t v) { WriteU16(static_cast<uint16_t>(v)); }
    void WriteU32(uint32_t v)
    {
        uint8_t* p = Stage(4);
        for (int i = 0; i < 4; ++i)
            p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void WriteI32(int32_t v) { WriteU32(static_cast<uint32_t>(v)); }
    void WriteU64(uint64_t v)
    {
        uint8_t* p = Stage(8);
        for (int i = 0; i < 8; ++i)
            p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void WriteI64(int64_t v) { WriteU64(static_cast<uint64_t>(v)); }
    void WriteF32(float v) { WriteU32(std::bit_cast<uint32_t>(v)); }
    void WriteF64(double v) { WriteU64(std::bit_cast<uint64_t>(v)); }
    void WriteBool(bool v) { WriteU8(v ? 1 : 0); }
    void WriteBytes(const void* data, size_t size);
    // A fixed-size text field: the text cut to size - 1 bytes, zero-padded to size.
    void WriteFixedString(std::string_view text, size_t size);
    // Overwrites 4 bytes at an earlier offset (sizes and offsets known only later).
    void PatchU32(size_t offset, uint32_t v);

    size_t Size() const { return m_Bytes.size() + m_Staged; }
    const std::vector<uint8_t>& Bytes() const
    {
        Flush();
        return m_Bytes;
    }
    std::vector<uint8_t>& Bytes()
    {
        Flush();
        return m_Bytes;
    }

private:
    // Small fields gather in a fixed block that goes into the buffer whole: a saved game is megabytes written a
    // field at a time, and growing the vector per field costs more than the serialising. Anything that looks at
    // the buffer flushes the block first, so the buffer is always the whole of what was written.
    static constexpr size_t STAGE_BYTES = 1024;
    uint8_t* Stage(size_t n)
    {
        if (STAGE_BYTES - m_Staged < n)
            Flush();
        uint8_t* p = m_Stage + m_Staged;
        m_Staged += n;
        return p;
    }
    void Flush() const
    {
        if (m_Staged == 0)
            return;
        m_Bytes.insert(m_Bytes.end(), m_Stage, m_Stage + m_Staged);
        m_Staged = 0;
    }

    mutable std::vector<uint8_t> m_Bytes;
    mutable size_t m_Staged = 0;
    mutable uint8_t m_Stage[STAGE_BYTES] = {};
};
