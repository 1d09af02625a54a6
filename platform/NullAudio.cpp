// The device-less audio output.
#include "platform/NullAudio.h"

#include <algorithm>

CNullAudio::CNullAudio(int outputRate, int maxBuffers) : CAudioMixer(outputRate, maxBuffers) {}

const std::vector<float>& CNullAudio::Render(uint32_t frames)
{
    m_Block.resize(static_cast<size_t>(frames) * AUDIO_OUTPUT_CHANNELS);
    if (frames > 0)
        MixInto(m_Block.data(), frames);
    m_FramesRendered += frames;
    return m_Block;
}

void CNullAudio::AdvanceMs(uint32_t ms)
{
    // In device-sized blocks, so a long wait does not allocate a long buffer.
    constexpr uint32_t BLOCK_FRAMES = 1024;
    uint64_t frames = static_cast<uint64_t>(ms) * static_cast<uint64_t>(GetOutputRate()) / 1000;
    while (frames > 0) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(frames, BLOCK_FRAMES));
        Render(n);
        frames -= n;
    }
}
