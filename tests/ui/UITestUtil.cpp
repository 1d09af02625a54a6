// Helpers of the widget kit tests.
#include "tests/ui/UITestUtil.h"

#include "core/UIActionLayer.h"
#include "render/DibImage.h"
#include "tools/artpack/ArtPackCompiler.h"

#include <gtest/gtest.h>

std::vector<uint8_t> CompilePack(const std::string& source)
{
    CArtPackCompiler compiler;
    const bool ok = compiler.Compile(source);
    EXPECT_TRUE(ok) << compiler.GetError();
    return ok ? compiler.Build() : std::vector<uint8_t>{};
}

std::string SolidSpriteSource(const std::string& name, int32_t width, int32_t height,
                              const std::vector<float>& durations)
{
    std::string s = "image " + name + "_img " + std::to_string(width) + " " + std::to_string(height) +
                    "\n fill #FF0000\nend\nsprite " + name + "\n";
    for (float d : durations)
        s += " frame " + name + "_img duration " + std::to_string(d) + "\n";
    return s + "end\n";
}

TTestSurface::TTestSurface(int32_t width, int32_t height, int32_t bitsPerPixel, uint16_t fill)
    : pixels(static_cast<size_t>(width) * height, fill)
{
    view.bits = reinterpret_cast<uint8_t*>(pixels.data());
    view.width = width;
    view.height = height;
    view.pitch = width * 2;
    view.bitsPerPixel = bitsPerPixel;
}

uint32_t PixelToRgb(uint16_t p, int32_t bpp)
{
    uint32_t r, g, b;
    if (bpp == 16) {
        r = (p >> 11) & 31;
        g = (p >> 5) & 63;
        b = p & 31;
        g = (g << 2) | (g >> 4);
    } else {
        r = (p >> 10) & 31;
        g = (p >> 5) & 31;
        b = p & 31;
        g = (g << 3) | (g >> 2);
    }
    r = (r << 3) | (r >> 2);
    b = (b << 3) | (b >> 2);
    return (r << 16) | (g << 8) | b;
}

bool SaveSurfaceBmp(const TTestSurface& surface, const std::string& path)
{
    CImageRef image = CreateBlankImage(surface.view.width, surface.view.height, 24);
    for (int32_t y = 0; y < surface.view.height; ++y)
        for (int32_t x = 0; x < surface.view.width; ++x) {
            const uint32_t rgb = PixelToRgb(surface.At(x, y), surface.view.bitsPerPixel);
            // Blank images keep their rows bottom-up, as a BMP file does.
            image->SetPixel(x, surface.view.height - 1 - y, ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | (rgb >> 16));
        }
    return image->SaveFile(path.c_str()) != 0;
}

CScopedDisplayFormat::CScopedDisplayFormat(int32_t format) : m_Saved(g_ScreenDepth) { g_ScreenDepth = format; }
CScopedDisplayFormat::~CScopedDisplayFormat() { g_ScreenDepth = m_Saved; }
