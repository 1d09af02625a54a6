// The display drivers the hardware back end can use.
#pragma once

// Enumerates the display drivers and lets the player choose one when there is more than one.
void ChooseD3DDriverDialog(void* window, void* instance);
