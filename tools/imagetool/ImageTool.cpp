// imagetool: turns the project's RGBA art (TGA or BMP) into "QZ" and "Q2" images and ".bin" textures with the
// engine's own classes, and prints the headers of any of them.
#include "core/ByteReader.h"
#include "platform/DebugOutput.h"
#include "platform/Files.h"
#include "render/DibImage.h"
#include "render/HiColorImage.h"
#include "render/Image.h"
#include "render/RleImage.h"
#include "render/Texture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs one command per call: three make a file from art and the fourth describes an existing file.
// The commands share no state; each reads its input whole through ReadArt. The two image commands
// go on through LoadArt to a 24-bit picture, which they draw into an empty image of the wanted
// kind and save, while the texture command hands the raw bytes to CTexture. The reading helpers
// print their own message on failure, so their callers just return 1; wrong usage returns 2.
int Usage()
{
    fprintf(stderr, "usage:\n"
                    "  imagetool qz <art.tga|art.bmp> <out> [--packed] [--colors N] [--dither] [--format 15|16]\n"
                    "  imagetool q2 <art.tga|art.bmp> <out>\n"
                    "  imagetool bin <art.tga|art.bmp> <out.bin> [--jpeg] [--request HEX] [--marks HEX]\n"
                    "  imagetool dump <file>\n");
    return 2;
}

bool HasOption(int argc, char** argv, const char* name)
{
    for (int i = 0; i < argc; ++i)
        if (strcmp(argv[i], name) == 0)
            return true;
    return false;
}

// The argument after the first match, or null. The loop stops one short, so a name given last,
// with no value behind it, counts as absent and the caller keeps its default.
const char* OptionValue(int argc, char** argv, const char* name)
{
    for (int i = 0; i + 1 < argc; ++i)
        if (strcmp(argv[i], name) == 0)
            return argv[i + 1];
    return nullptr;
}

bool ReadArt(const char* path, std::vector<uint8_t>& data)
{
    if (!ReadWholeFile(ResolvePath(path), data)) {
        fprintf(stderr, "imagetool: cannot read '%s'\n", path);
        return false;
    }
    return true;
}

// The art as a 24-bit image with its alpha plane, top row first.
CImageRef LoadArt(const char* path)
{
    std::vector<uint8_t> data;
    if (!ReadArt(path, data))
        return CImageRef();
    CImageRef image = CreateImageFromMemory(data.data(), data.size());
    // A 32-bit TGA passes this test too, because its alpha sits in a separate plane and the depth
    // stays 24; images of other depths are turned away.
    if (!image || !image->IsLoaded() || image->GetDepth() != 24) {
        fprintf(stderr, "imagetool: '%s' is not 24- or 32-bit TGA or 24-bit BMP art\n", path);
        return CImageRef();
    }
    return image;
}

int MakeRle(int argc, char** argv)
{
    CImageRef art = LoadArt(argv[2]);
    if (!art)
        return 1;
    CImageRef image = CRleImage::CreateEmpty();
    // A borrowed pointer for the setters of CRleImage; image keeps the ownership and must outlive
    // it.
    CRleImage* rle = static_cast<CRleImage*>(image.Get());
    if (const char* format = OptionValue(argc, argv, "--format"))
        rle->SetPixelFormat(atoi(format));
    if (const char* colors = OptionValue(argc, argv, "--colors"))
        rle->SetPaletteSize(atoi(colors));
    // Either route fills the target and returns zero on failure, in which case nothing is saved.
    const int converted = HasOption(argc, argv, "--dither") ? art->ConvertTo(image, TImageRect{}, TImageRect{})
                                                            : art->DrawAt(image, 0, 0);
    if (!converted) {
        fprintf(stderr, "imagetool: conversion of '%s' failed\n", argv[2]);
        return 1;
    }
    rle->SetPacked(HasOption(argc, argv, "--packed"));
    if (!image->SaveFile(argv[3])) {
        fprintf(stderr, "imagetool: cannot write '%s'\n", argv[3]);
        return 1;
    }
    return 0;
}

int MakeHiColor(char** argv)
{
    CImageRef art = LoadArt(argv[2]);
    if (!art)
        return 1;
    CImageRef image = CHiColorImage::CreateEmpty();
    // A failed draw ends the test before SaveFile runs, so no file is written then; one message
    // covers both failures.
    if (!art->DrawAt(image, 0, 0) || !image->SaveFile(argv[3])) {
        fprintf(stderr, "imagetool: cannot make '%s'\n", argv[3]);
        return 1;
    }
    return 0;
}

