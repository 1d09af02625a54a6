// SDL2 audio output. SDL converts our float stereo block to whatever the hardware wants, so the mixer always
// runs at one known format.
#include "platform/SdlAudio.h"

#include "platform/DebugOutput.h"

#include <SDL.h>

#include <cstdio>
#include <string>

namespace {

// About 23 ms a block: short enough that a click answers at once, long enough not to starve on a busy machine.
constexpr int DEVICE_BLOCK_FRAMES = 1024;

void ReportSdlError(const char* what)
{
    const std::string text = std::string("CSdlAudio: ") + what + ": " + SDL_GetError() + "\n";
    PlatformDebugOutput(text.c_str());
}

} // namespace

std::unique_ptr<CSdlAudio> CSdlAudio::Open()
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        ReportSdlError("no audio");
        return nullptr;
    }
    std::unique_ptr<CSdlAudio> audio(new CSdlAudio());
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = AUDIO_OUTPUT_RATE;
    want.format = AUDIO_F32SYS;
    want.channels = AUDIO_OUTPUT_CHANNELS;
    want.samples = DEVICE_BLOCK_FRAMES;
    want.callback = &CSdlAudio::Callback;
    want.userdata = audio.get();
    SDL_AudioSpec have;
    // No allowed changes: SDL converts to the hardware's format, so the mixer's format is always ours.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        ReportSdlError("cannot open the audio device");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    audio->m_Device = device;
    SDL_PauseAudioDevice(device, 0);
    char text[160];
    snprintf(text, sizeof(text), "CSdlAudio: %s, %d Hz, %d channels\n", audio->GetDriverName(), have.freq,
             have.channels);
    PlatformDebugOutput(text);
    return audio;
}

CSdlAudio::~CSdlAudio()
{
    if (m_Device != 0) {
        // Closing waits for a running callback, so the mixer is never used after this.
        SDL_CloseAudioDevice(m_Device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

const char* CSdlAudio::GetDriverName() const
{
    const char* name = SDL_GetCurrentAudioDriver();
    return name ? name : "";
}

void CSdlAudio::Callback(void* self, uint8_t* stream, int bytes)
{
    const uint32_t frames = static_cast<uint32_t>(bytes) / (sizeof(float) * AUDIO_OUTPUT_CHANNELS);
    static_cast<CSdlAudio*>(self)->MixInto(reinterpret_cast<float*>(stream), frames);
}
