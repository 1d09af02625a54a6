// A test that reaches past the platform layer.
#include <SDL.h>
#include <sys/stat.h>
#include <vector>
