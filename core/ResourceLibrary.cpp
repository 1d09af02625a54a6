// The resource library.
#include "core/ResourceLibrary.h"

#include "core/DebugPrintf.h"
#include "core/Settings.h"
#include "core/StringUtil.h"
#include "core/WorldServices.h"
#include "platform/Files.h"

#include <algorithm>

namespace {

// Maps resource ids to file names and loads the files on first use. SetAt and Add register a name
// through SetName, which derives the kind and the search pattern. Get, GetFrameCount and GetFrames
// call EnsureLoaded, which sends each file through LoadWith to the loader for its type. An entry
// keeps objects, types and loaders in three parallel lists, so that UnloadEntry can give each
// object back to the loader that made it. Loaders must therefore outlive the objects they made, up
// to the library's destructor.
struct TExtensionType
{
    const char* extension;
    int32_t type;
};

// The first entry whose extension matches gives the type; 4 and 5 are reached only through a loaded mesh.
constexpr TExtensionType EXTENSION_TABLE[] = {
    {"MESH", RESOURCE_MESH},    {"TEX", RESOURCE_TEXTURE}, {"TGA", RESOURCE_TGA},        {"MESH", RESOURCE_RIGID_BODY},
    {"MESH", RESOURCE_VEHICLE}, {"WAV", RESOURCE_SOUND},   {"PSYS", RESOURCE_PARTICLES},
};

// One file may stand at several ids, as dust.tga does at 53, 58, 76 and 77; each id is an entry of
// its own and loads separately.
struct TFixedResource
{
    int32_t id;
    const char* file;
};

// Built-in resources at known ids, in the order they are registered.
constexpr TFixedResource FIXED_RESOURCES[] = {
    {0, "data/terrain/testhill/terrain.mesh"},
    {1, "data/terrain/testhill/sky.mesh"},
    {2, "data/terrain/testhill/radarview.tga"},
    {21, "data/vehicles/copter/firebee.mesh"},
    {22, "data/vehicles/monster/monster.mesh"},
    {25, "data/vehicles/quadrnr/quad.mesh"},
    {32, "data/bodies/barrel.mesh"},
    {33, "data/bodies/barrier.mesh"},
    {34, "data/bodies/hay_bale.mesh"},
    {35, "data/bodies/cone.mesh"},
    {36, "data/items/turrent.mesh"},
    {37, "data/items/mgunturret.mesh"},
    {38, "data/items/missileturret.mesh"},
    {39, "data/items/mortarturret.mesh"},
    {40, "data/items/missile.mesh"},
    {41, "data/structures/controltower.mesh"},
    {42, "data/structures/turret.mesh"},
    {43, "data/structures/mortarturret.mesh"},
    {44, "data/structures/laserturret.mesh"},
    {47, "data/structures/controltower.mesh"},
    {48, "data/structures/hotpad.mesh"},
    {79, "data/items/crate.mesh"},
    {80, "data/items/missile_pickup.mesh"},
    {81, "data/items/nitro_pickup.mesh"},
    {82, "data/items/health_pickup.mesh"},
    {50, "data/textures/flare.tga"},
    {51, "data/textures/spark01.tga"},
    {52, "data/textures/beam.tga"},
    {53, "data/textures/dust.tga"},
    {54, "data/textures/clouds.tga"},
    {55, "data/textures/calibrate.tga"},
    {56, "data/textures/fire1.tga"},
    {57, "data/textures/smoke1.tga"},
    {58, "data/textures/dust.tga"},
    {59, "data/textures/snowcloud.tga"},
    {60, "data/textures/fireball1.tga"},
    {61, "data/textures/orange_ring.tga"},
    {62, "data/textures/bullet_hit.tga"},
    {63, "data/textures/machine_gun_blast.tga"},
    {64, "data/textures/electric_shield.tga"},
    {65, "data/textures/blue_ring.tga"},
    {66, "data/textures/distortion.tga"},
    {67, "data/textures/smallbox.tga"},
    {68, "data/textures/smallcross.tga"},
    {69, "data/textures/rock1_sprite.tga"},
    {70, "data/textures/rock2_sprite.tga"},
    {71, "data/textures/rock3_sprite.tga"},
    {72, "data/textures/rain.tga"},
    {73, "data/textures/rain_gust.tga"},
    {74, "data/textures/distortion.tga"},
    {75, "data/textures/distortion.tga"},
    {76, "data/textures/dust.tga"},
    {77, "data/textures/dust.tga"},
    {78, "data/textures/altocumulus.tga"},
};

// The order of the walks matters, since it decides which free ids the found files receive.
struct TWalk
{
    const char* directory;
    const char* pattern;
};

constexpr TWalk RESOURCE_WALKS[] = {
    {"data/sounds", "*.wav"},    {"data/music", "*.wav"},      {"data/bodies", "*.mesh"},  {"data/scenery", "*.mesh"},
    {"data/vehicles", "*.mesh"}, {"data/creatures", "*.mesh"}, {"data/terrain", "*.mesh"}, {"data/textures", "*.tga"},
    {"data/particles", "*.tga"}, {"data/particles", "*.psys"},
};

char Fold(char c)
{
    if (c == '\\')
        return '/';
    return AsciiLower(c);
}

// Substring search without case, a backslash standing for "/".
bool ContainsPath(const std::string& text, const std::string& part)
{
    if (part.size() > text.size())
        return false;
    // An empty part matches at the first position, which is why Find turns empty names away
    // beforehand.
    for (size_t i = 0; i + part.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < part.size() && Fold(text[i + k]) == Fold(part[k]))
            ++k;
        if (k == part.size())
            return true;
    }
    return false;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The position of the extension's "." in a file name, or npos when the name has none.
size_t ExtensionDot(const std::string& name)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return dot;
    // A dot in a folder name is no extension.
    if (name.find_first_of("/\\", dot) != std::string::npos)
        return std::string::npos;
    return dot;
}

