// The table of converted software textures (found by name hash), its palette, the converted-texture file
// "%stexture%i.bin" and the conversion of a CTexture into 8-bit form.
#pragma once

#include "render/SoftwarePalette.h"
#include "render/SoftwareTexture.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CTexture;

constexpr int32_t MAX_SOFTWARE_TEXTURES = 512;
// Largest side of a texture record in the converted file.
constexpr uint32_t MAX_SOFT_TEXTURE_SIDE = 4096;
// Bytes of a texture record before its texels: flag, hash and the 28-byte image header.
constexpr uint32_t SOFT_TEXTURE_RECORD_HEADER_BYTES = 4 + 4 + 28;
constexpr uint32_t SOFT_TEXTURE_FILE_HEADER_BYTES = 8 + SOFT_PALETTE_BLOCK_BYTES;

class CSoftwareTextureTable
{
public:
    CSoftwareTextureTable();
    ~CSoftwareTextureTable();
    CSoftwareTextureTable(const CSoftwareTextureTable&) = delete;
    CSoftwareTextureTable& operator=(const CSoftwareTextureTable&) = delete;

    // n | ((7 + sum of i x upper(s[i - 1])) << 8), characters as signed bytes.
    static int32_t ComputeNameHash(const char* name);

    // The software texture of a texture: an entry of the same name, else a new conversion of its top level
    // (reloading its pixels from its file when it holds none); null when it cannot be had or the table is full.
    CSoftwareTexture* FindOrConvert(CTexture* texture);
    // The 8-bit form of a texture's level through this table's palette; false when the texture holds no pixels.
    bool ConvertTexture(const CTexture& texture, uint32_t level, TSoftImage8& out) const;

    // Reads "<prefix>texture<min(detail, 2)>.bin"; without it (or when it is malformed) the built-in palette is
    // made and false returned.
    bool LoadPrecomputedTextures(const char* prefix, int32_t detail);
    // The file image: replaces the palette (re-mapping textures converted at run time) and adds the textures
    // whose hashes are not in the table yet. false (nothing changed) when it is malformed.
    bool LoadFromMemory(const uint8_t* data, size_t size);
    // The file image of the whole table.
    void SaveToMemory(std::vector<uint8_t>& out) const;

    // Adds a texture (the converter tool); null when the table is full.
    CSoftwareTexture* Add(TSoftImage8&& image, bool transparent, int32_t nameHash, const char* name);
    CSoftwareTexture* FindByHash(int32_t nameHash) const;
    // Replaces the palette and rebuilds its tables; textures converted at run time keep their colours.
    void SetPalette(const CSoftwarePalette& palette);
    // The built-in palette unless a palette was set or loaded.
    void EnsurePalette();
    // Deletes every software texture (program end, tests).
    void Clear();

    int32_t GetCount() const { return static_cast<int32_t>(m_Textures.size()); }
    CSoftwareTexture* Get(int32_t index) const { return m_Textures[static_cast<size_t>(index)].get(); }
    const CSoftwarePalette& GetPalette() const { return *m_Palette; }

private:
    void RemapRuntimeTextures(const CSoftwarePalette& oldPalette);

    std::vector<std::unique_ptr<CSoftwareTexture>> m_Textures;
    // Kept at one address: the software textures point at it.
    std::unique_ptr<CSoftwarePalette> m_Palette;
};

// The one table of the program.
CSoftwareTextureTable& GetSoftwareTextureTable();
