// The sprite manifest.
#include "tools/spritebake/SpriteManifest.h"

#include "scene/SpriteFrames.h"

#include <cstdlib>
#include <sstream>

namespace {

// Splits manifest text into lines and words and turns each line that is not blank into an entry;
// the words after the path go through the option parser that the command line uses as well.
// Parsing stops at the first word it rejects, and for a manifest the line number is put before the
// reason. ParseInt stores a value only when the whole word is a number within the limits, so a
// rejected word leaves the entry's field as it was.
bool ParseInt(const std::string& text, int32_t low, int32_t high, int32_t& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || value < low || value > high)
        return false;
    out = static_cast<int32_t>(value);
    return true;
}

} // namespace

bool ParseSpriteOptions(const std::vector<std::string>& words, TSpriteManifestEntry& entry, std::string& error)
{
    if (words.empty() || !ParseInt(words[0], 0, SPRITE_MODE_COUNT - 1, entry.m_Mode)) {
        error = "a mode 0.." + std::to_string(SPRITE_MODE_COUNT - 1) + " must follow the path";
        return false;
    }
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "still")
            entry.m_Animated = false;
        else if (w.rfind("frames=", 0) == 0 && ParseInt(w.substr(7), 1, 256, entry.m_Frames))
            continue;
        else if (w.rfind("step=", 0) == 0 && ParseInt(w.substr(5), 1, 256, entry.m_Step))
            continue;
        else {
            // Known options with a bad value end up here too: frames=0 is below the limit and
            // step=3x has a trailing letter, so ParseInt refuses both.
            error = "unknown option '" + w + "'";
            return false;
        }
    }
    return true;
}

bool ParseSpriteManifest(const std::string& text, std::vector<TSpriteManifestEntry>& out, std::string& error)
{
    out.clear();
    std::istringstream lines(text);
    std::string line;
    int32_t number = 0;
    while (std::getline(lines, line)) {
        ++number;
        // Cutting at the hash allows a comment after an entry; a line with nothing else is skipped
        // below but still counted.
        if (const size_t hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::vector<std::string> parts;
        for (std::string w; words >> w;)
            parts.push_back(w);
        if (parts.empty())
            continue;
        TSpriteManifestEntry entry;
        entry.m_Path = parts[0];
        entry.m_Line = number;
        std::string why;
        if (!ParseSpriteOptions({parts.begin() + 1, parts.end()}, entry, why)) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
        out.push_back(entry);
    }
    return true;
}
