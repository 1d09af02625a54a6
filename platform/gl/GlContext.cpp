/*
 * Makes the run's single GL context on demand and puts finished frames on the window through it.
 * Acquire builds the context, keeps it in g_Context and hooks it into the window code, so that
 * 16-bit frames arrive at Present555 and the end of the window arrives at Release. Present555
 * uploads changed rows into a texture, PresentTexture places the frame in the window, and DrawQuad
 * draws it with a small shader that can look colours up in a gamma table. A failed setup gives a
 * null context, which means drawing without OpenGL. The functions that list display modes ask only
 * SDL and need no context.
 */
#include "platform/gl/GlContext.h"

#include "platform/DebugOutput.h"
#include "platform/Window.h"
#include "platform/gl/GlFunctions.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

// Present only in sanitizer builds.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

// The GL driver keeps allocations it never frees (per display, and in its shader compiler), in a module unloaded
// before the leak report, so no suppression can name them: while a context lives, this thread's allocations stay
// out of the report. The back ends' own logic is leak-checked by the tests on the logging device.
struct TGlLeakCheckPause
{
    TGlLeakCheckPause()
    {
        // A weak function that was not linked in has a null address, so the test keeps ordinary
        // builds from calling through null.
        if (__lsan_disable)
            __lsan_disable();
    }
    // The sanitizer counts these calls per thread, so the object has to die on the thread that
    // made it.
    ~TGlLeakCheckPause()
    {
        if (__lsan_enable)
            __lsan_enable();
    }
};

namespace {

// Set only after Init has succeeded, so a non-null value means a complete context. Release deletes
// it.
CGlContext* g_Context = nullptr;
bool g_Refused = false; // the debug line about a missing context is written once
// What Init asks SDL for and then checks the result against. A change takes effect with the next
// context made, not on a living one.
int32_t g_RequiredMajor = CGlContext::REQUIRED_MAJOR;
int32_t g_RequiredMinor = CGlContext::REQUIRED_MINOR;

void Say(const char* text) { PlatformDebugOutput(text); }

// The format must take the string first, then up to two integers; it may leave the integers out.
// Text beyond 511 characters is cut off.
void Sayf(const char* format, const char* a, int b = 0, int c = 0)
{
    char line[512];
    snprintf(line, sizeof(line), format, a, b, c);
    PlatformDebugOutput(line);
}

// There is no vertex buffer: the corner comes from gl_VertexID. Ids 0 to 3 give (0,0), (1,0),
// (0,1) and (1,1), the order a four-vertex triangle strip needs. The same corner picks from uRect
// and uUv, so swapping two uv values mirrors the picture.
const char* QUAD_VERTEX = R"(#version 330 core
uniform vec4 uRect;
uniform vec4 uUv;
out vec2 vUv;
void main()
{
    vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    gl_Position = vec4(mix(uRect.xy, uRect.zw, corner), 0.0, 1.0);
    vUv = mix(uUv.xy, uUv.zw, corner);
}
)";

const char* QUAD_FRAGMENT = R"(#version 330 core
uniform sampler2D uTexture;
uniform sampler2D uGamma;
uniform int uUseGamma;
in vec2 vUv;
out vec4 outColor;
void main()
{
    vec4 c = texture(uTexture, vUv);
    if (uUseGamma != 0) {
        c.r = texture(uGamma, vec2((c.r * 255.0 + 0.5) / 256.0, 0.5)).r;
        c.g = texture(uGamma, vec2((c.g * 255.0 + 0.5) / 256.0, 0.5)).g;
        c.b = texture(uGamma, vec2((c.b * 255.0 + 0.5) / 256.0, 0.5)).b;
    }
    outColor = vec4(c.rgb, 1.0);
}
)";

bool Present555Hook(const uint16_t* pixels, int width, int height, int pitchBytes)
{
    return g_Context && g_Context->Present555(pixels, width, height, pitchBytes);
}

void DestroyHook() { CGlContext::Release(); }

