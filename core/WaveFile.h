// WAV sound files: a RIFF "WAVE" file holding 8-bit or 16-bit integer PCM, mono or stereo, read from memory and
// written with the canonical 44-byte header.
//
// Layout (little-endian): "RIFF", u32 size of the rest, "WAVE", then chunks of a four-character id, a u32 length
// and that many bytes, padded to an even length. "fmt " holds u16 format tag (1 = PCM; 0xFFFE = extensible, whose
// sub-format must be PCM), u16 channels, u32 samples per second, u32 bytes per second, u16 block align, u16 bits
// per sample. "data" holds the interleaved samples: 8-bit unsigned or 16-bit signed. Other chunks are skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

constexpr uint16_t WAVE_FORMAT_PCM = 1;
constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;
constexpr uint32_t WAVE_MIN_RATE = 1000;
constexpr uint32_t WAVE_MAX_RATE = 192000;
// Sample data beyond this is refused rather than copied (longer than any sound or track the game plays).
constexpr size_t WAVE_MAX_DATA_BYTES = 64u << 20;
// Size of the header Write puts before the sample data.
constexpr size_t WAVE_CANONICAL_HEADER_BYTES = 44;

// The format record of the "fmt " chunk, as found in the file.
struct TWaveFormat
{
    uint16_t formatTag = WAVE_FORMAT_PCM;
    uint16_t channels = 1;
    uint32_t samplesPerSec = 22050;
    uint32_t avgBytesPerSec = 44100;
    uint16_t blockAlign = 2;
    uint16_t bitsPerSample = 16;
};

// A parsed (or composed) WAV sound: the format and its own copy of the sample data.
class CWaveFile
{
public:
    // Parses a whole file. False, with a debug line naming the file and the fault, for anything that is not a
    // well-formed WAVE file of 8/16-bit PCM in 1 or 2 channels. A data chunk that claims more bytes than the file
    // holds is cut to what is there; a trailing partial frame is dropped.
    bool Parse(const void* bytes, size_t size, std::string_view name);
    bool Parse(const std::vector<uint8_t>& bytes, std::string_view name)
    {
        return Parse(bytes.data(), bytes.size(), name);
    }

    // Composes a sound from 16-bit samples (interleaved when channels is 2).
    void SetPcm16(uint32_t samplesPerSec, uint16_t channels, const std::vector<int16_t>& samples);

    // The file: the canonical 44-byte header, then the data (and a pad byte when its length is odd).
    std::vector<uint8_t> Write() const;
    // Writes the file crash-safely; false when it could not be written.
    bool Save(std::string_view path) const;

    const TWaveFormat& GetFormat() const { return m_Format; }
    const std::vector<uint8_t>& GetData() const { return m_Data; }
    // Whole frames of sample data.
    uint32_t GetFrameCount() const;
    double GetDurationSeconds() const;
    bool IsEmpty() const { return m_Data.empty(); }

private:
    TWaveFormat m_Format;
    std::vector<uint8_t> m_Data;
};
