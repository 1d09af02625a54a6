// The global art: the font art packs under the global UI folder with their alphabet and text-caret sprites.
#pragma once

#include <cstdint>
#include <vector>

class CSpriteSet;
class CSpriteAnim;

constexpr const char* GLOBAL_ART_FOLDER = "data/ui/global";
constexpr const char* GLOBAL_ART_FONT_PATTERN = "font*.bin";

class CGlobalArt
{
public:
    CGlobalArt() = default;
    CGlobalArt(const CGlobalArt&) = delete;
    CGlobalArt& operator=(const CGlobalArt&) = delete;
    virtual ~CGlobalArt();

    // Walks the global folder and its subfolders (sorted) for font packs and loads each.
    virtual void Load();
    // Brings every pack to the current display pixel format.
    virtual void Refresh();

    // The "Cursor" sprite (text caret) of font pack i, null outside.
    CSpriteAnim* GetItem(int32_t i) const;
    CSpriteAnim* GetAlphabet(int32_t i) const;
    int32_t GetCount() const { return static_cast<int32_t>(m_Fonts.size()); }

private:
    struct TFontArt
    {
        CSpriteSet* pack = nullptr;
        CSpriteAnim* alphabet = nullptr;
        CSpriteAnim* cursor = nullptr;
    };
    std::vector<TFontArt> m_Fonts;
};
