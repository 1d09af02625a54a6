// Sound samples: the device buffer made from the parsed WAV data on first play.
#include "core/SoundSample.h"

#include "core/DebugPrintf.h"

#include <utility>

// Turns parsed WAV data into a device buffer at the first GetBuffer and hands out that same buffer
// from then on. The destructor and SetWave both go through ReleaseBuffer, so a buffer returns to
// the device that made it.
CSoundSample::~CSoundSample() { ReleaseBuffer(); }

void CSoundSample::SetWave(CWaveFile wave, const char* name)
{
    ReleaseBuffer();
    // Copied before the move, which leaves the source's state open; the copy also outlives the
    // wave that GetBuffer may empty.
    m_Format = wave.GetFormat();
    m_Wave = std::move(wave);
    m_Name = name ? name : "";
}

TAudioBuffer CSoundSample::GetBuffer(IAudioDevice& device, bool keepData)
{
    // A buffer belongs to one device, so a different device gets none until ReleaseBuffer has run.
    if (m_Buffer != AUDIO_NO_BUFFER)
        return m_Device == &device ? m_Buffer : AUDIO_NO_BUFFER;
    TPcmFormat pcm;
    pcm.channels = m_Format.channels;
    pcm.bitsPerSample = m_Format.bitsPerSample;
    pcm.samplesPerSec = static_cast<int>(m_Format.samplesPerSec);
    const std::vector<uint8_t>& data = m_Wave.GetData();
    m_Buffer = device.CreateBuffer(pcm, data.data(), data.size());
    if (m_Buffer == AUDIO_NO_BUFFER) {
        DebugPrintf("Failed to create sound buffer\n");
        return AUDIO_NO_BUFFER;
    }
    m_Device = &device;
    // The buffer holds its own copy of the samples.
    if (!keepData)
        m_Wave = CWaveFile();
    return m_Buffer;
}

void CSoundSample::ReleaseBuffer()
{
    if (m_Buffer != AUDIO_NO_BUFFER && m_Device)
        m_Device->ReleaseBuffer(m_Buffer);
    m_Buffer = AUDIO_NO_BUFFER;
    m_Device = nullptr;
}
