// The terrain's textures: the fixed table of snow, overlay, path base and mark textures, the path shapes by
// neighbour mask, the composed path textures (a base with a shape's alpha, one per type, snowiness and shape) and
// the rules by which a cell picks its overlay and path textures.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CQuadBucket;
class CTexture;
class ITerrainHost;

constexpr const char* TERRAIN_TEXTURE_FOLDER = "data/textures/";
constexpr int32_t TERRAIN_TEXTURE_COUNT = 62;
constexpr int32_t TT_PLAIN_SNOW = 0;
constexpr int32_t TT_ROCKY_SNOW = 3;
constexpr int32_t TT_TREE_COVER = 10;
constexpr int32_t TT_TREE_SINGLE = 22;
constexpr int32_t TT_MOGUL_FULL = 23; // four variants
constexpr int32_t TT_MOGUL_BLEND_L = 27;
constexpr int32_t TT_MOGUL_BLEND_T = 28;
constexpr int32_t TT_MOGUL_BLEND_R = 29;
constexpr int32_t TT_MOGUL_BLEND_B = 30;
constexpr int32_t TT_MOGUL_BLEND_LT = 31;
constexpr int32_t TT_MOGUL_BLEND_RT = 32;
constexpr int32_t TT_MOGUL_BLEND_RB = 33;
constexpr int32_t TT_MOGUL_BLEND_LB = 34;
constexpr int32_t TT_MOGUL_SL = 35;
constexpr int32_t TT_MOGUL_ST = 36;
constexpr int32_t TT_MOGUL_SR = 37;
constexpr int32_t TT_MOGUL_SB = 38;
constexpr int32_t TT_MOGUL_S = 39;
constexpr int32_t TT_MOGUL_LR = 40;
constexpr int32_t TT_MOGUL_TB = 41;
constexpr int32_t TT_WORN = 42; // four levels
constexpr int32_t TT_SNOW_MARKER = 46;
constexpr int32_t TT_PATH_BASE = 49;       // by path type
constexpr int32_t TT_SNOWY_PATH_BASE = 53; // by path type
constexpr int32_t TT_WORLD_EDGE = 57;
constexpr int32_t TT_GRIDLINE = 58;
constexpr int32_t TT_POWERED = 59;
constexpr int32_t TT_LITTER = 60;
constexpr int32_t TT_YELLOW_SNOW = 61;
constexpr int32_t TT_NONE = -1;

constexpr int32_t PATH_SHAPE_MASKS = 256;
constexpr int32_t PATH_SHAPE_FILES = 47;
constexpr int32_t PATH_TYPES = 4;
constexpr int32_t COMPOSED_PATH_SLOTS = 2 * PATH_TYPES * PATH_SHAPE_MASKS;
// Neighbour bits of a path mask: diagonals in the low nibble, orthogonal neighbours in the high one.
constexpr uint32_t PATH_TOP_LEFT = 0x01, PATH_TOP_RIGHT = 0x02, PATH_BOTTOM_RIGHT = 0x04, PATH_BOTTOM_LEFT = 0x08;
constexpr uint32_t PATH_TOP = 0x10, PATH_RIGHT = 0x20, PATH_BOTTOM = 0x40, PATH_LEFT = 0x80;

// A texture's name in the table: "PL_snow1", "new_paths\rock1_path", ... (its file is the textures folder + name +
// ".bin"); none outside 0..61.
const char* TerrainTextureName(int32_t index);
// The shape file name of a neighbour mask ("dot0" .. "crossf"); the low byte of the mask is used.
const char* PathShapeName(uint32_t mask);
// The distinct shape names, in table order of their first mask.
const std::vector<std::string>& PathShapeNames();

// The overlay rules, as table indices.
// Moguls by which orthogonal neighbours have moguls; variant (0..3) picks among the four full-mogul textures.
int32_t MogulOverlayFor(bool top, bool bottom, bool left, bool right, int32_t variant);
// Worn snow by the wear: TT_NONE up to 20, then the four levels.
int32_t WearOverlayFor(float wear);
// The path mask of a cell from its neighbours of the same path type (outside the grid never counts).
uint32_t PathMaskOf(const CQuadBucket& cell, ITerrainHost& host);

class CTerrainTextures
{
public:
    CTerrainTextures();
    ~CTerrainTextures();
    CTerrainTextures(const CTerrainTextures&) = delete;
    CTerrainTextures& operator=(const CTerrainTextures&) = delete;

    // Loads the table from folder (ending in "/"): each ".bin", or its ".tga" converted to ".bin" once; converts
    // the path shapes that have only a ".tga". A texture found neither way stays an empty object. Once built,
    // a second call loads nothing.
    void Build(const std::string& folder);
    bool IsBuilt() const { return m_Built; }
    // The table's texture (an object for every index once built), or none.
    CTexture* Get(int32_t index) const;
    // The table index of a texture of the table, or TT_NONE.
    int32_t IndexOf(const CTexture* texture) const;

    // The composed path texture of a shape mask, path type (0..3) and snowiness, made on first use and shared
    // by the masks with the same shape; none for a type outside 0..3 or before Build.
    CTexture* GetPathTexture(uint32_t mask, int32_t type, bool snowy);
    // Distinct composed textures so far.
    size_t ComposedCount() const { return m_Composed.size(); }
    const std::string& Folder() const { return m_Folder; }

    // The cell rules: overlay for tree cover, moguls and wear, and the two path textures.
    void UpdateTreeTexture(CQuadBucket& cell) const;
    void UpdateMogulTexture(CQuadBucket& cell, ITerrainHost& host) const;
    void UpdateWearTexture(CQuadBucket& cell) const;
    void UpdatePathTexture(CQuadBucket& cell, ITerrainHost& host);

private:
    bool LoadOrConvert(CTexture& texture, const std::string& stem) const;

    std::string m_Folder;
    bool m_Built = false;
    std::vector<std::unique_ptr<CTexture>> m_Table;
    // Slots point into m_Composed, which owns each composed texture once.
    std::vector<CTexture*> m_PathSlots;
    std::vector<std::unique_ptr<CTexture>> m_Composed;
};
