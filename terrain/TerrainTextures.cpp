/*
 * Loads the terrain's fixed texture table from disk, composes path textures from a base and a
 * shape's alpha, and decides which of them a cell shows. Build has to run first; before it the
 * table is empty and lookups give null. For a path cell, PathMaskOf turns the matching neighbours
 * into an 8-bit mask, and GetPathTexture maps that mask to a slot and composes the texture on
 * first request. The tree, mogul and wear rules share the cell's single m_Overlay, so they look at
 * each other's flags before clearing it.
 */
#include "terrain/TerrainTextures.h"

#include "core/Random.h"
#include "core/StringUtil.h"
#include "platform/Files.h"
#include "render/Texture.h"
#include "terrain/QuadBucket.h"
#include "terrain/TerrainHost.h"

#include <algorithm>
#include <cstdio>

namespace {

// The position in this list is the texture's index, so the order must match the TT_ constants:
// entry 23 is "mogula" (TT_MOGUL_FULL) and entry 49 is the first path base (TT_PATH_BASE).
// Inserting a name in the middle shifts every constant after it.
const char* const TEXTURE_NAMES[TERRAIN_TEXTURE_COUNT] = {
    "PL_snow1",
    "PL_snow2",
    "PL_snow3",
    "RK_snow1",
    "RK_snow2",
    "RK_snow3",
    "RK_snow4",
    "RK_snow5",
    "RK_snow6",
    "RK_snow7",
    "TR_snow_L",
    "TR_snow1",
    "TR_snow2",
    "TR_snow3",
    "TR_snow4",
    "TR_snow_R",
    "TR_snow_LT",
    "TR_snow_T",
    "TR_snow_RT",
    "TR_snow_LB",
    "TR_snow_B",
    "TR_snow_RB",
    "TR_snow_single",
    "mogula",
    "mogulb",
    "mogulc",
    "moguld",
    "mogulblnd_l",
    "mogulblnd_t",
    "mogulblnd_r",
    "mogulblnd_b",
    "mogulblnd_lt",
    "mogulblnd_rt",
    "mogulblnd_rb",
    "mogulblnd_lb",
    "mogul_sl",
    "mogul_st",
    "mogul_sr",
    "mogul_sb",
    "mogul_s",
    "mogul_lr",
    "mogul_tb",
    "worn1a",
    "worn2a",
    "worn3a",
    "worn4a",
    "SnowMarkerGreen",
    "SnowMarker",
    "SnowMarkerRed",
    "new_paths\\rock1_path",
    "new_paths\\rock2_path",
    "new_paths\\brick1_path",
    "new_paths\\brick2_path",
    "new_paths\\rock1_path_s",
    "new_paths\\rock2_path_s",
    "new_paths\\brick1_path_s",
    "new_paths\\brick2_path_s",
    "world_edge",
    "gridline",
    "powered",
    "litter",
    "yellow_snow",
};

// The shape of every mask, by its orthogonal neighbours (high nibble); the diagonals only matter where both of
// their orthogonal neighbours are path.
std::string ShapeOf(uint32_t mask)
{
    static const char* const HEX = "0123456789abcdef";
    // The high nibble holds top 1, right 2, bottom 4 and left 8. For mask 0x36 it is 3 (top and
    // right), and of the low nibble 6 only the top-right bit 2 is kept, giving "up-right2"; mask
    // 0x32 gives the same name.
    const uint32_t high = (mask >> 4) & 15;
    const uint32_t low = mask & 15;
    auto named = [](const char* stem, uint32_t digit) { return std::string(stem) + HEX[digit & 15]; };
    switch (high) {
    case 0: return "dot0";
    case 1: return "up0";
    case 2: return "right0";
    case 3: return named("up-right", low & PATH_TOP_RIGHT);
    case 4: return "down0";
    case 5: return "vert0";
    case 6: return named("down-right", low & PATH_BOTTOM_RIGHT);
    case 7: return named("t-right", low & (PATH_TOP_RIGHT | PATH_BOTTOM_RIGHT));
    case 8: return "left0";
    case 9: return named("up-left", low & PATH_TOP_LEFT);
    case 10: return "horiz0";
    case 11: return named("t-up", low & (PATH_TOP_LEFT | PATH_TOP_RIGHT));
    case 12: return named("down-left", low & PATH_BOTTOM_LEFT);
    case 13: return named("t-left", low & (PATH_TOP_LEFT | PATH_BOTTOM_LEFT));
    case 14: return named("t-down", low & (PATH_BOTTOM_RIGHT | PATH_BOTTOM_LEFT));
    default: return named("cross", low);
    }
}

// All 256 names worked out once. Dropping the diagonals that don't matter leaves 47 distinct
// names, kept in the order their first mask appears.
struct TShapeTable
{
    std::string byMask[PATH_SHAPE_MASKS];
    std::vector<std::string> distinct;
    TShapeTable()
    {
        for (uint32_t m = 0; m < PATH_SHAPE_MASKS; ++m) {
            byMask[m] = ShapeOf(m);
            if (std::find(distinct.begin(), distinct.end(), byMask[m]) == distinct.end())
                distinct.push_back(byMask[m]);
        }
    }
};

// Built on the first call and never changed afterwards, so pointers and references into the table
// stay valid until the program exits.
const TShapeTable& Shapes()
{
    static const TShapeTable table;
    return table;
}

// The table's names use "\"; the files live under "/".
std::string FilePath(const std::string& folder, const std::string& stem, const char* extension)
{
    // The replacement runs over the whole path, so backslashes in the folder are turned as well.
    std::string path = folder + stem + extension;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool LoadBin(CTexture& texture, const std::string& path)
{
    TTextureFileRef ref;
    ref.name = path;
    ref.valid = true;
    return texture.Load(&ref, true);
}

// Position of the lowest set bit: 0xFF000000 gives 24. A zero mask gives 0, and the test for it
// also keeps the loop from running forever.
uint32_t AlphaShift(uint32_t mask)
{
    uint32_t shift = 0;
    while (mask && !(mask & 1u)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

} // namespace

const char* TerrainTextureName(int32_t index)
{
    return index >= 0 && index < TERRAIN_TEXTURE_COUNT ? TEXTURE_NAMES[index] : nullptr;
}

const char* PathShapeName(uint32_t mask) { return Shapes().byMask[mask & 0xFF].c_str(); }

const std::vector<std::string>& PathShapeNames() { return Shapes().distinct; }

// Single-neighbour textures are named after the side that has moguls, the blends after the sides
// that lack them. Only top set gives key 8 and TT_MOGUL_ST; top and left give key 10 and
// TT_MOGUL_BLEND_RB, as right and bottom are open.
int32_t MogulOverlayFor(bool top, bool bottom, bool left, bool right, int32_t variant)
{
    // Indexed by top, bottom, left, right as bits 3..0.
    static constexpr int32_t BY_NEIGHBOURS[16] = {
        TT_MOGUL_S,        TT_MOGUL_SR,      TT_MOGUL_SL,      TT_MOGUL_LR,       TT_MOGUL_SB,       TT_MOGUL_BLEND_LT,
        TT_MOGUL_BLEND_RT, TT_MOGUL_BLEND_T, TT_MOGUL_ST,      TT_MOGUL_BLEND_LB, TT_MOGUL_BLEND_RB, TT_MOGUL_BLEND_B,
        TT_MOGUL_TB,       TT_MOGUL_BLEND_L, TT_MOGUL_BLEND_R, TT_MOGUL_FULL,
    };
    const int32_t key = (top ? 8 : 0) | (bottom ? 4 : 0) | (left ? 2 : 0) | (right ? 1 : 0);
    // The & 3 keeps the result within the four full textures for whatever variant comes in: 6
    // gives index 25.
    if (key == 15)
        return TT_MOGUL_FULL + (variant & 3);
    return BY_NEIGHBOURS[key];
}

int32_t WearOverlayFor(float wear)
{
    // Written as a negation so that a NaN wear also yields no overlay. The lower bounds of the
    // later levels are inclusive: 20 gives none, 20.5 the first level, 40 the second and 80 the
    // fourth.
    if (!(wear > 20.0f))
        return TT_NONE;
    if (wear < 40.0f)
        return TT_WORN;
    if (wear < 60.0f)
        return TT_WORN + 1;
    if (wear < 80.0f)
        return TT_WORN + 2;
    return TT_WORN + 3;
}

uint32_t PathMaskOf(const CQuadBucket& cell, ITerrainHost& host)
{
    // Top is the next higher row and right the next higher column; swapping a sign here would
    // mirror the path shapes.
    static constexpr struct
    {
        int32_t dc, dr;
        uint32_t bit;
    } NEIGHBOURS[8] = {{-1, 1, PATH_TOP_LEFT},     {1, 1, PATH_TOP_RIGHT}, {1, -1, PATH_BOTTOM_RIGHT},
                       {-1, -1, PATH_BOTTOM_LEFT}, {0, 1, PATH_TOP},       {1, 0, PATH_RIGHT},
                       {0, -1, PATH_BOTTOM},       {-1, 0, PATH_LEFT}};
    const int32_t columns = host.GetColumns();
    const int32_t rows = host.GetRows();
    const CQuadBucket* cells = host.GetCellArray();
    uint32_t mask = 0;
    for (const auto& n : NEIGHBOURS) {
        const int32_t c = cell.m_Column + n.dc;
        const int32_t r = cell.m_Row + n.dr;
        // Tested before indexing, so border cells simply lack those bits. Without a cell array the
        // mask is 0, the lone dot.
        if (c < 0 || r < 0 || c >= columns || r >= rows || !cells)
            continue;
        const CQuadBucket& other = cells[static_cast<size_t>(c) + static_cast<size_t>(r) * columns];
        // Both tests are needed: the type alone says nothing about whether the neighbour is a
        // path, and paths of different types don't join.
        if ((other.m_Flags & CF_PATH) && other.m_PathType == cell.m_PathType)
            mask |= n.bit;
    }
    return mask;
}

CTerrainTextures::CTerrainTextures() = default;

// Defined here, where CTexture is complete; the header only forward-declares it, and unique_ptr
// cannot delete an incomplete type.
CTerrainTextures::~CTerrainTextures() = default;

bool CTerrainTextures::LoadOrConvert(CTexture& texture, const std::string& stem) const
{
    // An existing ".bin" wins without a look at the ".tga", so a changed ".tga" has no effect
    // until its ".bin" is removed.
    const std::string bin = FilePath(m_Folder, stem, ".bin");
    if (FileExists(bin))
        return LoadBin(texture, bin);
    const std::string tga = FilePath(m_Folder, stem, ".tga");
    if (!FileExists(tga))
        return false;
    // Converted once; later runs read the engine's own format.
    return texture.ConvertTargaToBin(tga.c_str());
}

void CTerrainTextures::Build(const std::string& folder)
{
    if (m_Built)
        return;
    m_Folder = folder;
    m_Table.clear();
    for (int32_t i = 0; i < TERRAIN_TEXTURE_COUNT; ++i) {
        auto texture = std::make_unique<CTexture>();
        // The result is ignored on purpose of the indexing: a failed texture is still pushed
        // below, which keeps table position and TT_ index equal.
        LoadOrConvert(*texture, TEXTURE_NAMES[i]);
        // The hardware back end's texture cache uploads from the pixels, which the loader leaves on disk.
        if (!texture->HasPixels() && texture->GetMipCount() > 0)
            texture->Load(nullptr, true);
        m_Table.push_back(std::move(texture));
    }
    // 2 x 4 x 256 = 2048 slots, all null until GetPathTexture fills them.
    m_PathSlots.assign(COMPOSED_PATH_SLOTS, nullptr);
    for (const std::string& shape : PathShapeNames()) {
        const std::string stem = "paths\\" + shape;
        if (!FileExists(FilePath(m_Folder, stem, ".bin"))) {
            // Loaded only for the side effect of writing the ".bin"; the scratch texture is
            // dropped at once and the shape is read again when a path texture is composed.
            CTexture scratch;
            LoadOrConvert(scratch, stem);
        }
    }
    m_Built = true;
}

CTexture* CTerrainTextures::Get(int32_t index) const
{
    // The size test makes this null before Build too, and the sign test lets callers pass TT_NONE
    // to get no texture.
    if (index < 0 || static_cast<size_t>(index) >= m_Table.size())
        return nullptr;
    return m_Table[static_cast<size_t>(index)].get();
}

int32_t CTerrainTextures::IndexOf(const CTexture* texture) const
{
    if (!texture)
        return TT_NONE;
    // Compares addresses, not names, so a composed path texture is not found here.
    for (size_t i = 0; i < m_Table.size(); ++i)
        if (m_Table[i].get() == texture)
            return static_cast<int32_t>(i);
    return TT_NONE;
}

CTexture* CTerrainTextures::GetPathTexture(uint32_t mask, int32_t type, bool snowy)
{
    if (!m_Built || type < 0 || type >= PATH_TYPES)
        return nullptr;
    mask &= 0xFF;
    // Snowiness first, then type, then mask: snowy type 2 with mask 0x30 lands in slot 1024 + 512
    // + 48 = 1584.
    const auto slotOf = [snowy, type](uint32_t m) {
        return static_cast<size_t>((snowy ? PATH_TYPES * PATH_SHAPE_MASKS : 0) + type * PATH_SHAPE_MASKS) + m;
    };
    if (CTexture* filled = m_PathSlots[slotOf(mask)])
        return filled;

    CTexture shape;
    LoadOrConvert(shape, std::string("paths\\") + PathShapeName(mask));
    // Never null at this point: Build has filled all 62 entries and the checked type keeps the
    // index within 49..56.
    CTexture* base = Get((snowy ? TT_SNOWY_PATH_BASE : TT_PATH_BASE) + type);
    if (!base->HasPixels())
        base->Load(nullptr, true);

    auto composed = std::make_unique<CTexture>();
    composed->Assign(*base);
    // The loop below works on whole 32-bit texels, so other formats are converted first. If there
    // are still no 4-byte pixels, composing is skipped and the plain base is stored for this
    // shape.
    if (composed->HasPixels() && composed->GetBytesPerPixel() != 4)
        composed->ConvertPixelFormat(4, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u);
    if (composed->HasPixels() && composed->GetBytesPerPixel() == 4) {
        const uint32_t width = composed->GetWidth();
        const uint32_t height = composed->GetHeight();
        // A 4-byte base may declare no alpha; the top byte then serves as alpha.
        const uint32_t alphaMask = composed->GetAlphaMask() ? composed->GetAlphaMask() : 0xFF000000u;
        const uint32_t shift = AlphaShift(alphaMask);
        // A separate buffer, because CreateFromPixels below refills the very texture these pixels
        // come from.
        std::vector<uint32_t> level(static_cast<size_t>(width) * height);
        const uint8_t* source = composed->GetLevelPixels(0);
        std::copy_n(reinterpret_cast<const uint32_t*>(source), level.size(), level.data());
        for (uint32_t j = 0; j < height; ++j)
            for (uint32_t i = 0; i < width; ++i) {
                // The shape's alpha at the same place, the shape wrapping as a texture does.
                const uint32_t alpha = shape.GetTexelColor(static_cast<float>(i) / static_cast<float>(width),
                                                           static_cast<float>(j) / static_cast<float>(height)) >>
                                       24;
                uint32_t& texel = level[static_cast<size_t>(j) * width + i];
                // Colour stays, alpha is replaced: texel 0xFF203040 with shape alpha 0x80 becomes
                // 0x80203040. The final mask stops the alpha from spilling into colour bits.
                texel = (texel & ~alphaMask) | ((alpha << shift) & alphaMask);
            }
        // The mip chain is rebuilt from the composed level.
        const std::string name = composed->GetName();
        composed->CreateFromPixels(level.data(), 4, width, height, composed->GetRedMask(), composed->GetGreenMask(),
                                   composed->GetBlueMask(), alphaMask, TEXTURE_REQUEST_MIPS, name.c_str());
    }
    // Clamped so that filtering at a cell's edge doesn't bleed in texels from the opposite edge.
    composed->SetFlags(composed->GetFlags() | TEXTURE_CLAMP_U | TEXTURE_CLAMP_V);
    CTexture* texture = composed.get();
    m_Composed.push_back(std::move(composed));
    // Many masks share a shape, and so one texture.
    const char* shapeName = PathShapeName(mask);
    // This also fills the slot that was asked for, so the next call returns early. Masks 0x00 to
    // 0x0F are all "dot0", so one composition serves sixteen slots.
    for (uint32_t m = 0; m < PATH_SHAPE_MASKS; ++m) {
        CTexture*& slot = m_PathSlots[slotOf(m)];
        if (!slot && EqualsNoCase(PathShapeName(m), shapeName))
            slot = texture;
    }
    return texture;
}

// Trees take the overlay whatever else is set. Without trees it is cleared only if no path, wear
// or mogul flag claims it, as it may then be theirs.
void CTerrainTextures::UpdateTreeTexture(CQuadBucket& cell) const
{
    if (cell.m_Flags & CF_TREES)
        cell.m_Overlay = Get(TT_TREE_SINGLE);
    else if (!(cell.m_Flags & (CF_PATH | CF_WORN | CF_MOGULS)))
        cell.m_Overlay = nullptr;
}

void CTerrainTextures::UpdateMogulTexture(CQuadBucket& cell, ITerrainHost& host) const
{
    if (!(cell.m_Flags & CF_MOGULS)) {
        if (!(cell.m_Flags & (CF_PATH | CF_WORN | CF_TREES)))
            cell.m_Overlay = nullptr;
        return;
    }
    const int32_t columns = host.GetColumns();
    const int32_t rows = host.GetRows();
    const CQuadBucket* cells = host.GetCellArray();
    if (!cells || columns <= 0 || rows <= 0)
        return;
    // Clamping makes a border cell its own missing neighbour, so moguls run on to the grid's edge
    // without a blend. This differs from PathMaskOf, where outside never counts.
    const auto moguls = [&](int32_t c, int32_t r) {
        c = std::clamp(c, 0, columns - 1);
        r = std::clamp(r, 0, rows - 1);
        return (cells[static_cast<size_t>(c) + static_cast<size_t>(r) * columns].m_Flags & CF_MOGULS) != 0;
    };
    const bool top = moguls(cell.m_Column, cell.m_Row + 1);
    const bool bottom = moguls(cell.m_Column, cell.m_Row - 1);
    const bool left = moguls(cell.m_Column - 1, cell.m_Row);
    const bool right = moguls(cell.m_Column + 1, cell.m_Row);
    const bool full = top && bottom && left && right;
    // A random number is drawn only for a fully surrounded cell. Updating such a cell again may
    // change its variant, and each draw advances the shared game sequence.
    cell.m_Overlay = Get(MogulOverlayFor(top, bottom, left, right, full ? GameRand() % 4 : 0));
}

void CTerrainTextures::UpdateWearTexture(CQuadBucket& cell) const
{
    // Wear has the lowest priority: under a path, moguls or trees, the overlay, the wear value and
    // CF_WORN are all left as they are.
    if (cell.m_Flags & (CF_PATH | CF_MOGULS | CF_TREES))
        return;
    const int32_t overlay = WearOverlayFor(cell.m_SnowWear);
    if (overlay == TT_NONE) {
        cell.m_Overlay = nullptr;
        // The flag has to follow the overlay, since the tree and mogul rules read it to decide
        // whether the overlay may be cleared.
        cell.ClearFlags(CF_WORN);
        return;
    }
    cell.m_Overlay = Get(overlay);
    cell.m_SnowWear = std::min(cell.m_SnowWear, MAX_SNOW_WEAR);
    cell.SetFlags(CF_WORN);
}

void CTerrainTextures::UpdatePathTexture(CQuadBucket& cell, ITerrainHost& host)
{
    if (!(cell.m_Flags & CF_PATH) || cell.m_PathType < 0) {
        cell.m_PathTexture = nullptr;
        cell.m_SnowyPathTexture = nullptr;
        return;
    }
    // One mask serves both looks, so they have the same outline. The mask depends on the
    // neighbours: after a path is added or removed, up to eight cells around it need this call
    // too.
    const uint32_t mask = PathMaskOf(cell, host);
    cell.m_PathTexture = GetPathTexture(mask, cell.m_PathType, false);
    cell.m_SnowyPathTexture = GetPathTexture(mask, cell.m_PathType, true);
}
