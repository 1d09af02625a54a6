/*
 * Gathers many small draws with Direct3D-style states into few GL batches, drawn into an
 * off-screen frame that Present shows through CGlContext. The setters only write m_State;
 * DrawIndexed compares it with m_Pending, the state of the batch being collected, and calls Flush
 * when the two differ or the batch is full. Flush binds the target, has Apply translate the state
 * and issues one draw call. Operations that clear, read, overwrite or show pixels flush first, so
 * that their effects keep the order of the calls. Textures go by their GL names, with their
 * details in m_Textures.
 */
#include "platform/gl/GlDevice.h"

#include "platform/DebugOutput.h"
#include "platform/gl/GlContext.h"
#include "platform/gl/GlFunctions.h"

#include <cstdio>
#include <cstring>

namespace {

// Vertices that one batch may collect before it is sent.
constexpr size_t MAX_BATCH_VERTICES = 1u << 18;

// The half-pixel shift puts x = 0 in a target 640 wide at 2 * 0.5 / 640 - 1 = -0.9984, the centre
// of GL's first column. The w of the vertex is a reciprocal; multiplying by its inverse cancels
// GL's own divide and leaves textures perspective-correct. A w of 0 or less counts as 1. Depth 0
// to 1 is stretched to GL's -1 to 1.
const char* DRAW_VERTEX = R"(#version 330 core
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec4 aDiffuse;
layout(location = 2) in vec4 aSpecular;
layout(location = 3) in vec2 aUv0;
layout(location = 4) in vec2 aUv1;
uniform vec2 uScreen; // width, height
out vec4 vDiffuse;
out float vFog;
out vec2 vUv0;
out vec2 vUv1;
void main()
{
    // Pre-transformed vertices: pixel centres lie on integer coordinates, so pixel (0, 0) is sampled at (0, 0).
    // Rows are kept in screen order (the frame's first GL row is the top row), so edges on sample rows follow
    // the same fill rule as the software back end's.
    float w = aPosition.w > 0.0 ? 1.0 / aPosition.w : 1.0;
    vec3 ndc = vec3(2.0 * (aPosition.x + 0.5) / uScreen.x - 1.0, 2.0 * (aPosition.y + 0.5) / uScreen.y - 1.0,
                    2.0 * aPosition.z - 1.0);
    gl_Position = vec4(ndc * w, w);
    vDiffuse = aDiffuse.zyxw; // bytes B, G, R, A
    vFog = aSpecular.w;
    vUv0 = aUv0;
    vUv1 = aUv1;
}
)";

// The second texture changes only the colour, so alpha comes from the vertex and the first
// texture. The alpha test runs before fog, which leaves alpha alone. Half a step of slack absorbs
// rounding: a reference of 128 passes from 127.5 up. A fog value of 1 means no fog, 0 means the
// full fog colour.
const char* DRAW_FRAGMENT = R"(#version 330 core
uniform sampler2D uTex0;
uniform sampler2D uTex1;
uniform int uUseTex0;
uniform int uUseTex1;
uniform int uUv1Stage0;
uniform int uUv1Stage1;
uniform int uFog;
uniform vec3 uFogColor;
uniform int uAlphaTest;
uniform float uAlphaRef;
in vec4 vDiffuse;
in float vFog;
in vec2 vUv0;
in vec2 vUv1;
out vec4 outColor;
void main()
{
    vec4 c = vDiffuse;
    if (uUseTex0 != 0)
        c *= texture(uTex0, uUv1Stage0 != 0 ? vUv1 : vUv0);
    if (uUseTex1 != 0)
        c.rgb *= texture(uTex1, uUv1Stage1 != 0 ? vUv1 : vUv0).rgb;
    // Passes when the alpha byte is at least the reference.
    if (uAlphaTest != 0 && c.a * 255.0 < uAlphaRef - 0.5)
        discard;
    if (uFog != 0)
        c.rgb = mix(uFogColor, c.rgb, clamp(vFog, 0.0, 1.0));
    outColor = c;
}
)";

void Say(const char* text) { PlatformDebugOutput(text); }

