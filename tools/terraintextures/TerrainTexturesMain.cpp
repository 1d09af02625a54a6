// terraintextures: writes the terrain's ".bin" textures into <game folder>/data/textures from a recipe file,
// and the path shapes into data/textures/paths.
#include "platform/Files.h"
#include "render/Texture.h"
#include "terrain/TerrainTextures.h"
#include "tools/terraintextures/TerrainTextureArt.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

// Checks the complete recipe list against the texture table before the first folder or texture is
// written, so a bad list leaves the output untouched. Returns 2 for wrong usage and 1 for any
// other failure.
int main(int argc, char** argv)
{
    std::string out, recipes, stamp;
    // Options come in pairs of name and value; an unknown name is skipped with its value, and a
    // last option without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--out"))
            out = argv[i + 1];
        else if (!std::strcmp(argv[i], "--recipes"))
            recipes = argv[i + 1];
        else if (!std::strcmp(argv[i], "--stamp"))
            stamp = argv[i + 1];
    }
    if (out.empty() || recipes.empty()) {
        fprintf(stderr, "usage: terraintextures --out <game folder> --recipes <file> [--stamp <file>]\n");
        return 2;
    }
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(recipes, bytes)) {
        fprintf(stderr, "terraintextures: cannot read '%s'\n", recipes.c_str());
        return 1;
    }
    std::vector<TTextureRecipe> list;
    std::string error;
    if (!ParseTextureRecipes(std::string(bytes.begin(), bytes.end()), list, error)) {
        fprintf(stderr, "terraintextures: %s: %s\n", recipes.c_str(), error.c_str());
        return 1;
    }
    // Every name of the table needs its recipe, and a recipe names a texture of the table.
    std::set<std::string> wanted;
    for (int32_t i = 0; i < TERRAIN_TEXTURE_COUNT; ++i)
        wanted.insert(TerrainTextureName(i));
    // Each match is erased from the set, so a second recipe of the same name fails just like an
    // unknown one. What remains afterwards has no recipe.
    for (const TTextureRecipe& r : list)
        if (!wanted.erase(r.name)) {
            fprintf(stderr, "terraintextures: '%s' is not a terrain texture or comes twice\n", r.name.c_str());
            return 1;
        }
    if (!wanted.empty()) {
        fprintf(stderr, "terraintextures: no recipe for '%s'\n", wanted.begin()->c_str());
        return 1;
    }
    const std::string folder = out + "/data/textures/";
    if (!CreateDirectoryPath(folder + "new_paths") || !CreateDirectoryPath(folder + "paths")) {
        fprintf(stderr, "terraintextures: cannot make the folders under '%s'\n", folder.c_str());
        return 1;
    }
    // Takes the stem by value because it rewrites the table's backslashes as slashes. A null
    // texture is reported in the same way as a failed write.
    auto save = [&](CTexture* texture, std::string stem) {
        std::replace(stem.begin(), stem.end(), '\\', '/');
        const std::string path = folder + stem + ".bin";
        if (!texture || !texture->SaveBin(path.c_str(), 0)) {
            fprintf(stderr, "terraintextures: cannot write '%s'\n", path.c_str());
            return false;
        }
        return true;
    };
    // The temporary unique_ptr lives until the full expression ends, so the raw pointer stays
    // valid throughout save.
    for (const TTextureRecipe& r : list)
        if (!save(MakeTextureFromRecipe(r).get(), r.name))
            return 1;
    for (const std::string& shape : PathShapeNames())
        if (!save(MakePathShape(shape).get(), "paths/" + shape))
            return 1;
    // Written last, so a new stamp means that every texture was saved.
    if (!stamp.empty()) {
        const char done[] = "done\n";
        if (!WriteFileAtomic(stamp, done, sizeof(done) - 1)) {
            fprintf(stderr, "terraintextures: cannot write '%s'\n", stamp.c_str());
            return 1;
        }
    }
    return 0;
}
