// Sprite-cached scenery meshes.
#include "terrain/SpriteCachedMesh.h"

#include "core/DebugPrintf.h"
#include "core/Matrix4.h"
#include "core/RayInfo.h"
#include "core/ResourceLibrary.h"
#include "core/WorldServices.h"
#include "hub/GameWorld.h"
#include "platform/Files.h"
#include "render/RasterizerInterface.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/MeshNode.h"
#include "scene/MeshRenderer.h"
#include "world/ResortModel.h"
#include "world/SkiWorld.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t QUERY_FLAG_SCENERY = 0x200;
constexpr uint32_t QUERY_FLAG_HAS_INSTANCE = 0x2000;
// Slack around the world box in IntersectRay, so that rounding does not reject a point right on
// the edge.
constexpr float RAY_BOUNDS_MARGIN = 0.01f;

// Null when there is no game world or it is of another kind; the helpers below then fall back to
// neutral values.
CSkiWorld* SkiWorld() { return dynamic_cast<CSkiWorld*>(GetGameWorld()); }

CResortModel* LogicLayer()
{
    CSkiWorld* world = SkiWorld();
    return world ? world->GetResortModel() : nullptr;
}

CResourceLibrary* Library()
{
    IWorldServices* world = GetWorldServices();
    return world ? world->GetResourceLibrary() : nullptr;
}

// The zoom is a factor in the frame number, so it is kept in range here: a value outside would
// address frames of another zoom or none at all.
int32_t CurrentZoom()
{
    CSkiWorld* world = SkiWorld();
    return world ? std::clamp(world->m_ZoomIndex, 0, SPRITE_ZOOM_LEVELS - 1) : 0;
}

int32_t ViewRotation()
{
    CResortModel* layer = LogicLayer();
    return layer ? layer->Play().GetViewDirection() : 0;
}

bool IsDark()
{
    CResortModel* layer = LogicLayer();
    return layer && layer->IsDark();
}

// Orients a frame at position towards direction. A zero or purely vertical direction has no
// heading, so the frame then keeps its default orientation.
COrientation LevelFrame(const TVector3& position, const TVector3& direction)
{
    COrientation frame;
    frame.m_Position = position;
    if (direction.x != 0.0f || direction.y != 0.0f)
        frame.PointAt(position + direction, true);
    return frame;
}

// Every entry is 0, which is black in both 5-5-5 and 5-6-5, so this palette needs no conversion
// for the screen format.
const TSpritePalette& SilhouettePalette()
{
    static const TSpritePalette black{};
    return black;
}

} // namespace

// Entry 0 is the base unchanged; the following ones get darker in steps of 1/16. The base must not
// be a reference into out, since out is resized and grown while base is still being read.
void BuildShadePalettes(const TSpritePalette& base, std::vector<TSpritePalette>& out)
{
    out.resize(1);
    out[0] = base;
    for (int32_t k = 0; k < SPRITE_PALETTE_COUNT - 1; ++k) {
        // k = 0 gives 1.0, so palette 1 is still at full brightness; palette 2 has 0.9375 and
        // palette 3 has 0.875.
        const double factor = 1.0 - k * 0.0625;
        TSpritePalette shaded;
        for (int32_t i = 0; i < SPRITE_PALETTE_ENTRIES; ++i) {
            const uint16_t v = base[static_cast<size_t>(i)];
            auto channel = [factor](int32_t c) {
                // Five bits are widened to eight, scaled and cut. At factor 0.9375 a full channel
                // goes 31, 248, 232 and is packed below as 29.
                return std::clamp(static_cast<int32_t>(((c & 0x1f) << 3) * factor), 0, 255);
            };
            const int32_t r = channel(v >> 10), g = channel(v >> 5), b = channel(v);
            shaded[static_cast<size_t>(i)] = static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
        }
        out.push_back(shaded);
    }
}

// Depth of a sprite's anchor in units of 1/65536 of the far distance, measured from the orbit
// radius. An anchor at viewX equal to orbitRadius gets the origin less the bias.
// TerrainDepthToBuffer uses the same mapping without the bias, so a change to one must be made in
// the other.
int32_t SpriteAnchorDepth(float viewX, float orbitRadius, float invFar)
{
    return static_cast<int32_t>((viewX - orbitRadius) * invFar * 65536.0f - static_cast<float>(SPRITE_DEPTH_BIAS)) +
           SPRITE_DEPTH_ORIGIN;
}

