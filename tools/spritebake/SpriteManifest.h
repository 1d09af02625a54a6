// The list of meshes the build bakes to sprites: one line per mesh as the game registers it, with its view-direction
// mode and options. Lines: PATH MODE [frames=N] [step=K] [still]; "#" starts a comment.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TSpriteManifestEntry
{
    std::string m_Path;
    int32_t m_Mode = 2;
    int32_t m_Frames = 0;
    int32_t m_Step = 0;
    bool m_Animated = true;
    int32_t m_Line = 0;
};

// false with the line and the reason in error for anything it does not understand.
bool ParseSpriteManifest(const std::string& text, std::vector<TSpriteManifestEntry>& out, std::string& error);
// The arguments after the path turned into an entry's options (the build passes them on the command line).
bool ParseSpriteOptions(const std::vector<std::string>& words, TSpriteManifestEntry& entry, std::string& error);
