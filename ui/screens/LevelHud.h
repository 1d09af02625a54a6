// Puts the level's heads-up display up when a level starts (the logic layer calls back through its level-screens
// seam; a program that registers nothing runs its levels without one).
#pragma once

void RegisterLevelScreens();
