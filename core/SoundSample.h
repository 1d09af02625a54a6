// A sound sample: the object behind a resource of type 6, a parsed WAV file and the audio buffer made from it.
#pragma once

#include "core/WaveFile.h"
#include "platform/Audio.h"

#include <string>

// The sample data stays in the wave until the first play copies it into a device buffer; from then on the
// buffer holds the sound and the wave keeps only its format, unless the buffer was made keeping the data (music:
// a track's buffer is given back when it stops and made again from the wave at its next play, so the tracks a
// session has heard do not each keep a converted copy). A sample's buffer is released on the device that made it,
// so that device must outlive the sample (the sound manager releases every sample before it lets its device go).
class CSoundSample
{
public:
    CSoundSample() = default;
    ~CSoundSample();
    CSoundSample(const CSoundSample&) = delete;
    CSoundSample& operator=(const CSoundSample&) = delete;

    // The sample's own buffer on the device, made on first use; AUDIO_NO_BUFFER when the device refuses it (the
    // data is kept then, so a later try may succeed). keepData keeps the data beside a buffer made now.
    TAudioBuffer GetBuffer(IAudioDevice& device, bool keepData = false);
    // Gives the buffer back to its device. Unless the data was kept, the sample cannot play again until the
    // resource is loaded anew.
    void ReleaseBuffer();

    // Takes the parsed file (its data is moved out of the way once a buffer holds it).
    void SetWave(CWaveFile wave, const char* name);

    bool HasBuffer() const { return m_Buffer != AUDIO_NO_BUFFER; }
    bool OwnsBuffer(TAudioBuffer buffer) const { return buffer != AUDIO_NO_BUFFER && buffer == m_Buffer; }
    bool HasData() const { return !m_Wave.IsEmpty(); }
    const TWaveFormat& GetFormat() const { return m_Format; }
    const std::string& GetName() const { return m_Name; }

private:
    TAudioBuffer m_Buffer = AUDIO_NO_BUFFER;
    IAudioDevice* m_Device = nullptr;
    CWaveFile m_Wave;
    TWaveFormat m_Format;
    std::string m_Name;
};
