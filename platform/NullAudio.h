// An audio device without output: the mix is rendered only when asked, so tests and headless runs hear exactly
// what would have played and can let time pass for the buffers.
#pragma once

#include "platform/AudioMixer.h"

#include <cstdint>
#include <vector>

class CNullAudio : public CAudioMixer
{
public:
    explicit CNullAudio(int outputRate = AUDIO_OUTPUT_RATE, int maxBuffers = AUDIO_MAX_BUFFERS);

    // Mixes frames of output as a device would have played them; the block is kept for inspection.
    const std::vector<float>& Render(uint32_t frames);
    // Lets milliseconds of playing time pass (buffers advance, one-shots end).
    void AdvanceMs(uint32_t ms);
    // Interleaved stereo of the last Render.
    const std::vector<float>& GetLastBlock() const { return m_Block; }
    // Frames rendered since construction.
    uint64_t GetFramesRendered() const { return m_FramesRendered; }

private:
    std::vector<float> m_Block;
    uint64_t m_FramesRendered = 0;
};
