// The mesh resource: triangles with per-frame positions, face records, smoothing normals, typed nodes, texture
// slots, optional patches, keyframes and a skeleton, and sub-meshes stored in sibling files.
#pragma once

#include "core/Box.h"
#include "core/Orientation.h"
#include "core/Vector3.h"
#include "scene/MeshNode.h"
#include "scene/TriangleMesh.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CAnimSequenceList;
class CByteReader;
class CByteWriter;
class CKeyframeSet;
class CMaterialGroups;
class CPatchMesh;
class CSkeleton;
class CTexture;
class GenericIntersection;

// Limits on what a file may declare; anything above fails the load before memory is allocated.
constexpr uint32_t MAX_MESH_VERTICES = 65535;
constexpr uint32_t MAX_MESH_FACES = 1 << 20;
constexpr uint32_t MAX_MESH_FRAMES = 4096;
constexpr uint32_t MAX_MESH_UVS = 1 << 20;
constexpr uint32_t MAX_MESH_NODES = 4096;
constexpr uint32_t MAX_MESH_NODE_DATA = 1 << 20;
constexpr uint32_t MAX_MESH_SUBMESHES = 26;
constexpr uint32_t MAX_MESH_TEXTURES = 256;
constexpr uint32_t MESH_FILE_VERSION = 52;
constexpr size_t MESH_HEADER_BYTES = 240;
constexpr size_t MESH_FACE_RECORD_BYTES = 40;
constexpr size_t MESH_TEXTURE_NAME_BYTES = 32;
constexpr size_t MESH_PACKED_TEXTURE_NAME_BYTES = 64;

// Mesh flags (the header's flags word).
constexpr uint32_t MESH_FLAG_LOD = 0x1;
constexpr uint32_t MESH_FLAG_DRAW_WITH_PARENT = 0x2;
constexpr uint32_t MESH_FLAG_NO_INSTANCE = 0x4;
constexpr uint32_t MESH_FLAG_GROUP_NORMALS = 0x400;
constexpr uint32_t MESH_FLAG_DERIVED = 0x800;
constexpr uint32_t MESH_FLAG_VERTEX_NORMALS = 0x1000;
constexpr uint32_t MESH_FLAG_COVERAGE = 0x2000;
constexpr uint32_t MESH_FLAG_PATCHES = 0x4000;
constexpr uint32_t MESH_FLAG_KEYFRAMES = 0x8000;
constexpr uint32_t MESH_FLAG_SKELETON = 0x10000;
constexpr uint32_t MESH_FLAG_PACKED_TEXTURES = 0x20000;

// Texture flags the mesh code reads.
constexpr uint32_t MESH_TEXTURE_TRANSPARENT_A = 0x4;
constexpr uint32_t MESH_TEXTURE_TRANSPARENT_B = 0x8;
constexpr uint32_t MESH_TEXTURE_FULL_BRIGHT = 0x200;
constexpr uint32_t MESH_TEXTURE_ALPHA_TESTED = 0x4000;

constexpr float MESH_CREASE_ONE_FRAME = 1.0471976f;
constexpr float MESH_CREASE_ANIMATED = 3.1415927f;

// How meshes reach textures: by default the image library's CTexture; tests and tools may put in their own.
// Unset entries mean "no textures".
struct TMeshTextureServices
{
    // A texture from a whole file (member < 0) or a member of a packed file; null when it cannot be loaded.
    CTexture* (*m_Load)(const std::string& path, int member, bool allowMipDrop, bool keepTopMip) = nullptr;
    void (*m_Delete)(CTexture* texture) = nullptr;
    uint32_t (*m_Flags)(const CTexture* texture) = nullptr;
    // ARGB at (u, v), loading the pixels first when needed.
    uint32_t (*m_TexelColor)(CTexture* texture, float u, float v) = nullptr;
};

struct TMeshCorner
{
    int32_t m_UVIndex = -1;
    int32_t m_NormalGroup = -1;
    uint32_t m_Color = 0xFFFFFFFFu;
    bool operator==(const TMeshCorner&) const = default;
};

// 40 bytes on disk: int32 slot (-1 untextured), then three corner records.
struct TMeshFace
{
    int32_t m_Slot = -1;
    TMeshCorner m_Corners[3];
};

struct TMeshUV
{
    float u = 0.0f;
    float v = 0.0f;
};

