// The 3-D device over OpenGL: draws into an off-screen frame of the chosen size, batches consecutive draws with
// equal state into one buffer, and shows the frame through the gamma table.
#pragma once

#include "platform/gl/IGlDevice.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class CGlContext;

struct TGlDeviceOptions
{
    // Replaces the drawing shader's fragment stage (tests give a broken one to see the refusal).
    const char* fragmentSource = nullptr;
};

class CGlDevice : public IGlDevice
{
public:
    // Null, with a debug line, when there is no usable OpenGL context or the device's objects cannot be made.
    static std::unique_ptr<CGlDevice> Create(int32_t width, int32_t height, const TGlDeviceOptions& options = {});
    ~CGlDevice() override;

    const TGlCaps& Caps() const override { return m_Caps; }
    int32_t FrameWidth() const override { return m_Width; }
    int32_t FrameHeight() const override { return m_Height; }
    void SetRenderState(EGlRenderState state, uint32_t value) override;
    void SetStageState(int32_t stage, EGlStageState state, uint32_t value) override;
    void SetTexture(int32_t stage, uint32_t texture) override;
    bool DrawIndexed(EGlPrimitive primitive, const TGlScreenVertex* vertices, int32_t vertexCount,
                     const uint16_t* indices, int32_t indexCount) override;
    void Clear(bool target, bool depth, uint32_t argb) override;
    bool BeginScene() override;
    void EndScene() override;
    uint32_t CreateTexture(int32_t side, int32_t levels, EGlTextureFormat format) override;
    bool UploadLevel(uint32_t texture, int32_t level, const uint16_t* pixels, int32_t pitchBytes) override;
    void DeleteTexture(uint32_t texture) override;
    bool SetRenderTarget(uint32_t texture) override;
    bool ReadColor565(uint16_t* pixels, int32_t pitchBytes, int32_t firstRow, int32_t rowCount) override;
    void WriteColor565(const uint16_t* pixels, int32_t pitchBytes, int32_t firstRow, int32_t rowCount) override;
    void SetGammaRamp(const uint8_t* red, const uint8_t* green, const uint8_t* blue) override;
    bool Present() override;

    // Draw calls sent to OpenGL and draws received since the device was made (tests, benchmarks).
    uint32_t GetBatchCount() const { return m_Batches; }
    uint32_t GetDrawCount() const { return m_Draws; }
    uint32_t GetLiveTextureCount() const { return static_cast<uint32_t>(m_Textures.size()); }

private:
    // Everything a draw depends on; consecutive draws with equal keys share one OpenGL call.
    struct TKey
    {
        uint32_t render[static_cast<int>(EGlRenderState::Count)] = {};
        uint32_t stage[2][static_cast<int>(EGlStageState::Count)] = {};
        uint32_t texture[2] = {};
        EGlPrimitive primitive = EGlPrimitive::Triangles;
        bool operator==(const TKey&) const = default;
    };
    struct TTextureInfo
    {
        int32_t side = 0;
        int32_t levels = 0;
        EGlTextureFormat format = EGlTextureFormat::Rgb565;
        uint32_t framebuffer = 0; // when used as a render target
        uint32_t depth = 0;
    };

    CGlDevice() = default;
    bool Init(int32_t width, int32_t height, const TGlDeviceOptions& options);
    void Flush();
    void Apply(const TKey& key);
    void BindTarget();

    CGlContext* m_Context = nullptr;
    TGlCaps m_Caps;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    uint32_t m_Program = 0;
    int32_t m_UniformScreen = -1, m_UniformUseTex0 = -1, m_UniformUseTex1 = -1, m_UniformUv1Stage0 = -1,
            m_UniformUv1Stage1 = -1, m_UniformFog = -1, m_UniformFogColor = -1, m_UniformAlphaTest = -1,
            m_UniformAlphaRef = -1;
    uint32_t m_Vao = 0, m_VertexBuffer = 0, m_IndexBuffer = 0;
    uint32_t m_Framebuffer = 0, m_ColorTexture = 0, m_DepthBuffer = 0;
    uint32_t m_GammaTexture = 0;
    uint32_t m_Samplers[2] = {};
    uint32_t m_Target = 0; // 0: the frame
    int32_t m_TargetWidth = 0, m_TargetHeight = 0;

    TKey m_State;
    TKey m_Pending;
    TKey m_Applied;
    bool m_AppliedValid = false;
    std::vector<TGlScreenVertex> m_Vertices;
    std::vector<uint32_t> m_Indices;
    std::vector<uint8_t> m_ReadBuffer;
    std::unordered_map<uint32_t, TTextureInfo> m_Textures;
    uint32_t m_Batches = 0;
    uint32_t m_Draws = 0;
};
