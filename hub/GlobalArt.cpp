// The global art.
#include "hub/GlobalArt.h"

#include "platform/Files.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"

CGlobalArt::~CGlobalArt()
{
    // Only the packs are deleted; the alphabet and cursor pointers came from their pack's
    // CreateSprite and are not freed separately.
    for (TFontArt& font : m_Fonts)
        delete font.pack;
}

void CGlobalArt::Load()
{
    const std::string folder = ResolvePath(GLOBAL_ART_FOLDER);
    // Without the folder the list stays empty, so GetItem and GetAlphabet return null for every
    // index.
    if (!DirectoryExists(folder))
        return;
    for (const TDirEntry& entry : ListDirectory(folder, GLOBAL_ART_FONT_PATTERN, true)) {
        if (entry.isDirectory)
            continue;
        TFontArt font;
        font.pack = new CSpriteSet();
        font.pack->Load(entry.path.c_str());
        font.alphabet = font.pack->CreateSprite("Alphabet");
        font.cursor = font.pack->CreateSprite("Cursor");
        // Entries keep the order of the sorted listing, which fixes the index that GetItem and
        // GetAlphabet take.
        m_Fonts.push_back(font);
    }
}

void CGlobalArt::Refresh()
{
    for (TFontArt& font : m_Fonts)
        font.pack->Reload();
}

CSpriteAnim* CGlobalArt::GetItem(int32_t i) const
{
    if (i < 0 || i >= GetCount())
        return nullptr;
    return m_Fonts[static_cast<size_t>(i)].cursor;
}

CSpriteAnim* CGlobalArt::GetAlphabet(int32_t i) const
{
    if (i < 0 || i >= GetCount())
        return nullptr;
    return m_Fonts[static_cast<size_t>(i)].alphabet;
}