// A normal group: a fan of corners around one vertex that share a smooth normal; corners [first, end) of the
// corner list.
struct TNormalGroup
{
    uint32_t m_Vertex = 0;
    uint32_t m_First = 0;
    uint32_t m_End = 0;
};

class CMesh : public CTriangleMesh
{
public:
    uint32_t m_Flags = 0;
    std::string m_Name;
    std::vector<TMeshFace> m_FaceRecords;
    uint32_t m_UVCount = 0;
    std::vector<TMeshUV> m_UVs;
    uint32_t m_NormalGroupCount = 0;
    std::vector<uint32_t> m_CornerList;
    std::vector<TNormalGroup> m_NormalGroups;
    // Group normals of every frame: N x frames table indices.
    std::vector<uint16_t> m_AllGroupNormals;
    std::unique_ptr<CMaterialGroups> m_MaterialGroups;
    std::vector<uint32_t> m_PerFaceValues;
    bool m_HasPerFaceValues = false;
    std::vector<CMeshNode> m_Nodes;
    // Per node: empty, or its transform in every frame.
    std::vector<std::vector<COrientation>> m_NodeFrames;
    std::vector<std::unique_ptr<CMesh>> m_SubMeshes;
    std::vector<uint32_t> m_AttachNodes;
    CMesh* m_Parent = nullptr;
    CMesh* m_Root = this;
    uint32_t m_FrameCount = 1;
    uint32_t m_CurrentFrame = 0;
    // V x frames positions, frame after frame.
    std::vector<TVector3> m_AllPositions;
    // F x frames face normals, or empty.
    std::vector<TVector3> m_AllFaceNormals;
    bool m_HasFaceNormals = false;
    std::vector<CTexture*> m_Textures;
    std::vector<std::string> m_TextureNames;
    uint32_t m_TextureCount = 0;
    uint32_t m_SlotCount = 0;
    std::vector<CTexture*> m_SlotTextures;
    std::vector<float> m_Coverage;
    // V x frames normal-table indices.
    std::vector<uint16_t> m_AllVertexNormals;
    std::unique_ptr<CPatchMesh> m_Patches;
    std::unique_ptr<CKeyframeSet> m_Keyframes;
    std::unique_ptr<CSkeleton> m_Skeleton;
    std::string m_Path;
    std::string m_Directory;
    bool m_TexturesLoaded = false;
    uint32_t m_TextureDropLevel = 0;
    std::string m_PackedTextureFile;
    // The records of the first type-63 node, parsed once so every instance shares them.
    std::unique_ptr<CAnimSequenceList> m_SequenceList;

    CMesh();
    ~CMesh();
    CMesh(const CMesh&) = delete;
    CMesh& operator=(const CMesh&) = delete;

    static void SetTextureServices(const TMeshTextureServices& services);
    static const TMeshTextureServices& GetTextureServices();
    static TMeshTextureServices DefaultTextureServices();
    static uint32_t TextureFlags(const CTexture* texture);

    // The file is always read into owned memory; serveFromMappedFile is accepted for the library's flags only.
    bool Load(const std::string& path, CMesh* parent = nullptr, uint32_t textureDropLevel = 0,
              bool serveFromMappedFile = false, bool loadTextures = true, bool keepTopMip = false);
    // Reads a file image; false (and the mesh left empty) for anything broken, with a debug line naming it.
    bool Parse(const uint8_t* data, size_t size, bool mapped = false);
    // Writes the mesh as a version-52 file image; the layout mirrors Parse block for block.
    std::vector<uint8_t> Write() const;
    // Frees everything and returns to the empty state.
    void Clear();

    int LoadTextures(bool allowMipDrop);
    CTexture* GetTexture(uint32_t slot);
    void SetTexture(uint32_t slot, CTexture* texture);
    void GetTextureFrames(uint32_t slot, std::vector<CTexture*>& out);

    void SetFrame(uint32_t frame);
    int32_t FindNodeIndex(int32_t type) const;
    void CollectNodesByType(int32_t type, std::vector<int32_t>& out) const;
    const CMeshNode* FindNamedNode(const std::string& name) const;
    int32_t AddNode(const CMeshNode& node, bool animated);
    int32_t GetLodIndex() const;
    CAnimSequenceList* GetSequenceList();