// Each round clears the lowest set bit, so the loop runs once per set bit: 0xF800 takes five
// rounds, 0 takes none.
uint32_t MaskBits(uint32_t mask)
{
    uint32_t n = 0;
    for (; mask; mask &= mask - 1)
        ++n;
    return n;
}

} // namespace

CGlContext* CGlContext::Current() { return g_Context; }

// Clearing g_Refused lets the line about a missing window be written once more. A living context
// is kept, and Acquire goes on returning it until Release.
void CGlContext::SetRequiredVersion(int32_t major, int32_t minor)
{
    g_RequiredMajor = major;
    g_RequiredMinor = minor;
    g_Refused = false;
}

// A failure is not final: each later call tries again from the start, as g_Refused only silences
// the message about the window.
CGlContext* CGlContext::Acquire()
{
    if (g_Context)
        return g_Context;
    auto* window = static_cast<SDL_Window*>(PlatformGetSdlWindow());
    if (!window || !PlatformWindowSupportsOpenGl()) {
        if (!g_Refused)
            Say("GL: no OpenGL-capable window, drawing without OpenGL\n");
        g_Refused = true;
        return nullptr;
    }
    auto* context = new CGlContext();
    // Init may stop halfway; the destructor copes with that by testing each object before deleting
    // it.
    if (!context->Init()) {
        delete context;
        g_Refused = true;
        return nullptr;
    }
    g_Context = context;
    // The hooks come after g_Context is set, so neither can meet a half-made context.
    PlatformSetPresent555Hook(&Present555Hook);
    PlatformSetWindowDestroyHook(&DestroyHook);
    return g_Context;
}

// Pointers from Acquire dangle after this, which is why CGlDevice compares its own with Current
// before it cleans up. A second call does nothing.
void CGlContext::Release()
{
    if (!g_Context)
        return;
    PlatformSetPresent555Hook(nullptr);
    delete g_Context;
    g_Context = nullptr;
}

