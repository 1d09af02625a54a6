// meshcompiler --out FOLDER [--stamp FILE] RECIPE...: writes FOLDER/NAME.mesh (and its sub-mesh files) per recipe.
// A recipe line "include FILE" is replaced by that file's text (a path relative to the recipe's folder), so that
// figures of one build in several colours share their body, skeleton and sequences; a NAME with folders in it
// writes into those folders.
#include "platform/Files.h"
#include "scene/Mesh.h"
#include "tools/meshcompiler/MeshCompiler.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Appends the file at path to text, calling itself where an include line stands so that the
// included lines land in that very spot. On failure text keeps whatever was appended before, so
// the caller must drop it.
bool ExpandIncludes(const std::string& path, std::string& text, int depth)
{
    std::vector<uint8_t> bytes;
    // The recipe itself is depth 0, so includes may nest eight deep. The limit also ends a file
    // that includes itself, which would otherwise recurse without end; both cases give the same
    // message.
    if (depth > 8 || !ReadWholeFile(path, bytes)) {
        std::fprintf(stderr, "meshcompiler: cannot read %s\n", path.c_str());
        return false;
    }
    const std::string source(bytes.begin(), bytes.end());
    const size_t slash = path.find_last_of('/');
    // Keeps the trailing slash so a name can be appended directly: "figures/red.txt" gives
    // "figures/", and a bare "red.txt" gives an empty folder.
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    size_t at = 0;
    while (at < source.size()) {
        size_t end = source.find('\n', at);
        if (end == std::string::npos)
            end = source.size();
        const std::string line = source.substr(at, end - at);
        // Matches only at the very start of a line; an indented include goes on to the recipe
        // compiler as ordinary text.
        if (line.rfind("include ", 0) == 0) {
            std::string name = line.substr(8);
            // Lines are split at '\n' alone, so a file with CRLF endings leaves a '\r' that would
            // become part of the file name.
            while (!name.empty() && (name.back() == '\r' || name.back() == ' '))
                name.pop_back();
            if (!ExpandIncludes(folder + name, text, depth + 1))
                return false;
        } else {
            text += line;
            // Added even when the source's last line had no newline, so an included file's last
            // line can't run into the line after the include.
            text += '\n';
        }
        at = end + 1;
    }
    return true;
}

} // namespace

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
    // Recipes are handled in order and the first failure ends the run; files written for earlier
    // recipes stay on disk.
    for (const auto& recipe : recipes) {
        std::string text;
        if (!ExpandIncludes(recipe, text, 0))
            return 1;
        std::string error;
        std::vector<TPaintedTexture> paints;
        auto mesh = CompileMeshRecipe(text, recipe, error, &paints);
        if (!mesh) {
            std::fprintf(stderr, "meshcompiler: %s\n", error.c_str());
            return 1;
        }
        for (const auto& file : WriteCompiledMesh(*mesh, mesh->m_Name + ".mesh")) {
            const std::string path = out + "/" + file.m_FileName;
            const size_t slash = path.find_last_of('/');
            // The mesh name may hold folders: with out "build" and file "trees/oak.mesh",
            // "build/trees" must exist before the write.
            if (slash != std::string::npos && !CreateDirectoryPath(path.substr(0, slash))) {
                std::fprintf(stderr, "meshcompiler: cannot create the folder of %s\n", path.c_str());
                return 1;
            }
            if (!WriteFileAtomic(path, file.m_Bytes.data(), file.m_Bytes.size())) {
                std::fprintf(stderr, "meshcompiler: cannot write %s\n", path.c_str());
                return 1;
            }
        }
        // Painted textures sit beside the mesh, where its texture names are looked up.
        const size_t slash = mesh->m_Name.find_last_of('/');
        const std::string folder = out + "/" + (slash == std::string::npos ? "" : mesh->m_Name.substr(0, slash + 1));
        for (const auto& paint : paints)
            if (!WritePaintedTexture(paint, folder + paint.m_FileName)) {
                std::fprintf(stderr, "meshcompiler: cannot write %s\n", (folder + paint.m_FileName).c_str());
                return 1;
            }
    }
    // Written last, so a new stamp means that every recipe succeeded.
    if (!stamp.empty() && !WriteFileAtomic(stamp, "ok\n", 3))
        return 1;
    return 0;
}