// A value outside the list acts as GL_ONE.
GLenum BlendFactor(uint32_t blend)
{
    switch (blend) {
    case GL_BLEND_ZERO: return GL_ZERO;
    case GL_BLEND_ONE: return GL_ONE;
    case GL_BLEND_SOURCE_ALPHA: return GL_SRC_ALPHA;
    case GL_BLEND_INVERSE_SOURCE_ALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case GL_BLEND_INVERSE_SOURCE_COLOR: return GL_ONE_MINUS_SRC_COLOR;
    default: return GL_ONE;
    }
}

// Everything except mirror and clamp repeats.
GLint Address(uint32_t address)
{
    switch (address) {
    case GL_ADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case GL_ADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}

struct TFormatGl
{
    GLenum internal, format, type;
};

// The reversed BGRA layouts have alpha in the top bits of the 16-bit word and blue in the lowest.
// The internal formats ask for the same bit widths as the pixels. The default, 5-6-5, has no
// alpha, so the shader reads it as 1.
TFormatGl FormatGl(EGlTextureFormat format)
{
    switch (format) {
    case EGlTextureFormat::Argb1555: return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    case EGlTextureFormat::Argb4444: return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
    default: return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    }
}

// These turn an enum value into its index in the state arrays of the key.
constexpr int RS(EGlRenderState s) { return static_cast<int>(s); }
constexpr int SS(EGlStageState s) { return static_cast<int>(s); }

} // namespace

// Returns null on failure; the unique_ptr then destroys the device together with whatever Init had
// made so far.
std::unique_ptr<CGlDevice> CGlDevice::Create(int32_t width, int32_t height, const TGlDeviceOptions& options)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    std::unique_ptr<CGlDevice> device(new CGlDevice());
    if (!device->Init(width, height, options))
        return nullptr;
    return device;
}

