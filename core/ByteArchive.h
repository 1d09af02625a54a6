// One field list per record kind, used both to load and to save it.
//
// Every record kind has one serialize function, a template over the archive:
//
//     template <typename TArchive>
//     bool SerializeLift(TArchive& ar, TArchived<TArchive, CLift>& lift, CSkiLogicLayer* layer)
//     {
//         int32_t version = 0;
//         if (!ar.Version(version, 1, LIFT_RECORD_VERSION, "CLift::Read", "lift record"))
//             return false;
//         ar.I32(lift.m_Kind);
//         ar.F32(lift.m_Speed);
//         if (version >= 2)                        // a field that version 2 added
//             ar.I32(lift.m_Chairs);
//         int32_t riders = static_cast<int32_t>(lift.m_Riders.size());
//         if (!ar.Count(riders, MAX_LIFT_RIDERS, 4))
//             return false;
//         ar.Resize(lift.m_Riders, riders);
//         for (auto& id : lift.m_Riders)
//             ar.I32(id);
//         return ar.Ok();
//     }
//
// Write calls it with a CSaveArchive over a CByteWriter, Read with a CLoadArchive over a CByteReader, so the two
// directions cannot drift apart. The rules:
// - Name every field once, in file order. While saving the record is const (TArchived), so the function cannot
//   change what it writes.
// - A record with its own version word starts with ar.Version: saving writes the newest version, loading refuses
//   one outside the versions the function knows. Fields are gated by that version (or by the file's, passed in);
//   loading an older record leaves the fields it lacks as they were.
// - A count goes through ar.Count before anything is sized or looped from it: loading refuses a negative count,
//   one over its named limit and one that the bytes left cannot hold. Then ar.Resize sizes the container.
// - Steps only one direction has (checks of loaded values, values the saver derives) go under
//   `if constexpr (TArchive::LOADING)`. When a load must not change the record before everything is checked, load
//   into a copy (or a small record struct) and apply it afterwards.
// - Loading reads through the bounds-checked reader: the first short read latches the failure, later fields read
//   as zero, and ar.Ok() tells once at the end. A function that refuses a record calls ar.Fail() (Version, Count
//   and Need do), so the file stays failed and nothing after the record is read from a wrong position.
// - Every float a record holds is a finite quantity: loading refuses NaN and the infinities in ar.F32, ar.F64 and
//   ar.Vec3 themselves, so no record can skip the check. A float the game later divides by, converts to an integer
//   or multiplies into one also names its range, ar.F32(v, lo, hi), and loading refuses a value outside it. Only a
//   field the function mends itself right after loading is read with ar.F32Unchecked.
// - A piece several records share (the element base block) is a serialize function of its own, declared in its
//   header and instantiated for both archives in its .cpp.
#pragma once

#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/DebugPrintf.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

// The record as an archive hands it to a serialize function: const while saving.
template <typename TArchive, typename T>
using TArchived = std::conditional_t<TArchive::LOADING, T, const T>;

class CLoadArchive
{
public:
    static constexpr bool LOADING = true;

    explicit CLoadArchive(CByteReader& reader) : m_Reader(reader) {}

