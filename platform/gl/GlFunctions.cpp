/*
 * Fills the global table of OpenGL entry points by passing each listed name to the caller's
 * lookup, and stops at the first that comes back null.
 */
#include "platform/gl/GlFunctions.h"

TGlFunctions gl;

// On false, the entries listed before the missing one are already set, so the table is only partly
// filled.
bool LoadGlFunctions(void* (*lookup)(const char*), const char** missing)
{
// The joined name is a string literal, so the pointer stored in missing stays valid after the
// return.
#define VALMORA_GL_LOAD(upper, name)                                                                                   \
    gl.name = reinterpret_cast<PFNGL##upper##PROC>(lookup("gl" #name));                                                \
    if (!gl.name) {                                                                                                    \
        if (missing)                                                                                                   \
            *missing = "gl" #name;                                                                                     \
        return false;                                                                                                  \
    }
    VALMORA_GL_FUNCTIONS(VALMORA_GL_LOAD)
#undef VALMORA_GL_LOAD
    return true;
}
