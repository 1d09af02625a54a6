// Level recipes and their height functions.
#include "tools/leveltool/LevelRecipe.h"

#include "core/Random.h"
#include "platform/Files.h"
#include "platform/IniFile.h"

#include <algorithm>
#include <cmath>

namespace {
// Reads a recipe and turns it into a square grid of heights and a matching grid of tree marks,
// both indexed c * size + r. A height is the shape's large form, optionally stepped by a cliff,
// mixed with seeded noise and scaled by the relief; trees come from a second noise field once the
// heights are final. MakeRecipeTerrain relies on the limits that ReadLevelRecipe checks.
// GreyForHeight stands apart and finds the height-map grey for a height.
constexpr int32_t MIN_RECIPE_SIZE = 32;
constexpr int32_t MAX_RECIPE_SIZE = 256;
// The finest octave spans 16 cells and so needs points 0 to 16; with fewer the noise would repeat
// inside the unit square.
constexpr int32_t NOISE_LATTICE = 17;
constexpr double PI = 3.14159265358979;

// Smooth value noise over the unit square from a seeded lattice, three octaves.
class CValueNoise
{
public:
    // Reseeds the game's generator and draws the whole lattice at once, so a later reseed cannot
    // change this field.
    explicit CValueNoise(uint32_t seed)
    {
        GameSeedRand(seed);
        for (double& v : m_Lattice)
            v = static_cast<double>(GameRand()) / 32767.0;
    }
    double At(double u, double v) const
    {
        double sum = 0.0, weight = 1.0, total = 0.0, scale = 4.0;
        for (int octave = 0; octave < 3; ++octave) {
            sum += weight * Smooth(u * scale, v * scale);
            total += weight;
            weight *= 0.5;
            scale *= 2.0;
        }
        return sum / total;
    }

private:
    double Lattice(int32_t i, int32_t j) const
    {
        // The second remainder lifts negative indices into range: -1 becomes 16. Index 17 wraps to
        // 0, which the far edge needs, since u = 1 makes the finest octave ask for it.
        return m_Lattice[static_cast<size_t>(((i % NOISE_LATTICE) + NOISE_LATTICE) % NOISE_LATTICE) * NOISE_LATTICE +
                         static_cast<size_t>(((j % NOISE_LATTICE) + NOISE_LATTICE) % NOISE_LATTICE)];
    }
    double Smooth(double x, double y) const
    {
        const int32_t i = static_cast<int32_t>(std::floor(x)), j = static_cast<int32_t>(std::floor(y));
        const double fx = x - i, fy = y - j;
        // These weights have zero slope at 0 and 1, so neighbouring cells meet without a crease:
        // 0.25 becomes about 0.156, while 0.5 stays 0.5.
        const double sx = fx * fx * (3.0 - 2.0 * fx), sy = fy * fy * (3.0 - 2.0 * fy);
        const double a = Lattice(i, j) + (Lattice(i + 1, j) - Lattice(i, j)) * sx;
        const double b = Lattice(i, j + 1) + (Lattice(i + 1, j + 1) - Lattice(i, j + 1)) * sx;
        return a + (b - a) * sy;
    }
    double m_Lattice[NOISE_LATTICE * NOISE_LATTICE] = {};
};

// The large form of each shape over u, v in 0..1 (the entrance corner at 0, 0), between 0 and 1.
double Shape(ELevelShape shape, double u, double v)
{
    switch (shape) {
    case ELevelShape::Gentle:
        // A broad slope rising away from the entrance, rounded at the top.
        return std::sin(std::min(1.0, (u + v) * 0.5 * 1.15) * PI * 0.5);
    case ELevelShape::Alpine: {
        // A ridge along the far edges, a valley running down the middle to the entrance.
        const double rise = std::pow((u + v) * 0.5, 0.8);
        // On the diagonal u = v this factor is 0.45; it is back near 1 once u and v differ by 0.6.
        const double valley = 1.0 - 0.55 * std::exp(-std::pow((u - v) * 3.2, 2.0));
        const double ridge = std::exp(-std::pow((std::max(u, v) - 0.92) * 6.0, 2.0)) * 0.35;
        return std::clamp(rise * valley + ridge * rise, 0.0, 1.0);
    }
    case ELevelShape::Steep:
        // A peak at the far corner with steep faces.
        return std::pow(std::clamp((u + v) * 0.5, 0.0, 1.0), 0.6);
    }
    return 0.0;
}
} // namespace