int MakeTexture(int argc, char** argv)
{
    std::vector<uint8_t> data;
    if (!ReadArt(argv[2], data))
        return 1;
    // Option values here are hexadecimal with or without "0x", so "--request 113" equals this
    // default.
    uint32_t request = 0x113;
    if (const char* value = OptionValue(argc, argv, "--request"))
        request = static_cast<uint32_t>(strtoul(value, nullptr, 16));
    CTexture texture;
    const bool loaded = DetectImageFormat(data.data(), data.size()) == IMAGE_FORMAT_BMP
                            ? texture.LoadBitmapFromMemory(data.data(), data.size(), argv[2], request)
                            : texture.LoadTargaFromMemory(data.data(), data.size(), argv[2], request);
    if (!loaded) {
        fprintf(stderr, "imagetool: '%s' is not a texture source\n", argv[2]);
        return 1;
    }
    // The source marks would make the engine re-read the art instead of the ".bin".
    uint32_t flags = texture.GetFlags() & ~(TEXTURE_FROM_TGA | TEXTURE_FROM_BMP);
    // Marks are added after the source bits are cleared, and can set bits but not clear them:
    // flags 0x4 with "--marks 10" become 0x14.
    if (const char* marks = OptionValue(argc, argv, "--marks"))
        flags |= static_cast<uint32_t>(strtoul(marks, nullptr, 16));
    texture.SetFlags(flags);
    if (!texture.SaveBin(argv[3], HasOption(argc, argv, "--jpeg") ? 1 : 0)) {
        fprintf(stderr, "imagetool: cannot write '%s'\n", argv[3]);
        return 1;
    }
    return 0;
}

// Tries the bytes as an image first and as a texture only when no image format is recognised, so a
// damaged image is reported as malformed and not retried as a texture. An image that exists but
// did not load still has its header printed.
int Dump(const char* path)
{
    std::vector<uint8_t> data;
    if (!ReadArt(path, data))
        return 1;
    const EImageFormat format = DetectImageFormat(data.data(), data.size());
    // Indexed by the EImageFormat value, so the order must follow the enumerators, and a new
    // format needs its name here.
    static const char* kNames[] = {
        "BMP", "TIFF", "QZ paletted run-length", "Q2 16-bit run-length", "TGA", "TGA run-length", "not an image"};
    if (format != IMAGE_FORMAT_INVALID) {
        CImageRef image = CreateImageFromMemory(data.data(), data.size());
        printf("%s: %s, %zu bytes\n", path, kNames[format], data.size());
        if (!image) {
            printf("  malformed\n");
            return 1;
        }
        TImageRect bounds;
        image->GetContentBounds(bounds);
        printf("  size %d x %d, depth %d, pitch %d, flags 0x%x%s\n", image->GetWidth(), image->GetHeight(),
               image->GetDepth(), image->GetPitch(), image->GetFlags(), image->IsLoaded() ? "" : " (not loaded)");
        printf("  content bounds (%d, %d) - (%d, %d)\n", bounds.x0, bounds.y0, bounds.x1, bounds.y1);
        // The casts rest on the detected format: the two run-length classes with their own type
        // are taken out first, and what remains is treated as a CDibImage. An image class of
        // another type needs its own branch before the last one.
        if (format == IMAGE_FORMAT_RLE) {
            const CRleImage* rle = static_cast<const CRleImage*>(image.Get());
            // The packing mark is read from byte 14 of the file itself; the size test keeps a
            // shorter file from being read past its end.
            printf("  %s rows, %d palette entries, stored %s\n", rle->IsCoded() ? "coded" : "raw",
                   rle->GetPaletteCount(), data.size() > 14 && data[14] ? "bit-packed" : "plain");
        } else if (format == IMAGE_FORMAT_HICOLOR) {
            printf("  %s rows\n", static_cast<const CHiColorImage*>(image.Get())->IsCoded() ? "coded" : "raw");
        } else if (static_cast<const CDibImage*>(image.Get())->HasAlpha()) {
            printf("  alpha plane\n");
        }
        return 0;
    }
    CTexture texture;
    if (!texture.ParseBin(nullptr, data.data(), data.size(), false, true)) {
        printf("%s: neither an image nor a texture file\n", path);
        return 1;
    }
    CByteReader r(data);
    const uint16_t version = r.ReadU16();
    printf("%s: texture, version 0x%x, compression 0x%x (%s), %zu bytes\n", path, version, texture.GetCompression(),
           texture.GetCompression() == TEXTURE_COMPRESSION_JPEG ? "JPEG levels" : "raw", data.size());
    printf("  name '%s', %u x %u, %u bytes per texel\n", texture.GetName(), texture.GetWidth(), texture.GetHeight(),
           texture.GetBytesPerPixel());
    printf("  masks red 0x%08x green 0x%08x blue 0x%08x alpha 0x%08x\n", texture.GetRedMask(), texture.GetGreenMask(),
           texture.GetBlueMask(), texture.GetAlphaMask());
    printf("  flags 0x%08x, transparent colour 0x%08x\n", texture.GetFlags(), texture.GetTransparentColor());
    printf("  %u levels, level 0 %u bytes, total %u bytes, values %d %d, text '%s'\n", texture.GetMipCount(),
           texture.GetLevel0Bytes(), texture.GetTotalBytes(), texture.GetValueA(), texture.GetValueB(),
           texture.GetExtraText().c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // This makes argv[2] usable for "dump"; the other commands also need an output path in
    // argv[3], hence the second check below. "imagetool qz a.tga" has argc 3 and ends in the usage
    // text.
    if (argc < 3)
        return Usage();
    const std::string command = argv[1];
    if (command == "dump")
        return Dump(argv[2]);
    if (argc < 4)
        return Usage();
    if (command == "qz")
        return MakeRle(argc, argv);
    if (command == "q2")
        return MakeHiColor(argv);
    if (command == "bin")
        return MakeTexture(argc, argv);
    return Usage();
}