// The steps depend on each other: attributes count only if set before the context is created,
// functions are loaded with the context current, and the gl calls need the loaded functions. On
// failure the objects made so far stay in the members for the destructor.
bool CGlContext::Init()
{
    auto* window = static_cast<SDL_Window*>(PlatformGetSdlWindow());
    m_LeakCheckPause = std::make_unique<TGlLeakCheckPause>();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, g_RequiredMajor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, g_RequiredMinor);
    m_Context = SDL_GL_CreateContext(window);
    if (!m_Context) {
        Sayf("GL: no OpenGL %s context (%d.%d or later needed), drawing without OpenGL\n", SDL_GetError(),
             g_RequiredMajor, g_RequiredMinor);
        return false;
    }
    SDL_GL_MakeCurrent(window, m_Context);
    const char* missing = "";
    if (!LoadGlFunctions(&SDL_GL_GetProcAddress, &missing)) {
        Sayf("GL: the OpenGL library lacks %s, drawing without OpenGL\n", missing);
        return false;
    }
    GLint major = 0, minor = 0;
    gl.GetIntegerv(GL_MAJOR_VERSION, &major);
    gl.GetIntegerv(GL_MINOR_VERSION, &minor);
    m_Caps.major = major;
    m_Caps.minor = minor;
    // The driver may give another version than the one asked for, so the real one is compared.
    // With 3.3 needed, 4.0 passes on its major number alone and 3.2 fails on its minor.
    if (major < g_RequiredMajor || (major == g_RequiredMajor && minor < g_RequiredMinor)) {
        char line[160];
        snprintf(line, sizeof(line), "GL: OpenGL %d.%d is below the %d.%d needed, drawing without OpenGL\n", int(major),
                 int(minor), int(g_RequiredMajor), int(g_RequiredMinor));
        Say(line);
        return false;
    }
    GLint maxSide = 0;
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    m_Caps.maxTextureSide = maxSide;
    // Matches the 24-bit depth renderbuffers that CGlDevice makes for its targets.
    m_Caps.depthBits = 24;
    // GetString can return null, from which no std::string may be built. The fallback name counts
    // as hardware below.
    const GLubyte* renderer = gl.GetString(GL_RENDERER);
    m_RendererName = renderer ? reinterpret_cast<const char*>(renderer) : "OpenGL";
    // A software implementation still rasterizes; it is reported as emulated.
    m_Caps.hardware =
        m_RendererName.find("llvmpipe") == std::string::npos && m_RendererName.find("softpipe") == std::string::npos;
    // Interval 0 means that a swap does not wait for the vertical retrace.
    SDL_GL_SetSwapInterval(0);

    m_PresentProgram = CompileProgram(QUAD_VERTEX, QUAD_FRAGMENT, "present");
    if (!m_PresentProgram)
        return false;
    // Uniform1i writes to the program in use, so this comes first. The sampler units are set once;
    // DrawQuad binds the picture to unit 0 and the table to unit 1 to match.
    gl.UseProgram(m_PresentProgram);
    gl.Uniform1i(gl.GetUniformLocation(m_PresentProgram, "uTexture"), 0);
    gl.Uniform1i(gl.GetUniformLocation(m_PresentProgram, "uGamma"), 1);
    m_QuadRect = gl.GetUniformLocation(m_PresentProgram, "uRect");
    m_QuadUv = gl.GetUniformLocation(m_PresentProgram, "uUv");
    m_QuadUseGamma = gl.GetUniformLocation(m_PresentProgram, "uUseGamma");
    // A core profile does not draw without a bound vertex array, even when the shader reads no
    // attributes.
    gl.GenVertexArrays(1, &m_EmptyVao);

    // Entry i holds i, so a lookup returns the colour unchanged. DrawQuad binds this table when
    // the caller gives none, so that unit 1 has a complete texture.
    uint8_t ramp[256 * 4];
    for (int i = 0; i < 256; ++i) {
        ramp[i * 4] = ramp[i * 4 + 1] = ramp[i * 4 + 2] = static_cast<uint8_t>(i);
        ramp[i * 4 + 3] = 255;
    }
    gl.GenTextures(1, &m_IdentityGamma);
    gl.BindTexture(GL_TEXTURE_2D, m_IdentityGamma);
    // The default minifying filter expects mipmaps; with level 0 alone the texture would be
    // incomplete and read as black.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, ramp);
    // GL keeps an error until it is asked for, so this one test covers the setup calls above.
    if (gl.GetError() != GL_NO_ERROR) {
        Say("GL: setting up the presenter failed, drawing without OpenGL\n");
        return false;
    }
    char line[300];
    snprintf(line, sizeof(line), "GL: OpenGL %d.%d on %s\n", int(major), int(minor), m_RendererName.c_str());
    Say(line);
    return true;
}

CGlContext::~CGlContext()
{
    // Without a context no GL function may be called, and there is nothing of GL to delete.
    if (!m_Context) {
        m_LeakCheckPause.reset();
        return;
    }
    // A null pointer means that the functions were not loaded, and without them none of these
    // objects can have been made.
    if (gl.DeleteProgram) {
        if (m_PresentProgram)
            gl.DeleteProgram(m_PresentProgram);
        if (m_EmptyVao)
            gl.DeleteVertexArrays(1, &m_EmptyVao);
        if (m_IdentityGamma)
            gl.DeleteTextures(1, &m_IdentityGamma);
        if (m_Frame555)
            gl.DeleteTextures(1, &m_Frame555);
    }
    // The objects above had to go while the context was current; only now is it detached and
    // deleted.
    SDL_GL_MakeCurrent(static_cast<SDL_Window*>(PlatformGetSdlWindow()), nullptr);
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_Context));
    // Comes last so that what the driver allocates during the teardown stays out of the leak
    // report too.
    m_LeakCheckPause.reset();
}

