// What the terrain cells ask of the grid that owns them (the logic layer in the game, a small grid in tests).
#pragma once

#include "core/Box.h"
#include "core/Vector3.h"

#include <cstdint>

class CQuadBucket;
class CTerrainVertex;
class CCorvaneElement;
class CSpriteCachedMesh;

class ITerrainHost
{
public:
    virtual ~ITerrainHost() = default;

    virtual CTerrainVertex* GetVertexArray() = 0;
    virtual CQuadBucket* GetCellArray() = 0;
    // Cell columns and rows; the vertex grid is one larger on each axis.
    virtual int32_t GetColumns() const = 0;
    virtual int32_t GetRows() const = 0;

    // Light reaching a vertex of normal n at p: the sun's contribution plus the ambient colour (RGB, unclamped).
    virtual TVector3 LightAt(const TVector3& normal, const TVector3& position) { return {1.0f, 1.0f, 1.0f}; }
    // Sum of the lengths of the night ambient and night sun colours: the shade level's reference brightness.
    virtual float NightBrightness() const { return 0.0f; }
    virtual bool IsDark() const { return false; }
    // Height-field value at the far corner of the grid (the altitude reference of the snow recovery).
    virtual double FarCornerHeight() const { return 0.0; }
    // The resort's snow depth and its bounds, for the snow cover of meshes.
    virtual float SnowDepth() const { return 30.0f; }
    virtual float LowestSnowDepth() const { return 20.0f; }
    virtual float HighestSnowDepth() const { return 96.0f; }
    // The box of the whole terrain (the quad tree's root).
    virtual TBox TerrainBox() const { return {}; }
    // A pixel of the level's tree map; false outside the image (no tree there).
    virtual bool TreeMapPixel(int32_t column, int32_t row, uint16_t& pixel) const { return false; }
    // Height of the tree mesh of a kind (0 while the kind has no mesh).
    virtual float TreeMeshHeight(int32_t kind) const { return 0.0f; }
    virtual bool TreeMeshExists(int32_t kind) const { return false; }
    // The sprite-cached mesh of a tree kind (null while the kind has none).
    virtual CSpriteCachedMesh* TreeMesh(int32_t kind) const { return nullptr; }
    // The textures of a cell are chosen by the terrain look (overlays, paths); a grid without textures ignores them.
    virtual void RefreshTreeCover(CQuadBucket& cell) {}
    virtual void RefreshMogulOverlay(CQuadBucket& cell) {}
    virtual void RefreshWearOverlay(CQuadBucket& cell) {}
    virtual void RefreshPathTextures(CQuadBucket& cell) {}
    // Where the height of an object on a cell comes from: the element's mesh hit by the vertical segment from
    // 2000 down to 500. 0 when nothing is hit.
    virtual float ObjectHeightAt(CCorvaneElement* element, float x, float y, TVector3* normal) { return 0.0f; }
    // Height of an element's mesh box, for the cell box (0 without a mesh).
    virtual float ElementMeshHeight(CCorvaneElement* element) const { return 0.0f; }
};
