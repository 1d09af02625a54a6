// A scenery mesh that draws either in 3-D as a mesh instance or, in the overhead views, as pre-rendered sprites from
// its sprite file: one frame per zoom level, view direction and animation frame, copied into the 16-bit back buffer
// against the overhead view's 16-bit depth buffer. Only one zoom level's chunk of the file is mapped at a time.
#pragma once

#include "core/BoundedObject.h"
#include "core/Orientation.h"
#include "core/Vector3.h"
#include "hub/GameObject.h"
#include "platform/MappedFile.h"
#include "render/SpriteCopy.h"
#include "render/SpriteFile.h"
#include "scene/AttachObjectCarrier.h"
#include "scene/SpriteFrames.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMesh;
class CMeshInstance;
class CMeshRenderer;
class RayInfo;

// Palette 0 is the file's; palette k (1..16) is it at 1 - (k - 1)/16 brightness.
constexpr int32_t SPRITE_PALETTE_COUNT = 17;
// The marker left for a missing sprite file: its own path in a field of this size.
constexpr size_t SPRITE_MARKER_SIZE = 260;
// The drawing depth sits this far in front of the anchor's, so a sprite wins against the ground it stands on.
constexpr int32_t SPRITE_DEPTH_BIAS = 64;
// The ranges the night lighting of a cell is baked with.
constexpr float SPRITE_NIGHT_LIGHT_RANGE = 1000000.0f;

using TSpritePalette = std::array<uint16_t, SPRITE_PALETTE_ENTRIES>;

// Palettes 1..16 from palette 0, and the conversion of a 5-5-5 colour for a 5-6-5 back buffer.
void BuildShadePalettes(const TSpritePalette& base, std::vector<TSpritePalette>& out);
inline uint16_t SpriteColorTo565(uint16_t v) { return static_cast<uint16_t>(((v & 0xffe0) << 1) | (v & 0x1f)); }
// Depths of the overhead view count from the middle of the 16-bit range at the orbit radius, so that the whole view
// (nearer and farther than the point the camera orbits) stays inside the range instead of wrapping at that point.
constexpr int32_t SPRITE_DEPTH_ORIGIN = 32768;
// The depth a sprite's anchor gets: view depth x less the orbit radius, scaled by 1 / far to 16 bits, from the
// depth origin.
int32_t SpriteAnchorDepth(float viewX, float orbitRadius, float invFar);
// The same scale for the terrain's screen depths (view depth x depthScale) as the overhead depth buffer takes them,
// a fraction of the 16-bit range: depth x scale + offset.
void TerrainDepthToBuffer(float depthScale, float orbitRadius, float invFar, float& scale, float& offset);

// The overhead view's 16-bit depth buffer (one entry per back-buffer pixel, rows of its width), or null.
uint16_t* GetPickBuffer();

class CSpriteCachedMesh : public CGameObject, public CBoundedObject, public CAttachObjectCarrier
{
public:
    CSpriteCachedMesh();
    ~CSpriteCachedMesh() override;

    virtual CMeshInstance* GetDayInstance() { return m_DayInstance.get(); }
    virtual CMeshInstance* GetNightInstance() { return m_NightInstance.get(); }
    // The day instance through the render context, then the attach objects.
    void Render(CMeshRenderer* context) override;

    bool Init(int32_t resourceId, const COrientation& frame, bool instanceOption, int32_t intParameter);
    void SetOptions(bool lightMaps, bool animated, bool litAtNight, bool instanceOption, float floatParameter);
    void SetMode(int32_t mode) { m_Mode = mode; }
    void SetName(const std::string& name) { m_Name = name; }

    void SetAnimationFrame(int32_t frame);
    TVector3 GetAttachPoint(const char* name);
    bool FindAttachPoint(const char* name, TVector3& out);
    bool GetNamedNode(const char* name, COrientation& out);
    TVector3 SnapToLookDirection(float x, float y, float z);

