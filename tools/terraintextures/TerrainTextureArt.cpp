/*
 * Paints 64 by 64 terrain textures in floating point and turns them into 32-bit textures. A
 * recipe's name seeds the game's shared random generator, the noise lattice is filled from it, and
 * the painter chosen by the pattern then writes to a canvas, often a snow ground first and the
 * pattern mixed over it. Path shapes take a shorter way: their name is decoded into bits and drawn
 * as a mask, with no random numbers. Both ways end in the same packing step. Seeding has to come
 * before the noise is built, because both the noise and several painters draw from that one
 * generator.
 */
#include "tools/terraintextures/TerrainTextureArt.h"

#include "core/Random.h"
#include "render/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

constexpr uint32_t N = TERRAIN_ART_SIDE;

// Float colour planes that painters layer on. Both writers wrap coordinates with % N, so x = 64
// lands in column 0 and a shape that crosses a side continues on the opposite one.
struct TCanvas
{
    // One value per pixel, row after row, nominally 0..1. A new canvas is opaque black; values
    // outside the range are only clamped when the texture is packed.
    std::vector<float> r, g, b, a;
    TCanvas() : r(N * N), g(N * N), b(N * N), a(N * N, 1.0f) {}
    // Replaces the pixel, alpha included: leaving out ca makes it opaque again.
    void Set(uint32_t x, uint32_t y, float cr, float cg, float cb, float ca = 1.0f)
    {
        const size_t i = static_cast<size_t>(y % N) * N + x % N;
        r[i] = cr;
        g[i] = cg;
        b[i] = cb;
        a[i] = ca;
    }
    // Moves the colour towards the given one by t, where 0 keeps the old colour and 1 replaces it.
    // Alpha stays as it was, so layers mixed over an opaque ground remain opaque.
    void Mix(uint32_t x, uint32_t y, float cr, float cg, float cb, float t)
    {
        const size_t i = static_cast<size_t>(y % N) * N + x % N;
        r[i] += (cr - r[i]) * t;
        g[i] += (cg - g[i]) * t;
        b[i] += (cb - b[i]) * t;
    }
};

// 32-bit FNV-1a over the bytes of the name. The cast to uint8_t keeps the result the same whether
// char is signed or not, and the unsigned multiplication may wrap.
uint32_t Seed(const std::string& name)
{
    uint32_t h = 2166136261u;
    for (char c : name)
        h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    return h;
}

// Advances the shared generator, so adding or moving a call changes every later random value in
// the same texture.
float Rand01() { return static_cast<float>(GameRand()) / GAME_RAND_MAX; }

// Tileable value noise of a few octaves, 0..1.
struct TNoise
{
    // One square lattice per octave with 4, 8, 16 and 32 cells a side. Over 64 pixels that puts
    // the lattice points 16, 8, 4 and 2 pixels apart.
    std::vector<float> grid[4];
    TNoise()
    {
        for (int32_t o = 0; o < 4; ++o) {
            const uint32_t cells = 4u << o;
            grid[o].resize(cells * cells);
            for (float& v : grid[o])
                v = Rand01();
        }
    }
    // Blends the four lattice values around the point in each octave and sums the octaves at half
    // the strength of the one before. The lattice wraps, so the result repeats every N units in x
    // and y.
    float At(float x, float y) const
    {
        float sum = 0.0f, weight = 0.0f, amp = 1.0f;
        for (int32_t o = 0; o < 4; ++o) {
            const uint32_t cells = 4u << o;
            const float fx = x / N * cells, fy = y / N * cells;
            const int32_t x0 = static_cast<int32_t>(std::floor(fx)), y0 = static_cast<int32_t>(std::floor(fy));
            const float tx = fx - x0, ty = fy - y0;
            // Wraps lattice indices, negative ones too. Mixing int32_t with uint32_t makes the
            // remainder unsigned, which still works because cells is a power of two: with 4 cells,
            // -1 becomes 4294967295 and its remainder is 3, the last column.
            auto v = [&](int32_t i, int32_t j) {
                return grid[o]
                           [static_cast<size_t>(((j % cells) + cells) % cells) * cells + ((i % cells) + cells) % cells];
            };
            // Smoothstep weights have zero slope at both ends, so no creases show along the
            // lattice lines. A fraction of 0.25 becomes 0.0625 * 2.5 = 0.156.
            const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
            const float top = v(x0, y0) + (v(x0 + 1, y0) - v(x0, y0)) * sx;
            const float bottom = v(x0, y0 + 1) + (v(x0 + 1, y0 + 1) - v(x0, y0 + 1)) * sx;
            sum += (top + (bottom - top) * sy) * amp;
            weight += amp;
            amp *= 0.5f;
        }
        // The weights add up to 1 + 0.5 + 0.25 + 0.125 = 1.875; dividing by the sum brings the
        // result back to 0..1.
        return sum / weight;
    }
};

