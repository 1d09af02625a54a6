// Building the software back end's converted-texture files: one palette over all textures, then one file per
// detail level with every texture's level converted through it.
#pragma once

#include "render/SoftwarePalette.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CTexture;

constexpr int32_t SOFT_DETAIL_LEVELS = 3;
// Palette entries for colours (entry 0 stays the transparent texel).
constexpr int32_t SOFT_PALETTE_COLORS = 255;

// A palette of the colours the textures use: median cut of their 5-5-5 histogram (transparent texels left out).
CSoftwarePalette BuildPaletteForTextures(const std::vector<const CTexture*>& textures);
// The distinct colours of entries 1..255 (the palette fills its free entries with copies).
int32_t CountSoftPaletteColors(const CSoftwarePalette& palette);

// The file image of detail level 0..2 (level d drops d top levels). false with a message when two texture names
// share a hash, which would make one stand for the other.
bool BuildSoftTextureFile(const std::vector<const CTexture*>& textures, const CSoftwarePalette& palette, int32_t detail,
                          std::vector<uint8_t>& out, std::string& error);

// The project's default textures (snow, rock, grass, wood, water and a transparent pine), made from noise.
std::vector<std::unique_ptr<CTexture>> MakeDefaultSoftTextures();
