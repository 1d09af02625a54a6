// Helpers of the widget kit tests: packs compiled from pack sources, 16-bit surfaces and their pictures.
#pragma once

#include "render/Image.h"
#include "ui/kit/SpriteSet.h"

#include <cstdint>
#include <string>
#include <vector>

// The pack compiled from a pack source; fails the current test when the source does not compile.
std::vector<uint8_t> CompilePack(const std::string& source);

// A solid, fully opaque image of one colour and a sprite over it: frames of the given durations (ms), each with
// a hit rectangle covering the image.
std::string SolidSpriteSource(const std::string& name, int32_t width, int32_t height,
                              const std::vector<float>& durations);

// A 16-bit target with its own pixels.
struct TTestSurface
{
    TTestSurface(int32_t width, int32_t height, int32_t bitsPerPixel, uint16_t fill = 0);
    TSurfaceView view;
    std::vector<uint16_t> pixels;
    uint16_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * view.width + x]; }
};

// 0xRRGGBB of a 15- or 16-bit pixel, channels widened as the image library does.
uint32_t PixelToRgb(uint16_t pixel, int32_t bitsPerPixel);
// Writes the surface as a 24-bit BMP.
bool SaveSurfaceBmp(const TTestSurface& surface, const std::string& path);
// Writes the surface as a run-length 24-bit TGA: small reference pictures of flat UI art.
bool SaveSurfaceTga(const TTestSurface& surface, const std::string& path);
// Compares the surface with the checked-in picture tests/ui/data/<name> (BMP or TGA by the name's extension),
// after writing it to the test output folder; VALMORA_UPDATE_UI_REFERENCES=1 rewrites the reference instead.
void CompareWithReference(const TTestSurface& surface, const std::string& name);
// The display pixel format for the scope of a test.
class CScopedDisplayFormat
{
public:
    explicit CScopedDisplayFormat(int32_t format);
    ~CScopedDisplayFormat();

private:
    int32_t m_Saved;
};
