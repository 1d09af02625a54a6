// UI sounds: widgets hand their sound ids to the program's sound player.
#pragma once

#include <cstdint>

using TUISoundHandler = void (*)(int32_t soundId);

// Plays a sound id through the installed player (the sound manager's play-by-id); nothing without one.
void PlayUISound(int32_t soundId);
// Installs the player; null removes it.
void SetUISoundHandler(TUISoundHandler handler);
