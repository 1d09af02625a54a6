// Palette choice, per-detail files and the default texture set.
#include "tools/softtextures/SoftTextureSet.h"

#include "core/Random.h"
#include "render/SoftwareTextureTable.h"
#include "render/Texture.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <set>

namespace {

// Turns a set of textures into data for a palette-based software renderer. BuildPaletteForTextures
// counts the colours of all textures, splits them into boxes and averages each box into a palette
// entry. BuildSoftTextureFile then converts the textures with such a palette at one detail level
// and serialises the table to memory. MakeDefaultSoftTextures generates a built-in set that can be
// fed to both. The palette should come from the same textures that are converted, as only their
// colours shape it.
struct TBox
{
    std::vector<std::pair<uint16_t, uint32_t>> colors; // 5-5-5 colour, texel count
};

// Channel 0 is red in bits 10 to 14, 1 is green and 2 is blue: 0x7C00 gives 31, 0, 0.
int32_t Channel(uint16_t c, int32_t ch) { return (c >> (10 - 5 * ch)) & 31; }

// The texels of level 0 as 5-5-5 colours (transparent ones skipped).
void CountColors(const CTexture& t, std::map<uint16_t, uint32_t>& histogram)
{
    // A texture without pixels at level 0 adds no colours.
    const uint8_t* p = t.GetLevelPixels(0);
    if (!p)
        return;
    const uint32_t bpp = t.GetBytesPerPixel();
    const uint32_t n = t.GetWidth() * t.GetHeight();
    // Moves the highest bit of a channel to bit 7, whatever the mask: 0xF800 is shifted right by
    // 8, 0x1F left by 3. A zero mask returns early because counting its leading zeros is
    // undefined.
    auto masked = [](uint32_t v, uint32_t mask) -> uint32_t {
        if (!mask)
            return 0;
        const int top = 31 - __builtin_clz(mask);
        const uint32_t x = v & mask;
        return (top >= 7 ? x >> (top - 7) : x << (7 - top)) & 0xFF;
    };
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t v = 0;
        for (uint32_t b = 0; b < bpp; ++b)
            v |= static_cast<uint32_t>(p[i * bpp + b]) << (8 * b);
        // Texels the back end draws as transparent need no colour.
        const uint32_t alphaTop = t.GetAlphaMask() ? 1u << (31 - __builtin_clz(t.GetAlphaMask())) : 0x80000000u;
        // Only the highest alpha bit decides: with 8-bit alpha, 127 is skipped and 128 is counted.
        if (t.IsTransparent() && !(v & alphaTop))
            continue;
        uint16_t c;
        // Three-byte texels are read as blue, green, red without consulting the masks.
        if (bpp == 3)
            c = Rgb8To555(p[i * 3 + 2], p[i * 3 + 1], p[i * 3]);
        else
            c = Rgb8To555(masked(v, t.GetRedMask()), masked(v, t.GetGreenMask()), masked(v, t.GetBlueMask()));
        ++histogram[c];
    }
}

} // namespace

