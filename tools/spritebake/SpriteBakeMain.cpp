// spritebake --game DIR [--stamp FILE] MESH MODE [frames=N] [step=K] [still]: bakes the mesh at DIR/MESH (its
//   resource path) into DIR/generatedsprites/<sprite name>.spr. With a stamp, a mesh whose files, options and
//   baker are unchanged since the stamp was written is not baked again.
// spritebake --game DIR --manifest FILE: bakes every entry of the manifest.
#include "platform/Files.h"
#include "render/SpriteFile.h"
#include "scene/Mesh.h"
#include "tools/spritebake/SpriteBaker.h"
#include "tools/spritebake/SpriteManifest.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Turns the command line or a manifest into a list of entries and bakes them in turn, stopping at
// the first that fails. A single-mesh run may carry a stamp: a hash of the inputs is compared with
// the stamp's text, and a match together with an existing sprite file skips the bake. Otherwise
// the mesh is loaded, baked in memory and written out, and the stamp follows last, so a new key is
// recorded only after its sprite has been written.
constexpr int32_t MAX_SUB_MESHES = 26;

// One FNV-1a pass: xor a byte in, then multiply by the prime, wrapping modulo 2^64. The running
// hash is passed in and returned, so several buffers chain as if they were one.
uint64_t Fnv(uint64_t h, const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// What a bake depends on: the mesh file and its sub-mesh files, the options and the baker itself.
uint64_t BakeKey(const std::string& meshFile, const TSpriteManifestEntry& entry, const char* self)
{
    uint64_t h = 14695981039346656037ull;
    std::vector<uint8_t> bytes;
    // The baker's file name is cut from argv[0] and looked up in the executable's folder, because
    // argv[0] may be relative or a bare name. Without a slash find_last_of gives npos, and npos +
    // 1 wraps to 0, so the whole name is kept.
    std::vector<std::string> files{meshFile, GetExecutableDir() + "/" +
                                                 std::string(self).substr(std::string(self).find_last_of('/') + 1)};
    // Sub-mesh files count up from 0, and the first index without one ends the list.
    for (int32_t k = 0; k < MAX_SUB_MESHES; ++k) {
        const std::string sub = CMesh::SubMeshPath(meshFile, k);
        if (sub.empty() || !FileExists(sub))
            break;
        files.push_back(sub);
    }
    for (const std::string& file : files) {
        ReadWholeFile(file, bytes);
        h = Fnv(h, bytes.data(), bytes.size());
    }
    // The options are copied into a plain array of four 32-bit values, so that neither padding
    // bytes nor the path's string object is hashed.
    const int32_t options[4] = {entry.m_Mode, entry.m_Frames, entry.m_Animated ? 1 : 0, entry.m_Step};
    return Fnv(h, options, sizeof(options));
}

std::string KeyText(uint64_t key)
{
    // The text takes 4 + 16 + 1 characters and a terminator, 22 bytes in all. Zero padding to 16
    // digits gives every key the same length.
    char text[32];
    std::snprintf(text, sizeof(text), "key %016llx\n", static_cast<unsigned long long>(key));
    return text;
}

bool BakeEntry(const std::string& game, const TSpriteManifestEntry& entry, const std::string& stamp, const char* self)
{
    const std::string meshFile = game + "/" + entry.m_Path;
    const std::string out = game + "/" + SpriteFilePathFromName(SpriteNameFromResourceName(entry.m_Path));
    std::string key;
    if (!stamp.empty()) {
        key = KeyText(BakeKey(meshFile, entry, self));
        std::vector<uint8_t> old;
        // The sprite has to exist as well, so deleting it forces a new bake even when the key
        // still matches.
        if (FileExists(out) && ReadWholeFile(stamp, old) && std::string(old.begin(), old.end()) == key) {
            std::printf("spritebake: %s is up to date\n", out.c_str());
            return true;
        }
    }
    const auto start = std::chrono::steady_clock::now();
    CMesh mesh;
    if (!mesh.Load(meshFile, nullptr, 0, false, true)) {
        std::fprintf(stderr, "spritebake: cannot load '%s'\n", meshFile.c_str());
        return false;
    }
    TSpriteBakeOptions options;
    options.m_Mode = entry.m_Mode;
    options.m_Frames = entry.m_Frames;
    options.m_Step = entry.m_Step;
    options.m_Animated = entry.m_Animated;
    std::vector<uint8_t> file;
    std::string error;
    // The file's bytes are built in memory first, so a failed bake leaves an existing sprite file
    // untouched.
    if (!BakeSpriteFile(mesh, options, file, error)) {
        std::fprintf(stderr, "spritebake: %s: %s\n", meshFile.c_str(), error.c_str());
        return false;
    }
    CreateDirectoryPath(game + "/generatedsprites");
    if (!WriteFileAtomic(out, file.data(), file.size())) {
        std::fprintf(stderr, "spritebake: cannot write '%s'\n", out.c_str());
        return false;
    }
    // A marker the game left for this sprite is stale once the sprite exists.
    if (FileExists(out + ".XXX"))
        DeleteFilePath(out + ".XXX");
    if (!stamp.empty() && !WriteFileAtomic(stamp, key.data(), key.size())) {
        std::fprintf(stderr, "spritebake: cannot write '%s'\n", stamp.c_str());
        return false;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("spritebake: %s (%zu bytes, %.0f ms)\n", out.c_str(), file.size(), ms);
    return true;
}

int Usage()
{
    std::fprintf(stderr, "usage: spritebake --game DIR [--stamp FILE] MESH MODE [frames=N] [step=K] [still]\n"
                         "       spritebake --game DIR --manifest FILE\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string game, stamp, manifest;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--game" && i + 1 < argc)
            game = argv[++i];
        else if (a == "--stamp" && i + 1 < argc)
            stamp = argv[++i];
        else if (a == "--manifest" && i + 1 < argc)
            manifest = argv[++i];
        else
            rest.push_back(a);
    }
    if (game.empty())
        return Usage();
    std::vector<TSpriteManifestEntry> entries;
    std::string error;
    if (!manifest.empty()) {
        std::vector<uint8_t> text;
        if (!rest.empty() || !ReadWholeFile(manifest, text) ||
            !ParseSpriteManifest(std::string(text.begin(), text.end()), entries, error)) {
            std::fprintf(stderr, "spritebake: manifest '%s': %s\n", manifest.c_str(),
                         error.empty() ? "cannot be read" : error.c_str());
            return 1;
        }
    } else {
        if (rest.size() < 2)
            return Usage();
        TSpriteManifestEntry entry;
        entry.m_Path = rest[0];
        // The words after the path go to the parser that also handles manifest lines, so both
        // forms accept the same options.
        if (!ParseSpriteOptions({rest.begin() + 1, rest.end()}, entry, error)) {
            std::fprintf(stderr, "spritebake: %s\n", error.c_str());
            return 2;
        }
        entries.push_back(entry);
    }
    // Manifest entries get an empty stamp, which switches the up-to-date check off: a stamp holds
    // the key of one mesh and could not stand for several.
    for (const TSpriteManifestEntry& entry : entries)
        if (!BakeEntry(game, entry, manifest.empty() ? stamp : std::string(), argv[0]))
            return 1;
    return 0;
}
