// Little-endian writing into a growing byte buffer, the counterpart of CByteReader.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

class CByteWriter
{
public:
    void WriteU8(uint8_t v) { *Stage(1) = v; }
    void WriteI8(int8_t v) { WriteU8(static_cast<uint8_t>(v)); }
    void WriteU16(uint16_t v) { StoreLittleEndian(Stage(2), v); }
    void WriteI16(int16_t v) { WriteU16(static_cast<uint16_t>(v)); }
    void WriteU32(uint32_t v) { StoreLittleEndian(Stage(4), v); }
    void WriteI32(int32_t v) { WriteU32(static_cast<uint32_t>(v)); }
    void WriteU64(uint64_t v) { StoreLittleEndian(Stage(8), v); }
    void WriteI64(int64_t v) { WriteU64(static_cast<uint64_t>(v)); }
    void WriteF32(float v) { WriteU32(std::bit_cast<uint32_t>(v)); }
    void WriteF64(double v) { WriteU64(std::bit_cast<uint64_t>(v)); }
    void WriteBool(bool v) { WriteU8(v ? 1 : 0); }
    void WriteBytes(const void* data, size_t size);
    // A fixed-size text field: the text cut to size - 1 bytes, zero-padded to size.
    void WriteFixedString(std::string_view text, size_t size);
    // Overwrites 4 bytes at an earlier offset (sizes and offsets known only later).
    void PatchU32(size_t offset, uint32_t v);
    // Empties the writer but keeps its buffer, for a writer used again for a file of about the same size.
    void Clear()
    {
        m_Bytes.clear();
        m_Staged = 0;
    }
    // Room for this many bytes in all, so that writing a file of a known size grows the buffer once.
    void Reserve(size_t bytes) { m_Bytes.reserve(bytes); }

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
    // One store on a little-endian machine: the byte loop is not always merged, and a saved game is millions of
    // fields.
    template <typename T>
    static void StoreLittleEndian(uint8_t* p, T v)
    {
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(p, &v, sizeof(T));
        } else {
            for (size_t i = 0; i < sizeof(T); ++i)
                p[i] = static_cast<uint8_t>(v >> (8 * i));
        }
    }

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