// Gives scale and offset for buffer = depth * scale + offset, as a fraction where
// SpriteAnchorDepth counts in 65536ths. A depthScale of 0 yields scale 0 instead of a division by
// zero.
void TerrainDepthToBuffer(float depthScale, float orbitRadius, float invFar, float& scale, float& offset)
{
    const float toView = depthScale != 0.0f ? 1.0f / depthScale : 0.0f;
    scale = toView * invFar;
    offset = -orbitRadius * invFar + static_cast<float>(SPRITE_DEPTH_ORIGIN) / 65536.0f;
}

uint16_t* GetPickBuffer()
{
    CSkiWorld* world = SkiWorld();
    return world ? world->GetPickBuffer() : nullptr;
}

CSpriteCachedMesh::CSpriteCachedMesh() { CBoundedObject::m_Flags |= QUERY_FLAG_SCENERY; }

CSpriteCachedMesh::~CSpriteCachedMesh() { ReleaseView(); }

void CSpriteCachedMesh::Render(CMeshRenderer* context)
{
    if (!m_DayInstance)
        return;
    context->DrawMesh(m_DayInstance.get());
    RenderAttachObjects(context);
}

CMesh* CSpriteCachedMesh::GetSourceMeshObject() const
{
    // The type is checked before the cast below, which would otherwise treat any other resource as
    // a mesh.
    CResourceLibrary* library = Library();
    if (!library || library->GetType(m_SourceMesh) != RESOURCE_MESH)
        return nullptr;
    return static_cast<CMesh*>(library->Get(m_SourceMesh));
}

// Call this before Init: Init reads m_Animated when it counts the frames per direction, and it
// overwrites m_InstanceOption with its own argument.
void CSpriteCachedMesh::SetOptions(bool lightMaps, bool animated, bool litAtNight, bool instanceOption,
                                   float floatParameter)
{
    m_LightMaps = lightMaps;
    m_Animated = animated;
    m_LitAtNight = litAtNight;
    m_InstanceOption = instanceOption;
    m_FloatParameter = floatParameter;
}

// Creates the day instance from the mesh resource, then derives the attach objects, texture tracks
// and frame counts from it. The resource id is stored first because GetSourceMeshObject looks the
// mesh up by it. Returns false when the id does not name a mesh.
bool CSpriteCachedMesh::Init(int32_t resourceId, const COrientation& frame, bool instanceOption, int32_t intParameter)
{
    m_SourceMesh = resourceId;
    m_Placement = frame;
    m_IntParameter = intParameter;
    m_InstanceOption = instanceOption;
    CMesh* mesh = GetSourceMeshObject();
    if (!mesh) {
        DebugPrintf("Invalid source mesh.\n");
        return false;
    }
    TMatrix4 placement;
    frame.ToMatrix4(placement);
    m_DayInstance = std::make_unique<CMeshInstance>();
    m_DayInstance->Init(mesh, false, false, false, 0, 0, &placement);
    m_DayInstance->SetLocalTransform(frame, true);
    // The mesh's attach objects (lamps, smoke) belong to this instance; a new one replaces those of the last.
    for (CAttachObject* object : m_AttachObjects)
        delete object;
    m_AttachObjects.clear();
    AttachMeshObjects(this, m_DayInstance.get());
    // The assignment of a new m_DayInstance above destroyed the previous one, so the owner has to
    // be set again on each Init.
    m_Owner = m_DayInstance.get();
    // Back to 1 first, so that a mesh without tracks does not inherit the count of the one before.
    m_TrackFrameCount = 1;
    CBoundedObject::m_Flags |= QUERY_FLAG_HAS_INSTANCE;

    m_Tracks = ReadTextureTracks(*mesh);
    if (!m_Tracks.empty())
        m_TrackFrameCount = std::max<int32_t>(1, static_cast<int32_t>(m_Tracks.front().textures.size()));
    // Needs the instance and the final track count, hence last. The result is the stride between
    // directions in every frame number computed below.
    m_FramesPerDirection = SpriteFrameCount(*m_DayInstance, m_Animated, m_TrackFrameCount);
    m_TimelineFrames = m_FramesPerDirection;
    return true;
}

