// Feeds arbitrary bytes to the mesh reader; whatever it accepts is instanced, animated, picked, regrouped and
// written back, and the written image must load again.
#include "core/RayInfo.h"
#include "platform/DebugOutput.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/SkeletonNodeInstance.h"
#include "scene/SpriteFrames.h"
#include "scene/VertexFetchInterface.h"
#include "tools/meshcompiler/MeshCompiler.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Seeds come from two text recipes compiled into mesh images, one static with an attachment point,
// one skinned with bones, a keyed sequence and a coarser level of detail. Each input passes
// through one chain: parse, use through an instance, regroup, write, parse again. A refused image
// ends the run quietly, while a written image that will not parse aborts.
const char* SEED_RECIPES[] = {
    R"(mesh seedbox
material a ff808080 texture a.bin
box a 0 0 0 1 1 1
attach top 0 0 1
bounds 0 0 0 1 1 2
)",
    R"(mesh seedskin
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
)",
};

} // namespace

extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    for (const char* recipe : SEED_RECIPES) {
        std::string error;
        auto mesh = CompileMeshRecipe(recipe, "seed", error);
        // A recipe that fails to compile gives no seed, and its error text is dropped.
        if (mesh)
            seeds.push_back(mesh->Write());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        PlatformSetDebugEcho(false);
        return true;
    }();
    (void)quiet;
    CMesh mesh;
    if (!mesh.Parse(data, size))
        return 0;
    {
        // The instance points at the mesh, so this inner scope destroys it before the mesh is
        // regrouped below.
        CMeshInstance instance;
        instance.Init(&mesh);
        instance.AdvanceTime(0.7f);
        instance.Animate();
        // The input size doubles as the frame number, so it may lie beyond the mesh's frames.
        instance.SetFrame(int32_t(size));
        instance.SetAlpha(0.5f, true);
        RayInfo ray(TVector3(50, 0.3f, 0.2f), TVector3(-50, -0.1f, 0.4f));
        CMeshInstance* hit = nullptr;
        int32_t face = -1;
        instance.IntersectRay(ray, hit, face);
        instance.GetWorldBounds();
        instance.BuildWorldGeometry();
        // What a sprite-cached mesh reads of it: texture tracks, the frame count and a pose.
        const std::vector<TTextureTrack> tracks = ReadTextureTracks(mesh);
        const int32_t frames =
            SpriteFrameCount(instance, true, tracks.empty() ? 1 : static_cast<int32_t>(tracks[0].textures.size()));
        PoseSpriteFrame(instance, static_cast<float>(size % 7), frames);
        // Without this check an empty mesh would ask for vertex 0 - 1.
        if (mesh.m_VertexCount > 0)
            instance.m_VertexFetch->GetPosition(mesh.m_VertexCount - 1, ray.m_Start);
    }
    mesh.BuildMaterialGroups();
    mesh.ComputeBounds();
    const std::vector<uint8_t> written = mesh.Write();
    CMesh again;
    if (!again.Parse(written.data(), written.size()))
        std::abort();
    return 0;
}
