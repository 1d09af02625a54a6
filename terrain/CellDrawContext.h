// What the drawing of one terrain cell needs of the world and the frame: the render context, the terrain textures,
// the overhead view's scroll offset and depth buffer, the frame counter and the edge skirt's colours.
#pragma once

#include "core/Vector3.h"
#include "render/SurfaceInfo.h"

#include <cstdint>

class CMeshRenderer;
class CRasterizerInterface;
class CTerrainTextures;

struct TCellDrawContext
{
    CMeshRenderer* renderContext = nullptr;
    CRasterizerInterface* rasterizer = nullptr;
    // Null: the cells draw without textures (untextured triangles in their lit colours).
    CTerrainTextures* textures = nullptr;
    int32_t frame = 0;
    // Added to the cached screen position and depth of every vertex in the overhead view.
    TVector3 scroll;
    // The overhead view's depth buffer (one entry per pixel of the back buffer, rows of its width), or null.
    uint16_t* depthBuffer = nullptr;
    // The back buffer as the depth-only pass and the highlight fill see it.
    SurfaceInfo backBuffer;
    // A corner's screen depth d goes into the depth buffer as d x scale + offset, so that the terrain and the
    // scenery sprites share one depth scale.
    float depthBufferScale = 1.0f;
    float depthBufferOffset = 0.0f;
    // The view depth to screen depth factor of the vertices' projection (the skirt's lowered points use it).
    float depthScale = 1.0f;
    // The world hides the elements' overlays (the sprites are still placed).
    bool hideElementOverlays = false;
    // The skirt's diffuse colour by side (the layer's four packed light colours).
    uint32_t edgeColours[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
};
