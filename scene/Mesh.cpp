// The mesh resource: the version-52 file (reading and writing side by side), textures, nodes, bounds and rays.
//
// File layout: a 240-byte header (version, F, V, centre, bounds, radii, flags, name, UV count, N, presence words,
// node count, S, frame count, T, K), then the blocks in order: faces, positions, face records, UVs, face normals,
// normal groups, material groups, per-face values, nodes, node frames, sub-mesh attach nodes, texture names,
// vertex normals, coverage, patches, keyframes, skeleton.
#include "scene/Mesh.h"

#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/DebugPrintf.h"
#include "core/GenericIntersection.h"
#include "core/MathRecordIO.h"
#include "core/StringUtil.h"
#include "platform/Files.h"
#include "render/Texture.h"
#include "scene/AnimSequence.h"
#include "scene/KeyframeController.h"
#include "scene/MaterialGroups.h"
#include "scene/NormalTable.h"
#include "scene/PatchMesh.h"
#include "scene/Skeleton.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The image library's textures: ".tga" and ".bmp" through their readers, everything else as an engine texture file;
// pixels in any other layout are turned into 32-bit ARGB, the layout the colour queries read.
CTexture* LoadMeshTexture(const std::string& path, int member, bool, bool)
{
    // The unique_ptr frees the object on a failed load; on success release() hands it to the
    // caller, and for mesh textures Clear later gives it to the m_Delete service.
    auto texture = std::make_unique<CTexture>();
    TTextureFileRef ref;
    ref.name = path;
    ref.memberIndex = member;
    ref.valid = true;
    // A path without a dot leaves the extension empty, so it matches neither image type and goes
    // to the engine's own loader.
    const size_t dot = path.find_last_of('.');
    const std::string ext = dot == std::string::npos ? std::string() : path.substr(dot);
    bool ok;
    if (EqualsNoCase(ext, ".tga"))
        ok = texture->LoadTarga(&ref, 0);
    else if (EqualsNoCase(ext, ".bmp"))
        ok = texture->LoadBitmap(&ref, 0);
    else
        ok = texture->Load(&ref, true);
    if (!ok)
        return nullptr;
    // Conversion is tried only when pixels are in memory. The masks are compared as well as the
    // byte count, because a 32-bit image can still hold its channels in another order.
    if (texture->HasPixels() && (texture->GetBytesPerPixel() != 4 || texture->GetRedMask() != 0x00FF0000u ||
                                 texture->GetGreenMask() != 0x0000FF00u || texture->GetBlueMask() != 0x000000FFu ||
                                 texture->GetAlphaMask() != 0xFF000000u))
        texture->ConvertPixelFormat(4, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u);
    return texture.release();
}

void DeleteMeshTexture(CTexture* texture) { delete texture; }
uint32_t MeshTextureFlags(const CTexture* texture) { return texture->GetFlags(); }

// A texture may arrive here without pixels, so one Load without a file reference is tried first.
// If that gives none, opaque white is returned, so GetFaceColor, which multiplies by the texel,
// shows little more than the corner colours.
uint32_t MeshTexelColor(CTexture* texture, float u, float v)
{
    if (!texture->HasPixels())
        texture->Load(nullptr, true);
    return texture->HasPixels() ? texture->GetTexelColor(u, v) : 0xFFFFFFFFu;
}

TMeshTextureServices DefaultServices()
{
    TMeshTextureServices s;
    s.m_Load = LoadMeshTexture;
    s.m_Delete = DeleteMeshTexture;
    s.m_Flags = MeshTextureFlags;
    s.m_TexelColor = MeshTexelColor;
    return s;
}

// One set of callbacks serves every mesh in the process. Clear frees textures through whatever
// m_Delete is set at that moment, so services swapped while meshes hold textures must be able to
// delete those textures too.
TMeshTextureServices g_TextureServices = DefaultServices();

// Header offsets.
constexpr size_t HDR_CENTRE = 32;
// Follows from the fields before it: 32 + 12 (centre) + 24 (box) + 2 * 4 (radii) = 76. Write
// relies on this and puts the flags out without padding first.
constexpr size_t HDR_FLAGS = 76;
constexpr size_t HDR_NAME = 80;
// The name ends at 80 + 32 = 112, so one word lies between it and this count; Write fills that
// word with 0.
constexpr size_t HDR_UV_COUNT = 116;
constexpr size_t HDR_GROUP_COUNT = 124;
constexpr size_t HDR_MATERIAL_GROUPS = 140;
constexpr size_t HDR_PER_FACE = 144;
constexpr size_t HDR_NODE_COUNT = 148;
constexpr size_t HDR_SUBMESH_COUNT = 176;
constexpr size_t HDR_FRAME_COUNT = 196;
constexpr size_t HDR_FACE_NORMALS = 208;
constexpr size_t HDR_TEXTURE_COUNT = 220;
constexpr size_t HDR_SLOT_COUNT = 232;
constexpr size_t MESH_NAME_BYTES = 32;

// Data lengths of node types whose contents the engine reads.
constexpr size_t BOUNDS_NODE_BYTES = 24;
// 64 bytes that the readers here skip, then the index count, the base slot and one more skipped
// word: 64 + 3 * 4 = 76. The 4-byte texture indices follow.
constexpr size_t TEXTURE_ANIMATION_HEAD_BYTES = 76;

TBox ReadBoxData(const std::vector<uint8_t>& data)
{
    CByteReader r(data);
    TBox b;
    ReadBox(r, b);
    return b;
}

// Overwrites the first 24 bytes in place and keeps whatever follows them. The data must already be
// that long, since nothing is resized here; Transform checks the size before it calls.
void WriteBoxData(std::vector<uint8_t>& data, const TBox& b)
{
    CByteWriter w;
    WriteBox(w, b);
    std::memcpy(data.data(), w.Bytes().data(), BOUNDS_NODE_BYTES);
}

// Per-channel blend of the three corner values at the face parameters.
float Interpolate(float x0, float x1, float x2, float s, float t)
{
    // The result equals x0 * (1 - s - t) + x1 * s + x2 * t, so s weighs the second corner and t
    // the third. With values 0, 100, 200 and s = 0.5, t = 0.25: a = 50, b = 150, tp = 0.5, giving
    // 100. At s = 1 both a and b are x1, so tp may be anything and 0 avoids the division by zero.
    const float tp = s == 1.0f ? 0.0f : t / (1.0f - s);
    const float a = x0 + (x1 - x0) * s;
    const float b = x2 + (x1 - x2) * s;
    return a + (b - a) * tp;
}

// Blends the four bytes separately, alpha included, so no channel carries into its neighbour.
uint32_t InterpolateColor(const uint32_t c[3], float s, float t)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float v = Interpolate(float((c[0] >> shift) & 0xFF), float((c[1] >> shift) & 0xFF),
                                    float((c[2] >> shift) & 0xFF), s, t);
        // The fraction is dropped (127.5 becomes 127), and the clamp keeps the value inside its
        // byte when the parameters lie slightly outside the triangle.
        out |= uint32_t(std::clamp(int(v), 0, 255)) << shift;
    }
    return out;
}

