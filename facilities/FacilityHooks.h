// What the guests, their route search and the logic layer read of the facilities through their seams: a building's
// provisions, a lift's kind, a jump's line and course and its feeding lift; and the construction menu's maker of
// jumps. Installed once with the facility factory.
#pragma once

void InstallFacilityHooks();