// Puts the textures of one track frame on the day and night meshes. A frame outside the range set
// by the first track is ignored and the current textures stay.
void CSpriteCachedMesh::SetAnimationFrame(int32_t frame)
{
    if (frame < 0 || frame >= m_TrackFrameCount)
        return;
    CResourceLibrary* library = Library();
    for (const TTextureTrack& track : m_Tracks) {
        const int32_t count = static_cast<int32_t>(track.textures.size());
        if (count <= 0 || !library)
            continue;
        // Tracks may be shorter than the first: with 3 textures, frames 3 and up keep showing the
        // texture at index 2.
        const int32_t id = track.textures[static_cast<size_t>(std::min(count - 1, frame))];
        if (library->GetType(id) != RESOURCE_TEXTURE && library->GetType(id) != RESOURCE_TGA)
            continue;
        auto* texture = static_cast<CTexture*>(library->Get(id));
        // The unsigned cast turns a negative material into a huge number, so the slot test rejects
        // it too.
        for (CMeshInstance* instance : {m_DayInstance.get(), m_NightInstance.get()})
            if (instance && instance->m_Mesh && static_cast<uint32_t>(track.material) < instance->m_Mesh->m_SlotCount)
                instance->m_Mesh->SetTexture(static_cast<uint32_t>(track.material), texture);
    }
    m_CurrentTrackFrame = frame;
}

// Position as the node stores it, without the instance's placement. A missing node gives the
// origin silently; FindAttachPoint tells the two cases apart.
TVector3 CSpriteCachedMesh::GetAttachPoint(const char* name)
{
    if (m_DayInstance && m_DayInstance->m_Mesh)
        if (const CMeshNode* node = m_DayInstance->m_Mesh->FindNamedNode(name))
            return node->m_Transform.m_Position;
    return TVector3(0.0f, 0.0f, 0.0f);
}

bool CSpriteCachedMesh::FindAttachPoint(const char* name, TVector3& out)
{
    if (m_DayInstance && m_DayInstance->m_Mesh)
        if (const CMeshNode* node = m_DayInstance->m_Mesh->FindNamedNode(name)) {
            out = node->m_Transform.m_Position;
            return true;
        }
    DebugPrintf("Warning: Attach point '%s' not found!\n", name);
    out = TVector3(0.0f, 0.0f, 0.0f);
    return false;
}

// On false, out is left as the caller passed it.
bool CSpriteCachedMesh::GetNamedNode(const char* name, COrientation& out)
{
    if (m_DayInstance && m_DayInstance->m_Mesh)
        if (const CMeshNode* node = m_DayInstance->m_Mesh->FindNamedNode(name)) {
            out = node->m_Transform;
            return true;
        }
    return false;
}

int32_t CSpriteCachedMesh::SelectDirections(const TVector3** table) const { return GetLookDirections(m_Mode, table); }

// Returns the table entry itself, without the view rotation, and leaves the current direction
// alone. A mode without directions gives the zero vector.
TVector3 CSpriteCachedMesh::SnapToLookDirection(float x, float y, float z)
{
    const TVector3* table = nullptr;
    const int32_t count = SelectDirections(&table);
    if (count == 0)
        return TVector3(0.0f, 0.0f, 0.0f);
    return table[NearestLookDirection(table, count, TVector3(x, y, z), false)];
}

// Finds the nearest look direction and turns it into the file's direction index for the current
// view rotation. Without a direction table it returns -1, which the draw methods take as nothing
// to draw, and m_CurrentDirection keeps its old value.
int32_t CSpriteCachedMesh::ChooseDirection(const TVector3& view)
{
    const TVector3* table = nullptr;
    const int32_t count = SelectDirections(&table);
    m_LastView = view;
    if (count == 0)
        return -1;
    m_CurrentDirection = SpriteDirectionIndex(NearestLookDirection(table, count, view, true), count, ViewRotation());
    return m_CurrentDirection;
}

int32_t CSpriteCachedMesh::ClampAnimationFrame(int32_t frame) const
{
    // The inner max keeps the upper bound from falling below 0, for which std::clamp is undefined;
    // no frames at all gives frame 0.
    return std::clamp(frame, 0, std::max(m_FramesPerDirection - 1, 0));
}