// Acquiring the context comes first because it loads the GL functions. The gamma ramp needs its
// texture, and the closing Clear needs the framebuffer.
bool CGlDevice::Init(int32_t width, int32_t height, const TGlDeviceOptions& options)
{
    m_Context = CGlContext::Acquire();
    if (!m_Context)
        return false;
    m_Caps = m_Context->Caps();
    // The whole frame is one texture, so neither side may exceed the limit.
    if (width > m_Caps.maxTextureSide || height > m_Caps.maxTextureSide) {
        Say("GL: the frame is larger than the device's largest texture\n");
        return false;
    }
    m_Width = m_TargetWidth = width;
    m_Height = m_TargetHeight = height;
    // A fragment shader from the options has to use the same names for its inputs and uniforms. A
    // uniform it lacks gets location -1, and GL ignores writes to that.
    m_Program = m_Context->CompileProgram(DRAW_VERTEX, options.fragmentSource ? options.fragmentSource : DRAW_FRAGMENT,
                                          "drawing");
    if (!m_Program)
        return false;
    // Uniform1i writes to the program in use. The units stay fixed: Apply binds stage 0 to unit 0
    // and stage 1 to unit 1.
    gl.UseProgram(m_Program);
    gl.Uniform1i(gl.GetUniformLocation(m_Program, "uTex0"), 0);
    gl.Uniform1i(gl.GetUniformLocation(m_Program, "uTex1"), 1);
    m_UniformScreen = gl.GetUniformLocation(m_Program, "uScreen");
    m_UniformUseTex0 = gl.GetUniformLocation(m_Program, "uUseTex0");
    m_UniformUseTex1 = gl.GetUniformLocation(m_Program, "uUseTex1");
    m_UniformUv1Stage0 = gl.GetUniformLocation(m_Program, "uUv1Stage0");
    m_UniformUv1Stage1 = gl.GetUniformLocation(m_Program, "uUv1Stage1");
    m_UniformFog = gl.GetUniformLocation(m_Program, "uFog");
    m_UniformFogColor = gl.GetUniformLocation(m_Program, "uFogColor");
    m_UniformAlphaTest = gl.GetUniformLocation(m_Program, "uAlphaTest");
    m_UniformAlphaRef = gl.GetUniformLocation(m_Program, "uAlphaRef");

    gl.GenVertexArrays(1, &m_Vao);
    // The vertex array records the attribute layout and the index buffer, so Flush gets both back
    // with one bind. It does not record the GL_ARRAY_BUFFER binding, which Flush therefore sets
    // again before it uploads.
    gl.BindVertexArray(m_Vao);
    gl.GenBuffers(1, &m_VertexBuffer);
    gl.GenBuffers(1, &m_IndexBuffer);
    gl.BindBuffer(GL_ARRAY_BUFFER, m_VertexBuffer);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_IndexBuffer);
    const GLsizei stride = sizeof(TGlScreenVertex);
    gl.EnableVertexAttribArray(0);
    gl.VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(TGlScreenVertex, x)));
    gl.EnableVertexAttribArray(1);
    // The four colour bytes arrive as fractions from 0 to 1 in memory order, blue first, and the
    // vertex shader puts them in RGBA order.
    gl.VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                           reinterpret_cast<void*>(offsetof(TGlScreenVertex, diffuse)));
    gl.EnableVertexAttribArray(2);
    gl.VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                           reinterpret_cast<void*>(offsetof(TGlScreenVertex, specular)));
    gl.EnableVertexAttribArray(3);
    gl.VertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(TGlScreenVertex, u0)));
    gl.EnableVertexAttribArray(4);
    gl.VertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(TGlScreenVertex, u1)));
    // Unbound so that a later index buffer binding cannot change what the array has recorded.
    gl.BindVertexArray(0);

    // The storage has a fixed size and a single level, hence the filters without mipmaps. Its
    // contents are undefined until they are written.
    auto makeTexture = [](GLenum internal, GLsizei w, GLsizei h) {
        GLuint t = 0;
        gl.GenTextures(1, &t);
        gl.BindTexture(GL_TEXTURE_2D, t);
        gl.TexStorage2D(GL_TEXTURE_2D, 1, internal, w, h);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return t;
    };
    m_ColorTexture = makeTexture(GL_RGBA8, width, height);
    m_GammaTexture = makeTexture(GL_RGBA8, 256, 1);
    gl.GenRenderbuffers(1, &m_DepthBuffer);
    gl.BindRenderbuffer(GL_RENDERBUFFER, m_DepthBuffer);
    // The depth buffer has the frame's exact size, so it covers each pixel of the colour texture.
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    gl.GenFramebuffers(1, &m_Framebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_ColorTexture, 0);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_DepthBuffer);
    if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        Say("GL: the frame buffer cannot be made\n");
        return false;
    }
    gl.GenSamplers(2, m_Samplers);
    const uint8_t* identity = nullptr;
    uint8_t ramp[256];
    for (int i = 0; i < 256; ++i)
        ramp[i] = static_cast<uint8_t>(i);
    identity = ramp;
    // Until the caller sets a ramp, Present shows the colours unchanged.
    SetGammaRamp(identity, identity, identity);
    // D3D's initial device states that the back end does not set itself.
    m_State.render[RS(EGlRenderState::DepthTest)] = 1;
    m_State.render[RS(EGlRenderState::DepthWrite)] = 1;
    m_State.render[RS(EGlRenderState::CullCcw)] = 1;
    m_State.render[RS(EGlRenderState::SourceBlend)] = GL_BLEND_ONE;
    m_State.render[RS(EGlRenderState::DestBlend)] = GL_BLEND_ZERO;
    m_State.stage[0][SS(EGlStageState::ColorOp)] = GL_STAGE_MODULATE;
    m_State.stage[0][SS(EGlStageState::AlphaOp)] = GL_STAGE_MODULATE;
    // Stage 1 starts on the second set of texture coordinates.
    m_State.stage[1][SS(EGlStageState::TexCoordSet)] = 1;
    for (int s = 0; s < 2; ++s) {
        m_State.stage[s][SS(EGlStageState::MinFilter)] = 1;
        m_State.stage[s][SS(EGlStageState::MagFilter)] = 1;
    }
    if (gl.GetError() != GL_NO_ERROR) {
        Say("GL: the device's objects cannot be made\n");
        return false;
    }
    // The new buffers hold undefined contents, so the first frame starts from opaque black and the
    // farthest depth.
    Clear(true, true, 0xFF000000);
    return true;
}