// Sorting by the number puts snow2 before snow10, which sorting by name would not.
struct TFrameFile
{
    int64_t number;
    std::string path;
};

} // namespace

// Appends to paths without clearing it: first the folder's own files, then those of each subfolder
// in turn.
void FindFiles(const char* directory, const char* pattern, std::vector<std::string>& paths, bool recurse)
{
    std::string folder = directory ? directory : "";
    if (folder.empty() || (folder.back() != '/' && folder.back() != '\\'))
        folder += '/';
    for (const TDirEntry& e : ListDirectory(folder, pattern ? pattern : "*", false))
        if (!e.isDirectory)
            paths.push_back(folder + e.name);
    if (!recurse)
        return;
    // Folders are listed with "*" because a pattern such as *.wav describes files. Skipping names
    // that start with a dot also keeps "." and ".." from recursing without end.
    for (const TDirEntry& e : ListDirectory(folder, "*", false, true))
        if (e.isDirectory && !e.name.empty() && e.name[0] != '.')
            FindFiles((folder + e.name).c_str(), pattern, paths, true);
}

CResourceLibrary::~CResourceLibrary() { UnloadAll(); }

// Types out of range are ignored. LoadWith uses the mesh loader for rigid bodies and vehicles, so
// that is the one to set for them.
void CResourceLibrary::SetLoader(int32_t type, IResourceLoader* loader)
{
    if (type > RESOURCE_NONE && type < RESOURCE_TYPE_COUNT)
        m_Loaders[type] = loader;
}

IResourceLoader* CResourceLibrary::GetLoader(int32_t type) const
{
    return type > RESOURCE_NONE && type < RESOURCE_TYPE_COUNT ? m_Loaders[type] : nullptr;
}

int32_t CResourceLibrary::GetTypeForName(const char* name)
{
    const std::string n = name ? name : "";
    const size_t dot = ExtensionDot(n);
    if (dot == std::string::npos)
        return RESOURCE_NONE;
    const std::string extension = n.substr(dot + 1);
    for (const TExtensionType& e : EXTENSION_TABLE)
        if (EqualsNoCase(extension, e.extension))
            return e.type;
    return RESOURCE_NONE;
}

// Weights each character by its position, so swapped letters change the sum, and puts the length
// modulo 256 in the low byte. "AB" gives 7 + 1 * 65 + 2 * 66 = 204, then 204 * 256 + 2 = 52226.
int32_t CResourceLibrary::NameChecksum(const char* name)
{
    uint32_t sum = 7;
    uint32_t n = 0;
    for (const char* p = name; p && *p; ++p) {
        ++n;
        // The signed char cast gives bytes above 127 the same value on platforms where char is
        // unsigned.
        sum += n * static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    }
    return static_cast<int32_t>((sum << 8) | (n & 0xFF));
}