// The caller owns the returned program. The last argument appears only in the messages.
uint32_t CGlContext::CompileProgram(const char* vertexSource, const char* fragmentSource, const char* what)
{
    char log[1024];
    // Deletes the shader itself when compiling fails, so callers only have to clean up shaders
    // that compiled.
    auto compile = [&](GLenum kind, const char* source) -> GLuint {
        const GLuint shader = gl.CreateShader(kind);
        gl.ShaderSource(shader, 1, &source, nullptr);
        gl.CompileShader(shader);
        GLint ok = 0;
        gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            // Keeps the log a valid empty string if the driver writes nothing into it.
            log[0] = 0;
            gl.GetShaderInfoLog(shader, sizeof(log), nullptr, log);
            char line[1300];
            snprintf(line, sizeof(line), "GL: the %s %s shader does not compile: %s\n", what,
                     kind == GL_VERTEX_SHADER ? "vertex" : "fragment", log);
            Say(line);
            gl.DeleteShader(shader);
            return 0;
        }
        return shader;
    };
    const GLuint vs = compile(GL_VERTEX_SHADER, vertexSource);
    if (!vs)
        return 0;
    const GLuint fs = compile(GL_FRAGMENT_SHADER, fragmentSource);
    if (!fs) {
        gl.DeleteShader(vs);
        return 0;
    }
    const GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vs);
    gl.AttachShader(program, fs);
    gl.LinkProgram(program);
    // A shader that is still attached is only marked here and goes away with the program, so both
    // can be deleted whatever the link result is.
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    GLint ok = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        log[0] = 0;
        gl.GetProgramInfoLog(program, sizeof(log), nullptr, log);
        char line[1300];
        snprintf(line, sizeof(line), "GL: the %s program does not link: %s\n", what, log);
        Say(line);
        gl.DeleteProgram(program);
        return 0;
    }
    return program;
}

