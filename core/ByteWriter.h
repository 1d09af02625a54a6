// Little-endian writing into a growing byte buffer, the counterpart of CByteReader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class CByteWriter
{
public:
    void WriteU8(uint8_t v) { m_Bytes.push_back(v); }
    void WriteI8(int8_t v) { WriteU8(static_cast<uint8_t>(v)); }
    void WriteU16(uint16_t v);
    void WriteI16(int16_t v) { WriteU16(static_cast<uint16_t>(v)); }
    void WriteU32(uint32_t v);
    void WriteI32(int32_t v) { WriteU32(static_cast<uint32_t>(v)); }
    void WriteU64(uint64_t v);
    void WriteI64(int64_t v) { WriteU64(static_cast<uint64_t>(v)); }
    void WriteF32(float v);
    void WriteF64(double v);
    void WriteBool(bool v) { WriteU8(v ? 1 : 0); }
    void WriteBytes(const void* data, size_t size);
    // A fixed-size text field: the text cut to size - 1 bytes, zero-padded to size.
    void WriteFixedString(std::string_view text, size_t size);
    // Overwrites 4 bytes at an earlier offset (sizes and offsets known only later).
    void PatchU32(size_t offset, uint32_t v);

    size_t Size() const { return m_Bytes.size(); }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }
    std::vector<uint8_t>& Bytes() { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
};
