// The terrain's texture art made from recipes: snow, rock, forest, moguls, wear, path bases, the edge skirt and
// the marks, and the path shapes as alpha masks drawn from their names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CTexture;

constexpr uint32_t TERRAIN_ART_SIDE = 64;

struct TTextureRecipe
{
    std::string name;    // the table's name, "new_paths\..." for the path bases
    std::string pattern; // snow, rock, trees, moguls, worn, marker, path, edge, grid, tint, specks, patches
    uint32_t colour = 0; // 0xRRGGBB
    std::string detail;  // the pattern's option (a mogul blend side, a wear level, "snowy", ...)
};

// Recipes from text: one "name pattern RRGGBB [detail]" a line, "#" comments. False with a message on a bad line.
bool ParseTextureRecipes(const std::string& text, std::vector<TTextureRecipe>& out, std::string& error);
// A 32-bit mipmapped texture of the recipe (the same pixels for the same recipe).
std::unique_ptr<CTexture> MakeTextureFromRecipe(const TTextureRecipe& recipe);
// The alpha mask of a path shape ("dot0", "t-up3", "crossf", ...): opaque where the path runs.
std::unique_ptr<CTexture> MakePathShape(const std::string& shape);