// If the context was released earlier, its objects went with it and no GL call may be made. The
// stored pointer is only compared here, so it may already dangle.
CGlDevice::~CGlDevice()
{
    if (!m_Context || CGlContext::Current() != m_Context)
        return;
    // A texture that never served as a target has neither a framebuffer nor a depth buffer.
    for (auto& [name, info] : m_Textures) {
        if (info.framebuffer)
            gl.DeleteFramebuffers(1, &info.framebuffer);
        if (info.depth)
            gl.DeleteRenderbuffers(1, &info.depth);
        gl.DeleteTextures(1, &name);
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    if (m_Framebuffer)
        gl.DeleteFramebuffers(1, &m_Framebuffer);
    if (m_DepthBuffer)
        gl.DeleteRenderbuffers(1, &m_DepthBuffer);
    // GL ignores the name 0, so a device whose Init stopped early needs no test here.
    const GLuint textures[2] = {m_ColorTexture, m_GammaTexture};
    gl.DeleteTextures(2, textures);
    if (m_Samplers[0])
        gl.DeleteSamplers(2, m_Samplers);
    if (m_VertexBuffer)
        gl.DeleteBuffers(1, &m_VertexBuffer);
    if (m_IndexBuffer)
        gl.DeleteBuffers(1, &m_IndexBuffer);
    if (m_Vao)
        gl.DeleteVertexArrays(1, &m_Vao);
    if (m_Program)
        gl.DeleteProgram(m_Program);
    // The window may still show this device's frame, so the next 5-5-5 frame has to be drawn in
    // full even if none of its rows changed.
    m_Context->InvalidateFrame555();
}

// Only records the value, which takes effect with the next draw; draws already collected keep
// theirs in m_Pending. A state out of range is ignored.
void CGlDevice::SetRenderState(EGlRenderState state, uint32_t value)
{
    if (state < EGlRenderState::Count)
        m_State.render[RS(state)] = value;
}

void CGlDevice::SetStageState(int32_t stage, EGlStageState state, uint32_t value)
{
    if (stage >= 0 && stage < 2 && state < EGlStageState::Count)
        m_State.stage[stage][SS(state)] = value;
}

// A name that CreateTexture did not return, or one already deleted, counts as no texture, so Apply
// is not asked to bind a foreign name.
void CGlDevice::SetTexture(int32_t stage, uint32_t texture)
{
    if (stage < 0 || stage >= 2)
        return;
    m_State.texture[stage] = m_Textures.count(texture) ? texture : 0;
}

// True means accepted, not yet drawn. Vertices and indices are copied, so the caller may reuse its
// arrays at once.
bool CGlDevice::DrawIndexed(EGlPrimitive primitive, const TGlScreenVertex* vertices, int32_t vertexCount,
                            const uint16_t* indices, int32_t indexCount)
{
    const int32_t perPrimitive = primitive == EGlPrimitive::Lines ? 2 : 3;
    // The index count must make whole primitives: 7 indices are refused for triangles and for
    // lines alike.
    if (!vertices || !indices || vertexCount <= 0 || indexCount <= 0 || indexCount % perPrimitive != 0)
        return false;
    // The check runs before anything is stored, so a refused draw leaves the batch as it was.
    // After the base is added, an index that is too large would reach the vertices of another
    // draw.
    for (int32_t i = 0; i < indexCount; ++i)
        if (indices[i] >= vertexCount)
            return false;
    ++m_Draws;
    m_State.primitive = primitive;
    // The limit is 262144 vertices: with 262000 collected, a draw of 200 more sends the batch
    // first. A draw that is larger than the limit by itself still goes into an empty batch whole.
    if (!m_Indices.empty() &&
        (!(m_State == m_Pending) || m_Vertices.size() + static_cast<size_t>(vertexCount) > MAX_BATCH_VERTICES))
        Flush();
    // The first draw fixes the state of the batch; later ones join only while theirs is equal.
    if (m_Indices.empty())
        m_Pending = m_State;
    // Indices are moved to where this draw's vertices start: after 100 collected vertices, index 2
    // becomes 102. The sums can pass 65535, so they are kept in 32 bits.
    const auto base = static_cast<uint32_t>(m_Vertices.size());
    m_Vertices.insert(m_Vertices.end(), vertices, vertices + vertexCount);
    for (int32_t i = 0; i < indexCount; ++i)
        m_Indices.push_back(base + indices[i]);
    return true;
}

// A target of 0 stands for the frame itself. SetRenderTarget makes a texture's framebuffer before
// it stores the name, so the lookup finds a finished one.
void CGlDevice::BindTarget()
{
    if (m_Target) {
        gl.BindFramebuffer(GL_FRAMEBUFFER, m_Textures[m_Target].framebuffer);
    } else {
        gl.BindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    }
    gl.Viewport(0, 0, m_TargetWidth, m_TargetHeight);
}

// Works from the state of the batch, as m_State may have moved on by now. It sets the state in
// full and does not compare with the last batch, because the presenter changes much of it in
// between.
void CGlDevice::Apply(const TKey& key)
{
    const auto* r = key.render;
    gl.UseProgram(m_Program);
    gl.Uniform2f(m_UniformScreen, float(m_TargetWidth), float(m_TargetHeight));
    // The stages form a chain: without a texture in stage 0, stage 1 is off too, even if it has
    // one.
    const bool tex0 = key.texture[0] && key.stage[0][SS(EGlStageState::ColorOp)] != GL_STAGE_DISABLE;
    const bool tex1 = tex0 && key.texture[1] && key.stage[1][SS(EGlStageState::ColorOp)] != GL_STAGE_DISABLE;
    gl.Uniform1i(m_UniformUseTex0, tex0 ? 1 : 0);
    gl.Uniform1i(m_UniformUseTex1, tex1 ? 1 : 0);
    gl.Uniform1i(m_UniformUv1Stage0, key.stage[0][SS(EGlStageState::TexCoordSet)] ? 1 : 0);
    gl.Uniform1i(m_UniformUv1Stage1, key.stage[1][SS(EGlStageState::TexCoordSet)] ? 1 : 0);
    gl.Uniform1i(m_UniformFog, r[RS(EGlRenderState::FogEnable)] ? 1 : 0);
    // Red sits in bits 16 to 23: 0xFF8000 becomes 1.0, 0.502 and 0.
    const uint32_t fog = r[RS(EGlRenderState::FogColor)];
    gl.Uniform3f(m_UniformFogColor, float((fog >> 16) & 255) / 255.0f, float((fog >> 8) & 255) / 255.0f,
                 float(fog & 255) / 255.0f);
    gl.Uniform1i(m_UniformAlphaTest, r[RS(EGlRenderState::AlphaTest)] ? 1 : 0);
    gl.Uniform1f(m_UniformAlphaRef, float(r[RS(EGlRenderState::AlphaReference)] & 255));
    // Blending stays on; the initial factors ONE and ZERO give the same result as no blending.
    gl.Enable(GL_BLEND);
    gl.BlendFunc(BlendFactor(r[RS(EGlRenderState::SourceBlend)]), BlendFactor(r[RS(EGlRenderState::DestBlend)]));
    if (r[RS(EGlRenderState::DepthTest)]) {
        gl.Enable(GL_DEPTH_TEST);
        // Equal depth passes, so a second pass over the same geometry shows up on top of the
        // first.
        gl.DepthFunc(GL_LEQUAL);
    } else {
        // With the test off GL writes no depth either, whatever the mask below says.
        gl.Disable(GL_DEPTH_TEST);
    }
    gl.DepthMask(r[RS(EGlRenderState::DepthWrite)] ? GL_TRUE : GL_FALSE);
    // Rows are in screen order (rows down), the mirror of GL's rows-up frame: counter-clockwise on screen is
    // clockwise to GL, so those are the back faces.
    if (r[RS(EGlRenderState::CullCcw)] && key.primitive == EGlPrimitive::Triangles) {
        gl.Enable(GL_CULL_FACE);
        gl.CullFace(GL_BACK);
        gl.FrontFace(GL_CCW);
    } else {
        gl.Disable(GL_CULL_FACE);
    }
    gl.PolygonMode(GL_FRONT_AND_BACK, r[RS(EGlRenderState::Wireframe)] ? GL_LINE : GL_FILL);
    // Depths outside the range are clamped, so geometry is not cut away at the near and far
    // planes.
    gl.Enable(GL_DEPTH_CLAMP);
    gl.Disable(GL_SCISSOR_TEST);
    for (int s = 0; s < 2; ++s) {
        const uint32_t* st = key.stage[s];
        const GLuint sampler = m_Samplers[s];
        gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_S, Address(st[SS(EGlStageState::AddressU)]));
        gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_T, Address(st[SS(EGlStageState::AddressV)]));
        const bool linear = st[SS(EGlStageState::MinFilter)] != 0;
        GLint min = linear ? GL_LINEAR : GL_NEAREST;
        // 1 takes the nearest mip level and 2 blends between two levels; any other value stays on
        // the base level.
        switch (st[SS(EGlStageState::MipFilter)]) {
        case 1: min = linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST; break;
        case 2: min = linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR; break;
        default: break;
        }
        gl.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, min);
        gl.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, st[SS(EGlStageState::MagFilter)] ? GL_LINEAR : GL_NEAREST);
        float bias = 0.0f;
        const uint32_t bits = st[SS(EGlStageState::LodBias)];
        // The state array holds the bit pattern of a float, and memcpy reads it back without
        // breaking the aliasing rules.
        memcpy(&bias, &bits, sizeof(bias));
        gl.SamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, bias);
        gl.ActiveTexture(GL_TEXTURE0 + s);
        gl.BindTexture(GL_TEXTURE_2D, key.texture[s]);
        // The sampler overrides the filters and wrapping of the texture, so one texture can serve
        // both stages with different settings.
        gl.BindSampler(s, sampler);
    }
    // Code that binds a texture without choosing a unit, such as PresentTexture, then works on
    // unit 0.
    gl.ActiveTexture(GL_TEXTURE0);
}

