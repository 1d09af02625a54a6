// meshcompiler --out FOLDER [--stamp FILE] RECIPE...: writes FOLDER/NAME.mesh (and its sub-mesh files) per recipe.
#include "platform/Files.h"
#include "tools/meshcompiler/MeshCompiler.h"
#include "scene/Mesh.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::string out, stamp;
    std::vector<std::string> recipes;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--out" && i + 1 < argc)
            out = argv[++i];
        else if (a == "--stamp" && i + 1 < argc)
            stamp = argv[++i];
        else
            recipes.push_back(a);
    }
    if (out.empty() || recipes.empty()) {
        std::fprintf(stderr, "usage: meshcompiler --out FOLDER [--stamp FILE] RECIPE...\n");
        return 2;
    }
    if (!CreateDirectoryPath(out)) {
        std::fprintf(stderr, "meshcompiler: cannot create %s\n", out.c_str());
        return 1;
    }
    for (const auto& recipe : recipes) {
        std::vector<uint8_t> bytes;
        if (!ReadWholeFile(recipe, bytes)) {
            std::fprintf(stderr, "meshcompiler: cannot read %s\n", recipe.c_str());
            return 1;
        }
        std::string error;
        auto mesh = CompileMeshRecipe(std::string(bytes.begin(), bytes.end()), recipe, error);
        if (!mesh) {
            std::fprintf(stderr, "meshcompiler: %s\n", error.c_str());
            return 1;
        }
        for (const auto& file : WriteCompiledMesh(*mesh, mesh->m_Name + ".mesh")) {
            const std::string path = out + "/" + file.m_FileName;
            if (!WriteFileAtomic(path, file.m_Bytes.data(), file.m_Bytes.size())) {
                std::fprintf(stderr, "meshcompiler: cannot write %s\n", path.c_str());
                return 1;
            }
        }
    }
    if (!stamp.empty() && !WriteFileAtomic(stamp, "ok\n", 3))
        return 1;
    return 0;
}
