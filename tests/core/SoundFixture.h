// A scratch game folder with WAV files, a resource library and a sound manager on the null audio device, for the
// sound manager, cue table and jukebox tests.
#pragma once

#include "core/Random.h"
#include "core/ResourceLibrary.h"
#include "core/Settings.h"
#include "core/SoundMan.h"
#include "core/WaveFile.h"
#include "platform/DebugOutput.h"
#include "platform/Files.h"
#include "platform/NullAudio.h"
#include "tests/TestScratchDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

class SoundFixture : public ::testing::Test
{
protected:
    static constexpr uint32_t RATE = 22050;

    void SetUp() override
    {
        PlatformSetDebugEcho(false);
        PlatformSetDebugSink([this](const char* text) { m_Lines.emplace_back(text); });
        GameSeedRand(1);
        m_Settings.m_EffectVolume = 1.0f;
        m_Settings.m_MusicVolume = 1.0f;
        ASSERT_TRUE(m_SoundMan.InitWithDevice(&m_Library, &m_Audio, &m_Settings));
    }
    void TearDown() override
    {
        m_SoundMan.Shutdown();
        m_Library.UnloadAll();
        EXPECT_EQ(m_Audio.CountBuffers(), 0) << "a buffer outlived the sound manager";
        PlatformSetDebugSink({});
        PlatformSetDebugEcho(true);
    }

    // A mono 16-bit sound of a constant level, frames long.
    static void WriteWave(const std::string& path, uint32_t frames, int16_t level = 16000, uint32_t rate = RATE)
    {
        const size_t slash = path.find_last_of('/');
        if (slash != std::string::npos) {
            ASSERT_TRUE(CreateDirectoryPath(path.substr(0, slash)));
        }
        CWaveFile wave;
        wave.SetPcm16(rate, 1, std::vector<int16_t>(frames, level));
        ASSERT_TRUE(wave.Save(path));
    }
    // Writes the sound and registers it; its resource id.
    int32_t AddSound(const std::string& path, uint32_t frames, int16_t level = 16000)
    {
        WriteWave(path, frames, level);
        return m_Library.Add(path.c_str());
    }
    static uint32_t FramesOfMs(uint32_t ms) { return RATE * ms / 1000; }

    bool HasLine(const std::string& start) const
    {
        return std::any_of(m_Lines.begin(), m_Lines.end(),
                           [&](const std::string& l) { return l.rfind(start, 0) == 0; });
    }
    // The volume the device applies to the slot's buffer.
    int32_t DeviceVolume(int32_t slot)
    {
        const TPlayingRecord* r = m_SoundMan.GetPlaying(slot);
        return r ? m_Audio.GetVolume(r->buffer) : 1;
    }
    static float Peak(const std::vector<float>& block, int channel)
    {
        float peak = 0.0f;
        for (size_t i = static_cast<size_t>(channel); i < block.size(); i += 2)
            peak = std::max(peak, std::fabs(block[i]));
        return peak;
    }

    // The current directory while the test runs.
    CScratchCurrentDir m_Dir;
    std::vector<std::string> m_Lines;
    CSettings m_Settings;
    CNullAudio m_Audio;
    CResourceLibrary m_Library;
    // Declared last, so it goes first: it gives its buffers back to the device and the library.
    CSoundMan m_SoundMan;
};
