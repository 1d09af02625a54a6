// meshdump FILE.mesh: loads a mesh with the engine's loader and prints what it holds.
#include "platform/DebugOutput.h"
#include "scene/AnimSequence.h"
#include "scene/KeyframeController.h"
#include "scene/MaterialGroups.h"
#include "scene/Mesh.h"
#include "scene/PatchMesh.h"
#include "scene/Skeleton.h"

#include <cstdio>
#include <string>

namespace {

// Loads one mesh file and writes what it holds to standard output as indented text. main builds
// the mesh on its stack and passes it to Dump, which prints the header values first, then the
// optional parts that are present, and last calls itself for the sub-meshes. Usage and load errors
// go to standard error, apart from the dump.
void Dump(CMesh& mesh, int depth)
{
    // Two spaces per level. A sub-mesh is dumped at depth + 2, so under a top mesh at column 0 its
    // announcing line starts at column 2 and its own header at column 4.
    const std::string pad(size_t(depth) * 2, ' ');
    std::printf("%smesh '%s' (%s)\n", pad.c_str(), mesh.m_Name.c_str(), mesh.m_Path.c_str());
    std::printf("%s  flags 0x%X, %u faces, %u vertices, %u frames, %u UVs, %u normal groups\n", pad.c_str(),
                mesh.m_Flags, mesh.m_FaceCount, mesh.m_VertexCount, mesh.m_FrameCount, mesh.m_UVCount,
                mesh.m_NormalGroupCount);
    std::printf("%s  bounds (%.3f %.3f %.3f) - (%.3f %.3f %.3f), radius %.3f\n", pad.c_str(),
                double(mesh.m_Bounds.min.x), double(mesh.m_Bounds.min.y), double(mesh.m_Bounds.min.z),
                double(mesh.m_Bounds.max.x), double(mesh.m_Bounds.max.y), double(mesh.m_Bounds.max.z),
                double(mesh.m_Radius));
    if (mesh.m_MaterialGroups)
        std::printf("%s  %u material groups\n", pad.c_str(), mesh.m_MaterialGroups->m_GroupCount);
    for (uint32_t i = 0; i < mesh.m_TextureNames.size(); ++i)
        std::printf("%s  texture %u: %s\n", pad.c_str(), i, mesh.m_TextureNames[i].c_str());
    for (size_t i = 0; i < mesh.m_Nodes.size(); ++i) {
        const CMeshNode& n = mesh.m_Nodes[i];
        // The line is left open here so that an attach point's name can follow on it; the newline
        // comes after that test.
        std::printf("%s  node %zu: type %d, %u bytes at (%.3f %.3f %.3f)", pad.c_str(), i, n.m_Type, n.GetDataLength(),
                    double(n.m_Transform.m_Position.x), double(n.m_Transform.m_Position.y),
                    double(n.m_Transform.m_Position.z));
        // Only this type has its data printed as a string; for the others the byte count above has
        // to do.
        if (n.m_Type == MESH_NODE_ATTACH_POINT)
            std::printf(" '%s'", n.GetDataString().c_str());
        std::printf("\n");
    }
    // The frames are printed as start and length, not start and end: 10+5 begins at frame 10 and
    // lasts 5.
    if (CAnimSequenceList* list = mesh.GetSequenceList())
        for (const auto& s : list->m_Sequences)
            std::printf("%s  sequence '%s' id %d kind %d mode %d frames %d+%d at %.1f fps\n", pad.c_str(),
                        s.m_Name.c_str(), s.m_Id, s.m_Kind, s.m_Mode, s.m_StartFrame, s.m_Length,
                        double(s.m_FramesPerSecond));
    if (mesh.m_Skeleton)
        for (const auto& b : mesh.m_Skeleton->m_Bones)
            std::printf("%s  bone '%s' parent %d\n", pad.c_str(), b.m_Name.c_str(), b.m_Parent);
    if (mesh.m_Keyframes)
        for (const auto& c : mesh.m_Keyframes->m_Controllers)
            std::printf("%s  controller '%s': %zu position, %zu rotation, %zu scalar keys\n", pad.c_str(),
                        c->m_Name.c_str(), c->m_PositionKeys.size(), c->m_RotationKeys.size(), c->m_ScalarKeys.size());
    if (mesh.m_Patches)
        std::printf("%s  %u patches\n", pad.c_str(), mesh.m_Patches->GetPatchCount());
    for (size_t i = 0; i < mesh.m_SubMeshes.size(); ++i) {
        // The attach node is read with the sub-mesh's index, so both arrays must run in parallel.
        // The line is printed before the null test, so an empty slot still shows up under its
        // number.
        std::printf("%s  sub-mesh %zu on node %u:\n", pad.c_str(), i, mesh.m_AttachNodes[i]);
        if (mesh.m_SubMeshes[i])
            Dump(*mesh.m_SubMeshes[i], depth + 2);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: meshdump FILE.mesh\n");
        return 2;
    }
    CMesh mesh;
    // Exit codes tell the failures apart: 2 for wrong usage, 1 for a mesh that did not load.
    if (!mesh.Load(argv[1], nullptr, 0, false, false, false)) {
        std::fprintf(stderr, "meshdump: %s did not load\n", argv[1]);
        return 1;
    }
    Dump(mesh, 0);
    return 0;
}