    void RenderMesh(CMeshRenderer* context, const TVector3& position, float frameNumber, const TVector3& direction,
                    const COrientation* frame = nullptr);
    void RenderSprite(CMeshRenderer* context, const TVector3& viewPosition, const SurfaceInfo& target,
                      int32_t animationFrame, const TVector3& view, int32_t paletteIndex, bool drawOutline,
                      uint32_t outlineColor);
    void RenderSpriteAt(CMeshRenderer* context, int32_t x, int32_t y, const SurfaceInfo& target, int32_t animationFrame,
                        const TVector3& view, bool addHeight);
    void DrawInRect(CMeshRenderer* context, const TSpriteClipRect& rect, const SurfaceInfo& target,
                    int32_t animationFrame, const TVector3& view, int32_t zoom, int32_t alignment, bool silhouette,
                    int32_t widthOverride);
    void DrawInRectWithOverlay(CMeshRenderer* context, const TSpriteClipRect& rect, const SurfaceInfo& target,
                               int32_t animationFrame, const TVector3& view, int32_t zoom, int32_t alignment,
                               bool silhouette, int32_t widthOverride, CSpriteCachedMesh* overlay);
    float IntersectRay(const RayInfo& ray, uint32_t* color, float x, float y, bool checkBounds);
    void PlaceInstance(const TVector3& position, const TVector3& direction);

    std::string GetSpriteName() const;
    std::string GetSpriteFilePath(const std::string& name) const;
    bool LoadSpriteFile();
    void BuildShadePalettes();
    void OpenSpriteFile();
    bool MapFileRange(uint64_t first, uint64_t end);
    // The frame record of frame i inside the mapped chunk, or false.
    bool GetFrame(int32_t i, TSpriteFrame& out);

    int32_t GetMode() const { return m_Mode; }
    int32_t GetFramesPerDirection() const { return m_FramesPerDirection; }
    void SetFramesPerDirection(int32_t frames) { m_FramesPerDirection = frames; }
    // The mesh's own frame count (Init's), which stays when a sprite file holds every few frames of a longer timeline.
    int32_t GetTimelineFrames() const { return m_TimelineFrames; }
    // The sprite frame that shows a position of the mesh's timeline.
    int32_t SpriteFrameFor(float position) const
    {
        return SampledFrameIndex(position, m_FramesPerDirection, m_TimelineFrames);
    }
    bool HasFrameIndex() const { return m_HasIndex; }
    const TSpriteFileHead& GetFileHead() const { return m_Head; }
    int32_t GetSourceMesh() const { return m_SourceMesh; }
    const std::string& GetPath() const { return m_Name; }
    int32_t GetCurrentDirection() const { return m_CurrentDirection; }
    int32_t GetCurrentChunk() const { return m_CurrentChunk; }
    bool IsMapped() const { return m_View.IsMapped(); }
    int32_t GetTrackFrameCount() const { return m_TrackFrameCount; }
    int32_t GetCurrentTrackFrame() const { return m_CurrentTrackFrame; }
    const std::vector<TSpritePalette>& GetPalettes() const { return m_Palettes; }
    bool IsAnimated() const { return m_Animated; }
    bool IsLitAtNight() const { return m_LitAtNight; }
    bool HasLightMaps() const { return m_LightMaps; }
    void ClearLightMaps() { m_LightMaps = false; }
    // The mesh object of the source resource, or null.
    CMesh* GetSourceMeshObject() const;

private:
    // The mode's table and its size (0 for an invalid mode).
    int32_t SelectDirections(const TVector3** table) const;
    // The direction index of a view vector with the view's rotation, recorded as the current direction; -1 for none.
    int32_t ChooseDirection(const TVector3& view);
    int32_t ClampAnimationFrame(int32_t frame) const;
    void ReleaseView();

    int32_t m_SourceMesh = -1;
    std::string m_Name;
    std::unique_ptr<CMeshInstance> m_DayInstance;
    std::unique_ptr<CMeshInstance> m_NightInstance;
    COrientation m_Placement;
    int32_t m_Mode = SPRITE_DEFAULT_MODE;
    int32_t m_FramesPerDirection = 1;
    int32_t m_TimelineFrames = 1;
    std::vector<TTextureTrack> m_Tracks;
    int32_t m_TrackFrameCount = 1;
    int32_t m_CurrentTrackFrame = 0;
    bool m_Animated = false;
    bool m_LightMaps = false;
    bool m_LitAtNight = false;
    bool m_InstanceOption = false;
    float m_FloatParameter = 1.0f;
    int32_t m_IntParameter = 0;

    std::vector<TSpritePalette> m_Palettes;
    TSpriteFileHead m_Head;
    bool m_HasIndex = false;
    // The mapped zoom chunk: [m_ChunkFirst, m_ChunkEnd) of the file.
    CMappedFileView m_View;
    bool m_OpenFailed = false;
    bool m_Opened = false;
    int32_t m_CurrentChunk = -1;
    uint64_t m_ChunkFirst = 0;
    uint64_t m_ChunkEnd = 0;
    uint64_t m_FileSize = 0;

    int32_t m_CurrentDirection = 0;
    TVector3 m_LastView;
};
