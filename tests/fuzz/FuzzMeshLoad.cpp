// CMesh::Load with its sub-mesh files: the input is split into a mesh file and up to three sibling files
// ("-a", "-b", "-c"), written to a private folder and loaded from there as the game does. Whatever loads must
// instance and animate; a sub-mesh that fails stays empty in its slot.
//   byte 0: number of sub-mesh files (mod 4); then, for each file but the last, a u32 length; then the bytes.
#include "platform/DebugOutput.h"
#include "platform/Files.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "tools/meshcompiler/MeshCompiler.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// A skinned mesh with one level of detail, which the compiler writes as the sub-mesh file "-a".
const char* SEED_RECIPE = R"(mesh seedskin
material a ff808080
bone root - 0 0 0
bone arm root 0 1 0
part root
box a -1 -1 0 1 1 1
part arm
cylinder a 0 1 0 0.2 1 6
part -
sequence idle 0 2 0 30 30
key arm 0 0 0 0 1 0 0 0
key arm 30 0 0 1 1 0 0 90
lod 20
cone a 0 0 0 1 2 5
end
)";

const std::string& Folder()
{
    static const std::string folder = [] {
        std::random_device rd;
        const std::filesystem::path p =
            std::filesystem::temp_directory_path() / ("fuzz_mesh_load_" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(p);
        return p.string();
    }();
    return folder;
}

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& file, bool last)
{
    if (!last) {
        const uint32_t n = static_cast<uint32_t>(file.size());
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(n >> (8 * i)));
    }
    out.insert(out.end(), file.begin(), file.end());
}

} // namespace

extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    std::string error;
    auto mesh = CompileMeshRecipe(SEED_RECIPE, "seed", error);
    if (!mesh) {
        fprintf(stderr, "fuzz_mesh_load: seed recipe: %s\n", error.c_str());
        return;
    }
    const std::vector<TCompiledMeshFile> files = WriteCompiledMesh(*mesh, "seed.mesh");
    if (files.empty() || files.size() > 4)
        return;
    std::vector<uint8_t> input = {static_cast<uint8_t>(files.size() - 1)};
    for (size_t i = 0; i < files.size(); ++i)
        Append(input, files[i].m_Bytes, i + 1 == files.size());
    seeds.push_back(input);
    // The mesh alone, its sub-mesh files missing.
    std::vector<uint8_t> alone = {0};
    Append(alone, files[0].m_Bytes, true);
    seeds.push_back(alone);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        PlatformSetDebugEcho(false);
        return true;
    }();
    (void)quiet;
    if (size < 1)
        return 0;
    const uint32_t subFiles = data[0] % 4;
    size_t at = 1;
    const std::string path = Folder() + "/m.mesh";
    std::vector<std::string> written;
    for (uint32_t i = 0; i <= subFiles; ++i) {
        size_t length = size - at;
        if (i < subFiles) {
            uint32_t n = 0;
            if (size - at >= 4) {
                memcpy(&n, data + at, 4);
                at += 4;
            } else {
                at = size;
            }
            length = std::min<size_t>(n, size - at);
        }
        const std::string name = i == 0 ? path : CMesh::SubMeshPath(path, i - 1);
        // A plain write: the atomic writer's sync would slow every input a hundredfold.
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + at), static_cast<std::streamsize>(length));
        if (name.empty() || !out)
            return 0;
        written.push_back(name);
        at += length;
    }
    {
        CMesh mesh;
        if (mesh.Load(path, nullptr, data[0] >> 6, false, false, false)) {
            CMeshInstance instance;
            instance.Init(&mesh);
            instance.AdvanceTime(0.4f);
            instance.Animate();
            instance.GetWorldBounds();
            instance.BuildWorldGeometry();
        }
    }
    for (const std::string& name : written)
        DeleteFilePath(name);
    return 0;
}