    // Current-frame views.
    const TVector3* GetPositions() const { return m_AllPositions.data() + size_t(m_CurrentFrame) * m_VertexCount; }
    TVector3* GetPositions() { return m_AllPositions.data() + size_t(m_CurrentFrame) * m_VertexCount; }
    const TVector3* GetFaceNormals() const
    {
        return m_HasFaceNormals ? m_AllFaceNormals.data() + size_t(m_CurrentFrame) * m_FaceCount : nullptr;
    }
    const uint16_t* GetGroupNormals() const
    {
        return m_AllGroupNormals.empty() ? nullptr
                                         : m_AllGroupNormals.data() + size_t(m_CurrentFrame) * m_NormalGroupCount;
    }
    const uint16_t* GetVertexNormals() const
    {
        return m_AllVertexNormals.empty() ? nullptr
                                          : m_AllVertexNormals.data() + size_t(m_CurrentFrame) * m_VertexCount;
    }
    const TVector3& GetNodeTransformPosition(uint32_t node, uint32_t frame) const;
    const COrientation& GetNodeFrame(uint32_t node, uint32_t frame) const;

    // Bounds and transform.
    TBox ComputeBounds();
    TVector3 ComputeCentre() const;
    float ComputeRadius(const TVector3& point) const;
    void Transform(const COrientation& frame);
    TBox GetTransformedBounds(const COrientation& frame, bool includeOrigin) const;
    // Centre, bounds and both radii from the positions (what the compiler stores in the header).
    void ComputeDerivedBounds();

    // Ray test on the current frame; the nearest hit's face, or -1.
    bool IntersectRay(GenericIntersection& query, bool skipTransparent, int32_t& outFace);
    uint32_t GetFaceColor(uint32_t face, float s, float t, bool sampleTexture);
    TMeshUV GetFaceTexCoord(uint32_t face, float s, float t) const;
    void ComputeTextureCoverage();

    // Normals (MeshNormals.cpp).
    void RebuildFaceNormals();
    void BuildVertexNormals();
    void BuildSmoothNormals(float creaseAngle);
    void QuantizeGroupNormals();
    const TVector3& GetVertexNormal(uint32_t vertex) const;
    float CornerAngle(uint32_t face, int corner, uint32_t frame) const;

    // Adjacency (Adjacency.cpp). Splitting shared edges appends vertices, so it runs before anything per-vertex is
    // sized by an instance; false when the vertex count would pass MAX_MESH_VERTICES.
    bool BuildEdgeAdjacency();
    // True when every edge pairs with at most one opposite edge as it stands, so building the adjacency adds no
    // vertices (and so cannot move what an instance already points at).
    bool EdgesPairWithoutSplitting() const;
    bool HasEdgeAdjacency() const { return !m_Edges.empty(); }
    const TEdgeRecord* GetEdge(int32_t i) const;
    const TEdgeRecord* GetFaceEdge(uint32_t face, int corner) const { return GetEdge(int32_t(face * 3 + corner)); }
    int32_t GetNeighbourFace(uint32_t face, int corner) const;
    const TEdgeRecord* NextAroundVertex(const TEdgeRecord* record) const;
    const TEdgeRecord* PreviousAroundVertex(const TEdgeRecord* record) const;
    int32_t CornerOfEdge(const TEdgeRecord* record) const;
    int32_t RecordIndex(const TEdgeRecord* record) const { return int32_t(record - m_Edges.data()); }
    void CollectVertexFan(const TEdgeRecord* record, std::vector<const TEdgeRecord*>& out) const;

    // Material groups (MaterialGroups.cpp).
    void BuildMaterialGroups();
    bool FacesMatchAcrossEdge(const TEdgeRecord* record) const;
    void CollectSlotFaces(int32_t slot, std::vector<uint32_t>& out) const;

    // The sibling file of sub-mesh i: "-a" ... inserted before the extension's dot; empty when it cannot be named.
    static std::string SubMeshPath(const std::string& path, uint32_t index);
    static bool IsSubMeshPath(const std::string& path);

private:
    bool ParseBlocks(CByteReader& reader);
    bool Validate() const;
    void DeriveMissingData();
    bool SplitSharedEdges();

    // Set by the reader when it skipped normal groups of the old layout, which then must be rebuilt.
    bool m_SkippedOldNormals = false;
};
