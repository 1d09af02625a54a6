// The OpenGL entry points the device uses, looked up through SDL once a context exists.
#pragma once

#include <GL/glcorearb.h>

// clang-format off
#define VALMORA_GL_FUNCTIONS(X)                         \
    X(GETSTRING, GetString)                             \
    X(GETINTEGERV, GetIntegerv)                         \
    X(GETERROR, GetError)                               \
    X(VIEWPORT, Viewport)                               \
    X(CLEARCOLOR, ClearColor)                           \
    X(CLEARDEPTH, ClearDepth)                           \
    X(CLEAR, Clear)                                     \
    X(ENABLE, Enable)                                   \
    X(DISABLE, Disable)                                 \
    X(BLENDFUNC, BlendFunc)                             \
    X(DEPTHMASK, DepthMask)                             \
    X(DEPTHFUNC, DepthFunc)                             \
    X(CULLFACE, CullFace)                               \
    X(FRONTFACE, FrontFace)                             \
    X(POLYGONMODE, PolygonMode)                         \
    X(SCISSOR, Scissor)                                 \
    X(GENTEXTURES, GenTextures)                         \
    X(DELETETEXTURES, DeleteTextures)                   \
    X(BINDTEXTURE, BindTexture)                         \
    X(TEXPARAMETERI, TexParameteri)                     \
    X(TEXSUBIMAGE2D, TexSubImage2D)                     \
    X(TEXIMAGE2D, TexImage2D)                           \
    X(PIXELSTOREI, PixelStorei)                         \
    X(READPIXELS, ReadPixels)                           \
    X(DRAWELEMENTS, DrawElements)                       \
    X(DRAWARRAYS, DrawArrays)                           \
    X(ACTIVETEXTURE, ActiveTexture)                     \
    X(TEXSTORAGE2D, TexStorage2D)                       \
    X(GENSAMPLERS, GenSamplers)                         \
    X(DELETESAMPLERS, DeleteSamplers)                   \
    X(BINDSAMPLER, BindSampler)                         \
    X(SAMPLERPARAMETERI, SamplerParameteri)             \
    X(SAMPLERPARAMETERF, SamplerParameterf)             \
    X(CREATESHADER, CreateShader)                       \
    X(SHADERSOURCE, ShaderSource)                       \
    X(COMPILESHADER, CompileShader)                     \
    X(GETSHADERIV, GetShaderiv)                         \
    X(GETSHADERINFOLOG, GetShaderInfoLog)               \
    X(CREATEPROGRAM, CreateProgram)                     \
    X(ATTACHSHADER, AttachShader)                       \
    X(LINKPROGRAM, LinkProgram)                         \
    X(GETPROGRAMIV, GetProgramiv)                       \
    X(GETPROGRAMINFOLOG, GetProgramInfoLog)             \
    X(DELETESHADER, DeleteShader)                       \
    X(DELETEPROGRAM, DeleteProgram)                     \
    X(USEPROGRAM, UseProgram)                           \
    X(GETUNIFORMLOCATION, GetUniformLocation)           \
    X(UNIFORM1I, Uniform1i)                             \
    X(UNIFORM1F, Uniform1f)                             \
    X(UNIFORM2F, Uniform2f)                             \
    X(UNIFORM3F, Uniform3f)                             \
    X(UNIFORM4F, Uniform4f)                             \
    X(GENVERTEXARRAYS, GenVertexArrays)                 \
    X(BINDVERTEXARRAY, BindVertexArray)                 \
    X(DELETEVERTEXARRAYS, DeleteVertexArrays)           \
    X(GENBUFFERS, GenBuffers)                           \
    X(BINDBUFFER, BindBuffer)                           \
    X(BUFFERDATA, BufferData)                           \
    X(DELETEBUFFERS, DeleteBuffers)                     \
    X(VERTEXATTRIBPOINTER, VertexAttribPointer)         \
    X(ENABLEVERTEXATTRIBARRAY, EnableVertexAttribArray) \
    X(GENFRAMEBUFFERS, GenFramebuffers)                 \
    X(BINDFRAMEBUFFER, BindFramebuffer)                 \
    X(FRAMEBUFFERTEXTURE2D, FramebufferTexture2D)       \
    X(FRAMEBUFFERRENDERBUFFER, FramebufferRenderbuffer) \
    X(CHECKFRAMEBUFFERSTATUS, CheckFramebufferStatus)   \
    X(DELETEFRAMEBUFFERS, DeleteFramebuffers)           \
    X(GENRENDERBUFFERS, GenRenderbuffers)               \
    X(BINDRENDERBUFFER, BindRenderbuffer)               \
    X(RENDERBUFFERSTORAGE, RenderbufferStorage)         \
    X(DELETERENDERBUFFERS, DeleteRenderbuffers)         \
    X(FINISH, Finish)                                   \
    X(BLITFRAMEBUFFER, BlitFramebuffer)                 \
    X(LINEWIDTH, LineWidth)
// clang-format on

struct TGlFunctions
{
// Turns one list entry into one function pointer member. X(GETSTRING, GetString) becomes
// PFNGLGETSTRINGPROC GetString = nullptr; the type comes from glcorearb.h and carries the
// signature and calling convention. The list gives each name twice because the preprocessor cannot
// change letter case: the upper-case form builds the type, the mixed-case form names the member.
// The member drops the gl prefix, so a call through the global table reads gl.GetString(...). The
// semicolon belongs to the macro because the list puts no separator between its entries. A member
// stays null until LoadGlFunctions sets it, and calling through it before then is undefined.
#define VALMORA_GL_MEMBER(upper, name) PFNGL##upper##PROC name = nullptr;
    // The same list drives the loader, so one new X line both declares a member and has it looked
    // up. It also makes that entry point required, since LoadGlFunctions returns false for any
    // null result. List order is lookup order: if BlitFramebuffer were absent, that name would be
    // reported and LineWidth, listed after it, would not be tried. The two names of an entry must
    // belong to the same function. An upper-case name with no matching type fails to compile, but
    // one that matches another function's type compiles and gives the pointer the wrong signature,
    // because the loader casts whatever address it receives.
    VALMORA_GL_FUNCTIONS(VALMORA_GL_MEMBER)
#undef VALMORA_GL_MEMBER
};

// The table of the current context; filled by CGlContext.
extern TGlFunctions gl;
// Looks every entry point up; false (and the missing name) when one is absent.
bool LoadGlFunctions(void* (*lookup)(const char*), const char** missing);
