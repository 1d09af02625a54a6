// UI sounds.
#include "ui/kit/UISound.h"

namespace {
// Forwards sound ids to one installed function, or drops them without one.
TUISoundHandler g_SoundHandler = nullptr;
}

void PlayUISound(int32_t soundId)
{
    if (g_SoundHandler)
        g_SoundHandler(soundId);
}

void SetUISoundHandler(TUISoundHandler handler) { g_SoundHandler = handler; }