// Fields are written before they are checked, so after a false result the recipe may hold rejected
// values and must not be used.
bool ReadLevelRecipe(const std::string& path, TLevelRecipe& recipe)
{
    if (!FileExists(path))
        return false;
    const char* file = path.c_str();
    recipe.name = IniReadString("level", "name", "", file);
    recipe.size = IniReadInt("level", "size", 128, file);
    const std::string shape = IniReadString("level", "shape", "gentle", file);
    recipe.relief = std::atof(IniReadString("level", "relief", "200", file).c_str());
    recipe.roughness = std::atof(IniReadString("level", "roughness", "0.15", file).c_str());
    recipe.seed = static_cast<uint32_t>(IniReadInt("level", "seed", 1, file));
    recipe.cash = IniReadInt("level", "cash", 0, file);
    recipe.treeLine = std::atof(IniReadString("level", "treeline", "0.6", file).c_str());
    recipe.forest = std::atof(IniReadString("level", "forest", "0.4", file).c_str());
    recipe.entranceFlat = IniReadInt("level", "entranceflat", 6, file);
    recipe.heightMap = IniReadInt("level", "heightmap", 0, file) != 0;
    recipe.cliff = std::atof(IniReadString("level", "cliff", "0", file).c_str());
    recipe.cliffWidth = std::atof(IniReadString("level", "cliffwidth", "0.04", file).c_str());
    recipe.cliffShare = std::atof(IniReadString("level", "cliffshare", "0", file).c_str());
    if (shape == "gentle")
        recipe.shape = ELevelShape::Gentle;
    else if (shape == "alpine")
        recipe.shape = ELevelShape::Alpine;
    else if (shape == "steep")
        recipe.shape = ELevelShape::Steep;
    else
        return false;
    // The lower limits on size and cliffWidth also keep two divisors in MakeRecipeTerrain, size -
    // 1 and cliffWidth, above zero.
    return !recipe.name.empty() && recipe.size >= MIN_RECIPE_SIZE && recipe.size <= MAX_RECIPE_SIZE &&
           recipe.relief >= 0.0 && recipe.relief <= 2000.0 && recipe.cliff >= 0.0 && recipe.cliff < 1.0 &&
           recipe.cliffWidth > 0.0 && recipe.cliffWidth <= 1.0 && recipe.cliffShare >= 0.0 && recipe.cliffShare < 1.0;
}

void MakeRecipeTerrain(const TLevelRecipe& recipe, std::vector<double>& heights, std::vector<uint8_t>& forest)
{
    const int32_t n = recipe.size;
    heights.assign(static_cast<size_t>(n) * n, 0.0);
    forest.assign(static_cast<size_t>(n) * n, 0);
    const CValueNoise relief(recipe.seed);
    const CValueNoise trees(recipe.seed * 7919u + 13u);
    const double last = static_cast<double>(n - 1);
    for (int32_t c = 0; c < n; ++c)
        for (int32_t r = 0; r < n; ++r) {
            const double u = c / last, v = r / last;
            double base = Shape(recipe.shape, u, v);
            // With cliff 0.5 and cliffWidth 0.04, t is 0 up to a mean of 0.48 and 1 from 0.52 on;
            // with cliffShare 0.4 a base of 0.5 becomes 0.3 below the band and 0.7 above it.
            if (recipe.cliff > 0.0 && recipe.cliffShare > 0.0) {
                // Smoothstep across the band along the diagonal: below it the slope is squeezed, above it raised.
                const double t = std::clamp(((u + v) * 0.5 - recipe.cliff) / recipe.cliffWidth + 0.5, 0.0, 1.0);
                base = base * (1.0 - recipe.cliffShare) + recipe.cliffShare * t * t * (3.0 - 2.0 * t);
            }
            const double noise = relief.At(u, v) - 0.5;
            // Relief 200, roughness 0.15, base 0.5 and noise 0.25 give 200 * (0.425 + 0.075) =
            // 100. Noise can push low ground under zero, hence the max.
            heights[static_cast<size_t>(c) * n + r] =
                std::max(0.0, recipe.relief * (base * (1.0 - recipe.roughness) + noise * 2.0 * recipe.roughness));
        }
    // The entrance stands on level ground at the first corner.
    const double corner = heights[0];
    for (int32_t c = 0; c < std::min(n, recipe.entranceFlat); ++c)
        for (int32_t r = 0; r < std::min(n, recipe.entranceFlat); ++r)
            heights[static_cast<size_t>(c) * n + r] = corner;
    // Measured after the levelling, so the tree line follows the final ground: with top 200 and
    // treeLine 0.6, cells above 120 stay bare.
    double top = 0.0;
    for (double h : heights)
        top = std::max(top, h);
    for (int32_t c = 0; c < n; ++c)
        for (int32_t r = 0; r < n; ++r) {
            const size_t i = static_cast<size_t>(c) * n + r;
            const bool low = top <= 0.0 || heights[i] <= top * recipe.treeLine;
            // Two cells beyond the level square stay free of trees as well: entranceFlat 6 clears
            // 0 to 7 both ways.
            const bool clear = c < recipe.entranceFlat + 2 && r < recipe.entranceFlat + 2;
            forest[i] = low && !clear && trees.At(c / last, r / last) < recipe.forest ? 1 : 0;
        }
}

// The smallest grey whose read-back height is at least h: for 10, greys 8 to 15 give 8 and grey 16
// gives 16, so 16 is returned. The largest read-back is 254, so greater heights get 255.
uint32_t GreyForHeight(double h)
{
    // The start from a height map takes (the 5-5-5 pixel's high byte) x 2: grey g gives (g >> 3) * 4 + (g >> 6).
    for (uint32_t g = 0; g < 256; ++g) {
        const double back = (static_cast<double>((g >> 3) << 2 | (g >> 6))) * 2.0;
        if (back >= h)
            return g;
    }
    return 255;
}
