// A level recipe: the INI text the level tool turns into a level file, and the terrain it describes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The height functions a recipe can name.
enum class ELevelShape { Gentle, Alpine, Steep };

struct TLevelRecipe
{
    std::string name;   // the file name without extension
    int32_t size = 128; // vertices a side
    ELevelShape shape = ELevelShape::Gentle;
    double relief = 200.0;   // height of the highest point above the lowest
    double roughness = 0.15; // share of the relief that comes from the noise
    uint32_t seed = 1;
    int32_t cash = 0;         // starting cash of the resort
    double treeLine = 0.6;    // forest grows below this share of the relief
    double forest = 0.4;      // share of the possible ground that is forest
    int32_t entranceFlat = 6; // vertices a side of the flat ground at the entrance corner
    bool heightMap = false;   // also write the height-map and foliage bitmaps
    // A band of open cliffs across the fall line (where snow can slide): its place between the entrance (0) and
    // the far corner (1), 0 for none, its width in the same measure and the share of the relief it climbs.
    double cliff = 0.0;
    double cliffWidth = 0.04;
    double cliffShare = 0.0;
};

// Reads [level] of the file; false when the name is missing, the size is outside 32..256 or the shape unknown.
bool ReadLevelRecipe(const std::string& path, TLevelRecipe& recipe);
// The heights H[column][row] (0 at the lowest point) and the forest mask of the recipe; the same recipe gives
// the same terrain.
void MakeRecipeTerrain(const TLevelRecipe& recipe, std::vector<double>& heights, std::vector<uint8_t>& forest);
// The grey level whose height-map pixel gives back about the height h.
uint32_t GreyForHeight(double h);