// Chooses colours by median cut, weighted by how many texels use each one. The ordered map keeps
// the result the same for the same input, whatever the order of the textures.
CSoftwarePalette BuildPaletteForTextures(const std::vector<const CTexture*>& textures)
{
    std::map<uint16_t, uint32_t> histogram;
    for (const CTexture* t : textures)
        CountColors(*t, histogram);
    // All colours start in one box. With no colours at all it stays empty, the splitting stops at
    // once, and only the fixed entries remain.
    std::vector<TBox> boxes(1);
    for (const auto& [c, n] : histogram)
        boxes[0].colors.push_back({c, n});
    // Split the box with the widest channel range at its median until there are enough boxes.
    while (static_cast<int32_t>(boxes.size()) < SOFT_PALETTE_COLORS) {
        int32_t best = -1, bestRange = 0, bestChannel = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].colors.size() < 2)
                continue;
            for (int32_t ch = 0; ch < 3; ++ch) {
                int32_t lo = 31, hi = 0;
                for (const auto& e : boxes[i].colors) {
                    lo = std::min(lo, Channel(e.first, ch));
                    hi = std::max(hi, Channel(e.first, ch));
                }
                // The strict comparison keeps the first box and channel on a tie. Two distinct
                // colours differ in some channel, so no box is found only when none holds two
                // colours.
                if (hi - lo > bestRange) {
                    bestRange = hi - lo;
                    best = static_cast<int32_t>(i);
                    bestChannel = ch;
                }
            }
        }
        if (best < 0)
            break;
        auto& colors = boxes[static_cast<size_t>(best)].colors;
        // The full colour breaks ties, which gives one definite order for colours equal in the
        // chosen channel.
        std::sort(colors.begin(), colors.end(), [&](const auto& a, const auto& b) {
            const int32_t ca = Channel(a.first, bestChannel), cb = Channel(b.first, bestChannel);
            return ca != cb ? ca < cb : a.first < b.first;
        });
        uint64_t total = 0;
        for (const auto& e : colors)
            total += e.second;
        uint64_t run = 0;
        size_t cut = 1;
        // The cut falls where half the texels are reached, but the last colour is never passed, so
        // both parts keep at least one. Counts 5, 2, 1 cut after the first; counts 1, 1, 6 cut
        // after the second.
        for (size_t i = 0; i + 1 < colors.size(); ++i) {
            run += colors[i].second;
            cut = i + 1;
            if (run * 2 >= total)
                break;
        }
        // The upper part is copied out before the box is shortened. The reference into boxes must
        // not be used after the push, which may move the storage.
        TBox upper;
        upper.colors.assign(colors.begin() + static_cast<ptrdiff_t>(cut), colors.end());
        colors.resize(cut);
        boxes.push_back(std::move(upper));
    }
    // Entry 0 is set aside as zero, and CountSoftPaletteColors leaves it out.
    std::vector<uint16_t> palette(1, 0);
    for (const TBox& b : boxes) {
        if (b.colors.empty())
            continue;
        uint64_t n = 0, r = 0, g = 0, bl = 0;
        for (const auto& e : b.colors) {
            n += e.second;
            r += static_cast<uint64_t>(Channel(e.first, 0)) * e.second;
            g += static_cast<uint64_t>(Channel(e.first, 1)) * e.second;
            bl += static_cast<uint64_t>(Channel(e.first, 2)) * e.second;
        }
        // The weighted mean, rounded to nearest: three texels of red 10 and one of 13 sum to 43,
        // and (43 + 2) / 4 gives 11. The divisor is never zero, as each listed colour was counted
        // at least once.
        palette.push_back(static_cast<uint16_t>(((r + n / 2) / n) << 10 | ((g + n / 2) / n) << 5 | ((bl + n / 2) / n)));
    }
    // Black and white keep their exact form for shading to reach them.
    if (palette.size() < SOFT_PALETTE_ENTRIES)
        palette.push_back(0);
    if (palette.size() < SOFT_PALETTE_ENTRIES)
        palette.push_back(0x7FFF);
    CSoftwarePalette result;
    result.SetColors(palette.data(), static_cast<int32_t>(palette.size()));
    result.BuildInverseMap();
    result.BuildShadingTable();
    return result;
}

// Counts distinct colours, so an entry that repeats another adds nothing.
int32_t CountSoftPaletteColors(const CSoftwarePalette& palette)
{
    std::set<uint16_t> colors;
    for (int32_t i = 1; i < SOFT_PALETTE_ENTRIES; ++i)
        colors.insert(palette.GetColor(i));
    return static_cast<int32_t>(colors.size());
}

