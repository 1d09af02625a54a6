// Builds art pack files: the writer beside the reader in ArtPack.h, used by the art-pack compiler and the tests.
#pragma once

#include "ui/kit/ArtPack.h"

#include <cstdint>
#include <string>
#include <vector>

class CArtPackWriter
{
public:
    // Adds an image file (any format of the image library); returns its index for TArtPart::image.
    int32_t AddImage(std::vector<uint8_t> imageFile);
    // Sprites are written in the order added (the lookup order).
    TArtSprite& AddSprite(const std::string& name);
    std::vector<TArtSprite>& GetSprites() { return m_Sprites; }
    // The pack: header, tables, sprite, frame and part records, then the image records.
    std::vector<uint8_t> Build() const;

private:
    std::vector<TArtSprite> m_Sprites;
    std::vector<std::vector<uint8_t>> m_Images;
};