void CResourceLibrary::SetName(TEntry& entry, const char* name)
{
    // Objects loaded under the old name must go before the entry describes another file.
    UnloadEntry(entry);
    entry.name = name ? name : "";
    entry.pattern = entry.name;
    const int32_t type = GetTypeForName(name);
    entry.kind = type;
    const size_t dot = ExtensionDot(entry.name);
    if (dot == std::string::npos)
        return;
    // Only digits directly before the extension make a sequence: spark01.tga becomes spark*.tga,
    // while crate.mesh stops at once and stays a single file.
    size_t digits = dot;
    while (digits > 0 && IsDigit(entry.name[digits - 1]))
        --digits;
    if (digits == dot)
        return;
    // data/x/snow12.tga is found as data/x/snow*.tga.
    entry.kind = type | RESOURCE_SEQUENCE;
    entry.pattern = entry.name.substr(0, digits) + "*." + entry.name.substr(dot + 1);
}

void CResourceLibrary::SetAt(int32_t id, const char* name)
{
    if (id < 0)
        return;
    // Growing leaves empty entries at the skipped ids, which Add can fill later. Unlike Add, this
    // does not touch the checksum total.
    if (static_cast<size_t>(id) >= m_Entries.size())
        m_Entries.resize(static_cast<size_t>(id) + 1);
    SetName(m_Entries[static_cast<size_t>(id)], name);
}

int32_t CResourceLibrary::Add(const char* name)
{
    // Takes the lowest free id; an empty pattern marks an entry as free. With only the fixed
    // resources registered, the first file added gets 3, the start of the gap between 2 and 21.
    size_t id = 0;
    while (id < m_Entries.size() && !m_Entries[id].pattern.empty())
        ++id;
    if (id == m_Entries.size())
        m_Entries.emplace_back();
    SetName(m_Entries[id], name);
    m_ChecksumTotal += static_cast<uint32_t>(NameChecksum(name));
    return static_cast<int32_t>(id);
}

int32_t CResourceLibrary::Find(const char* name) const
{
    if (!name || !*name)
        return -1;
    const char* cut = name;
    // Drops whatever precedes the data folder, so a full path can match an entry registered
    // relative to it.
    if (!StartsWithNoCase(name, "data")) {
        if (const char* p = FindNoCase(name, "data/"))
            cut = p;
        else if (const char* q = FindNoCase(name, "data\\"))
            cut = q;
    }
    const std::string part(cut);
    // A part of a path is enough, and the lowest matching id wins. The pattern is searched, not
    // the registered name, so a numbered file stands here as snow*.tga.
    for (size_t id = 0; id < m_Entries.size(); ++id)
        if (!m_Entries[id].pattern.empty() && ContainsPath(m_Entries[id].pattern, part))
            return static_cast<int32_t>(id);
    return -1;
}