// Splits 0xRRGGBB into fractions: 0xFF8000 gives 1.0, 0.502 and 0.0.
void Channels(uint32_t colour, float& r, float& g, float& b)
{
    r = ((colour >> 16) & 255) / 255.0f;
    g = ((colour >> 8) & 255) / 255.0f;
    b = (colour & 255) / 255.0f;
}

// Snow: the recipe's colour with soft noise and a few glints.
void PaintSnow(TCanvas& c, const TNoise& noise, uint32_t colour)
{
    float r, g, b;
    Channels(colour, r, g, b);
    for (uint32_t y = 0; y < N; ++y)
        for (uint32_t x = 0; x < N; ++x) {
            // Noise darkens the colour by at most a tenth. Blue gets a small lift afterwards,
            // capped at 1, which keeps the shaded parts cool.
            const float shade = 0.90f + 0.10f * noise.At(static_cast<float>(x), static_cast<float>(y));
            c.Set(x, y, r * shade, g * shade, std::min(1.0f, b * shade + 0.02f));
        }
    for (int32_t i = 0; i < 24; ++i)
        c.Set(GameRand() % N, GameRand() % N, 1.0f, 1.0f, 1.0f);
}

// Mogul bumps: shaded round humps over the cell, faded out towards the sides without moguls.
void PaintMoguls(TCanvas& c, const std::string& sides)
{
    // "full" opens all four sides. Any other text is searched for the letters l, r, b and t, so
    // "lt" opens left and top, and an empty text fades towards every side.
    const bool full = sides == "full";
    auto open = [&](char side) { return full || sides.find(side) != std::string::npos; };
    for (int32_t bump = 0; bump < 9; ++bump) {
        // Three by three humps centred near 10.7, 32 and 53.3, each moved by up to 3 pixels per
        // axis so that the grid does not show.
        const float cx = (bump % 3 + 0.5f) * N / 3.0f + (Rand01() - 0.5f) * 6.0f;
        const float cy = (bump / 3 + 0.5f) * N / 3.0f + (Rand01() - 0.5f) * 6.0f;
        const float radius = N / 7.0f;
        for (uint32_t y = 0; y < N; ++y)
            for (uint32_t x = 0; x < N; ++x) {
                const float dx = (x - cx) / radius, dy = (y - cy) / radius;
                const float d2 = dx * dx + dy * dy;
                if (d2 >= 1.0f)
                    continue;
                // Light from the upper left: the lower right side of every hump is in shade.
                float fade = 1.0f;
                // A closed side scales the hump down linearly from the middle of the cell to
                // nothing at that side, and the smallest factor wins in a corner. With the left
                // side closed, x = 16 gives 0.25 * 2 = 0.5. Row 0 counts as the bottom.
                const float fx = static_cast<float>(x) / N, fy = static_cast<float>(y) / N;
                if (!open('l'))
                    fade = std::min(fade, fx * 2.0f);
                if (!open('r'))
                    fade = std::min(fade, (1.0f - fx) * 2.0f);
                if (!open('b'))
                    fade = std::min(fade, fy * 2.0f);
                if (!open('t'))
                    fade = std::min(fade, (1.0f - fy) * 2.0f);
                // Zero at the centre and again at the rim, so a hump blends into the snow without
                // an outline. At dx = dy = 0.4 it is 0.4 * (1 - 0.32) = 0.272, which mixes in
                // about 22 percent of the shade colour.
                const float shade = (dx + dy) * 0.5f * (1.0f - d2);
                if (shade > 0.0f)
                    c.Mix(x, y, 0.55f, 0.62f, 0.75f, std::clamp(shade, 0.0f, 1.0f) * 0.8f * fade);
                else
                    c.Mix(x, y, 1.0f, 1.0f, 1.0f, std::clamp(-shade, 0.0f, 1.0f) * 0.6f * fade);
            }
    }
}