// Draws with m_Pending into the target that is set at this moment, so a caller that changes the
// target has to flush before it does.
void CGlDevice::Flush()
{
    if (m_Indices.empty())
        return;
    BindTarget();
    Apply(m_Pending);
    gl.BindVertexArray(m_Vao);
    gl.BindBuffer(GL_ARRAY_BUFFER, m_VertexBuffer);
    // Replacing the whole store lets the driver hand out new memory while an earlier batch may
    // still be reading the old one.
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_Vertices.size() * sizeof(TGlScreenVertex)),
                  m_Vertices.data(), GL_STREAM_DRAW);
    // The index buffer is bound through m_Vao, so the vertex array has to be bound before this
    // line.
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_Indices.size() * sizeof(uint32_t)),
                  m_Indices.data(), GL_STREAM_DRAW);
    gl.DrawElements(m_Pending.primitive == EGlPrimitive::Lines ? GL_LINES : GL_TRIANGLES,
                    static_cast<GLsizei>(m_Indices.size()), GL_UNSIGNED_INT, nullptr);
    gl.BindVertexArray(0);
    ++m_Batches;
    // Clearing a vector keeps its memory, so later batches of like size need no new allocation.
    m_Vertices.clear();
    m_Indices.clear();
}

// Works on the current target, which may be a texture. The collected draws are sent even when
// neither buffer is to be cleared.
void CGlDevice::Clear(bool target, bool depth, uint32_t argb)
{
    Flush();
    if (!target && !depth)
        return;
    BindTarget();
    gl.Disable(GL_SCISSOR_TEST);
    // Alpha is the top byte: 0xFF000000 gives opaque black.
    gl.ClearColor(float((argb >> 16) & 255) / 255.0f, float((argb >> 8) & 255) / 255.0f, float(argb & 255) / 255.0f,
                  float(argb >> 24) / 255.0f);
    gl.ClearDepth(1.0);
    // A depth clear obeys the depth mask, so a batch drawn with depth writes off would otherwise
    // block it. Apply sets the mask again for the next batch.
    gl.DepthMask(GL_TRUE);
    gl.Clear((target ? GL_COLOR_BUFFER_BIT : 0) | (depth ? GL_DEPTH_BUFFER_BIT : 0));
}

