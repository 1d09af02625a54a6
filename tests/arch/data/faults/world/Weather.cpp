// A simulation file that reads the clock and the keyboard itself.
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/Keyboard.h"

// PlatformTimeMs() in a comment is no call.
float Humidity() { return static_cast<float>(PlatformTimeMs() % 100u) * 0.01f; }
bool Snowing() { return PlatformIsKeyDown('Q'); }
int32_t TableValue() { return IniReadInt("weather", "humidity", 40, "resort.ini"); }