// Covers the canvas where the noise exceeds threshold; a higher threshold leaves fewer and smaller
// blobs. dark is the largest share of brightness that a second, finer noise may take away.
void PaintBlobs(TCanvas& c, const TNoise& noise, uint32_t colour, float threshold, float dark)
{
    float r, g, b;
    Channels(colour, r, g, b);
    for (uint32_t y = 0; y < N; ++y)
        for (uint32_t x = 0; x < N; ++x) {
            const float v = noise.At(x * 1.7f + 13.0f, y * 1.7f + 7.0f);
            if (v > threshold) {
                // Ramps to full cover within 0.125 above the threshold, which softens the outline:
                // with 0.62, a noise value of 0.67 covers 40 percent.
                const float t = std::min(1.0f, (v - threshold) * 8.0f);
                const float shade = 1.0f - dark * noise.At(x * 3.0f, y * 3.0f);
                c.Mix(x, y, r * shade, g * shade, b * shade, t);
            }
        }
}

// Forest floor seen from above: crowns of dark green with lit tops over snow.
void PaintTrees(TCanvas& c, uint32_t colour)
{
    float r, g, b;
    Channels(colour, r, g, b);
    for (int32_t crown = 0; crown < 14; ++crown) {
        // Radii run from 6 to 12, so the loops over -14..14 enclose the largest crown. Raising the
        // radius means widening the loops as well.
        const float cx = Rand01() * N, cy = Rand01() * N, radius = 6.0f + Rand01() * 6.0f;
        for (int32_t y = -14; y <= 14; ++y)
            for (int32_t x = -14; x <= 14; ++x) {
                const float d = std::sqrt(static_cast<float>(x * x + y * y)) / radius;
                if (d >= 1.0f)
                    continue;
                const float lit = 0.7f + 0.3f * std::clamp(-(x + y) / (2.0f * radius), -1.0f, 1.0f);
                // Adding N before the cast keeps the value positive, since converting a negative
                // float to unsigned is undefined. Crowns cut by one side reappear on the other,
                // which lets the texture repeat.
                const uint32_t px = static_cast<uint32_t>(cx + x + N) % N;
                const uint32_t py = static_cast<uint32_t>(cy + y + N) % N;
                c.Mix(px, py, r * lit, g * lit, b * lit, 1.0f - d * d * 0.5f);
            }
    }
}

// Wear: bare, greyer snow in streaks along the fall line, more of it with the level.
void PaintWear(TCanvas& c, const TNoise& noise, uint32_t colour, int32_t level)
{
    float r, g, b;
    Channels(colour, r, g, b);
    // The share of the noise range that counts as worn: 0.30 at level 1 up to 0.75 at level 4.
    const float amount = 0.15f + 0.15f * level;
    for (uint32_t y = 0; y < N; ++y)
        for (uint32_t x = 0; x < N; ++x) {
            // Sampling x eight times as densely as y stretches the noise along y, which makes
            // streaks out of blobs.
            const float streak = noise.At(x * 4.0f, y * 0.5f);
            if (streak < amount)
                c.Mix(x, y, r, g, b, std::min(1.0f, (amount - streak) * 6.0f) * 0.8f);
        }
}

// Paving: rounded stones or courses of bricks with dark joints; snowy ones dusted white.
void PaintPath(TCanvas& c, const TNoise& noise, uint32_t colour, const std::string& detail)
{
    float r, g, b;
    Channels(colour, r, g, b);
    const bool bricks = detail.find("brick") != std::string::npos;
    const bool snowy = detail.find("snowy") != std::string::npos;
    for (uint32_t y = 0; y < N; ++y)
        for (uint32_t x = 0; x < N; ++x) {
            bool joint;
            if (bricks) {
                const uint32_t course = y / 8;
                // Courses are 8 rows high and bricks 16 pixels long, with odd courses shifted by
                // half a brick: upright joints fall on x = 0, 16, 32, 48 in even courses and on 8,
                // 24, 40, 56 in odd ones. Both sizes divide 64, so the bond continues across the
                // texture's sides.
                joint = y % 8 == 0 || (x + (course % 2) * 8) % 16 == 0;
            } else {
                const float v = noise.At(x * 2.0f, y * 2.0f);
                // Joints follow the contour where the noise passes 0.5, giving closed, irregular
                // stones.
                joint = std::fabs(v - 0.5f) < 0.03f;
            }
            const float shade = joint ? 0.45f : 0.85f + 0.15f * noise.At(x * 3.0f + 5.0f, y * 3.0f);
            c.Set(x, y, r * shade, g * shade, b * shade);
            if (snowy && noise.At(x * 2.5f + 31.0f, y * 2.5f) > 0.45f)
                c.Mix(x, y, 0.95f, 0.97f, 1.0f, 0.75f);
        }
}

