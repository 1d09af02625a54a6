// The sprite set.
#include "ui/kit/SpriteSet.h"

#include "core/DebugPrintf.h"
#include "platform/Files.h"
#include "render/SurfaceInfo.h"
#include "ui/kit/SpriteAnim.h"

#include <algorithm>

// Holds one parsed art pack together with the playing sprites made from it. Both load paths parse
// into a local pack and move it into m_Pack only on success, then record the display format,
// convert the images and repoint the sprites, in that order. Reload takes the same path from the
// stored file name once the display format has changed. Sprites belong to the set until
// DestroySprite or the destructor deletes them.
int32_t GetDisplayPixelFormat() { return g_ScreenDepth; }

CSpriteSet::~CSpriteSet()
{
    for (CSpriteAnim* sprite : m_Sprites)
        delete sprite;
}

bool CSpriteSet::ReadPack(CArtPack& pack)
{
    std::vector<uint8_t> file;
    // Counts attempts, so a read that fails raises it too.
    ++m_FileReads;
    if (!ReadWholeFile(ResolvePath(m_FileName), file)) {
        DebugPrintf("CSpriteSet: cannot read '%s'\n", m_FileName.c_str());
        return false;
    }
    if (!pack.Parse(file)) {
        DebugPrintf("CSpriteSet: '%s' is not a valid art pack\n", m_FileName.c_str());
        return false;
    }
    return true;
}

bool CSpriteSet::Load(const char* fileName)
{
    if (!fileName || !*fileName)
        return false;
    m_FileName = fileName;
    m_Status = SPRITE_SET_LOADING;
    CArtPack pack;
    if (!ReadPack(pack)) {
        // The failed pack was only a local one, so m_Pack is unchanged and a set that already held
        // sprites goes back to loaded.
        m_Status = m_Pack.GetSprites().empty() ? SPRITE_SET_NOT_LOADED : SPRITE_SET_LOADED;
        return false;
    }
    m_Pack = std::move(pack);
    m_Status = SPRITE_SET_LOADED;
    m_ImagePixelFormat = GetDisplayPixelFormat();
    m_Pack.ConvertImages(m_ImagePixelFormat);
    // Sprites made from the earlier pack are still in m_Sprites, so they are repointed once the
    // new pack is in place.
    RepointSprites();
    return true;
}

bool CSpriteSet::LoadFromMemory(const std::vector<uint8_t>& file)
{
    m_FileName.clear();
    CArtPack pack;
    if (!pack.Parse(file))
        return false;
    m_Pack = std::move(pack);
    m_Status = SPRITE_SET_LOADED;
    m_ImagePixelFormat = GetDisplayPixelFormat();
    m_Pack.ConvertImages(m_ImagePixelFormat);
    RepointSprites();
    return true;
}

CSpriteAnim* CSpriteSet::CreateSprite(const char* name)
{
    if (!IsLoaded())
        return nullptr;
    const int32_t index = m_Pack.FindSprite(name);
    if (index < 0)
        return nullptr;
    auto* sprite = new CSpriteAnim(this, index);
    m_Sprites.push_back(sprite);
    return sprite;
}

void CSpriteSet::DestroySprite(CSpriteAnim* sprite)
{
    const auto found = std::find(m_Sprites.begin(), m_Sprites.end(), sprite);
    if (!sprite || found == m_Sprites.end())
        return;
    // Leaves the list before the delete, so the destructor cannot delete the same sprite again.
    m_Sprites.erase(found);
    delete sprite;
}

void CSpriteSet::Reload()
{
    const int32_t format = GetDisplayPixelFormat();
    if (format == m_ImagePixelFormat)
        return;
    // Stored before the read because both ways out of here, file or in-place conversion, end with
    // the images in this format.
    m_ImagePixelFormat = format;
    if (!m_FileName.empty()) {
        CArtPack pack;
        if (ReadPack(pack)) {
            m_Pack = std::move(pack);
            m_Status = SPRITE_SET_LOADED;
            m_Pack.ConvertImages(format);
            RepointSprites();
            return;
        }
    }
    // No file to read again (or it is gone): the images convert in place, which the image kinds can do both ways.
    m_Pack.ConvertImages(format);
}

void CSpriteSet::RepointSprites()
{
    for (CSpriteAnim* sprite : m_Sprites)
        sprite->Repoint();
}