// Draws the real mesh instead of its sprite. A given frame replaces both position and direction.
void CSpriteCachedMesh::RenderMesh(CMeshRenderer* context, const TVector3& position, float frameNumber,
                                   const TVector3& direction, const COrientation* frame)
{
    if (!m_DayInstance)
        return;
    m_DayInstance->SetLocalTransform(frame ? *frame : LevelFrame(position, direction), true);
    // Animation is either a texture change or a pose, not both. The frame number is truncated for
    // textures, so 2.7 shows frame 2, while the pose gets the fraction.
    if (m_Animated && m_TrackFrameCount > 1)
        SetAnimationFrame(static_cast<int32_t>(frameNumber));
    else
        PoseSpriteFrame(*m_DayInstance, frameNumber, std::max(m_FramesPerDirection, 1));
    // By day the shading follows the sun again; the cells' night lights are baked in by the terrain's relight.
    if (!IsDark())
        m_DayInstance->ResetNormalCache(true);
    if (m_DayInstance->m_Mesh && !m_DayInstance->m_Mesh->m_TexturesLoaded)
        m_DayInstance->m_Mesh->LoadTextures(true);
    // The instance has moved, so the stamp is reset here as in PlaceInstance.
    m_QueryStamp = -1;
    Render(context);
}

std::string CSpriteCachedMesh::GetSpriteName() const
{
    CResourceLibrary* library = Library();
    const char* name = library ? library->GetName(m_SourceMesh) : nullptr;
    return SpriteNameFromResourceName(name ? name : m_Name);
}

std::string CSpriteCachedMesh::GetSpriteFilePath(const std::string& name) const
{
    // Sprite files come from the game folder; there is no install medium to fall back on.
    return SpriteFilePathFromName(name);
}

void CSpriteCachedMesh::BuildShadePalettes()
{
    // Copied by value because the call rewrites m_Palettes, which holds the base.
    const TSpritePalette base = m_Palettes.empty() ? TSpritePalette{} : m_Palettes[0];
    ::BuildShadePalettes(base, m_Palettes);
}

// Reads head, index and palettes, and clears the state that OpenSpriteFile and MapFileRange keep.
// True does not promise frames: with the file missing but its marker present it returns true
// without an index, so drawing depends on m_HasIndex.
bool CSpriteCachedMesh::LoadSpriteFile()
{
    CResourceLibrary* library = Library();
    const char* resource = library ? library->GetName(m_SourceMesh) : nullptr;
    const std::string resourceName = resource ? resource : m_Name;
    // A name without a path separator ends here, before the state of an earlier load is touched.
    if (resourceName.find_first_of("/\\") == std::string::npos)
        return false;
    const std::string path = GetSpriteFilePath(GetSpriteName());
    ReleaseView();
    m_HasIndex = false;
    m_Head = TSpriteFileHead{};
    m_OpenFailed = false;
    m_Opened = false;

    if (!FileExists(path)) {
        // The first call that misses the file writes the marker and returns false; later ones find
        // the marker and return true.
        const std::string marker = path + ".XXX";
        if (FileExists(marker))
            return true;
        std::vector<uint8_t> content(SPRITE_MARKER_SIZE, 0);
        // The marker holds its own path. The copy stops one byte short of the buffer, so the text
        // stays zero-terminated.
        std::memcpy(content.data(), marker.data(), std::min(marker.size(), SPRITE_MARKER_SIZE - 1));
        if (!WriteFileAtomic(marker, content.data(), content.size()))
            DebugPrintf("Error Creating File: '%s' - Check Path and File Attributes!\n", marker.c_str());
        return false;
    }

    // Only the head and the index are read here; the frames are mapped a zoom chunk at a time when drawn.
    const int64_t size = GetFileSize(path);
    // A separate view over the whole file; m_View is left for the zoom chunks that GetFrame maps.
    CMappedFileView view;
    // This text is logged when the size or the mapping fails, since the reader that would replace
    // it is not called then.
    std::string error = "cannot be read";
    const TVector3* table = nullptr;
    const int32_t directions = SelectDirections(&table);
    if (size <= 0 || !view.Map(path, 0, static_cast<uint64_t>(size)) ||
        !ReadSpriteFileHead(view.Data(), view.Size(), view.FileSize(), std::max(directions, 1), m_Head, error)) {
        DebugPrintf("Sprite file '%s' not used: %s.\n", path.c_str(), error.c_str());
        m_Head = TSpriteFileHead{};
        return false;
    }
    // A mode without directions passes at least 1 to the reader above, but its file is still not
    // used.
    if (directions == 0)
        return false;
    // Kept so that MapFileRange can notice a file whose size has changed.
    m_FileSize = view.FileSize();
    m_Palettes.assign(1, TSpritePalette{});
    std::copy(std::begin(m_Head.palette), std::end(m_Head.palette), m_Palettes[0].begin());
    BuildShadePalettes();
    // Conversion comes after shading, because shading takes the colours apart as 5-5-5. Calling
    // BuildShadePalettes again on converted palettes would mix up the channels.
    if (g_ScreenDepth == 16)
        for (TSpritePalette& palette : m_Palettes)
            for (uint16_t& v : palette)
                v = SpriteColorTo565(v);
    // Set last, so an early return above leaves the object without an index and GetFrame refuses
    // it.
    m_HasIndex = true;
    return true;
}