bool CGlDevice::BeginScene() { return true; }

void CGlDevice::EndScene() { Flush(); }

// Returns 0 when the arguments or GL refuse. The contents are undefined until UploadLevel fills
// each level.
uint32_t CGlDevice::CreateTexture(int32_t side, int32_t levels, EGlTextureFormat format)
{
    // A power of two shares no bit with the number below it: 64 & 63 is 0, while 96 & 95 is 64.
    // The shift limits the levels: side 64 allows seven, as 64 >> 6 is 1, and an eighth would have
    // side 0.
    if (side <= 0 || (side & (side - 1)) != 0 || side > m_Caps.maxTextureSide || levels <= 0 ||
        (side >> (levels - 1)) == 0)
        return 0;
    Flush();
    const TFormatGl f = FormatGl(format);
    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    // Unit 2 is kept for creating and filling textures, so the bindings of the two drawing units
    // stay as they are.
    gl.ActiveTexture(GL_TEXTURE2);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.TexStorage2D(GL_TEXTURE_2D, levels, f.internal, side, side);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.ActiveTexture(GL_TEXTURE0);
    // Running out of memory shows up here. The name is given back and does not enter m_Textures.
    if (gl.GetError() != GL_NO_ERROR) {
        gl.DeleteTextures(1, &texture);
        return 0;
    }
    TTextureInfo info;
    info.side = side;
    info.levels = levels;
    info.format = format;
    m_Textures[texture] = info;
    return texture;
}

