// softtextures: writes the software back end's converted-texture files "data/textures/texture0.bin" ..
// "texture2.bin" from the project's textures (".bin", ".tga" or ".bmp"), or from its default set.
#include "core/StringUtil.h"
#include "platform/Files.h"
#include "render/Texture.h"
#include "tools/softtextures/SoftTextureSet.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Turns the command line into a list of textures, builds one palette over the whole list and
// writes one converted file for each detail level. The built-in set comes first when asked for,
// then the named files in the order given. Palette building must wait until every texture is
// loaded, because its colours are shared by all the files. A bad command line ends with status 2
// and a failed step with status 1.
int Usage()
{
    fprintf(stderr, "usage: softtextures --out <game folder> [--defaults] [texture.bin|.tga|.bmp ...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string out;
    bool defaults = false;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        // An "--out" with nothing after it fails this test and falls through to the '-' case, so
        // it ends in the usage text.
        if (!strcmp(argv[i], "--out") && i + 1 < argc)
            out = argv[++i];
        else if (!strcmp(argv[i], "--defaults"))
            defaults = true;
        else if (argv[i][0] == '-')
            return Usage();
        else
            inputs.push_back(argv[i]);
    }
    // "--defaults" and named files may be combined, but at least one of them has to supply a
    // texture.
    if (out.empty() || (!defaults && inputs.empty()))
        return Usage();

    std::vector<std::unique_ptr<CTexture>> textures;
    if (defaults)
        textures = MakeDefaultSoftTextures();
    for (const std::string& name : inputs) {
        std::vector<uint8_t> data;
        if (!ReadWholeFile(name, data)) {
            fprintf(stderr, "softtextures: cannot read '%s'\n", name.c_str());
            return 1;
        }
        auto t = std::make_unique<CTexture>();
        bool ok;
        // Only the two image formats are chosen by file ending, in any letter case. Every other
        // name is parsed as ".bin".
        if (EndsWithNoCase(name, ".tga"))
            ok = t->LoadTargaFromMemory(data.data(), data.size(), name.c_str(), 0x13);
        else if (EndsWithNoCase(name, ".bmp"))
            ok = t->LoadBitmapFromMemory(data.data(), data.size(), name.c_str(), 0x13);
        else
            ok = t->ParseBin(nullptr, data.data(), data.size(), false, true);
        if (!ok || !t->HasPixels()) {
            fprintf(stderr, "softtextures: '%s' is not a texture\n", name.c_str());
            return 1;
        }
        textures.push_back(std::move(t));
    }
    // These pointers are borrowed: the textures vector keeps ownership and must outlive the list.
    std::vector<const CTexture*> list;
    for (const auto& t : textures)
        list.push_back(t.get());
    const CSoftwarePalette palette = BuildPaletteForTextures(list);
    const std::string folder = out + "/data/textures";
    if (!CreateDirectoryPath(folder)) {
        fprintf(stderr, "softtextures: cannot make '%s'\n", folder.c_str());
        return 1;
    }
    for (int32_t detail = 0; detail < SOFT_DETAIL_LEVELS; ++detail) {
        std::vector<uint8_t> file;
        std::string error;
        // A failure here or in the write below stops the run, but files already written for lower
        // detail levels stay on disk.
        if (!BuildSoftTextureFile(list, palette, detail, file, error)) {
            fprintf(stderr, "softtextures: %s\n", error.c_str());
            return 1;
        }
        const std::string name = folder + "/texture" + std::to_string(detail) + ".bin";
        if (!WriteFileAtomic(name, file.data(), file.size())) {
            fprintf(stderr, "softtextures: cannot write '%s'\n", name.c_str());
            return 1;
        }
    }
    printf("softtextures: %zu textures, %d colours\n", list.size(), CountSoftPaletteColors(palette));
    return 0;
}
