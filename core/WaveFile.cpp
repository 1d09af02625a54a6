// WAV reading by walking the RIFF chunks (never trusting a fixed header layout) and writing in the canonical form.
#include "core/WaveFile.h"

#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/DebugPrintf.h"
#include "platform/Files.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t FORMAT_CHUNK_MIN_BYTES = 16;
// The extensible record: the 16 bytes above, u16 extra size (at least 22), u16 valid bits, u32 channel mask and a
// 16-byte sub-format id whose first two bytes are the plain format tag.
constexpr size_t FORMAT_EXTENSIBLE_MIN_BYTES = 40;
constexpr uint16_t FORMAT_EXTENSIBLE_MIN_EXTRA = 22;

bool IsId(const char id[4], const char* want) { return std::memcmp(id, want, 4) == 0; }

bool Reject(std::string_view name, const char* why)
{
    DebugPrintf("CWaveFile: '%.*s': %s\n", static_cast<int>(name.size()), name.data(), why);
    return false;
}

} // namespace

bool CWaveFile::Parse(const void* bytes, size_t size, std::string_view name)
{
    m_Format = TWaveFormat();
    m_Data.clear();

    CByteReader r(bytes, size);
    char riff[4], wave[4];
    r.ReadBytes(riff, 4);
    r.ReadU32(); // The RIFF length is often stale in files from careless writers; the file's own size bounds the walk.
    r.ReadBytes(wave, 4);
    if (!r.IsOk() || !IsId(riff, "RIFF") || !IsId(wave, "WAVE"))
        return Reject(name, "not a RIFF WAVE file");

    TWaveFormat format;
    bool haveFormat = false;
    bool haveData = false;
    size_t dataOffset = 0;
    size_t dataBytes = 0;
    while (r.Remaining() >= 8) {
        char id[4];
        r.ReadBytes(id, 4);
        const uint32_t chunkBytes = r.ReadU32();
        const size_t available = r.Remaining();

        if (IsId(id, "fmt ") && !haveFormat) {
            if (chunkBytes < FORMAT_CHUNK_MIN_BYTES || chunkBytes > available)
                return Reject(name, "format chunk is short");
            CByteReader f(r.Current(), chunkBytes);
            format.formatTag = f.ReadU16();
            format.channels = f.ReadU16();
            format.samplesPerSec = f.ReadU32();
            format.avgBytesPerSec = f.ReadU32();
            format.blockAlign = f.ReadU16();
            format.bitsPerSample = f.ReadU16();
            if (format.formatTag == WAVE_FORMAT_EXTENSIBLE) {
                if (chunkBytes < FORMAT_EXTENSIBLE_MIN_BYTES || f.ReadU16() < FORMAT_EXTENSIBLE_MIN_EXTRA)
                    return Reject(name, "extensible format chunk is short");
                f.ReadU16(); // valid bits: the container size is what the data holds
                f.ReadU32(); // channel mask: mono and stereo need none
                const uint16_t subFormat = f.ReadU16();
                if (subFormat != WAVE_FORMAT_PCM)
                    return Reject(name, "not PCM");
                format.formatTag = WAVE_FORMAT_PCM;
            }
            haveFormat = true;
        } else if (IsId(id, "data") && !haveData) {
            // A data length past the end of the file is cut to the bytes that are there.
            dataOffset = r.Tell();
            dataBytes = std::min<size_t>(chunkBytes, available);
            haveData = true;
        }

        // Chunks are padded to an even length; a file may end without the last pad byte. A chunk that runs past
        // the end of the file ends the walk.
        const size_t skip = static_cast<size_t>(chunkBytes) + (chunkBytes & 1u);
        if (skip >= available)
            break;
        r.Skip(skip);
    }

    if (!haveFormat)
        return Reject(name, "no format chunk");
    if (format.formatTag != WAVE_FORMAT_PCM)
        return Reject(name, "not PCM");
    if (format.channels != 1 && format.channels != 2)
        return Reject(name, "only mono and stereo are supported");
    if (format.bitsPerSample != 8 && format.bitsPerSample != 16)
        return Reject(name, "only 8-bit and 16-bit samples are supported");
    if (format.samplesPerSec < WAVE_MIN_RATE || format.samplesPerSec > WAVE_MAX_RATE)
        return Reject(name, "sample rate out of range");
    if (format.blockAlign != format.channels * (format.bitsPerSample / 8))
        return Reject(name, "block align does not match the format");
    if (!haveData)
        return Reject(name, "no data chunk");
    if (dataBytes > WAVE_MAX_DATA_BYTES)
        return Reject(name, "sample data too long");
    const size_t wholeBytes = dataBytes - dataBytes % format.blockAlign;
    if (wholeBytes == 0)
        return Reject(name, "no sample data");

    CByteReader data(static_cast<const uint8_t*>(bytes) + dataOffset, wholeBytes);
    m_Data.resize(wholeBytes);
    if (!data.ReadBytes(m_Data.data(), wholeBytes)) {
        m_Data.clear();
        return Reject(name, "sample data unreadable");
    }
    m_Format = format;
    return true;
}

void CWaveFile::SetPcm16(uint32_t samplesPerSec, uint16_t channels, const std::vector<int16_t>& samples)
{
    m_Format.formatTag = WAVE_FORMAT_PCM;
    m_Format.channels = channels;
    m_Format.samplesPerSec = samplesPerSec;
    m_Format.bitsPerSample = 16;
    m_Format.blockAlign = static_cast<uint16_t>(channels * 2);
    m_Format.avgBytesPerSec = samplesPerSec * m_Format.blockAlign;
    CByteWriter w;
    for (int16_t s : samples)
        w.WriteI16(s);
    m_Data = std::move(w.Bytes());
}

std::vector<uint8_t> CWaveFile::Write() const
{
    const uint32_t dataBytes = static_cast<uint32_t>(m_Data.size());
    const uint32_t pad = dataBytes & 1u;
    CByteWriter w;
    w.WriteBytes("RIFF", 4);
    w.WriteU32(static_cast<uint32_t>(WAVE_CANONICAL_HEADER_BYTES - 8) + dataBytes + pad);
    w.WriteBytes("WAVE", 4);
    w.WriteBytes("fmt ", 4);
    w.WriteU32(static_cast<uint32_t>(FORMAT_CHUNK_MIN_BYTES));
    w.WriteU16(WAVE_FORMAT_PCM);
    w.WriteU16(m_Format.channels);
    w.WriteU32(m_Format.samplesPerSec);
    w.WriteU32(m_Format.samplesPerSec * m_Format.blockAlign);
    w.WriteU16(m_Format.blockAlign);
    w.WriteU16(m_Format.bitsPerSample);
    w.WriteBytes("data", 4);
    w.WriteU32(dataBytes);
    w.WriteBytes(m_Data.data(), m_Data.size());
    if (pad)
        w.WriteU8(0);
    return std::move(w.Bytes());
}

bool CWaveFile::Save(std::string_view path) const
{
    const std::vector<uint8_t> bytes = Write();
    if (!WriteFileAtomic(path, bytes.data(), bytes.size())) {
        DebugPrintf("CWaveFile: cannot write '%.*s'\n", static_cast<int>(path.size()), path.data());
        return false;
    }
    return true;
}

uint32_t CWaveFile::GetFrameCount() const
{
    return m_Format.blockAlign ? static_cast<uint32_t>(m_Data.size() / m_Format.blockAlign) : 0;
}

double CWaveFile::GetDurationSeconds() const
{
    return m_Format.samplesPerSec ? static_cast<double>(GetFrameCount()) / m_Format.samplesPerSec : 0.0;
}