// Loads one file and also returns the loader used, which the caller needs for unloading. type goes
// in as the wanted type and comes back as the one to unload with; a rigid body or vehicle is
// changed to a mesh before the loader is called.
void* CResourceLibrary::LoadWith(const char* path, int32_t& type, IWorldServices* world, IResourceLoader*& loader)
{
    loader = nullptr;
    if (!path || type < RESOURCE_MESH || type >= RESOURCE_TYPE_COUNT)
        return nullptr;
    const CSettings* settings = GetSettings();
    TResourceLoadContext context;
    context.world = world;
    // A texture detail of 1 skips 0 levels, 0.5 skips 1 and 0 skips 2; fractions are cut off, so
    // 0.6 still skips none.
    context.mipSkip = std::clamp(static_cast<int32_t>((1.0f - settings->m_Display.textureDetail) * 2.0f), 0, 2);
    context.meshLoadFlags = m_MeshLoadFlags;
    context.hardwareTextures = settings->m_Display.renderer != 1;

    std::string file = path;
    if (world && !world->GetBaseDirectory().empty()) {
        const std::string& base = world->GetBaseDirectory();
        // A path that shares its first four characters with the base directory is used as it is.
        // Others get the base's prefix only when the file is not found as given.
        const bool sameStart = file.compare(0, 4, base, 0, 4) == 0;
        if (!sameStart && !FileExists(file)) {
            const char* data = FindNoCase(base.c_str(), "data/");
            if (!data)
                data = FindNoCase(base.c_str(), "data\\");
            // A base of mods/a/data/x puts mods/a/ in front of the path. A base without a data
            // folder leaves the path alone.
            if (data)
                file = base.substr(0, static_cast<size_t>(data - base.c_str())) + file;
        }
    }

    // Types 4 and 5 come from the mesh loader.
    const int32_t chooser = (type == RESOURCE_RIGID_BODY || type == RESOURCE_VEHICLE) ? RESOURCE_MESH : type;
    loader = m_Loaders[chooser];
    if (!loader) {
        // Said once per type: the kind's subsystem has not plugged its loader in.
        if (!(m_ReportedMissingLoaders & (1u << chooser))) {
            m_ReportedMissingLoaders |= 1u << chooser;
            DebugPrintf("CResourceLibrary: no loader for resources of type %d ('%s')\n", chooser, file.c_str());
        }
        return nullptr;
    }
    if (type != chooser)
        type = chooser;
    return loader->Load(file.c_str(), type, context);
}

// The object enters no entry, so UnloadAll does not reach it and the caller must see to its
// release.
void* CResourceLibrary::LoadResource(const char* path, int32_t& type, IWorldServices* world)
{
    IResourceLoader* loader = nullptr;
    return LoadWith(path, type, world, loader);
}

bool CResourceLibrary::EnsureLoaded(int32_t id)
{
    if (!IsValid(id))
        return false;
    TEntry& e = m_Entries[static_cast<size_t>(id)];
    // A filled list means the load was done. A single file that failed leaves the list empty and
    // is tried again at the next call.
    if (!e.objects.empty())
        return true;
    if (e.pattern.empty())
        return false;
    if (!(e.kind & RESOURCE_SEQUENCE)) {
        int32_t type = e.kind & RESOURCE_TYPE_MASK;
        IResourceLoader* loader = nullptr;
        void* object = LoadWith(e.pattern.c_str(), type, m_World, loader);
        if (!object)
            return false;
        e.objects.push_back(object);
        e.objectTypes.push_back(type);
        e.loaders.push_back(loader);
        // The kind takes the type that came back from loading, so GetType may answer differently
        // after the first load.
        e.kind = type;
        return true;
    }

    // The frames: files whose text between the pattern's fixed start and end is a number, in number order.
    const size_t star = e.pattern.find('*');
    const std::string head = e.pattern.substr(0, star);
    const std::string tail = e.pattern.substr(star + 1);
    const size_t slash = head.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string() : head.substr(0, slash + 1);
    const std::string prefix = slash == std::string::npos ? head : head.substr(slash + 1);
    std::vector<TFrameFile> frames;
    for (const TDirEntry& d : ListDirectory(folder.empty() ? "." : folder, prefix + "*" + tail, false)) {
        // At least one character must stand in place of the "*", so snow.tga is no frame of
        // snow*.tga.
        if (d.isDirectory || d.name.size() <= prefix.size() + tail.size())
            continue;
        const std::string middle = d.name.substr(prefix.size(), d.name.size() - prefix.size() - tail.size());
        if (!std::all_of(middle.begin(), middle.end(), IsDigit))
            continue;
        int64_t number = 0;
        // Capping after each digit keeps a very long number from growing without limit.
        for (char c : middle)
            number = std::min<int64_t>(number * 10 + (c - '0'), MAX_RESOURCE_FRAME_NUMBER);
        frames.push_back({number, folder + d.name});
    }
    if (frames.empty())
        return false;
    // The sort is stable, so files with equal numbers, such as snow2 and snow02, keep the order of
    // the listing.
    std::stable_sort(frames.begin(), frames.end(),
                     [](const TFrameFile& a, const TFrameFile& b) { return a.number < b.number; });
    int32_t type = e.kind & RESOURCE_TYPE_MASK;
    for (const TFrameFile& f : frames) {
        int32_t frameType = e.kind & RESOURCE_TYPE_MASK;
        IResourceLoader* loader = nullptr;
        void* object = LoadWith(f.path.c_str(), frameType, m_World, loader);
        // A frame that fails is stored as null, which keeps the three lists in step. The entry
        // then counts as loaded, and the frame is not tried again until the entry is unloaded.
        e.objects.push_back(object);
        e.objectTypes.push_back(frameType);
        e.loaders.push_back(loader);
        type = frameType;
    }
    // The last frame's type stands for the whole sequence.
    e.kind = type | RESOURCE_SEQUENCE;
    return true;
}