    void U8(uint8_t& v) { v = m_Reader.ReadU8(); }
    void I8(int8_t& v) { v = m_Reader.ReadI8(); }
    void U16(uint16_t& v) { v = m_Reader.ReadU16(); }
    void I16(int16_t& v) { v = m_Reader.ReadI16(); }
    void Bool(bool& v) { v = m_Reader.ReadBool(); }
    void U32(uint32_t& v) { v = m_Reader.ReadU32(); }
    void I32(int32_t& v) { v = m_Reader.ReadI32(); }
    void I32(int32_t& v, int32_t lo, int32_t hi)
    {
        v = m_Reader.ReadI32();
        if (v < lo || v > hi)
            m_Reader.Fail();
    }
    // A float loaded here must be finite, and one with a range must lie inside it: a value that is not refuses the
    // record. The refusal fails the reader at the record's ar.Ok() (or when the archive goes), so the record's
    // fields are still consumed as the format lays them out.
    void F32(float& v)
    {
        v = m_Reader.ReadF32();
        if (!std::isfinite(v))
            m_Refused = true;
    }
    // NaN never passes the comparisons, so it is refused too.
    void F32(float& v, float lo, float hi)
    {
        v = m_Reader.ReadF32();
        if (!(v >= lo && v <= hi))
            m_Refused = true;
    }
    // A float the serialize function mends itself after loading (zeroes, clamps or drops it), where one bad value
    // must not cost the whole record (the player's settings, a guest's needs, path points that are trimmed).
    void F32Unchecked(float& v) { v = m_Reader.ReadF32(); }
    void F64(double& v)
    {
        v = m_Reader.ReadF64();
        if (!std::isfinite(v))
            m_Refused = true;
    }
    void F64(double& v, double lo, double hi)
    {
        v = m_Reader.ReadF64();
        if (!(v >= lo && v <= hi))
            m_Refused = true;
    }
    // Any type with float members x, y and z.
    template <typename TVec>
    void Vec3(TVec& v)
    {
        F32(v.x);
        F32(v.y);
        F32(v.z);
    }
    template <typename TVec>
    void Vec3Unchecked(TVec& v)
    {
        F32Unchecked(v.x);
        F32Unchecked(v.y);
        F32Unchecked(v.z);
    }
    // Large arrays (the terrain heights): one bounds check for the block, then the values copied out whole (the
    // file's byte order is the machine's) or decoded one by one.
    void F64s(double* values, size_t count)
    {
        if (count > m_Reader.Remaining() / sizeof(double)) {
            std::memset(values, 0, count * sizeof(double));
            m_Reader.Fail();
            return;
        }
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(values, m_Reader.Current(), count * sizeof(double));
        } else {
            const uint8_t* in = m_Reader.Current();
            for (size_t i = 0; i < count; ++i) {
                uint64_t bits = 0;
                for (int32_t b = 0; b < 8; ++b)
                    bits |= static_cast<uint64_t>(*in++) << (8 * b);
                std::memcpy(&values[i], &bits, sizeof(bits));
            }
        }
        m_Reader.Skip(count * sizeof(double));
    }
    void Bytes(void* data, size_t size) { m_Reader.ReadBytes(data, size); }
    // A text field of size bytes (cut at its first zero).
    void FixedString(std::string& text, size_t size) { text = m_Reader.ReadFixedString(size); }
    // Bytes the format keeps unused (zero when saved).
    void Pad(size_t size) { m_Reader.Skip(size); }

    // Reads the version word; false for a short record or for a version outside oldest .. newest, which also
    // fails the reader and, with where, says "<where>: unknown <what> version <n>".
    bool Version(int32_t& version, int32_t oldest, int32_t newest, const char* where = nullptr,
                 const char* what = nullptr)
    {
        version = m_Reader.ReadI32();
        if (!m_Reader.IsOk())
            return false;
        if (version < oldest || version > newest) {
            if (where)
                DebugPrintf("%s: unknown %s version %d\n", where, what, version);
            m_Reader.Fail();
            return false;
        }
        return true;
    }
    // Reads a count of items of at least itemBytes each; false (and the reader failed) for a short record, a
    // negative count, one over limit or one the bytes left cannot hold. count keeps what was read.
    bool Count(int32_t& count, uint64_t limit, uint64_t itemBytes)
    {
        count = m_Reader.ReadI32();
        if (!m_Reader.IsOk() || count < 0 || !m_Reader.CanRead(static_cast<uint64_t>(count), itemBytes, limit)) {
            m_Reader.Fail();
            return false;
        }
        return true;
    }
    // Sizes a container to a count that Count accepted.
    template <typename TContainer>
    void Resize(TContainer& container, size_t count)
    {
        container.resize(count);
    }
    // False (and the reader failed) unless size more bytes remain: for records whose size is known up front.
    bool Need(size_t size)
    {
        if (m_Reader.CanRead(1, size))
            return true;
        m_Reader.Fail();
        return false;
    }

    bool Ok() const
    {
        if (m_Refused)
            m_Reader.Fail();
        return m_Reader.IsOk();
    }
    void Fail() { m_Reader.Fail(); }
    CByteReader& Reader() { return m_Reader; }

    ~CLoadArchive()
    {
        if (m_Refused)
            m_Reader.Fail();
    }
    CLoadArchive(const CLoadArchive&) = delete;
    CLoadArchive& operator=(const CLoadArchive&) = delete;