// The skirt: earth and rock in horizontal strata under a snow rim.
void PaintEdge(TCanvas& c, const TNoise& noise, uint32_t colour)
{
    float r, g, b;
    Channels(colour, r, g, b);
    for (uint32_t y = 0; y < N; ++y)
        for (uint32_t x = 0; x < N; ++x) {
            // Brightness swings between 0.5 and 1.0 about every 10.5 rows; the noise shifts the
            // phase by up to 6 radians and bends the strata.
            const float band = 0.75f + 0.25f * std::sin(y * 0.6f + noise.At(x * 1.0f, y * 1.0f) * 6.0f);
            c.Set(x, y, r * band, g * band, b * band);
            if (y < 4)
                c.Set(x, y, 0.93f, 0.95f, 1.0f);
        }
}

// Rounds each channel to 8 bits and builds the texture. Null when the texture cannot be created.
std::unique_ptr<CTexture> ToTexture(const TCanvas& c, const std::string& name)
{
    std::vector<uint32_t> pixels(N * N);
    bool transparent = false;
    for (size_t i = 0; i < pixels.size(); ++i) {
        auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
        const uint32_t a = byte(c.a[i]);
        transparent = transparent || a != 255;
        // Packed as 0xAARRGGBB, the layout described by the four masks passed to CreateFromPixels;
        // the two must change together.
        pixels[i] = a << 24 | byte(c.r[i]) << 16 | byte(c.g[i]) << 8 | byte(c.b[i]);
    }
    auto texture = std::make_unique<CTexture>();
    if (!texture->CreateFromPixels(pixels.data(), 4, N, N, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u,
                                   TEXTURE_REQUEST_SQUARE | TEXTURE_REQUEST_POWER_OF_TWO | TEXTURE_REQUEST_MIPS,
                                   name.c_str()))
        return nullptr;
    return texture;
}

} // namespace

// Appends to out without clearing it, and recipes read before a bad line stay in it.
bool ParseTextureRecipes(const std::string& text, std::vector<TTextureRecipe>& out, std::string& error)
{
    std::istringstream lines(text);
    std::string line;
    int32_t number = 0;
    while (std::getline(lines, line)) {
        // Counts blank and comment lines too, so the number in the message matches the text file.
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream fields(line);
        TTextureRecipe recipe;
        std::string colour;
        if (!(fields >> recipe.name))
            continue;
        if (!(fields >> recipe.pattern >> colour) || colour.size() != 6 ||
            colour.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            error = "line " + std::to_string(number) + ": expected 'name pattern RRGGBB [detail]'";
            return false;
        }
        // Exactly six hexadecimal digits were checked above, so std::stoul cannot throw here.
        recipe.colour = static_cast<uint32_t>(std::stoul(colour, nullptr, 16));
        // Optional, and a single word: options that belong together have to be written without a
        // space.
        fields >> recipe.detail;
        out.push_back(recipe);
    }
    return true;
}

