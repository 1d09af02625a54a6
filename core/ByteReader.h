// Bounds-checked little-endian reading over a byte span. The first read past the end latches a failure; every
// later read returns zero, so a loader checks IsOk() once per record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CByteReader
{
public:
    CByteReader() = default;
    CByteReader(const void* data, size_t size) : m_Data(static_cast<const uint8_t*>(data)), m_Size(size) {}
    explicit CByteReader(const std::vector<uint8_t>& bytes) : CByteReader(bytes.data(), bytes.size()) {}

    uint8_t ReadU8();
    int8_t ReadI8() { return static_cast<int8_t>(ReadU8()); }
    uint16_t ReadU16();
    int16_t ReadI16() { return static_cast<int16_t>(ReadU16()); }
    uint32_t ReadU32();
    int32_t ReadI32() { return static_cast<int32_t>(ReadU32()); }
    uint64_t ReadU64();
    int64_t ReadI64() { return static_cast<int64_t>(ReadU64()); }
    float ReadF32();
    double ReadF64();
    bool ReadBool() { return ReadU8() != 0; }
    // Copies size bytes; on a short read the destination is zero-filled and the failure latched.
    bool ReadBytes(void* out, size_t size);
    // A fixed-size text field: size bytes, cut at the first zero (a field without one is taken whole).
    std::string ReadFixedString(size_t size);
    bool Skip(size_t size);
    // Moves to an absolute offset; an offset past the end latches the failure.
    bool Seek(size_t offset);

    size_t Remaining() const { return m_Ok ? m_Size - m_Offset : 0; }
    size_t Tell() const { return m_Offset; }
    size_t Size() const { return m_Size; }
    const uint8_t* Data() const { return m_Data; }
    const uint8_t* Current() const { return m_Data + m_Offset; }
    bool IsOk() const { return m_Ok; }
    // Latches a failure from the caller's own checks (a count over its limit, a bad version).
    void Fail() { m_Ok = false; }
    // True when count items of itemSize bytes can still be read (and count is within limit).
    bool CanRead(uint64_t count, uint64_t itemSize, uint64_t limit = UINT64_MAX) const;

private:
    bool Take(size_t size);

    const uint8_t* m_Data = nullptr;
    size_t m_Size = 0;
    size_t m_Offset = 0;
    bool m_Ok = true;
};
