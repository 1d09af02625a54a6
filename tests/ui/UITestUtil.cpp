// Helpers of the widget kit tests.
#include "tests/ui/UITestUtil.h"

#include "hub/UIActionLayer.h"
#include "render/DibImage.h"
#include "tools/artpack/ArtPackCompiler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

// Builds pack sources and 16-bit surfaces for the widget tests, and checks drawn surfaces against
// reference pictures. Each surface pixel goes through PixelToRgb both when a picture is written
// and when it is compared, so the two sides hold the same widened colours. The comparison writes
// the actual picture before it reads the reference, so a failed test leaves a file to look at. A
// source that does not compile fails the test without stopping it, and the caller goes on with an
// empty pack.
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
    // std::to_string writes six decimals, so 50 becomes "50.000000"; an empty list gives a sprite
    // with no frame lines.
    for (float d : durations)
        s += " frame " + name + "_img duration " + std::to_string(d) + "\n";
    return s + "end\n";
}

TTestSurface::TTestSurface(int32_t width, int32_t height, int32_t bitsPerPixel, uint16_t fill)
    : pixels(static_cast<size_t>(width) * height, fill)
{
    // The view borrows the vector's buffer, so resizing pixels would leave bits dangling, and a
    // copied surface would still view the pixels of its source.
    view.bits = reinterpret_cast<uint8_t*>(pixels.data());
    view.width = width;
    view.height = height;
    // The pitch is in bytes, two per pixel at either depth: 640 pixels give 1280.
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
        // The top bits are repeated in the low ones so that full scale stays full: 63 becomes 252
        // | 3 = 255.
        g = (g << 2) | (g >> 4);
    } else {
        // Every depth other than 16 is read as 5-5-5, and the top bit is ignored.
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
            // SetPixel is given red in the low byte, so red and blue change places: 0xFF0000 is
            // passed as 0x0000FF.
            const uint32_t rgb = PixelToRgb(surface.At(x, y), surface.view.bitsPerPixel);
            // Blank images keep their rows bottom-up, as a BMP file does.
            image->SetPixel(x, surface.view.height - 1 - y, ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | (rgb >> 16));
        }
    return image->SaveFile(path.c_str()) != 0;
}

CScopedDisplayFormat::CScopedDisplayFormat(int32_t format) : m_Saved(g_ScreenDepth) { g_ScreenDepth = format; }
CScopedDisplayFormat::~CScopedDisplayFormat() { g_ScreenDepth = m_Saved; }

bool SaveSurfaceTga(const TTestSurface& surface, const std::string& path)
{
    const int32_t w = surface.view.width, h = surface.view.height;
    // Type 10 is run-length true colour, and the sizes go low byte first: 640 is 0x80, 0x02.
    std::vector<uint8_t> out = {
        0,  0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(w & 0xFF), uint8_t(w >> 8), uint8_t(h & 0xFF), uint8_t(h >> 8),
        24, 0};
    // Rows bottom first, the usual order.
    for (int32_t y = h - 1; y >= 0; --y) {
        int32_t x = 0;
        while (x < w) {
            const uint32_t rgb = PixelToRgb(surface.At(x, y), surface.view.bitsPerPixel);
            int32_t run = 1;
            // A run stays inside its row and stops at 128 pixels, because the packet stores the
            // length less one in seven bits.
            while (x + run < w && run < 128 && PixelToRgb(surface.At(x + run, y), surface.view.bitsPerPixel) == rgb)
                ++run;
            if (run > 1) {
                // The high bit marks a run, so five equal pixels give 0x84 and then one colour as
                // blue, green, red.
                out.push_back(uint8_t(0x80 | (run - 1)));
                out.insert(out.end(), {uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16)});
                x += run;
                continue;
            }
            // A raw packet up to the next run of two.
            int32_t raw = 1;
            // The pixel at x already differs from its neighbour. For colours A B C C this stops at
            // the first C: a raw packet of two, then a run of two.
            while (x + raw < w && raw < 128 &&
                   !(x + raw + 1 < w && PixelToRgb(surface.At(x + raw, y), surface.view.bitsPerPixel) ==
                                            PixelToRgb(surface.At(x + raw + 1, y), surface.view.bitsPerPixel)))
                ++raw;
            out.push_back(uint8_t(raw - 1));
            for (int32_t i = 0; i < raw; ++i) {
                const uint32_t c = PixelToRgb(surface.At(x + i, y), surface.view.bitsPerPixel);
                out.insert(out.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
            }
            x += raw;
        }
    }
    // Binary mode keeps a 0x0A byte from being expanded to a line end on Windows.
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return file.good();
}

void CompareWithReference(const TTestSurface& surface, const std::string& name)
{
    // The length test also keeps size() - 4 from wrapping on short names. The match is
    // case-sensitive, and any other name is saved as BMP.
    const bool tga = name.size() > 4 && name.compare(name.size() - 4, 4, ".tga") == 0;
    auto save = [&](const std::string& path) {
        return tga ? SaveSurfaceTga(surface, path) : SaveSurfaceBmp(surface, path);
    };
    const std::string actual = std::string(VALMORA_UI_TEST_OUTPUT) + "/" + name;
    ASSERT_TRUE(save(actual));
    const std::string reference = std::string(VALMORA_UI_TEST_DATA) + "/" + name;
    // Any value of the variable counts, even "0", and nothing is compared in that run.
    if (getenv("VALMORA_UPDATE_UI_REFERENCES")) {
        ASSERT_TRUE(save(reference));
        return;
    }
    CImageRef image = LoadImageFile(reference.c_str());
    ASSERT_TRUE(image && image->IsLoaded()) << reference;
    ASSERT_EQ(image->GetWidth(), surface.view.width);
    ASSERT_EQ(image->GetHeight(), surface.view.height);
    auto* dib = static_cast<CDibImage*>(image.Get());
    // Differences are counted so that a bad picture gives one failure with a total, not one for
    // each pixel.
    int differences = 0;
    for (int32_t y = 0; y < surface.view.height; ++y)
        for (int32_t x = 0; x < surface.view.width; ++x) {
            uint8_t r, g, b;
            dib->ReadRGB(x, y, r, g, b);
            const uint32_t expected = (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
            if (PixelToRgb(surface.At(x, y), surface.view.bitsPerPixel) != expected)
                ++differences;
        }
    EXPECT_EQ(differences, 0) << "see " << actual;
}