// Replaces one whole level. A level without an upload keeps its old contents.
bool CGlDevice::UploadLevel(uint32_t texture, int32_t level, const uint16_t* pixels, int32_t pitchBytes)
{
    auto it = m_Textures.find(texture);
    if (it == m_Textures.end() || level < 0 || level >= it->second.levels || !pixels)
        return false;
    // Each level halves the side: level 3 of a texture of side 256 has side 32 and needs a pitch
    // of at least 64 bytes.
    const int32_t side = it->second.side >> level;
    if (pitchBytes < side * 2)
        return false;
    // Draws already collected must see the texture as it was.
    Flush();
    const TFormatGl f = FormatGl(it->second.format);
    gl.ActiveTexture(GL_TEXTURE2);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 2);
    // The pitch is in bytes and GL wants pixels of two bytes each, hence the division.
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, pitchBytes / 2);
    gl.TexSubImage2D(GL_TEXTURE_2D, level, 0, 0, side, side, f.format, f.type, pixels);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.ActiveTexture(GL_TEXTURE0);
    return true;
}

// An unknown name, 0 included, is ignored.
void CGlDevice::DeleteTexture(uint32_t texture)
{
    auto it = m_Textures.find(texture);
    if (it == m_Textures.end())
        return;
    // Collected draws may still use the texture or draw into it, so they go out while it exists.
    Flush();
    // Drawing returns to the frame before the framebuffer of the texture is deleted below.
    if (m_Target == texture)
        SetRenderTarget(0);
    // GL may hand out the same name again, and a stale entry would then select the new texture.
    for (uint32_t& t : m_State.texture)
        if (t == texture)
            t = 0;
    if (it->second.framebuffer)
        gl.DeleteFramebuffers(1, &it->second.framebuffer);
    if (it->second.depth)
        gl.DeleteRenderbuffers(1, &it->second.depth);
    gl.DeleteTextures(1, &texture);
    // The entry goes last, because its framebuffer and depth names are read up to this point.
    m_Textures.erase(it);
}

// The flush comes first because it draws into the old target. 0 selects the frame again. When the
// call returns false, the old target stays in force.
bool CGlDevice::SetRenderTarget(uint32_t texture)
{
    Flush();
    if (!texture) {
        m_Target = 0;
        m_TargetWidth = m_Width;
        m_TargetHeight = m_Height;
        return true;
    }
    auto it = m_Textures.find(texture);
    if (it == m_Textures.end())
        return false;
    TTextureInfo& info = it->second;
    // Made on first use and then kept, so textures that are only drawn from cost no depth buffer.
    // Each target has its own depth, which this call does not clear.
    if (!info.framebuffer) {
        gl.GenRenderbuffers(1, &info.depth);
        gl.BindRenderbuffer(GL_RENDERBUFFER, info.depth);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, info.side, info.side);
        gl.GenFramebuffers(1, &info.framebuffer);
        gl.BindFramebuffer(GL_FRAMEBUFFER, info.framebuffer);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, info.depth);
        const bool complete = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        // The check left the new framebuffer bound; drawing and clearing bind their target
        // themselves through BindTarget.
        gl.BindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        if (!complete) {
            gl.DeleteFramebuffers(1, &info.framebuffer);
            gl.DeleteRenderbuffers(1, &info.depth);
            // With zeros the next call tries again and does not take the deleted names for a
            // finished framebuffer.
            info.framebuffer = info.depth = 0;
            return false;
        }
    }
    m_Target = texture;
    // Apply passes this size to the vertex shader, so vertex positions count in pixels of the
    // texture.
    m_TargetWidth = m_TargetHeight = info.side;
    return true;
}