// A texture name from a file may only name a file inside the mesh's folder.
bool IsSafeTextureName(const std::string& name)
{
    // Rejects absolute paths with either slash, and any colon, which also covers drive letters.
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos)
        return false;
    std::string n = name;
    std::replace(n.begin(), n.end(), '\\', '/');
    // Compares whole path segments, so "a/../b" is refused while "a..b" passes. After the last
    // slash find returns npos, which min turns into the string's end, so the final segment is
    // checked as well.
    size_t start = 0;
    while (start <= n.size()) {
        const size_t end = std::min(n.find('/', start), n.size());
        if (n.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

CMesh::CMesh() = default;

// m_Textures holds raw pointers, so member destructors alone would not free the textures.
CMesh::~CMesh() { Clear(); }

void CMesh::SetTextureServices(const TMeshTextureServices& services) { g_TextureServices = services; }
TMeshTextureServices CMesh::DefaultTextureServices() { return DefaultServices(); }
const TMeshTextureServices& CMesh::GetTextureServices() { return g_TextureServices; }

// No texture, or no flags callback, counts as no flags, which makes IntersectRay treat the face as
// opaque.
uint32_t CMesh::TextureFlags(const CTexture* texture)
{
    return texture != nullptr && g_TextureServices.m_Flags ? g_TextureServices.m_Flags(texture) : 0;
}

// Brings the mesh back to an empty one-frame state. The destructor runs it, and so does Parse,
// both before reading and after a failure, so a failed parse leaves no half-filled arrays behind.
void CMesh::Clear()
{
    // Only the root deletes, because sub-meshes reach their textures through it. The loop walks
    // m_Textures and not m_SlotTextures: the slots repeat the same pointers, and a texture placed
    // with SetTexture is not owned by the mesh.
    if (m_Root == this && g_TextureServices.m_Delete)
        for (CTexture* t : m_Textures)
            if (t != nullptr)
                g_TextureServices.m_Delete(t);
    CMesh* parent = m_Parent;
    CMesh* root = m_Root;
    std::string path = m_Path;
    // Sub-meshes first, so each frees its own tree.
    m_SubMeshes.clear();
    // Assigning a fresh base object resets all inherited fields at once. A field added to CMesh
    // itself gets no such help and needs its own line here.
    static_cast<CTriangleMesh&>(*this) = CTriangleMesh();
    m_Flags = 0;
    m_Name.clear();
    m_FaceRecords.clear();
    m_UVCount = 0;
    m_UVs.clear();
    m_NormalGroupCount = 0;
    m_CornerList.clear();
    m_NormalGroups.clear();
    m_AllGroupNormals.clear();
    m_MaterialGroups.reset();
    m_PerFaceValues.clear();
    m_HasPerFaceValues = false;
    m_Nodes.clear();
    m_NodeFrames.clear();
    m_AttachNodes.clear();
    m_FrameCount = 1;
    m_CurrentFrame = 0;
    m_AllPositions.clear();
    m_AllFaceNormals.clear();
    m_HasFaceNormals = false;
    m_Textures.clear();
    m_TextureNames.clear();
    m_TextureCount = 0;
    m_SlotCount = 0;
    m_SlotTextures.clear();
    m_Coverage.clear();
    m_AllVertexNormals.clear();
    m_Patches.reset();
    m_Keyframes.reset();
    m_Skeleton.reset();
    m_TexturesLoaded = false;
    m_PackedTextureFile.clear();
    m_SequenceList.reset();
    // Parent, root and path belong to Load, which set them before parsing.
    m_Parent = parent;
    m_Root = root;
    m_Path = path;
}

// Tests fixed positions from the end: a dash, a lower-case letter, then five characters, which
// fits a dot and a four-character extension. In "ship-b.mesh" the dash is at 11 - 7 = 4 and the
// letter at 5.
bool CMesh::IsSubMeshPath(const std::string& path)
{
    const size_t n = path.size();
    return n >= 7 && path[n - 7] == '-' && path[n - 6] >= 'a' && path[n - 6] <= 'z';
}

// Puts a dash and a letter before the extension: "dir/ship.mesh" with index 1 gives
// "dir/ship-b.mesh". An index past the limit, or a file name without an extension, gives an empty
// string, which Load counts as a failed sub-mesh. A dot inside a folder name is not taken for the
// extension.
std::string CMesh::SubMeshPath(const std::string& path, uint32_t index)
{
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.find_last_of('.');
    if (index >= MAX_MESH_SUBMESHES || dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return path.substr(0, dot) + "-" + char('a' + index) + path.substr(dot);
}

// Sets the path, parent and root, reads the whole file, parses it, loads textures for a root, and
// then calls itself for each sub-mesh file. Sub-meshes come last because their count comes from
// this file and their parsing needs the root's texture count.
bool CMesh::Load(const std::string& path, CMesh* parent, uint32_t textureDropLevel, bool serveFromMappedFile,
                 bool loadTextures, bool keepTopMip)
{
    (void)serveFromMappedFile;
    (void)keepTopMip;
    // A sub-mesh file depends on its root for texture names and slots, so it is refused when no
    // parent is given.
    if (parent == nullptr && IsSubMeshPath(path))
        return false;
    const size_t slash = path.find_last_of("/\\");
    m_Directory = slash == std::string::npos ? "." : path.substr(0, slash);
    m_TextureDropLevel = std::min<uint32_t>(textureDropLevel, 2);
    m_Path = path;
    m_Parent = parent;
    // ParseBlocks uses the root to decide whether to keep or skip texture names, and
    // DeriveMissingData uses it to decide who computes coverage. Taking the parent's root, not the
    // parent, makes deeper levels share the one top mesh.
    m_Root = parent != nullptr ? parent->m_Root : this;
    std::vector<uint8_t> image;
    if (!ReadWholeFile(ResolvePath(path), image)) {
        DebugPrintf("Error Loading File: \"%s\" - Check path and file name!\n\t\t\t\tCurrent Working Directory: %s\n",
                    path.c_str(), GetCurrentDir().c_str());
        return false;
    }
    if (!Parse(image.data(), image.size(), false)) {
        DebugPrintf("CMesh: '%s' is not a valid mesh file\n", path.c_str());
        return false;
    }
    image.clear();
    // Without loadTextures nothing is lost: GetTexture loads them on first use.
    if (parent == nullptr && loadTextures)
        LoadTextures(m_TextureDropLevel > 0);
    // Parse has sized this list with null entries. The naming repeats at each level, so the first
    // sub-mesh of "ship-b.mesh" is looked for in "ship-b-a.mesh".
    for (uint32_t i = 0; i < m_SubMeshes.size(); ++i) {
        m_SubMeshes[i] = std::make_unique<CMesh>();
        const std::string sibling = SubMeshPath(path, i);
        // A sub-mesh that fails stays as an empty mesh in its slot.
        if (sibling.empty() ||
            !m_SubMeshes[i]->Load(sibling, this, textureDropLevel, serveFromMappedFile, loadTextures, keepTopMip))
            DebugPrintf("CMesh: sub-mesh %u of '%s' did not load\n", i, path.c_str());
    }
    return true;
}

// The order matters: Validate checks the indices that DeriveMissingData and BuildEdgeAdjacency
// then work with, so neither may run on data that failed. A false return leaves the mesh empty but
// with its path, parent and root intact.
bool CMesh::Parse(const uint8_t* data, size_t size, bool mapped)
{
    (void)mapped;
    Clear();
    CByteReader r(data, size);
    // Checked first, so the header seeks and reads below stay inside the data.
    if (size < MESH_HEADER_BYTES) {
        DebugPrintf("CMesh: file of %zu bytes is shorter than its header\n", size);
        return false;
    }
    const bool ok = ParseBlocks(r) && Validate();
    if (!ok) {
        DebugPrintf("CMesh: broken mesh data near byte %zu of %zu\n", r.Tell(), size);
        Clear();
        return false;
    }
    DeriveMissingData();
    // This step can add vertices by splitting edges, so a file within the limits may still fail
    // here.
    if (!BuildEdgeAdjacency()) {
        DebugPrintf("CMesh: splitting shared edges would pass %u vertices\n", MAX_MESH_VERTICES);
        Clear();
        return false;
    }
    return true;
}

// Reads the blocks strictly in file order, since most have no offset in the header and each starts
// where the last one ended. Before an array is sized, CanRead checks its count against the data,
// so a broken count fails before the memory is asked for. On false, the members stay partly filled
// and Parse clears them.
bool CMesh::ParseBlocks(CByteReader& r)
{
    const int32_t version = r.ReadI32();
    m_FaceCount = r.ReadU32();
    m_VertexCount = r.ReadU32();
    r.Seek(HDR_CENTRE);
    ReadVector(r, m_Centre);
    ReadBox(r, m_Bounds);
    m_Radius = r.ReadF32();
    m_CentreRadius = r.ReadF32();
    r.Seek(HDR_FLAGS);
    m_Flags = r.ReadU32();
    r.Seek(HDR_NAME);
    m_Name = r.ReadFixedString(MESH_NAME_BYTES);
    r.Seek(HDR_UV_COUNT);
    m_UVCount = r.ReadU32();
    r.Seek(HDR_GROUP_COUNT);
    m_NormalGroupCount = r.ReadU32();
    r.Seek(HDR_MATERIAL_GROUPS);
    // Two presence words in a row: the second read takes the per-face word right after the
    // material group word.
    const bool hasMaterialGroups = r.ReadU32() != 0;
    m_HasPerFaceValues = r.ReadU32() != 0;
    r.Seek(HDR_NODE_COUNT);
    const uint32_t nodeCount = r.ReadU32();
    r.Seek(HDR_SUBMESH_COUNT);
    const uint32_t subMeshCount = r.ReadU32();
    r.Seek(HDR_FRAME_COUNT);
    m_FrameCount = r.ReadU32();
    r.Seek(HDR_FACE_NORMALS);
    m_HasFaceNormals = r.ReadU32() != 0;
    r.Seek(HDR_TEXTURE_COUNT);
    m_TextureCount = r.ReadU32();
    r.Seek(HDR_SLOT_COUNT);
    m_SlotCount = r.ReadU32();
    r.Seek(MESH_HEADER_BYTES);
    // One check covers the header reads above, before any of the counts is used.
    if (!r.IsOk())
        return false;
    // Another version number does not refuse the file or change how it is read. It only sets the
    // derived flag, and the mesh counts as the current version from here on, which is also what
    // Write puts out.
    m_Version = int32_t(MESH_FILE_VERSION);
    if (version != int32_t(MESH_FILE_VERSION))
        m_Flags |= MESH_FLAG_DERIVED;
    m_CurrentFrame = 0;
    // At least one frame is required, because later code takes frame 0 for granted. Slots may not
    // outnumber textures, since slot j shows texture j. Normal groups are limited to one per face
    // corner, so 12 faces allow 36; that product is made in 64 bits so it cannot wrap.
    if (m_VertexCount > MAX_MESH_VERTICES || m_FaceCount > MAX_MESH_FACES || m_FrameCount == 0 ||
        m_FrameCount > MAX_MESH_FRAMES || m_UVCount > MAX_MESH_UVS || nodeCount > MAX_MESH_NODES ||
        subMeshCount > MAX_MESH_SUBMESHES || m_TextureCount > MAX_MESH_TEXTURES || m_SlotCount > m_TextureCount ||
        m_NormalGroupCount > uint64_t(m_FaceCount) * 3)
        return false;
    // Kept in 64 bits so that products such as vertices times frames are formed without overflow
    // before CanRead sees them.
    const uint64_t frames = m_FrameCount;

    // 1-4: faces, positions, face records, UVs.
    if (!r.CanRead(m_FaceCount, 6))
        return false;
    m_Faces.resize(m_FaceCount);
    for (auto& f : m_Faces)
        for (auto& v : f.v)
            v = r.ReadU16();
    if (!r.CanRead(uint64_t(m_VertexCount) * frames, 12))
        return false;
    // Frames lie one after another, so frame f starts at f * m_VertexCount; with 100 vertices,
    // frame 2 starts at entry 200.
    m_AllPositions.resize(size_t(m_VertexCount * frames));
    for (auto& p : m_AllPositions)
        ReadVector(r, p);
    if (!r.CanRead(m_FaceCount, MESH_FACE_RECORD_BYTES))
        return false;
    // Each record is the texture slot followed by three corners of three words: 4 + 3 * 12 = 40
    // bytes.
    m_FaceRecords.resize(m_FaceCount);
    for (auto& f : m_FaceRecords) {
        f.m_Slot = r.ReadI32();
        for (auto& c : f.m_Corners) {
            c.m_UVIndex = r.ReadI32();
            c.m_NormalGroup = r.ReadI32();
            c.m_Color = r.ReadU32();
        }
    }
    if (!r.CanRead(m_UVCount, 8))
        return false;
    m_UVs.resize(m_UVCount);
    for (auto& uv : m_UVs) {
        uv.u = r.ReadF32();
        uv.v = r.ReadF32();
    }
    // 5: face normals.
    if (m_HasFaceNormals) {
        if (!r.CanRead(uint64_t(m_FaceCount) * frames, 12))
            return false;
        m_AllFaceNormals.resize(size_t(m_FaceCount * frames));
        for (auto& n : m_AllFaceNormals)
            ReadVector(r, n);
    }
    // 6: normal groups.
    bool oldLayout = false;
    if (m_NormalGroupCount > 0) {
        // The flag selects between two layouts of this block. The current one holds the groups,
        // three corner entries per face and one 16-bit normal per group and frame. For 2 faces, 4
        // groups and 1 frame that is 48 + 24 + 8 = 80 bytes.
        if (m_Flags & MESH_FLAG_GROUP_NORMALS) {
            const uint64_t n = m_NormalGroupCount;
            if (!r.CanRead(n * 12 + uint64_t(m_FaceCount) * 12 + n * frames * 2, 1))
                return false;
            m_NormalGroups.resize(size_t(n));
            for (auto& g : m_NormalGroups) {
                // First and End mark a range in m_CornerList. Validate lets End equal the list's
                // size, so it is one past the last entry.
                g.m_Vertex = r.ReadU32();
                g.m_First = r.ReadU32();
                g.m_End = r.ReadU32();
            }
            m_CornerList.resize(size_t(m_FaceCount) * 3);
            for (auto& c : m_CornerList)
                c = r.ReadU32();
            m_AllGroupNormals.resize(size_t(n * frames));
            for (auto& g : m_AllGroupNormals)
                g = r.ReadU16();
        } else {
            // The older layout is measured only to step over it: 2 faces, 4 groups and 1 frame
            // take (2 + 4 * 2) * 12 = 120 bytes. Skipping the wrong length would shift every block
            // after it.
            const uint64_t bytes = (uint64_t(m_FaceCount) + uint64_t(m_NormalGroupCount) * (frames + 1)) * 12;
            if (!r.CanRead(bytes, 1) || !r.Skip(size_t(bytes)))
                return false;
            oldLayout = true;
            // The skipped groups no longer exist, so the corners must stop naming them; Validate
            // would otherwise refuse their indices against a count of 0. DeriveMissingData builds
            // new groups later.
            m_NormalGroupCount = 0;
            for (auto& f : m_FaceRecords)
                for (auto& c : f.m_Corners)
                    c.m_NormalGroup = -1;
        }
    }
    // 7-8: material groups, per-face values.
    if (hasMaterialGroups) {
        m_MaterialGroups = std::make_unique<CMaterialGroups>();
        if (!m_MaterialGroups->Parse(r, m_FaceCount))
            return false;
    }
    if (m_HasPerFaceValues) {
        if (!r.CanRead(m_FaceCount, 4))
            return false;
        m_PerFaceValues.resize(m_FaceCount);
        for (auto& v : m_PerFaceValues)
            v = r.ReadU32();
    }
    // 9-10: nodes and node frames.
    if (!r.CanRead(nodeCount, MESH_NODE_HEAD_BYTES))
        return false;
    m_Nodes.resize(nodeCount);
    for (auto& node : m_Nodes) {
        ReadFrame(r, node.m_Transform);
        node.m_Type = r.ReadI32();
        // The length comes from the file, so it is held to both the remaining bytes and a fixed
        // maximum before the buffer is sized.
        const uint32_t length = r.ReadU32();
        if (!r.CanRead(length, 1, MAX_MESH_NODE_DATA))
            return false;
        node.m_Data.resize(length);
        r.ReadBytes(node.m_Data.data(), length);
    }
    if (!r.CanRead(nodeCount, 4))
        return false;
    // The flags of all nodes come before the first frame block, so they have to be collected
    // before any frames can be read.
    std::vector<uint32_t> frameFlags(nodeCount);
    for (auto& f : frameFlags)
        f = r.ReadU32();
    // Keeps one list per node, even for still ones. An empty list tells GetNodeFrame to use the
    // node's fixed transform.
    m_NodeFrames.assign(nodeCount, {});
    for (uint32_t i = 0; i < nodeCount; ++i) {
        if (frameFlags[i] == 0)
            continue;
        if (!r.CanRead(frames, 48))
            return false;
        m_NodeFrames[i].resize(size_t(frames));
        for (auto& o : m_NodeFrames[i])
            ReadFrame(r, o);
    }
    // 11: sub-mesh attach nodes.
    if (!r.CanRead(subMeshCount, 4))
        return false;
    m_AttachNodes.resize(subMeshCount);
    for (auto& a : m_AttachNodes)
        a = r.ReadU32();
    // Creates null entries only. Load fills them afterwards, and code that walks the tree before
    // then has to skip nulls, as ComputeTextureCoverage does.
    m_SubMeshes.resize(subMeshCount);
    // 12: texture names.
    if (m_Root == this) {
        m_Textures.assign(m_TextureCount, nullptr);
        m_SlotTextures.assign(m_SlotCount, nullptr);
        if (m_Flags & MESH_FLAG_PACKED_TEXTURES) {
            m_PackedTextureFile = r.ReadFixedString(MESH_PACKED_TEXTURE_NAME_BYTES);
        } else {
            if (!r.CanRead(m_TextureCount, MESH_TEXTURE_NAME_BYTES))
                return false;
            m_TextureNames.resize(m_TextureCount);
            for (auto& n : m_TextureNames)
                n = r.ReadFixedString(MESH_TEXTURE_NAME_BYTES);
        }
    } else {
        // The length to skip uses the root's texture count, so the root must have been parsed
        // first, as Load ensures. A wrong length would misplace the vertex normals and the blocks
        // after them.
        const size_t skip = (m_Flags & MESH_FLAG_PACKED_TEXTURES) ? MESH_PACKED_TEXTURE_NAME_BYTES
                                                                  : MESH_TEXTURE_NAME_BYTES * m_Root->m_TextureCount;
        if (!r.Skip(skip))
            return false;
    }
    // 13-17: vertex normals, coverage, patches, keyframes, skeleton.
    if (m_Flags & MESH_FLAG_VERTEX_NORMALS) {
        if (!r.CanRead(uint64_t(m_VertexCount) * frames, 2))
            return false;
        m_AllVertexNormals.resize(size_t(m_VertexCount * frames));
        for (auto& n : m_AllVertexNormals)
            n = r.ReadU16();
    }
    if (m_Flags & MESH_FLAG_COVERAGE) {
        // The block has one float per slot of this mesh, not per texture.
        if (!r.CanRead(m_SlotCount, 4))
            return false;
        m_Coverage.resize(m_SlotCount);
        for (auto& c : m_Coverage)
            c = r.ReadF32();
    }
    if (m_Flags & MESH_FLAG_PATCHES) {
        m_Patches = std::make_unique<CPatchMesh>();
        if (!m_Patches->Parse(r))
            return false;
    }
    if (m_Flags & MESH_FLAG_KEYFRAMES) {
        m_Keyframes = std::make_unique<CKeyframeSet>();
        if (!m_Keyframes->Parse(r))
            return false;
    }
    if (m_Flags & MESH_FLAG_SKELETON) {
        m_Skeleton = std::make_unique<CSkeleton>();
        if (!m_Skeleton->Parse(r))
            return false;
    }
    // Catches reads that had no CanRead of their own, such as the packed texture file name.
    if (!r.IsOk())
        return false;
    // Set only once everything was read; DeriveMissingData uses it a single time and resets it.
    m_SkippedOldNormals = oldLayout;
    return true;
}

// Checks the indices read from the file against the arrays they point into, so later code can use
// them directly. A face's texture slot is not checked here: GetTexture answers null for one out of
// range, and the coverage pass skips it.
bool CMesh::Validate() const
{
    for (const auto& f : m_Faces)
        for (uint16_t v : f.v)
            if (v >= m_VertexCount)
                return false;
    for (const auto& f : m_FaceRecords)
        for (const auto& c : f.m_Corners) {
            // -1 stands for no UV, and likewise for no normal group; anything lower is refused.
            // The sign is tested first because the cast would turn a negative index into a huge
            // one.
            if (c.m_UVIndex < -1 || (c.m_UVIndex >= 0 && uint32_t(c.m_UVIndex) >= m_UVCount))
                return false;
            if (c.m_NormalGroup < -1 || (c.m_NormalGroup >= 0 && uint32_t(c.m_NormalGroup) >= m_NormalGroupCount))
                return false;
        }
    for (const auto& g : m_NormalGroups)
        if (g.m_Vertex >= m_VertexCount || g.m_First > g.m_End || g.m_End > m_CornerList.size())
            return false;
    for (uint32_t c : m_CornerList)
        if (c >= uint64_t(m_FaceCount) * 3)
            return false;
    // These values are indices into the shared normal table, so one past its end would read
    // outside it.
    for (uint16_t n : m_AllGroupNormals)
        if (n >= NORMAL_TABLE_SIZE)
            return false;
    for (uint16_t n : m_AllVertexNormals)
        if (n >= NORMAL_TABLE_SIZE)
            return false;
    for (const auto& node : m_Nodes) {
        if (node.m_Type == MESH_NODE_BOUNDS && node.m_Data.size() < BOUNDS_NODE_BYTES)
            return false;
        // GetTextureFrames reads this head and then the indices. The subtraction cannot wrap,
        // because the size was just found to be at least 76. A node of 84 bytes may hold at most
        // (84 - 76) / 4 = 2 indices.
        if (node.m_Type == MESH_NODE_TEXTURE_ANIMATION) {
            if (node.m_Data.size() < TEXTURE_ANIMATION_HEAD_BYTES)
                return false;
            CByteReader r(node.m_Data);
            r.Skip(64);
            const uint32_t count = r.ReadU32();
            if (uint64_t(count) * 4 > node.m_Data.size() - TEXTURE_ANIMATION_HEAD_BYTES)
                return false;
        }
        if (node.m_Type == MESH_NODE_SEQUENCES) {
            CByteReader r(node.m_Data);
            const uint32_t count = r.ReadU32();
            // Data too short for its own count fails IsOk. The second test requires room for at
            // least 100 bytes per sequence and limits their number.
            if (!r.IsOk() || !r.CanRead(count, 100, 4096))
                return false;
        }
    }
    for (uint32_t a : m_AttachNodes)
        if (a >= m_Nodes.size())
            return false;
    return true;
}

// Fills in what the file did not carry and sets the derived flag for each part it adds. Parts
// found in the file are left as they are.
void CMesh::DeriveMissingData()
{
    const bool oldLayout = m_SkippedOldNormals;
    m_SkippedOldNormals = false;
    // Single-frame and animated meshes use different crease limits when smooth normals are built.
    const float crease = m_FrameCount == 1 ? MESH_CREASE_ONE_FRAME : MESH_CREASE_ANIMATED;
    // Lighting walks normal groups, so a mesh with faces always gets them (old layouts and files without any).
    if (oldLayout || (m_NormalGroupCount == 0 && m_FaceCount > 0)) {
        BuildSmoothNormals(crease);
        m_Flags |= MESH_FLAG_GROUP_NORMALS | MESH_FLAG_DERIVED;
    }
    if (!(m_Flags & MESH_FLAG_VERTEX_NORMALS)) {
        BuildVertexNormals();
        m_Flags |= MESH_FLAG_DERIVED;
    }
    // Coverage lives with the root, which visits its whole tree; a sub-mesh parsed on its own leaves it alone.
    if (!(m_Flags & MESH_FLAG_COVERAGE) && m_Root == this) {
        ComputeTextureCoverage();
        m_Flags |= MESH_FLAG_DERIVED;
    }
}

// Mirrors ParseBlocks: the same blocks in the same order, with flags and presence words that match
// what is written. A change to one must be made in the other, because a block out of step
// misplaces everything after it.
std::vector<uint8_t> CMesh::Write() const
{
    CByteWriter w;
    w.WriteI32(int32_t(MESH_FILE_VERSION));
    w.WriteU32(m_FaceCount);
    w.WriteU32(m_VertexCount);
    // Growing the buffer with zeros moves the write position to the next header offset: 12 bytes
    // have been written so far, and 20 zero bytes bring it to 32. The same step is used for the
    // gaps further down.
    w.Bytes().resize(HDR_CENTRE, 0);
    WriteVector(w, m_Centre);
    WriteBox(w, m_Bounds);
    w.WriteF32(m_Radius);
    w.WriteF32(m_CentreRadius);
    // The derived flag describes the mesh in memory and is not stored. The flags for optional
    // blocks are then brought into line with the data at hand.
    uint32_t flags = m_Flags & ~MESH_FLAG_DERIVED;
    // With no slots the coverage block is empty but complete. Setting the flag keeps the next load
    // from deriving it again.
    if (!m_Coverage.empty() || m_SlotCount == 0)
        flags |= MESH_FLAG_COVERAGE;
    if (!m_AllVertexNormals.empty())
        flags |= MESH_FLAG_VERTEX_NORMALS;
    if (m_NormalGroupCount > 0)
        flags |= MESH_FLAG_GROUP_NORMALS;
    flags = m_Patches ? flags | MESH_FLAG_PATCHES : flags & ~MESH_FLAG_PATCHES;
    flags = m_Keyframes ? flags | MESH_FLAG_KEYFRAMES : flags & ~MESH_FLAG_KEYFRAMES;
    flags = m_Skeleton ? flags | MESH_FLAG_SKELETON : flags & ~MESH_FLAG_SKELETON;
    w.WriteU32(flags);
    w.WriteFixedString(m_Name, MESH_NAME_BYTES);
    w.WriteU32(0);
    w.WriteU32(m_UVCount);
    w.WriteU32(0);
    w.WriteU32(m_NormalGroupCount);
    w.Bytes().resize(HDR_MATERIAL_GROUPS, 0);
    w.WriteU32(m_MaterialGroups ? 1 : 0);
    w.WriteU32(m_HasPerFaceValues ? 1 : 0);
    w.WriteU32(uint32_t(m_Nodes.size()));
    w.Bytes().resize(HDR_SUBMESH_COUNT, 0);
    w.WriteU32(uint32_t(m_AttachNodes.size()));
    w.Bytes().resize(HDR_FRAME_COUNT, 0);
    w.WriteU32(m_FrameCount);
    w.Bytes().resize(HDR_FACE_NORMALS, 0);
    w.WriteU32(m_HasFaceNormals ? 1 : 0);
    w.Bytes().resize(HDR_TEXTURE_COUNT, 0);
    // A mesh without a root counts as its own. The root's texture count is written for sub-meshes
    // too, because their files repeat the root's name block.
    const CMesh* root = m_Root != nullptr ? m_Root : this;
    w.WriteU32(root == this ? m_TextureCount : root->m_TextureCount);
    w.Bytes().resize(HDR_SLOT_COUNT, 0);
    w.WriteU32(m_SlotCount);
    w.Bytes().resize(MESH_HEADER_BYTES, 0);

    for (const auto& f : m_Faces)
        for (uint16_t v : f.v)
            w.WriteU16(v);
    for (const auto& p : m_AllPositions)
        WriteVector(w, p);
    for (const auto& f : m_FaceRecords) {
        w.WriteI32(f.m_Slot);
        for (const auto& c : f.m_Corners) {
            w.WriteI32(c.m_UVIndex);
            w.WriteI32(c.m_NormalGroup);
            w.WriteU32(c.m_Color);
        }
    }
    for (const auto& uv : m_UVs) {
        w.WriteF32(uv.u);
        w.WriteF32(uv.v);
    }
    if (m_HasFaceNormals)
        for (const auto& n : m_AllFaceNormals)
            WriteVector(w, n);
    if (m_NormalGroupCount > 0) {
        for (const auto& g : m_NormalGroups) {
            w.WriteU32(g.m_Vertex);
            w.WriteU32(g.m_First);
            w.WriteU32(g.m_End);
        }
        // The reader expects exactly three entries per face, so a short list is filled up with
        // zeros to keep the following blocks in place.
        for (size_t i = 0; i < size_t(m_FaceCount) * 3; ++i)
            w.WriteU32(i < m_CornerList.size() ? m_CornerList[i] : 0);
        for (uint16_t g : m_AllGroupNormals)
            w.WriteU16(g);
    }
    if (m_MaterialGroups)
        m_MaterialGroups->Write(w);
    if (m_HasPerFaceValues)
        for (size_t i = 0; i < m_FaceCount; ++i)
            w.WriteU32(i < m_PerFaceValues.size() ? m_PerFaceValues[i] : 0);
    for (const auto& node : m_Nodes) {
        WriteFrame(w, node.m_Transform);
        w.WriteI32(node.m_Type);
        w.WriteU32(node.GetDataLength());
        w.WriteBytes(node.m_Data.data(), node.m_Data.size());
    }
    // Presence words for all nodes go first and the frames after them. Both loops must use the
    // same condition, or the reader would look for frames that are not there.
    for (size_t i = 0; i < m_Nodes.size(); ++i)
        w.WriteU32(i < m_NodeFrames.size() && !m_NodeFrames[i].empty() ? 1 : 0);
    // Writes exactly m_FrameCount frames per animated node, repeating the last one when the list
    // is shorter: 2 stored frames in a 4-frame mesh come out as 0, 1, 1, 1.
    for (size_t i = 0; i < m_Nodes.size(); ++i)
        if (i < m_NodeFrames.size() && !m_NodeFrames[i].empty())
            for (uint32_t f = 0; f < m_FrameCount; ++f)
                WriteFrame(w, m_NodeFrames[i][std::min<size_t>(f, m_NodeFrames[i].size() - 1)]);
    for (uint32_t a : m_AttachNodes)
        w.WriteU32(a);
    if (flags & MESH_FLAG_PACKED_TEXTURES) {
        w.WriteFixedString(root->m_PackedTextureFile, MESH_PACKED_TEXTURE_NAME_BYTES);
    } else {
        // A sub-mesh's file repeats its root's names (the loader skips them).
        for (uint32_t i = 0; i < root->m_TextureCount; ++i)
            w.WriteFixedString(i < root->m_TextureNames.size() ? root->m_TextureNames[i] : std::string(),
                               MESH_TEXTURE_NAME_BYTES);
    }
    for (uint16_t n : m_AllVertexNormals)
        w.WriteU16(n);
    if (flags & MESH_FLAG_COVERAGE)
        for (uint32_t i = 0; i < m_SlotCount; ++i)
            w.WriteF32(i < m_Coverage.size() ? m_Coverage[i] : 0.0f);
    if (m_Patches)
        m_Patches->Write(w);
    if (m_Keyframes)
        m_Keyframes->Write(w);
    if (m_Skeleton)
        m_Skeleton->Write(w);
    return w.Bytes();
}

// Loads the textures once and returns how many arrived. Later calls return 0, as does a mesh
// without textures. A texture that fails leaves a null entry, so the others keep their indices.
int CMesh::LoadTextures(bool allowMipDrop)
{
    if (m_TexturesLoaded || m_TextureCount == 0)
        return 0;
    // Set before the work starts, so a failed load is not repeated each time GetTexture is called.
    m_TexturesLoaded = true;
    if (!g_TextureServices.m_Load)
        return 0;
    int loaded = 0;
    m_Textures.resize(m_TextureCount, nullptr);
    for (uint32_t j = 0; j < m_TextureCount; ++j) {
        std::string path;
        // -1 marks a file that holds a single texture; for a packed file the member is the
        // texture's own index. A texture's own name takes precedence over the packed file.
        int member = -1;
        if (j < m_TextureNames.size() && !m_TextureNames[j].empty()) {
            if (!IsSafeTextureName(m_TextureNames[j])) {
                DebugPrintf("CMesh: texture name '%s' leaves the mesh's folder\n", m_TextureNames[j].c_str());
                continue;
            }
            m_Flags |= MESH_FLAG_DERIVED;
            path = (m_Directory + "/" + m_TextureNames[j]).substr(0, 260);
        } else if ((m_Flags & MESH_FLAG_PACKED_TEXTURES) && IsSafeTextureName(m_Root->m_PackedTextureFile)) {
            path = (m_Directory + "/" + m_Root->m_PackedTextureFile).substr(0, 260);
            member = int(j);
        } else {
            continue;
        }
        m_Textures[j] = g_TextureServices.m_Load(path, member, allowMipDrop, false);
        loaded += m_Textures[j] != nullptr;
    }
    // Only the first m_SlotCount textures become slots. With 5 textures and 3 slots, numbers 3 and
    // 4 are reached only through texture animation nodes. The list is rebuilt here, so a
    // SetTexture call has to come after loading to last.
    m_SlotTextures.assign(m_SlotCount, nullptr);
    for (uint32_t j = 0; j < m_SlotCount && j < m_Textures.size(); ++j)
        m_SlotTextures[j] = m_Textures[j];
    return loaded;
}

// Works on the root from any mesh of the tree and loads the textures on first use. The result is
// null for a slot out of range or a texture that did not load, and it stays owned by the mesh.
CTexture* CMesh::GetTexture(uint32_t slot)
{
    CMesh* root = m_Root;
    if (slot >= root->m_SlotCount)
        return nullptr;
    if (!root->m_TexturesLoaded)
        root->LoadTextures(root->m_TextureDropLevel > 0);
    return slot < root->m_SlotTextures.size() ? root->m_SlotTextures[slot] : nullptr;
}

// Changes only what the slot shows. The mesh does not take ownership of the new texture, and the
// replaced one stays in m_Textures until Clear deletes it.
void CMesh::SetTexture(uint32_t slot, CTexture* texture)
{
    CMesh* root = m_Root;
    if (slot >= root->m_SlotCount)
        return;
    root->m_SlotTextures.resize(root->m_SlotCount, nullptr);
    root->m_SlotTextures[slot] = texture;
}

// Appends the animation frames for a slot and then the slot's own texture, so at least one entry
// is added. A node with base slot 2 and indices 5 and 6 gives textures 5, 6 and then slot 2's.
// Nodes come from this mesh but textures from the root; an index out of range adds null, which
// keeps the frame numbering.
void CMesh::GetTextureFrames(uint32_t slot, std::vector<CTexture*>& out)
{
    CMesh* root = m_Root;
    for (const auto& node : m_Nodes) {
        if (node.m_Type != MESH_NODE_TEXTURE_ANIMATION)
            continue;
        CByteReader r(node.m_Data);
        r.Skip(64);
        const uint32_t count = r.ReadU32();
        const uint32_t base = r.ReadU32();
        r.Skip(4);
        if (base != slot)
            continue;
        if (!root->m_TexturesLoaded)
            root->LoadTextures(root->m_TextureDropLevel > 0);
        for (uint32_t i = 0; i < count && r.IsOk(); ++i) {
            const uint32_t index = r.ReadU32();
            out.push_back(index < root->m_Textures.size() ? root->m_Textures[index] : nullptr);
        }
        // The first node that names this slot wins; later ones are not looked at.
        break;
    }
    out.push_back(GetTexture(slot));
}

// A frame out of range is ignored and the current one stays, so m_CurrentFrame remains a valid
// index.
void CMesh::SetFrame(uint32_t frame)
{
    if (frame < m_FrameCount)
        m_CurrentFrame = frame;
}

int32_t CMesh::FindNodeIndex(int32_t type) const
{
    for (size_t i = 0; i < m_Nodes.size(); ++i)
        if (m_Nodes[i].m_Type == type)
            return int32_t(i);
    return -1;
}

// Adds to the list without clearing it, so results for several types can be gathered in one list.
void CMesh::CollectNodesByType(int32_t type, std::vector<int32_t>& out) const
{
    for (size_t i = 0; i < m_Nodes.size(); ++i)
        if (m_Nodes[i].m_Type == type)
            out.push_back(int32_t(i));
}

// Returns the first attach point whose name matches without regard to case. The pointer leads into
// m_Nodes, so a later AddNode can invalidate it.
const CMeshNode* CMesh::FindNamedNode(const std::string& name) const
{
    for (const auto& node : m_Nodes)
        if (node.m_Type == MESH_NODE_ATTACH_POINT && EqualsNoCase(node.GetDataString(), name))
            return &node;
    return nullptr;
}

int32_t CMesh::AddNode(const CMeshNode& node, bool animated)
{
    m_Nodes.push_back(node);
    // Brings the frame lists to one per earlier node, so the list added next gets the same index
    // as the new node.
    m_NodeFrames.resize(m_Nodes.size() - 1);
    m_NodeFrames.emplace_back();
    // An animated node starts with its fixed transform copied into every frame, ready to be
    // changed frame by frame.
    if (animated)
        m_NodeFrames.back().assign(m_FrameCount, node.m_Transform);
    return int32_t(m_Nodes.size() - 1);
}

// Parses the sequence node on first use and keeps the result until Clear, so later changes to the
// node's data do not show. A failed parse is not remembered and is tried again on the next call.
CAnimSequenceList* CMesh::GetSequenceList()
{
    if (!m_SequenceList) {
        const int32_t index = FindNodeIndex(MESH_NODE_SEQUENCES);
        if (index < 0)
            return nullptr;
        auto list = std::make_unique<CAnimSequenceList>();
        const CMeshNode& node = m_Nodes[size_t(index)];
        if (!list->Parse(node.GetData(), node.GetDataLength()))
            return nullptr;
        m_SequenceList = std::move(list);
    }
    return m_SequenceList.get();
}

// Finds the mesh by address in its parent's list. Load places it there before reading its file, so
// the answer is already right during its own loading.
int32_t CMesh::GetLodIndex() const
{
    if (m_Parent == nullptr)
        return -1;
    for (size_t i = 0; i < m_Parent->m_SubMeshes.size(); ++i)
        if (m_Parent->m_SubMeshes[i].get() == this)
            return int32_t(i);
    return -1;
}

// A frame past the end gives the last one, and a node without frames gives its fixed transform.
// The node index itself is not checked and must be valid.
const COrientation& CMesh::GetNodeFrame(uint32_t node, uint32_t frame) const
{
    if (node < m_NodeFrames.size() && !m_NodeFrames[node].empty())
        return m_NodeFrames[node][std::min<size_t>(frame, m_NodeFrames[node].size() - 1)];
    return m_Nodes[node].m_Transform;
}

const TVector3& CMesh::GetNodeTransformPosition(uint32_t node, uint32_t frame) const
{
    return GetNodeFrame(node, frame).m_Position;
}

// A bounds node in the file overrides the geometry. Otherwise the box covers the vertices of all
// frames and the patch control points, so it holds for the whole animation.
TBox CMesh::ComputeBounds()
{
    const int32_t boundsNode = FindNodeIndex(MESH_NODE_BOUNDS);
    if (boundsNode >= 0 && m_Nodes[size_t(boundsNode)].m_Data.size() >= BOUNDS_NODE_BYTES) {
        m_Bounds = ReadBoxData(m_Nodes[size_t(boundsNode)].m_Data);
        return m_Bounds;
    }
    TBox box;
    bool first = true;
    auto add = [&](const TVector3& p) {
        if (first) {
            // The first point starts the box, so whatever a default TBox covers does not become
            // part of the result.
            box = TBox(p, p);
            first = false;
        } else {
            box.AddPoint(p);
        }
    };
    for (const auto& p : m_AllPositions)
        add(p);
    if (m_Patches)
        for (const auto& c : m_Patches->m_Points)
            add(c.m_Position);
    m_Bounds = box;
    return m_Bounds;
}

// Gives the average of the points, not the middle of the box: x values 0, 0 and 3 give 1, where
// the box's middle is 1.5. Sums are kept in double so that many points do not lose precision.
// Without points the result is a default vector.
TVector3 CMesh::ComputeCentre() const
{
    double sum[3] = {0, 0, 0};
    size_t n = 0;
    auto add = [&](const TVector3& p) {
        sum[0] += p.x, sum[1] += p.y, sum[2] += p.z;
        ++n;
    };
    for (const auto& p : m_AllPositions)
        add(p);
    if (m_Patches)
        for (const auto& c : m_Patches->m_Points)
            add(c.m_Position);
    if (n == 0)
        return {};
    return TVector3(float(sum[0] / double(n)), float(sum[1] / double(n)), float(sum[2] / double(n)));
}

// Compares squared distances and takes one square root at the end. Without points the radius is 0.
float CMesh::ComputeRadius(const TVector3& point) const
{
    float r2 = 0.0f;
    for (const auto& p : m_AllPositions)
        r2 = std::max(r2, (p - point).LengthSquared());
    if (m_Patches)
        for (const auto& c : m_Patches->m_Points)
            r2 = std::max(r2, (c.m_Position - point).LengthSquared());
    return std::sqrt(r2);
}

void CMesh::ComputeDerivedBounds()
{
    // The centre must be set before m_CentreRadius, which is measured from it; m_Radius is
    // measured from the mesh's own origin.
    ComputeBounds();
    m_Centre = ComputeCentre();
    m_Radius = ComputeRadius(TVector3());
    m_CentreRadius = ComputeRadius(m_Centre);
}

// Re-expresses the mesh in the space of the given frame, across all animation frames. Sub-mesh
// geometry is not touched; the nodes that sub-meshes attach to move along with the others.
void CMesh::Transform(const COrientation& frame)
{
    for (auto& p : m_AllPositions)
        p = frame.WorldToLocal(p);
    // Normals depend only on the rotation, so a pure shift leaves them alone. That also avoids
    // looking up table normals again, where each lookup can only pick the nearest entry and so may
    // lose a little precision.
    TMatrix m;
    frame.GetMatrix(m);
    if (!(m == TMatrix())) {
        for (auto& n : m_AllFaceNormals)
            n = frame.WorldToLocalDir(n);
        for (auto& g : m_AllGroupNormals)
            g = NearestNormalIndex(frame.WorldToLocalDir(NormalTableEntry(g)));
        for (auto& v : m_AllVertexNormals)
            v = NearestNormalIndex(frame.WorldToLocalDir(NormalTableEntry(v)));
    }
    for (auto& node : m_Nodes) {
        // The result goes to a temporary first, so the source transform is not overwritten while
        // it is being read.
        COrientation rel;
        frame.Relative(rel, node.m_Transform);
        node.m_Transform = rel;
        if (node.m_Type == MESH_NODE_BOUNDS && node.m_Data.size() >= BOUNDS_NODE_BYTES) {
            TBox b = ReadBoxData(node.m_Data);
            b.Translate(-frame.m_Position);
            WriteBoxData(node.m_Data, b);
        }
    }
    for (auto& frames : m_NodeFrames)
        for (auto& o : frames) {
            COrientation rel;
            frame.Relative(rel, o);
            o = rel;
        }
    if (m_Patches) {
        for (auto& c : m_Patches->m_Points)
            c.m_Position = frame.WorldToLocal(c.m_Position);
        m_Patches->m_Bounds.Translate(-frame.m_Position);
        for (auto& g : m_Patches->m_Groups)
            g.m_Box.Translate(-frame.m_Position);
    }
    // Has to follow the node loop, because ComputeBounds prefers the bounds node, which was only
    // just moved.
    ComputeBounds();
    m_Centre = ComputeCentre();
    m_Radius = ComputeRadius(TVector3());
    m_CentreRadius = ComputeRadius(m_Centre);
}

// Transforms each vertex of every frame rather than the corners of the stored box, which gives a
// tighter fit under rotation. A mesh without vertices returns a default box, even when the origin
// was asked for.
TBox CMesh::GetTransformedBounds(const COrientation& frame, bool includeOrigin) const
{
    if (m_AllPositions.empty())
        return TBox();
    TBox box;
    if (includeOrigin) {
        box = TBox(TVector3(), TVector3());
    } else {
        const TVector3 p = frame.WorldToLocal(m_AllPositions[0]);
        box = TBox(p, p);
    }
    for (const auto& p : m_AllPositions)
        box.AddPoint(frame.WorldToLocal(p));
    return box;
}

// Tests the faces in order in the current frame and lets the query keep the hit; outFace is the
// last face accepted. The return value looks at the query as a whole, so a query that already held
// a hit returns true with outFace still -1 when no face here was accepted.
bool CMesh::IntersectRay(GenericIntersection& query, bool skipTransparent, int32_t& outFace)
{
    outFace = -1;
    const TVector3* positions = GetPositions();
    const TVector3* normals = GetFaceNormals();
    const bool alphaTest = (query.m_Flags & INTERSECT_ALPHA_TEST) != 0;
    for (uint32_t f = 0; f < m_FaceCount; ++f) {
        const TMeshFace& rec = m_FaceRecords[f];
        CTexture* texture = rec.m_Slot >= 0 ? GetTexture(uint32_t(rec.m_Slot)) : nullptr;
        const uint32_t tflags = TextureFlags(texture);
        const bool transparent = (tflags & (MESH_TEXTURE_TRANSPARENT_A | MESH_TEXTURE_TRANSPARENT_B)) != 0;
        if (skipTransparent && transparent)
            continue;
        const TMeshTriangle& tri = m_Faces[f];
        const TVector3 &q0 = positions[tri.v[0]], &q1 = positions[tri.v[1]], &q2 = positions[tri.v[2]];
        TVector3 n;
        if (normals != nullptr) {
            n = normals[f];
        } else {
            // Without stored face normals one is made from the edges. The order of the cross
            // product sets its side: corners (0,0,0), (1,0,0), (0,1,0) give (0,0,-1).
            n = Cross(q2 - q0, q1 - q0);
            n.Normalize();
        }
        // TestTriangle changes the hit before the alpha is known, so the old hit is kept for
        // putting back.
        const IntersectionHit before = query.m_Hit;
        if (!query.TestTriangle(q0, q1, q2, n, false))
            continue;
        if (!skipTransparent && alphaTest && texture != nullptr &&
            (tflags & (MESH_TEXTURE_ALPHA_TESTED | MESH_TEXTURE_TRANSPARENT_A | MESH_TEXTURE_TRANSPARENT_B))) {
            // The hit's u and v are positions on the face, not texture coordinates; GetFaceColor
            // turns them into a UV and a blended corner colour.
            const uint32_t alpha = GetFaceColor(f, query.m_Hit.u, query.m_Hit.v, true) >> 24;
            // Transparent textures need at least half alpha to stop the ray, others only a
            // quarter. A texel alpha of 200 with corner alpha 128 gives 200 * 128 / 256 = 100,
            // which stops the ray on an alpha-tested face but not on a transparent one.
            const uint32_t limit = transparent ? 128 : 64;
            if (alpha < limit) {
                // Drops the hit so that a face behind this one can still be found.
                query.m_Hit = before;
                continue;
            }
        }
        outFace = int32_t(f);
    }
    return query.m_Hit.t < INTERSECTION_NO_HIT;
}

// Blends the three corner UVs at the face parameters. A bad face index, or a corner without a UV,
// gives a default coordinate.
TMeshUV CMesh::GetFaceTexCoord(uint32_t face, float s, float t) const
{
    if (face >= m_FaceCount)
        return {};
    const TMeshFace& rec = m_FaceRecords[face];
    TMeshUV c[3];
    for (int k = 0; k < 3; ++k) {
        if (rec.m_Corners[k].m_UVIndex < 0)
            return {};
        c[k] = m_UVs[size_t(rec.m_Corners[k].m_UVIndex)];
    }
    return {Interpolate(c[0].u, c[1].u, c[2].u, s, t), Interpolate(c[0].v, c[1].v, c[2].v, s, t)};
}

// Blends the corner colours and, when asked, multiplies them by the texel at the same point. A bad
// face index or a corner without a UV gives opaque white. If no texture can be had, the blended
// colour is returned alone.
uint32_t CMesh::GetFaceColor(uint32_t face, float s, float t, bool sampleTexture)
{
    if (face >= m_FaceCount)
        return 0xFFFFFFFFu;
    const TMeshFace& rec = m_FaceRecords[face];
    for (const auto& c : rec.m_Corners)
        if (c.m_UVIndex < 0)
            return 0xFFFFFFFFu;
    const uint32_t colors[3] = {rec.m_Corners[0].m_Color, rec.m_Corners[1].m_Color, rec.m_Corners[2].m_Color};
    uint32_t color = InterpolateColor(colors, s, t);
    if (sampleTexture && rec.m_Slot >= 0 && g_TextureServices.m_TexelColor) {
        if (CTexture* texture = GetTexture(uint32_t(rec.m_Slot))) {
            const TMeshUV uv = GetFaceTexCoord(face, s, t);
            const uint32_t texel = g_TextureServices.m_TexelColor(texture, uv.u, uv.v);
            uint32_t out = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                // Dividing by 256 makes full brightness slightly darker: 255 * 255 / 256 gives
                // 254.
                const uint32_t v = ((texel >> shift) & 0xFF) * ((color >> shift) & 0xFF) / 256;
                out |= std::min<uint32_t>(v, 255) << shift;
            }
            color = out;
        }
    }
    return color;
}

// For each slot, finds the largest ratio of edge length in space to edge length in texture
// coordinates: an edge 4 units long that spans 0.5 of the texture gives 8. Results belong to the
// root, so a call on a sub-mesh is passed up and the whole tree is measured again.
void CMesh::ComputeTextureCoverage()
{
    CMesh* root = m_Root;
    if (root != this) {
        root->ComputeTextureCoverage();
        return;
    }
    m_Coverage.assign(m_SlotCount, 0.0f);
    // An explicit stack walks the tree; null entries are sub-meshes that Load has not created yet.
    std::vector<CMesh*> stack{this};
    while (!stack.empty()) {
        CMesh* mesh = stack.back();
        stack.pop_back();
        for (auto& sub : mesh->m_SubMeshes)
            if (sub)
                stack.push_back(sub.get());
        mesh->m_Flags |= MESH_FLAG_COVERAGE;
        for (uint32_t frame = 0; frame < mesh->m_FrameCount; ++frame) {
            // Animation can stretch edges, so every frame is measured, not just the current one.
            const TVector3* positions = mesh->m_AllPositions.data() + size_t(frame) * mesh->m_VertexCount;
            for (uint32_t f = 0; f < mesh->m_FaceCount; ++f) {
                const TMeshFace& rec = mesh->m_FaceRecords[f];
                // Validate does not check slots, so this test keeps the index inside m_Coverage
                // and passes over untextured faces.
                if (rec.m_Slot < 0 || uint32_t(rec.m_Slot) >= m_SlotCount)
                    continue;
                for (int k = 0; k < 3; ++k) {
                    const TMeshCorner& a = rec.m_Corners[k];
                    const TMeshCorner& b = rec.m_Corners[(k + 1) % 3];
                    if (a.m_UVIndex < 0 || b.m_UVIndex < 0)
                        continue;
                    const TMeshUV& ua = mesh->m_UVs[size_t(a.m_UVIndex)];
                    const TMeshUV& ub = mesh->m_UVs[size_t(b.m_UVIndex)];
                    const float du = std::hypot(ua.u - ub.u, ua.v - ub.v);
                    // Written as a negated test so that NaN is skipped along with zero, which
                    // would otherwise be divided by.
                    if (!(du > 0.0f))
                        continue;
                    const float ds =
                        (positions[mesh->m_Faces[f].v[k]] - positions[mesh->m_Faces[f].v[(k + 1) % 3]]).Length();
                    m_Coverage[size_t(rec.m_Slot)] = std::max(m_Coverage[size_t(rec.m_Slot)], ds / du);
                }
            }
        }
        if (mesh->m_Patches) {
            const CPatchMesh& pm = *mesh->m_Patches;
            for (uint32_t p = 0; p < pm.GetPatchCount(); ++p) {
                // The corners go around the patch's rim, so each pair of neighbours, including the
                // last with the first, is an outer edge and not a diagonal.
                const TPatchControlPoint* corners[4] = {&pm.GetControlPoint(p, 0, 0), &pm.GetControlPoint(p, 0, 3),
                                                        &pm.GetControlPoint(p, 3, 3), &pm.GetControlPoint(p, 3, 0)};
                const TPatchMaterial& mat = pm.m_Materials[pm.m_Patches[p].m_Material];
                for (int k = 0; k < 4; ++k) {
                    const auto* a = corners[k];
                    const auto* b = corners[(k + 1) % 4];
                    const float du = std::hypot(a->m_U - b->m_U, a->m_V - b->m_V);
                    if (!(du > 0.0f))
                        continue;
                    const float ratio = (a->m_Position - b->m_Position).Length() / du;
                    // A patch material can name several slots, and the same ratio counts for each
                    // one in range.
                    for (uint16_t slot : mat.m_Slots)
                        if (slot < m_SlotCount)
                            m_Coverage[slot] = std::max(m_Coverage[slot], ratio);
                }
            }
        }
    }
    // Only reports and changes nothing. A slot that no measured edge uses keeps 0 and is reported
    // too, and the negated test also catches NaN.
    for (uint32_t i = 0; i < m_SlotCount; ++i)
        if (!(m_Coverage[i] > 0.0f) || m_Coverage[i] > 1000.0f)
            DebugPrintf("Warning: Texture Coverage Suspicious Value (#%d = %f)\n", int(i), double(m_Coverage[i]));
}
