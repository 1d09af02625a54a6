// The start-up switches of the command line: the low-detail preset, the texture detail and the lifted building
// prerequisites.
#pragma once

#include <cstdint>

class CSettings;
class CMeshRenderer;

// "-lowdetail" (exactly so written) applies the low-detail preset; "texturedetail = v" with v not 0 sets the
// texture detail to v clamped to 0..1; the word "tarvel" in any case clears requireBuildings.
// Building prerequisites apply (1) unless the command line lifted them; the logic layer reads it.
extern uint8_t g_RequireBuildings;

void ApplyCommandLine(const char* commandLine, CSettings& settings, CMeshRenderer* renderContext,
                      uint8_t& requireBuildings);