// The pointer stands for row 0 of the whole frame, and only the rows asked for are written. It
// reads the frame even while a texture is the target, and waits until the GPU has drawn it.
bool CGlDevice::ReadColor565(uint16_t* pixels, int32_t pitchBytes, int32_t firstRow, int32_t rowCount)
{
    if (!pixels || firstRow < 0 || rowCount <= 0 || firstRow + rowCount > m_Height || pitchBytes < m_Width * 2)
        return false;
    Flush();
    gl.BindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    m_ReadBuffer.resize(static_cast<size_t>(m_Width) * static_cast<size_t>(rowCount) * 4);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    // Row 0 in GL is the top row of this frame, so the rows need no turning over.
    gl.ReadPixels(0, firstRow, m_Width, rowCount, GL_RGBA, GL_UNSIGNED_BYTE, m_ReadBuffer.data());
    for (int32_t i = 0; i < rowCount; ++i) {
        const uint8_t* src = m_ReadBuffer.data() + static_cast<size_t>(i) * static_cast<size_t>(m_Width) * 4;
        auto* dst = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(pixels) +
                                                static_cast<size_t>(firstRow + i) * static_cast<size_t>(pitchBytes));
        // Keeps the top 5, 6 and 5 bits of each channel: red 255, green 128 and blue 8 pack to
        // 0xF800 + 0x0400 + 1 = 0xFC01.
        for (int32_t x = 0; x < m_Width; ++x, src += 4)
            dst[x] = static_cast<uint16_t>(((src[0] >> 3) << 11) | ((src[1] >> 2) << 5) | (src[2] >> 3));
    }
    // Undoes the switch to the frame's framebuffer in case a texture is the target.
    BindTarget();
    return true;
}

// As in ReadColor565, the pointer stands for row 0 and the rows belong to the frame, not to the
// current target. Unusable arguments are ignored without a message.
void CGlDevice::WriteColor565(const uint16_t* pixels, int32_t pitchBytes, int32_t firstRow, int32_t rowCount)
{
    if (!pixels || firstRow < 0 || rowCount <= 0 || firstRow + rowCount > m_Height || pitchBytes < m_Width * 2)
        return;
    // Draws collected earlier must not end up on top of the rows written here.
    Flush();
    // The rows go straight into the frame's colour texture (the driver widens 5-6-5 on upload): no draw needed.
    gl.ActiveTexture(GL_TEXTURE2);
    gl.BindTexture(GL_TEXTURE_2D, m_ColorTexture);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 2);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, pitchBytes / 2);
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, firstRow, m_Width, rowCount, GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
                     reinterpret_cast<const uint8_t*>(pixels) +
                         static_cast<size_t>(firstRow) * static_cast<size_t>(pitchBytes));
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.ActiveTexture(GL_TEXTURE0);
}

// Each table has to hold 256 entries. The ramp is applied only while Present draws to the window,
// so the stored frame and what ReadColor565 returns stay free of it.
void CGlDevice::SetGammaRamp(const uint8_t* red, const uint8_t* green, const uint8_t* blue)
{
    uint8_t ramp[256 * 4];
    for (int i = 0; i < 256; ++i) {
        ramp[i * 4] = red[i];
        ramp[i * 4 + 1] = green[i];
        ramp[i * 4 + 2] = blue[i];
        ramp[i * 4 + 3] = 255;
    }
    gl.ActiveTexture(GL_TEXTURE2);
    gl.BindTexture(GL_TEXTURE_2D, m_GammaTexture);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 1, GL_RGBA, GL_UNSIGNED_BYTE, ramp);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.ActiveTexture(GL_TEXTURE0);
}

// The frame stays in its texture after the swap, so the next scene draws over it unless it is
// cleared.
bool CGlDevice::Present()
{
    Flush();
    // The frame's first row is its top row.
    m_Context->PresentTexture(m_ColorTexture, m_Width, m_Height, true, m_GammaTexture);
    // The window no longer shows the last 5-5-5 frame, so comparing rows with that one would leave
    // this picture standing.
    m_Context->InvalidateFrame555();
    return true;
}
