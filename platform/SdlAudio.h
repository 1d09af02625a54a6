// The audio device on SDL: one output stream at 44.1 kHz stereo float, fed by the mixer from SDL's audio thread.
#pragma once

#include "platform/AudioMixer.h"

#include <cstdint>
#include <memory>

class CSdlAudio : public CAudioMixer
{
public:
    // Opens the default output device (SDL_AUDIODRIVER=dummy gives a device that plays into nothing at the real
    // rate); null, with a debug line, when there is none. The game then runs without sound.
    static std::unique_ptr<CSdlAudio> Open();
    ~CSdlAudio() override;

    // The name of the SDL driver in use ("pulseaudio", "dummy", ...).
    const char* GetDriverName() const;

private:
    CSdlAudio() = default;
    static void Callback(void* self, uint8_t* stream, int bytes);

    uint32_t m_Device = 0;
};