// Fills a table with every texture at one detail level and saves it to out. On failure it returns
// false with the reason in error and leaves out untouched.
bool BuildSoftTextureFile(const std::vector<const CTexture*>& textures, const CSoftwarePalette& palette, int32_t detail,
                          std::vector<uint8_t>& out, std::string& error)
{
    if (static_cast<int32_t>(textures.size()) > MAX_SOFTWARE_TEXTURES) {
        error = "more textures than the table holds";
        return false;
    }
    CSoftwareTextureTable table;
    table.SetPalette(palette);
    std::map<int32_t, std::string> names;
    for (const CTexture* t : textures) {
        const int32_t hash = CSoftwareTextureTable::ComputeNameHash(t->GetName());
        // Names are told apart by hash alone in the result, so a clash is refused; the same name
        // given twice is refused as well.
        auto [it, fresh] = names.insert({hash, t->GetName()});
        if (!fresh) {
            error = std::string("texture names '") + it->second + "' and '" + t->GetName() + "' share a hash";
            return false;
        }
        TSoftImage8 image;
        // A negative detail counts as 0.
        if (!table.ConvertTexture(*t, static_cast<uint32_t>(std::max(detail, 0)), image)) {
            error = std::string("cannot convert '") + t->GetName() + "'";
            return false;
        }
        // Only the hash is stored: the file's entries stand for every texture of that name.
        table.Add(std::move(image), t->IsTransparent(), hash, "");
    }
    table.SaveToMemory(out);
    return true;
}

std::vector<std::unique_ptr<CTexture>> MakeDefaultSoftTextures()
{
    constexpr uint32_t SIDE = 64;
    struct TRecipe
    {
        const char* name;
        uint32_t base;   // 0xRRGGBB
        int32_t noise;   // amplitude of the per-texel noise
        int32_t stripes; // wood grain period (0 none)
        bool pine;       // transparent tree shape
    };
    const TRecipe recipes[] = {
        {"snow", 0xE8F0FF, 12, 0, false}, {"rock", 0x7A746C, 40, 0, false},  {"grass", 0x4C8A3C, 30, 0, false},
        {"wood", 0x8A5A30, 14, 6, false}, {"water", 0x2C5CA8, 18, 0, false}, {"pine", 0x2E6A34, 24, 0, true},
    };
    // A fixed seed makes the set the same on each run. The recipes draw from one running sequence,
    // so adding or reordering them changes the noise of those that follow.
    GameSeedRand(20240611u);
    std::vector<std::unique_ptr<CTexture>> out;
    for (const TRecipe& r : recipes) {
        std::vector<uint32_t> texels(SIDE * SIDE);
        for (uint32_t y = 0; y < SIDE; ++y)
            for (uint32_t x = 0; x < SIDE; ++x) {
                // An amplitude of 12 gives -12 to 12. One value serves all three channels, so the
                // noise shifts brightness more than hue.
                int32_t n = (GameRand() % (2 * r.noise + 1)) - r.noise;
                // For a period of 6, columns 0 to 5 are raised by 10 and columns 6 to 11 lowered
                // by 18, and so on.
                if (r.stripes)
                    n += ((x / r.stripes) & 1) ? -18 : 10;
                auto ch = [&](int32_t shift) {
                    return static_cast<uint32_t>(
                        std::clamp(static_cast<int32_t>((r.base >> shift) & 0xFF) + n, 0, 255));
                };
                uint32_t alpha = 0xFF;
                if (r.pine) {
                    // A triangle of branches over a short trunk.
                    const int32_t half = static_cast<int32_t>(y) * 28 / static_cast<int32_t>(SIDE);
                    // Distance from the middle column. The crown is a single column at the top and
                    // reaches 23 to each side in row 53; the trunk fills the last ten rows, seven
                    // texels wide.
                    const int32_t dx = std::abs(static_cast<int32_t>(x) - static_cast<int32_t>(SIDE / 2));
                    const bool crown = y < SIDE - 10 && dx <= half;
                    const bool trunk = y >= SIDE - 10 && dx <= 3;
                    alpha = crown || trunk ? 0xFF : 0;
                    // The trunk has a flat colour, but its noise value has already been drawn, so
                    // each texel takes one step of the sequence.
                    if (trunk) {
                        texels[y * SIDE + x] = 0xFF000000u | 0x5A3A20u;
                        continue;
                    }
                }
                texels[y * SIDE + x] = alpha << 24 | ch(16) << 16 | ch(8) << 8 | ch(0);
            }
        auto t = std::make_unique<CTexture>();
        t->CreateFromPixels(texels.data(), 4, SIDE, SIDE, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, TEXTURE_REQUEST_MIPS,
                            r.name);
        out.push_back(std::move(t));
    }
    return out;
}