// Draws into whatever framebuffer and viewport the caller has set. It also leaves the scissor test
// and depth writes off; CGlDevice sets its own state again before each batch.
void CGlContext::DrawQuad(uint32_t texture, const float* clipRect, const float* uvRect, uint32_t gammaTexture)
{
    gl.UseProgram(m_PresentProgram);
    gl.Uniform4f(m_QuadRect, clipRect[0], clipRect[1], clipRect[2], clipRect[3]);
    gl.Uniform4f(m_QuadUv, uvRect[0], uvRect[1], uvRect[2], uvRect[3]);
    gl.Uniform1i(m_QuadUseGamma, gammaTexture ? 1 : 0);
    gl.ActiveTexture(GL_TEXTURE1);
    gl.BindTexture(GL_TEXTURE_2D, gammaTexture ? gammaTexture : m_IdentityGamma);
    // A bound sampler object overrides the texture's own filters. CGlDevice leaves its samplers on
    // both units, so they are taken off here to get nearest sampling.
    gl.BindSampler(1, 0);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.BindSampler(0, 0);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_CULL_FACE);
    gl.Disable(GL_SCISSOR_TEST);
    gl.DepthMask(GL_FALSE);
    // A wireframe batch may have left line mode on, which would draw the quad as an outline.
    gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    gl.BindVertexArray(m_EmptyVao);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void CGlContext::PresentTexture(uint32_t texture, int32_t width, int32_t height, bool flipRows, uint32_t gammaTexture)
{
    auto* window = static_cast<SDL_Window*>(PlatformGetSdlWindow());
    if (!window)
        return;
    PlatformSetFrameSize(width, height);
    int clientWidth = 0, clientHeight = 0;
    // Asks for pixels, which can differ from the window's size in screen units on high-density
    // displays.
    SDL_GL_GetDrawableSize(window, &clientWidth, &clientHeight);
    int x = 0, y = 0, w = 0, h = 0;
    // This rectangle counts rows from the top, so it is turned over for GL below: y 100 and h 600
    // in a window 768 high start at GL row 768 - 700 = 68.
    PlatformGetFrameRect(x, y, w, h);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    // Clearing obeys the scissor rectangle but not the viewport, so with the test off the bars
    // around the frame turn black too.
    gl.Disable(GL_SCISSOR_TEST);
    gl.Viewport(0, 0, clientWidth, clientHeight);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    // Window rows count from the bottom in GL.
    gl.Viewport(x, clientHeight - (y + h), w, h);
    // The filters are set at each present because Present555 gives its texture none, and the
    // default would need mipmaps.
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const float clip[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
    // The bottom of the window gets v = 1, the last row, so row 0 of the texture ends up on top.
    const float uvFlipped[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    const float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    DrawQuad(texture, clip, flipRows ? uvFlipped : uv, gammaTexture);
    SDL_GL_SwapWindow(window);
}

// False means that the arguments were refused; true also covers an unchanged frame for which
// nothing was drawn.
bool CGlContext::Present555(const uint16_t* pixels, int32_t width, int32_t height, int32_t pitchBytes)
{
    // A row of 640 pixels needs a pitch of at least 1280 bytes. The test turns down negative
    // pitches as well.
    if (!pixels || width <= 0 || height <= 0 || pitchBytes < width * 2)
        return false;
    // New storage has undefined contents, so a change of size also forces a full upload.
    if (!m_Frame555 || width != m_Frame555Width || height != m_Frame555Height) {
        if (m_Frame555)
            gl.DeleteTextures(1, &m_Frame555);
        gl.GenTextures(1, &m_Frame555);
        gl.BindTexture(GL_TEXTURE_2D, m_Frame555);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGB5_A1, width, height, 0, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, nullptr);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        m_Frame555Width = width;
        m_Frame555Height = height;
        m_Frame555Valid = false;
    }
    const size_t rowPixels = static_cast<size_t>(width);
    // This compares only the number of pixels. Going from 640 x 400 to 400 x 640 keeps it, but
    // then the branch above has already cleared m_Frame555Valid.
    if (m_LastFrame555.size() != rowPixels * static_cast<size_t>(height)) {
        m_LastFrame555.assign(rowPixels * static_cast<size_t>(height), 0);
        m_Frame555Valid = false;
    }
    // The request is asked for first so that the call happens at each present; in the other order
    // an invalid frame would skip it.
    const bool full = PlatformTakeFullPresentRequest() || !m_Frame555Valid;
    // Upload runs of changed rows; an unchanged frame is not shown again.
    gl.BindTexture(GL_TEXTURE_2D, m_Frame555);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 2);
    // GL counts this in pixels: a pitch of 1284 bytes gives 642, so two pixels are skipped after
    // each row of 640.
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, pitchBytes / 2);
    int32_t uploaded = 0;
    int32_t runStart = -1;
    // The loop goes one step past the last row, where changed stays false and closes a run that
    // reaches the bottom. With rows 3, 4 and 9 of 10 changed, two rows go up at y = 5 and one at y
    // = 10.
    for (int32_t y = 0; y <= height; ++y) {
        bool changed = false;
        if (y < height) {
            const auto* src = reinterpret_cast<const uint16_t*>(
                reinterpret_cast<const uint8_t*>(pixels) + static_cast<size_t>(y) * static_cast<size_t>(pitchBytes));
            uint16_t* keep = m_LastFrame555.data() + static_cast<size_t>(y) * rowPixels;
            changed = full || memcmp(keep, src, rowPixels * 2) != 0;
            if (changed)
                memcpy(keep, src, rowPixels * 2);
        }
        if (changed && runStart < 0)
            runStart = y;
        if (!changed && runStart >= 0) {
            const auto* first = reinterpret_cast<const uint8_t*>(pixels) +
                                static_cast<size_t>(runStart) * static_cast<size_t>(pitchBytes);
            gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, runStart, width, y - runStart, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV,
                             first);
            uploaded += y - runStart;
            runStart = -1;
        }
    }
    // The row length is global state and would skew later uploads with tightly packed rows.
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    m_LastUploadedRows = uploaded;
    m_Frame555Valid = true;
    if (uploaded == 0 && !full)
        return true;
    PresentTexture(m_Frame555, width, height, true, 0);
    return true;
}