private:
    CByteReader& m_Reader;
    bool m_Refused = false;
};

class CSaveArchive
{
public:
    static constexpr bool LOADING = false;

    explicit CSaveArchive(CByteWriter& writer) : m_Writer(writer) {}

    void U8(const uint8_t& v) { m_Writer.WriteU8(v); }
    void I8(const int8_t& v) { m_Writer.WriteI8(v); }
    void U16(const uint16_t& v) { m_Writer.WriteU16(v); }
    void I16(const int16_t& v) { m_Writer.WriteI16(v); }
    void Bool(const bool& v) { m_Writer.WriteBool(v); }
    void U32(const uint32_t& v) { m_Writer.WriteU32(v); }
    void I32(const int32_t& v) { m_Writer.WriteI32(v); }
    void I32(const int32_t& v, int32_t lo, int32_t hi) { m_Writer.WriteI32(v); }
    void F32(const float& v) { m_Writer.WriteF32(v); }
    void F32(const float& v, float lo, float hi) { m_Writer.WriteF32(v); }
    void F32Unchecked(const float& v) { m_Writer.WriteF32(v); }
    void F64(const double& v) { m_Writer.WriteF64(v); }
    void F64(const double& v, double lo, double hi) { m_Writer.WriteF64(v); }
    template <typename TVec>
    void Vec3(const TVec& v)
    {
        F32(v.x);
        F32(v.y);
        F32(v.z);
    }
    template <typename TVec>
    void Vec3Unchecked(const TVec& v)
    {
        Vec3(v);
    }
    // Large arrays (the terrain heights) are written as one block rather than a few bytes at a time.
    void F64s(const double* values, size_t count)
    {
        std::vector<uint8_t>& bytes = m_Writer.Bytes();
        const size_t at = bytes.size();
        bytes.resize(at + count * sizeof(double));
        uint8_t* out = bytes.data() + at;
        if constexpr (std::endian::native == std::endian::little) {
            if (count)
                std::memcpy(out, values, count * sizeof(double));
        } else {
            for (size_t i = 0; i < count; ++i) {
                uint64_t bits;
                std::memcpy(&bits, &values[i], sizeof(bits));
                for (int32_t b = 0; b < 8; ++b)
                    *out++ = static_cast<uint8_t>(bits >> (8 * b));
            }
        }
    }
    void Bytes(const void* data, size_t size) { m_Writer.WriteBytes(data, size); }
    // The text cut to size - 1 bytes, zero-padded.
    void FixedString(const std::string& text, size_t size) { m_Writer.WriteFixedString(text, size); }
    void Pad(size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            m_Writer.WriteU8(0);
    }

    // Writes the newest version and hands it to the caller, whose fields then follow it.
    bool Version(int32_t& version, int32_t oldest, int32_t newest, const char* where = nullptr,
                 const char* what = nullptr)
    {
        version = newest;
        m_Writer.WriteI32(version);
        return true;
    }
    // The count saved must be the size of what follows it.
    bool Count(const int32_t& count, uint64_t limit, uint64_t itemBytes)
    {
        m_Writer.WriteI32(count);
        return true;
    }
    template <typename TContainer>
    void Resize(const TContainer& container, size_t count)
    {}
    bool Need(size_t size) { return true; }

    bool Ok() const { return true; }
    void Fail() {}
    CByteWriter& Writer() { return m_Writer; }

private:
    CByteWriter& m_Writer;
};
