// An art pack in memory: its sprites, frames and images, converted to the display pixel format, and the playing
// sprite instances made from it.
#pragma once

#include "ui/kit/ArtPack.h"

#include <cstdint>
#include <string>
#include <vector>

class CSpriteAnim;

enum ESpriteSetStatus : int32_t {
    SPRITE_SET_NOT_LOADED = 0,
    SPRITE_SET_LOADING = 1,
    SPRITE_SET_LOADED = 2,
};

class CSpriteSet
{
public:
    CSpriteSet() = default;
    CSpriteSet(const CSpriteSet&) = delete;
    CSpriteSet& operator=(const CSpriteSet&) = delete;
    ~CSpriteSet();

    // Reads and validates the whole file and converts its images; false for no name, a file that cannot be read
    // or an invalid pack.
    bool Load(const char* fileName);
    // The same from bytes in memory (no file to re-read: Reload converts the images in place).
    bool LoadFromMemory(const std::vector<uint8_t>& file);
    // A new instance of the first sprite whose name matches without regard to case; null when the pack has no
    // such sprite or is not loaded. The set owns it.
    CSpriteAnim* CreateSprite(const char* name);
    // Deletes an instance this set made (nothing for null or another set's), for a user that shares the set with
    // others and goes before it.
    void DestroySprite(CSpriteAnim* sprite);
    // The instances the set owns now.
    int32_t GetSpriteCount() const { return static_cast<int32_t>(m_Sprites.size()); }
    // Brings the images to the display pixel format: nothing when they are in it already; otherwise the file is
    // read again, validated and swapped in, and every sprite keeps its frame.
    void Reload();

    bool IsLoaded() const { return m_Status == SPRITE_SET_LOADED; }
    int32_t GetStatus() const { return m_Status; }
    const CArtPack& GetPack() const { return m_Pack; }
    const std::string& GetFileName() const { return m_FileName; }
    int32_t GetImagePixelFormat() const { return m_ImagePixelFormat; }
    // How many times the pack file has been read (tests check that Reload reads only on a format change).
    int32_t GetFileReadCount() const { return m_FileReads; }

private:
    bool ReadPack(CArtPack& pack);
    void RepointSprites();

    CArtPack m_Pack;
    int32_t m_Status = SPRITE_SET_NOT_LOADED;
    std::vector<CSpriteAnim*> m_Sprites;
    std::string m_FileName;
    int32_t m_ImagePixelFormat = 15;
    int32_t m_FileReads = 0;
};

// The display pixel format the art is converted to: 15 for a 5-5-5 back buffer, otherwise its bits per pixel.
int32_t GetDisplayPixelFormat();