void* CResourceLibrary::Get(int32_t id)
{
    if (!EnsureLoaded(id))
        return nullptr;
    // For a sequence this is the first frame, which is null if that frame failed to load.
    return m_Entries[static_cast<size_t>(id)].objects.front();
}

int32_t CResourceLibrary::GetFrameCount(int32_t id)
{
    if (!EnsureLoaded(id))
        return 0;
    return static_cast<int32_t>(m_Entries[static_cast<size_t>(id)].objects.size());
}

void* const* CResourceLibrary::GetFrames(int32_t id)
{
    if (!EnsureLoaded(id))
        return nullptr;
    // The array belongs to the entry and ends with its unloading or renaming; GetFrameCount gives
    // its length.
    return m_Entries[static_cast<size_t>(id)].objects.data();
}

int32_t CResourceLibrary::GetType(int32_t id) const
{
    return IsValid(id) ? (m_Entries[static_cast<size_t>(id)].kind & RESOURCE_TYPE_MASK) : RESOURCE_NONE;
}

// Keeps the sequence flag, which GetType masks out.
int32_t CResourceLibrary::GetKind(int32_t id) const
{
    return IsValid(id) ? m_Entries[static_cast<size_t>(id)].kind : RESOURCE_NONE;
}

// Returns the pattern, so a numbered file reads snow*.tga; GetRegisteredName gives the name as
// registered. Either pointer may go stale when the entry is renamed or the table grows.
const char* CResourceLibrary::GetName(int32_t id) const
{
    return IsValid(id) ? m_Entries[static_cast<size_t>(id)].pattern.c_str() : nullptr;
}

const char* CResourceLibrary::GetRegisteredName(int32_t id) const
{
    return IsValid(id) ? m_Entries[static_cast<size_t>(id)].name.c_str() : nullptr;
}

bool CResourceLibrary::IsLoaded(int32_t id) const
{
    if (!IsValid(id)) {
        DebugPrintf("invalid id\n");
        return false;
    }
    const TEntry& e = m_Entries[static_cast<size_t>(id)];
    // Asks without loading. A sequence counts as loaded even when its first frame is null.
    return !e.objects.empty() && (e.kind & RESOURCE_SEQUENCE || e.objects.front() != nullptr);
}

void CResourceLibrary::UnloadEntry(TEntry& entry)
{
    // Failed frames have no object to give back and are passed over. Name, pattern and kind stay,
    // so the next Get loads the entry afresh.
    for (size_t i = 0; i < entry.objects.size(); ++i)
        if (entry.objects[i] && entry.loaders[i])
            entry.loaders[i]->Unload(entry.objects[i], entry.objectTypes[i]);
    entry.objects.clear();
    entry.objectTypes.clear();
    entry.loaders.clear();
}

void CResourceLibrary::UnloadAll()
{
    for (TEntry& e : m_Entries)
        UnloadEntry(e);
}

void CResourceLibrary::Unload(int32_t id)
{
    if (IsValid(id))
        UnloadEntry(m_Entries[static_cast<size_t>(id)]);
}

// The fixed ids are set first, so that files found by the walks take only the ids left over.
void RegisterGameResources(CResourceLibrary& library)
{
    for (const TFixedResource& r : FIXED_RESOURCES)
        library.SetAt(r.id, r.file);
    for (const TWalk& walk : RESOURCE_WALKS) {
        std::vector<std::string> paths;
        // Each walk finishes its listing before anything is added; a path is added only when no
        // registered pattern contains it.
        FindFiles(walk.directory, walk.pattern, paths, true);
        for (const std::string& path : paths)
            if (library.Find(path.c_str()) < 0)
                library.Add(path.c_str());
    }
}