std::unique_ptr<CTexture> MakeTextureFromRecipe(const TTextureRecipe& recipe)
{
    // Reseeding for every texture makes its pixels depend on its own name and recipe, not on which
    // textures were made before it.
    GameSeedRand(Seed(recipe.name));
    const TNoise noise;
    TCanvas c;
    const uint32_t snow = 0xEEF2FA;
    const std::string& p = recipe.pattern;
    if (p == "snow") {
        PaintSnow(c, noise, recipe.colour);
    } else if (p == "rock") {
        PaintSnow(c, noise, snow);
        PaintBlobs(c, noise, recipe.colour, 0.62f, 0.4f);
    } else if (p == "trees") {
        PaintSnow(c, noise, snow);
        PaintTrees(c, recipe.colour);
    } else if (p == "moguls") {
        PaintSnow(c, noise, recipe.colour);
        PaintMoguls(c, recipe.detail);
    } else if (p == "worn") {
        PaintSnow(c, noise, snow);
        // A missing or non-numeric detail reads as 0 and becomes level 1; anything above 4 becomes
        // 4.
        PaintWear(c, noise, recipe.colour, std::clamp(std::atoi(recipe.detail.c_str()), 1, 4));
    } else if (p == "path") {
        PaintPath(c, noise, recipe.colour, recipe.detail);
    } else if (p == "edge") {
        PaintEdge(c, noise, recipe.colour);
    } else {
        // The marks are drawn over the ground: clear except for their sign.
        float r, g, b;
        Channels(recipe.colour, r, g, b);
        for (uint32_t y = 0; y < N; ++y)
            for (uint32_t x = 0; x < N; ++x) {
                float alpha = 0.0f;
                // The half pixel measures from pixel centres, so the marker disc, with a radius of
                // N / 3 or about 21 pixels, sits symmetrically on the cell.
                const float dx = x + 0.5f - N / 2.0f, dy = y + 0.5f - N / 2.0f;
                if (p == "grid")
                    alpha = (x == 0 || y == 0 || x == N - 1 || y == N - 1) ? 0.8f : 0.0f;
                else if (p == "tint")
                    alpha = (x < 2 || y < 2 || x >= N - 2 || y >= N - 2) ? 0.8f : 0.3f;
                else if (p == "marker")
                    alpha = dx * dx + dy * dy < (N * N) / 9.0f ? 0.9f : 0.0f;
                else if (p == "specks")
                    alpha = noise.At(x * 5.0f, y * 5.0f) > 0.68f ? 1.0f : 0.0f;
                else if (p == "patches")
                    alpha = std::clamp((noise.At(x * 1.5f, y * 1.5f) - 0.55f) * 5.0f, 0.0f, 0.7f);
                c.Set(x, y, r, g, b, alpha);
            }
    }
    return ToTexture(c, recipe.name);
}

// Splits the name into a stem and one final digit and fills the matching fields of a three by
// three layout. "t-up3" has arms 11 (top, right, left) and corners 3 (both top ones), so rows 16
// to 63 are opaque and rows 0 to 15 clear. Null for an unknown stem.
std::unique_ptr<CTexture> MakePathShape(const std::string& shape)
{
    // The stem names the orthogonal arms, the final hexadecimal digit the filled diagonal corners.
    struct TStem
    {
        const char* name;
        uint32_t arms; // top, right, bottom, left as 1, 2, 4, 8
    };
    static const TStem STEMS[] = {{"dot", 0},        {"up", 1},      {"right", 2},      {"up-right", 3},
                                  {"down", 4},       {"vert", 5},    {"down-right", 6}, {"t-right", 7},
                                  {"left", 8},       {"up-left", 9}, {"horiz", 10},     {"t-up", 11},
                                  {"down-left", 12}, {"t-left", 13}, {"t-down", 14},    {"cross", 15}};
    if (shape.size() < 2)
        return nullptr;
    const std::string stem = shape.substr(0, shape.size() - 1);
    const char digit = shape.back();
    // 16 lies outside the 4-bit arm masks and so marks a stem that was not found; 0 is taken by
    // "dot".
    uint32_t arms = 16;
    for (const TStem& s : STEMS)
        if (stem == s.name)
            arms = s.arms;
    const uint32_t corners = static_cast<uint32_t>(std::strtoul(std::string(1, digit).c_str(), nullptr, 16));
    if (arms == 16)
        return nullptr;
    TCanvas c;
    // The middle band covers pixels 16 to 47, half the side; arms and corners fill the 16-pixel
    // margins around it.
    const float lo = N * 0.25f, hi = N * 0.75f;
    for (uint32_t y = 0; y < N; ++y)
        for (uint32_t x = 0; x < N; ++x) {
            // Rows grow towards the top neighbour (row + 1), columns towards the right one.
            const float fx = x + 0.5f, fy = y + 0.5f;
            const bool midX = fx >= lo && fx < hi, midY = fy >= lo && fy < hi;
            bool on = midX && midY;
            on = on || ((arms & 1) && midX && fy >= hi) || ((arms & 4) && midX && fy < lo);
            on = on || ((arms & 2) && midY && fx >= hi) || ((arms & 8) && midY && fx < lo);
            // Corners: 1 top-left, 2 top-right, 4 bottom-right, 8 bottom-left.
            on = on || ((corners & 1) && fx < lo && fy >= hi) || ((corners & 2) && fx >= hi && fy >= hi);
            on = on || ((corners & 4) && fx >= hi && fy < lo) || ((corners & 8) && fx < lo && fy < lo);
            c.Set(x, y, 1.0f, 1.0f, 1.0f, on ? 1.0f : 0.0f);
        }
    return ToTexture(c, shape);
}
