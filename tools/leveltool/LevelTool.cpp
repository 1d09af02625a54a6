// Writes the default levels: each recipe (an INI file) gives a size, a height function, a forest and the starting
// cash; the tool builds the terrain with the game's own logic layer and writes it with the game's level writer,
// and for recipes that ask for it the height-map and foliage bitmaps that a new resort can start from.
//
//   leveltool --out <game folder> [--stamp <file>] <recipe.ini>...
#include "core/ByteWriter.h"
#include "core/Random.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "play/CorvaneLayer.h"
#include "render/DibImage.h"
#include "tools/leveltool/LevelRecipe.h"
#include "world/LevelFile.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool WriteLevel(const TLevelRecipe& recipe, const std::string& out)
{
    std::vector<double> heights;
    std::vector<uint8_t> forest;
    MakeRecipeTerrain(recipe, heights, forest);

    CCorvaneLayer layer(nullptr);
    if (!layer.SetHeightGrid(recipe.size, recipe.size, heights))
        return false;
    CImageRef foliage = CDibImage::CreateBlank(recipe.size, recipe.size, 24);
    for (int32_t c = 0; c < recipe.size; ++c)
        for (int32_t r = 0; r < recipe.size; ++r)
            foliage->SetPixel(c, r, forest[static_cast<size_t>(c) * recipe.size + r] ? 0xFFFFFF : 0);
    layer.SetFoliageMap(foliage);
    GameSeedRand(recipe.seed);
    layer.BuildTerrain(true);
    layer.SetFoliageMap(CImageRef());
    layer.RebuildCellMarks();
    layer.BuildQuadTree();
    layer.SetStartingMoney(recipe.cash);

    CByteWriter writer;
    if (!CLevelFile::Write(layer, writer)) {
        std::fprintf(stderr, "leveltool: the level '%s' could not be written\n", recipe.name.c_str());
        return false;
    }
    const std::string folder = out + "/data/levels";
    if (!CLevelFile::WriteFileSafely(folder, folder + "/" + recipe.name + LEVEL_EXTENSION, writer.Bytes()))
        return false;

    if (recipe.heightMap) {
        // The height map's pixel at (x = row, y = column) gives the height through its 5-5-5 high byte (twice
        // that byte): grey g stores about g / 2.
        const std::string maps = out + "/data/HEIGHT_MAPS";
        CreateDirectoryPath(maps);
        CImageRef image = CDibImage::CreateBlank(recipe.size, recipe.size, 24);
        for (int32_t c = 0; c < recipe.size; ++c)
            for (int32_t r = 0; r < recipe.size; ++r) {
                const double h = heights[static_cast<size_t>(c) * recipe.size + r];
                const uint32_t g = GreyForHeight(h);
                image->SetPixel(r, c, g | g << 8 | g << 16);
            }
        CImageRef trees = CDibImage::CreateBlank(recipe.size, recipe.size, 24);
        for (int32_t c = 0; c < recipe.size; ++c)
            for (int32_t r = 0; r < recipe.size; ++r)
                trees->SetPixel(c, r, forest[static_cast<size_t>(c) * recipe.size + r] ? 0xFFFFFF : 0);
        // The files store their rows bottom up; the images hold them top down as a load gives them back.
        image->FlipVertical();
        trees->FlipVertical();
        if (!image->SaveFile((maps + "/" + recipe.name + ".bmp").c_str()) ||
            !trees->SaveFile((maps + "/" + recipe.name + "_foliage.bmp").c_str())) {
            std::fprintf(stderr, "leveltool: the height map of '%s' could not be written\n", recipe.name.c_str());
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::string out, stamp;
    std::vector<std::string> recipes;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--out" && i + 1 < argc)
            out = argv[++i];
        else if (arg == "--stamp" && i + 1 < argc)
            stamp = argv[++i];
        else
            recipes.push_back(arg);
    }
    if (out.empty() || recipes.empty()) {
        std::fprintf(stderr, "usage: leveltool --out <game folder> [--stamp <file>] <recipe.ini>...\n");
        return 2;
    }
    for (const std::string& path : recipes) {
        TLevelRecipe recipe;
        if (!ReadLevelRecipe(path, recipe)) {
            std::fprintf(stderr, "leveltool: the recipe '%s' is not usable\n", path.c_str());
            return 1;
        }
        if (!WriteLevel(recipe, out))
            return 1;
    }
    if (!stamp.empty())
        std::ofstream(stamp) << "levels\n";
    return 0;
}
