// The sprite baker: renders a mesh through the engine's render context and software back end with the overhead
// view's orthographic camera, at the three zoom levels, for every view direction of its mode and every animation
// frame, quantises all views to one 256-colour 5-5-5 palette and writes them as a sprite file.
#pragma once

#include "core/Vector3.h"
#include "render/SpriteFile.h"

#include <cstdint>
#include <string>
#include <vector>

class CMesh;
class CMeshInstance;

// The overhead view as the game sets it up at the start of a level: orbit angle, tilt and radius of the observer
// camera, its near and far planes, and the zoom table at the reference client width of 640.
struct TSpriteCamera
{
    float m_OrbitAngle = 3.92699f;
    float m_OrbitTilt = 0.5f;
    float m_OrbitRadius = 800.0f;
    float m_Near = 1.0f;
    float m_Far = 4420.0f;
    float m_Zoom[SPRITE_ZOOM_LEVELS] = {90.0f, 300.0f, 1100.0f};
    float m_ReferenceWidth = 640.0f;

    // Pixels per world unit at a zoom level.
    float PixelScale(int32_t zoom) const { return m_ReferenceWidth / m_Zoom[zoom]; }
    // The camera position for a point it looks at (quarter turn 0).
    TVector3 EyeFor(const TVector3& target) const;
};

struct TSpriteBakeOptions
{
    int32_t m_Mode = 2;
    // Frames per direction; 0 takes the mesh's own count (texture tracks, animation controller or mesh frames).
    int32_t m_Frames = 0;
    // Above 0: bake every step-th frame of the mesh's own timeline (a timeline longer than a sprite file holds).
    int32_t m_Step = 0;
    bool m_Animated = true;
    // Depth units a run may span before it is split (the game compares one depth per run).
    int32_t m_DepthTolerance = 8;
    TSpriteCamera m_Camera;
};

// One rendered view before quantisation: 5-5-5 colours, coverage and depth relative to the anchor in the game's
// sprite depth units, with the anchor's pixel.
struct TSpriteView
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t anchorX = 0;
    int32_t anchorY = 0;
    std::vector<uint16_t> colors;
    std::vector<uint8_t> coverage;
    std::vector<int32_t> depths;
};

// Renders the instance standing at the anchor, facing the direction (its X axis), posed at the frame, as the
// overhead camera at that zoom sees it. The view is square and large enough for the instance's bounds.
bool RenderSpriteView(CMeshInstance& instance, const TVector3& anchor, const TVector3& facing, float frame,
                      int32_t frameCount, int32_t zoom, const TSpriteCamera& camera, TSpriteView& out);

// Bakes every view of a loaded mesh into a sprite file's bytes; false with the reason in error.
bool BakeSpriteFile(CMesh& mesh, const TSpriteBakeOptions& options, std::vector<uint8_t>& file, std::string& error);