// SDL's own modes come first, then the common sizes. The list stays empty when SDL video is not
// running.
void CGlContext::ListDisplayModes(std::vector<TGlDisplayMode>& out)
{
    out.clear();
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return;
    auto* window = static_cast<SDL_Window*>(PlatformGetSdlWindow());
    int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    if (display < 0)
        display = 0;
    // SDL reports an error as a negative count, which makes the loop run no rounds.
    const int count = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(display, i, &mode) != 0)
            continue;
        TGlDisplayMode m;
        m.width = mode.w;
        m.height = mode.h;
        m.refreshRate = mode.refresh_rate;
        int bpp = 0;
        Uint32 r = 0, g = 0, b = 0, a = 0;
        if (SDL_PixelFormatEnumToMasks(mode.format, &bpp, &r, &g, &b, &a) != SDL_TRUE)
            continue;
        // This is the storage size, not the colour depth: 24 colour bits kept in four bytes count
        // as 32 here but as 24 in DesktopBitsPerPixel.
        m.bitsPerPixel = SDL_BYTESPERPIXEL(mode.format) * 8;
        m.redMask = r;
        m.greenMask = g;
        m.blueMask = b;
        m.alphaMask = a;
        out.push_back(m);
    }
    // The frame is drawn off screen and shown scaled in a desktop-sized window, so the usual frame sizes that fit
    // the desktop are modes too, in the desktop's layout and in 5-6-5.
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(display, &desktop) != 0)
        return;
    int bpp = 0;
    Uint32 r = 0, g = 0, b = 0, a = 0;
    if (SDL_PixelFormatEnumToMasks(desktop.format, &bpp, &r, &g, &b, &a) != SDL_TRUE)
        return;
    static const int32_t SIZES[][2] = {{640, 480},  {800, 600},   {1024, 768}, {1152, 864},
                                       {1280, 960}, {1280, 1024}, {1600, 1200}};
    // Both sides have to fit: a 1920 x 1080 desktop takes 1280 x 1024 but not 1600 x 1200.
    for (const auto& size : SIZES) {
        if (size[0] > desktop.w || size[1] > desktop.h)
            continue;
        TGlDisplayMode deep;
        deep.width = size[0];
        deep.height = size[1];
        deep.refreshRate = desktop.refresh_rate;
        deep.bitsPerPixel = SDL_BYTESPERPIXEL(desktop.format) * 8;
        deep.redMask = r;
        deep.greenMask = g;
        deep.blueMask = b;
        deep.alphaMask = a;
        TGlDisplayMode low = deep;
        low.bitsPerPixel = 16;
        low.redMask = 0xF800;
        low.greenMask = 0x07E0;
        low.blueMask = 0x001F;
        low.alphaMask = 0;
        // The refresh rate is left out of the comparison. The green mask tells 5-6-5 (0x07E0) from
        // 5-5-5 (0x03E0), which both take 16 bits. On a 5-6-5 desktop both entries are equal and
        // only one is added.
        for (const TGlDisplayMode& add : {deep, low}) {
            bool listed = false;
            for (const TGlDisplayMode& have : out)
                listed = listed || (have.width == add.width && have.height == add.height &&
                                    have.bitsPerPixel == add.bitsPerPixel && have.greenMask == add.greenMask);
            if (!listed)
                out.push_back(add);
        }
    }
}

// Looks at the first display and counts colour bits without alpha, so 8-8-8-8 gives 24. Returns 0
// when the mode is unknown.
int32_t CGlContext::DesktopBitsPerPixel()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return 0;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0)
        return 0;
    int bpp = 0;
    Uint32 r = 0, g = 0, b = 0, a = 0;
    if (SDL_PixelFormatEnumToMasks(mode.format, &bpp, &r, &g, &b, &a) != SDL_TRUE)
        return SDL_BITSPERPIXEL(mode.format);
    return static_cast<int32_t>(MaskBits(r | g | b));
}

std::string CGlContext::DisplayName()
{
    const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
    return driver ? driver : "none";
}
