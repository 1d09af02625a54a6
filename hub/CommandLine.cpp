// The command line's start-up switches.
#include "hub/CommandLine.h"

#include "core/Settings.h"
#include "core/TextScanner.h"
#include "scene/MeshRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The building prerequisites apply until the command line lifts them.
uint8_t g_RequireBuildings = 1;

void ApplyCommandLine(const char* commandLine, CSettings& settings, CMeshRenderer* renderContext,
                      uint8_t& requireBuildings)
{
    const char* text = commandLine ? commandLine : "";
    {
        CTextScanner scanner(text, ",=", "//", TEXT_SCANNER_KEY_TOKEN_SIZE);
        scanner.NextToken(); // the program
        for (const char* token = scanner.NextToken(); *token; token = scanner.NextToken())
            if (strcmp(token, "-lowdetail") == 0)
                settings.m_Display.SetLowDetail();
    }
    const float detail = ReadKeyFloat(text, "texturedetail");
    if (detail != 0.0f && std::isfinite(detail)) {
        // The render context gets the clamped value too: a detail above 1 means nothing to the texture loaders.
        const float clamped = std::clamp(detail, 0.0f, 1.0f);
        settings.m_Display.textureDetail = clamped;
        if (renderContext)
            renderContext->m_TextureDetail = clamped;
    }
    if (HasKey(text, "tarvel"))
        requireBuildings = 0;
}
