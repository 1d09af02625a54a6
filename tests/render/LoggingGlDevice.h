// A GL device that logs every call as text and keeps textures as counters: the hardware back end's state
// handling is checked against it without OpenGL.
#pragma once

#include "platform/gl/IGlDevice.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

// Records the calls made on a GL device so that tests can inspect them without a graphics context.
// State setters keep the latest value in an array and add a line to the log; textures exist only
// as a level count under their number, with no pixels stored. StateCalls later counts log lines by
// their opening word, so the texts passed to Log are part of how the class works and must keep
// their prefixes. Scene, texture creation and upload calls leave no line.
class CLoggingGlDevice : public IGlDevice
{
public:
    std::vector<std::string> m_Log;
    // Holds the live textures only, as DeleteTexture erases the entry.
    std::map<uint32_t, int32_t> m_TextureLevels;
    // Numbers start at 1 because CreateTexture returns 0 for failure, and a deleted number is not
    // handed out again.
    uint32_t m_NextTexture = 1;
    int32_t m_FailTexturesAfter = -1; // creations left before CreateTexture fails; -1 never
    uint32_t m_Render[static_cast<int>(EGlRenderState::Count)] = {};
    // The first index is the texture stage, which must be 0 or 1.
    uint32_t m_Stage[2][static_cast<int>(EGlStageState::Count)] = {};
    uint32_t m_Bound[2] = {};
    int32_t m_Uploads = 0;
    TGlCaps m_Caps;
    int32_t m_Width = 64;
    int32_t m_Height = 48;

    const TGlCaps& Caps() const override { return m_Caps; }
    int32_t FrameWidth() const override { return m_Width; }
    int32_t FrameHeight() const override { return m_Height; }
    // A value equal to the current one is logged too, so redundant state changes remain visible to
    // the tests.
    void SetRenderState(EGlRenderState state, uint32_t value) override
    {
        m_Render[static_cast<int>(state)] = value;
        Log("render %d %u", static_cast<int>(state), value);
    }
    void SetStageState(int32_t stage, EGlStageState state, uint32_t value) override
    {
        m_Stage[stage][static_cast<int>(state)] = value;
        Log("stage %d %d %u", stage, static_cast<int>(state), value);
    }
    void SetTexture(int32_t stage, uint32_t texture) override
    {
        m_Bound[stage] = texture;
        Log("texture %d %u", stage, texture);
    }
    bool DrawIndexed(EGlPrimitive primitive, const TGlScreenVertex*, int32_t vertexCount, const uint16_t*,
                     int32_t indexCount) override
    {
        // The index count is logged while vertices and indices are ignored.
        Log("draw %s %d", primitive == EGlPrimitive::Lines ? "lines" : "triangles", indexCount);
        return true;
    }
    void Clear(bool target, bool depth, uint32_t argb) override { Log("clear %d %d %08x", target, depth, argb); }
    bool BeginScene() override { return true; }
    void EndScene() override {}
    uint32_t CreateTexture(int32_t side, int32_t levels, EGlTextureFormat) override
    {
        // With a limit of 2, two creations succeed and later ones fail, because the counter rests
        // at 0 until it is set again.
        if (m_FailTexturesAfter == 0)
            return 0;
        if (m_FailTexturesAfter > 0)
            --m_FailTexturesAfter;
        m_TextureLevels[m_NextTexture] = levels;
        return m_NextTexture++;
    }
    bool UploadLevel(uint32_t texture, int32_t level, const uint16_t*, int32_t) override
    {
        ++m_Uploads;
        // The upload is counted even when it fails. The lookup with count comes first because
        // operator[] would insert an entry for an unknown texture.
        return m_TextureLevels.count(texture) && level < m_TextureLevels[texture];
    }
    void DeleteTexture(uint32_t texture) override { m_TextureLevels.erase(texture); }
    bool SetRenderTarget(uint32_t) override { return true; }
    bool ReadColor565(uint16_t*, int32_t, int32_t, int32_t) override { return true; }
    void WriteColor565(const uint16_t*, int32_t, int32_t firstRow, int32_t rowCount) override
    {
        Log("write %d %d", firstRow, rowCount);
    }
    void SetGammaRamp(const uint8_t*, const uint8_t*, const uint8_t*) override { Log("gamma"); }
    bool Present() override
    {
        Log("present");
        return true;
    }

    // Calls that change state (render, stage or texture), as logged.
    size_t StateCalls() const
    {
        // rfind with position 0 matches only at the start of the line, and each true comparison
        // adds 1.
        size_t n = 0;
        for (const std::string& line : m_Log)
            n += line.rfind("render", 0) == 0 || line.rfind("stage", 0) == 0 || line.rfind("texture", 0) == 0;
        return n;
    }

private:
    template <typename... T>
    void Log(const char* format, T... values)
    {
        // snprintf cuts a longer line at 95 characters. Arguments must match the format, which is
        // why the callers cast enums to int.
        char line[96];
        snprintf(line, sizeof(line), format, values...);
        m_Log.emplace_back(line);
    }
};
