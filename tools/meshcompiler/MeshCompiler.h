// The mesh compiler: turns a text recipe (boxes, cylinders, cones, named nodes, materials, bones and keyframed
// sequences) into version-52 mesh files through the engine's own mesh writer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMesh;

struct TCompiledMeshFile
{
    // The file name relative to the output folder: the recipe's mesh name, sub-meshes with "-a", "-b" ...
    std::string m_FileName;
    std::vector<uint8_t> m_Bytes;
};

// A plain texture a recipe asks for ("paint"), written beside the mesh.
struct TPaintedTexture
{
    std::string m_FileName;
    uint32_t m_Color = 0xFFFFFFFFu; // ARGB
};

// The compiled root mesh (its sub-meshes in place, parents and roots set), ready to write; the recipe's painted
// textures go to paints when it is given.
std::unique_ptr<CMesh> CompileMeshRecipe(const std::string& text, const std::string& sourceName, std::string& error);
std::unique_ptr<CMesh> CompileMeshRecipe(const std::string& text, const std::string& sourceName, std::string& error,
                                         std::vector<TPaintedTexture>* paints);
// Writes a painted texture (8 x 8 of its colour) as the ".bin" texture file path.
bool WritePaintedTexture(const TPaintedTexture& paint, const std::string& path);
// The file images of a compiled mesh and its sub-meshes, named after fileName ("tree.mesh", "tree-a.mesh" ...).
std::vector<TCompiledMeshFile> WriteCompiledMesh(const CMesh& mesh, const std::string& fileName);