// Chunk -1 matches no zoom, and the empty range contains no offset, so the next GetFrame has to
// map again.
void CSpriteCachedMesh::ReleaseView()
{
    m_View.Unmap();
    m_CurrentChunk = -1;
    m_ChunkFirst = m_ChunkEnd = 0;
}

// Maps nothing itself; GetFrame does that on demand. The file's existence is checked once per
// LoadSpriteFile, which clears m_Opened.
void CSpriteCachedMesh::OpenSpriteFile()
{
    if (m_View.IsMapped())
        return;
    if (!m_Opened) {
        m_Opened = true;
        m_OpenFailed = !FileExists(GetSpriteFilePath(GetSpriteName()));
    }
    SetAnimationFrame(0);
}

bool CSpriteCachedMesh::MapFileRange(uint64_t first, uint64_t end)
{
    // An empty or reversed range is refused before end - first, which is unsigned and would wrap
    // to a huge size.
    if (m_OpenFailed || end <= first)
        return false;
    if (!m_View.Map(GetSpriteFilePath(GetSpriteName()), first, end - first))
        return false;
    // A file replaced since its index was read no longer fits that index.
    if (m_View.FileSize() != m_FileSize) {
        m_View.Unmap();
        return false;
    }
    // The bounds are recorded only after a successful mapping, and GetFrame relies on them to turn
    // file offsets into pointers.
    m_ChunkFirst = first;
    m_ChunkEnd = end;
    return true;
}

bool CSpriteCachedMesh::GetFrame(int32_t i, TSpriteFrame& out)
{
    if (!m_HasIndex || i < 0 || i >= m_Head.frameCount)
        return false;
    // Frames are stored by zoom in three equal parts: of 96 frames, 31 is in part 0, 32 in part 1
    // and 95 in part 2. The 64-bit factor avoids overflow.
    const int32_t zoom = static_cast<int32_t>(3ll * i / m_Head.frameCount);
    if (zoom != m_CurrentChunk || !m_View.IsMapped()) {
        m_View.Unmap();
        if (!MapFileRange(m_Head.ChunkFirst(zoom), m_Head.ChunkEnd(zoom, m_FileSize)))
            return false;
        m_CurrentChunk = zoom;
    }
    // Frame offsets count from the index, the mapping from its chunk. With a chunk starting at
    // 1000, a frame at file position 1240 is read 240 bytes into the view.
    const uint64_t at = static_cast<uint64_t>(m_Head.indexOffset) + static_cast<uint64_t>(m_Head.offsets[i]);
    if (at < m_ChunkFirst || at >= m_ChunkEnd)
        return false;
    const uint8_t* base = m_View.Data();
    return ParseSpriteFrame(base + (at - m_ChunkFirst), base + m_View.Size(), out);
}

