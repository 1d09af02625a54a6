// Display driver choice: one OpenGL device serves the whole program, so there is nothing to choose.
#include "render/DisplayDrivers.h"

void ChooseD3DDriverDialog(void* window, void* instance) {}
