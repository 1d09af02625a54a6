// Asset names mapped to resource ids, with the asset behind an id loaded on first use by the loader registered for
// its type; the start-up fill from the data folders; the directory walk and the name helpers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class IWorldServices;

// Resource types: the low 16 bits of an entry's kind.
constexpr int32_t RESOURCE_NONE = 0;
constexpr int32_t RESOURCE_MESH = 1;
constexpr int32_t RESOURCE_TEXTURE = 2;    // the engine's texture file
constexpr int32_t RESOURCE_TGA = 3;        // a texture from a TGA image
constexpr int32_t RESOURCE_RIGID_BODY = 4; // a mesh with a node of kind 50 becomes this
constexpr int32_t RESOURCE_VEHICLE = 5;    // a mesh with a node of kind 51 becomes this
constexpr int32_t RESOURCE_SOUND = 6;
constexpr int32_t RESOURCE_PARTICLES = 7;
constexpr int32_t RESOURCE_TYPE_COUNT = 8;
constexpr int32_t RESOURCE_TYPE_MASK = 0xFFFF;
constexpr int32_t RESOURCE_SEQUENCE = 0x10000; // a numbered frame sequence
constexpr int32_t RESOURCE_MESH_LOAD_FLAGS = 3;
// A frame number is read from at most this many digits; longer runs still sort, as the largest number.
constexpr int32_t MAX_RESOURCE_FRAME_NUMBER = 999999999;

// What a loader is given besides the path.
struct TResourceLoadContext
{
    IWorldServices* world = nullptr;
    int32_t mipSkip = 0; // mip levels a texture skips: (1 - texture detail) x 2
    int32_t meshLoadFlags = RESOURCE_MESH_LOAD_FLAGS;
    bool hardwareTextures = true; // false while the software renderer is chosen
};

// A subsystem's loader for one resource type (meshes, textures, sound samples, particle-system definitions).
class IResourceLoader
{
public:
    virtual ~IResourceLoader() = default;
    // The loaded object, or null. A mesh loader may change the type (a mesh that carries a rigid-body or vehicle
    // model becomes type 4 or 5).
    virtual void* Load(const char* path, int32_t& type, const TResourceLoadContext& context) = 0;
    // Destroys an object this loader made; type is the type it ended with.
    virtual void Unload(void* object, int32_t type) = 0;
};

class CResourceLibrary
{
public:
    CResourceLibrary() = default;
    ~CResourceLibrary();
    CResourceLibrary(const CResourceLibrary&) = delete;
    CResourceLibrary& operator=(const CResourceLibrary&) = delete;

    void SetWorld(IWorldServices* world) { m_World = world; }
    IWorldServices* GetWorld() const { return m_World; }
    // Plugs in the loader of a type (not owned; it must outlive the library's objects). Null removes it.
    void SetLoader(int32_t type, IResourceLoader* loader);
    IResourceLoader* GetLoader(int32_t type) const;

    void SetAt(int32_t id, const char* name);
    int32_t Add(const char* name);
    int32_t Find(const char* name) const;
    // The object, or a sequence's first frame, loaded first when needed; null when the id is unknown or the load
    // failed (it is tried again at the next request).
    void* Get(int32_t id);
    int32_t GetFrameCount(int32_t id);
    // The frames' objects in frame order (one element for a single object); null when nothing is loaded.
    void* const* GetFrames(int32_t id);
    int32_t GetType(int32_t id) const;
    int32_t GetKind(int32_t id) const;
    // The name the entry is found under (a sequence's pattern); null for an unknown id.
    const char* GetName(int32_t id) const;
    const char* GetRegisteredName(int32_t id) const;
    bool IsLoaded(int32_t id) const;
    void UnloadAll();
    void Unload(int32_t id);
    int32_t GetCount() const { return static_cast<int32_t>(m_Entries.size()); }
    int32_t GetChecksumTotal() const { return static_cast<int32_t>(m_ChecksumTotal); }
    int32_t GetMeshLoadFlags() const { return m_MeshLoadFlags; }

    // Loads one file with the loader of its type; the type may change. Null for a type without a loader.
    void* LoadResource(const char* path, int32_t& type, IWorldServices* world);

    // The type the extension table gives a file name (0 when none).
    static int32_t GetTypeForName(const char* name);
    // 7 plus the sum of position x character, shifted up 8 bits, with the length in the low 8 bits.
    static int32_t NameChecksum(const char* name);

private:
    struct TEntry
    {
        int32_t kind = 0;
        std::string pattern;
        std::string name;
        // Empty while not loaded; one element for a single object, one per frame for a sequence.
        std::vector<void*> objects;
        std::vector<int32_t> objectTypes;
        std::vector<IResourceLoader*> loaders;
    };

    bool IsValid(int32_t id) const { return id >= 0 && id < static_cast<int32_t>(m_Entries.size()); }
    void SetName(TEntry& entry, const char* name);
    bool EnsureLoaded(int32_t id);
    void UnloadEntry(TEntry& entry);
    void* LoadWith(const char* path, int32_t& type, IWorldServices* world, IResourceLoader*& loader);

    std::vector<TEntry> m_Entries;
    uint32_t m_ChecksumTotal = 0;
    IWorldServices* m_World = nullptr;
    int32_t m_MeshLoadFlags = RESOURCE_MESH_LOAD_FLAGS;
    IResourceLoader* m_Loaders[RESOURCE_TYPE_COUNT] = {};
    mutable uint32_t m_ReportedMissingLoaders = 0;
};

// The start-up fill: the built-in resources at their fixed ids, then every asset file of the data folders.
void RegisterGameResources(CResourceLibrary& library);
// Appends directory + name for every file matching the pattern (without case), sorted; with recurse, then walks
// every subfolder whose name does not begin with ".".
void FindFiles(const char* directory, const char* pattern, std::vector<std::string>& paths, bool recurse);