// Draws the cached picture with depth at a point given in view space. It chooses frame and
// direction, projects the anchor and copies the pixels; without a direction, an index or a
// readable frame it draws nothing.
void CSpriteCachedMesh::RenderSprite(CMeshRenderer* context, const TVector3& viewPosition, const SurfaceInfo& target,
                                     int32_t animationFrame, const TVector3& view, int32_t paletteIndex,
                                     bool drawOutline, uint32_t outlineColor)
{
    OpenSpriteFile();
    const int32_t f = ClampAnimationFrame(animationFrame);
    const int32_t d = ChooseDirection(view);
    if (d < 0 || !m_HasIndex)
        return;
    // View x is depth; y and z grow against the screen axes, hence the minus. Centre 400, y 2.5
    // and scale 32 give column 320.
    const int32_t sx = static_cast<int32_t>(context->m_CentreX - viewPosition.y * context->m_OrthoScale);
    const int32_t sy = static_cast<int32_t>(context->m_CentreY - viewPosition.z * context->m_OrthoScale);
    const TVector3* table = nullptr;
    const int32_t directions = SelectDirections(&table);
    // Order in the file is zoom, direction, animation frame. With 8 directions of 4 frames, zoom
    // 1, direction 3 and frame 2 give 2 + (8 + 3) * 4 = 46.
    const int32_t number = f + (CurrentZoom() * directions + d) * m_FramesPerDirection;
    // In the dark an object lit at night ignores the caller's shade and uses the unshaded palette
    // 0.
    const int32_t palette = IsDark() && m_LitAtNight ? 0 : std::clamp(paletteIndex, 0, SPRITE_PALETTE_COUNT - 1);
    CSkiWorld* world = SkiWorld();
    const float radius = world ? world->m_OrbitRadius : 0.0f;
    const int32_t depth = SpriteAnchorDepth(viewPosition.x, radius, context->m_InvFar);
    TSpriteFrame frame;
    if (!GetFrame(number, frame))
        return;
    // The hot spot is the pixel of the frame that must land on the projected anchor.
    const int32_t x = sx - frame.hotX, y = sy - frame.hotY;
    CopySpriteFrameWithDepth(frame, target, x, y, m_Palettes[static_cast<size_t>(palette)].data(), GetPickBuffer(),
                             depth);
    if (drawOutline && context->m_Rasterizer) {
        const float corners[4][2] = {{float(x), float(y)},
                                     {float(x + frame.width), float(y)},
                                     {float(x + frame.width), float(y + frame.height)},
                                     {float(x), float(y + frame.height)}};
        TScreenVertex vertices[4] = {};
        for (int k = 0; k < 4; ++k) {
            vertices[k].x = corners[k][0];
            vertices[k].y = corners[k][1];
            vertices[k].rhw = 1.0f;
            vertices[k].diffuse = outlineColor;
        }
        // Index pairs for four separate lines that close the rectangle around the frame.
        const uint16_t lines[8] = {0, 1, 1, 2, 2, 3, 3, 0};
        context->m_Rasterizer->DrawLines(vertices, 4, lines, 4);
    }
}

// Draws at a given screen point with the unshaded palette, passing neither depth nor pick buffer
// to the copy.
void CSpriteCachedMesh::RenderSpriteAt(CMeshRenderer* context, int32_t x, int32_t y, const SurfaceInfo& target,
                                       int32_t animationFrame, const TVector3& view, bool addHeight)
{
    OpenSpriteFile();
    const int32_t f = ClampAnimationFrame(animationFrame);
    const int32_t d = ChooseDirection(view);
    if (d < 0 || !m_HasIndex)
        return;
    const TVector3* table = nullptr;
    const int32_t directions = SelectDirections(&table);
    TSpriteFrame frame;
    if (!GetFrame(f + (CurrentZoom() * directions + d) * m_FramesPerDirection, frame))
        return;
    // Moves the picture down by its own height before the hot spot is subtracted: y 100 with
    // height 40 becomes 140.
    if (addHeight)
        y += frame.height;
    CopySpriteFrame(frame, target, x - frame.hotX, y - frame.hotY, m_Palettes[0].data());
}

void CSpriteCachedMesh::DrawInRect(CMeshRenderer* context, const TSpriteClipRect& rect, const SurfaceInfo& target,
                                   int32_t animationFrame, const TVector3& view, int32_t zoom, int32_t alignment,
                                   bool silhouette, int32_t widthOverride)
{
    DrawInRectWithOverlay(context, rect, target, animationFrame, view, zoom, alignment, silhouette, widthOverride,
                          nullptr);
}

void CSpriteCachedMesh::DrawInRectWithOverlay(CMeshRenderer* context, const TSpriteClipRect& rect,
                                              const SurfaceInfo& target, int32_t animationFrame, const TVector3& view,
                                              int32_t zoom, int32_t alignment, bool silhouette, int32_t widthOverride,
                                              CSpriteCachedMesh* overlay)
{
    if (overlay)
        OpenSpriteFile();
    const int32_t d = ChooseDirection(view);
    if (d < 0 || !m_HasIndex)
        return;
    const TVector3* table = nullptr;
    const int32_t directions = SelectDirections(&table);
    // The zoom comes from the caller unclamped; a number outside the file's frames is turned down
    // by GetFrame.
    const int32_t number = std::min(std::max(animationFrame, 0), m_FramesPerDirection - 1) +
                           (zoom * directions + d) * m_FramesPerDirection;
    TSpriteFrame frame;
    if (!GetFrame(number, frame))
        return;
    // The override changes only the width used for alignment; the frame is copied at its own size.
    const int32_t w = widthOverride != 0 ? widthOverride : frame.width;
    int32_t x;
    if (alignment == 0)
        x = rect.left;
    else if (alignment == 2)
        x = rect.left - (w + rect.left - rect.right - 1);
    else
        x = rect.left - (w / 2 - (rect.right - rect.left + 1) / 2);
    // Vertically the frame is centred for each alignment: top 0, bottom 49 and height 20 give 15.
    const int32_t y = rect.top - (frame.height / 2 - (rect.bottom - rect.top + 1) / 2);
    const uint16_t* palette = silhouette ? SilhouettePalette().data() : m_Palettes[0].data();
    CopySpriteFrameInRect(frame, target, x, y, palette, rect);
    if (!overlay || !overlay->HasFrameIndex())
        return;
    TSpriteFrame top;
    // The overlay is asked for the same frame number, so its file must be laid out like this one.
    // If that frame cannot be read, the base picture stays on its own.
    if (!overlay->GetFrame(number, top))
        return;
    const uint16_t* overlayPalette = silhouette ? SilhouettePalette().data() : overlay->m_Palettes[0].data();
    // Lines up the two hot spots: x 100 with hotX 20 puts the anchor at 120, so an overlay with
    // hotX 8 starts at 112.
    CopySpriteFrameInRect(top, target, x + frame.hotX - top.hotX, y + frame.hotY - top.hotY, overlayPalette, rect);
}

// Distance from the ray's start to the hit, or 0 for a miss. With checkBounds, x and y are first
// tested against the instance's world box, which spares the triangle test for points outside it.
float CSpriteCachedMesh::IntersectRay(const RayInfo& ray, uint32_t* color, float x, float y, bool checkBounds)
{
    if (!m_DayInstance)
        return 0.0f;
    if (checkBounds) {
        TBox box = m_DayInstance->GetWorldBounds();
        box.Grow(RAY_BOUNDS_MARGIN);
        if (x < box.min.x || x > box.max.x || y < box.min.y || y > box.max.y)
            return 0.0f;
    }
    CMeshInstance* finest = m_DayInstance->SelectLod(1.0f);
    if (!finest)
        finest = m_DayInstance.get();
    RayInfo query(ray);
    // Works on a copy with a cleared hit, so the caller's record is not changed and an earlier hit
    // does not influence the search.
    query.ResetHit();
    CMeshInstance* hitInstance = nullptr;
    int32_t face = -1;
    if (!finest->IntersectRay(query, hitInstance, face) || !query.m_Hit.IsHit())
        return 0.0f;
    // The colour is written only when a face and its instance are known; otherwise the caller's
    // value stays.
    if (color && face >= 0 && hitInstance)
        *color = hitInstance->GetFaceColorAt(face, query.m_Hit.u, query.m_Hit.v, false, true);
    // t is a fraction of the segment: 0.25 on a segment of length 200 gives 50.
    return query.m_Hit.t * (ray.m_End - ray.m_Start).Length();
}

// Moves the instance without drawing it, with the same orientation rule as RenderMesh, so that
// later ray tests meet it at the new place.
void CSpriteCachedMesh::PlaceInstance(const TVector3& position, const TVector3& direction)
{
    if (m_DayInstance)
        m_DayInstance->SetLocalTransform(LevelFrame(position, direction), true);
    m_QueryStamp = -1;
}
