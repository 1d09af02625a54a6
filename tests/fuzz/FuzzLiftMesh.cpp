// What the lifts read from their meshes: any bytes the mesh reader accepts give attach points and light markers
// within their bounds, and every marker makes a light.
#include "facilities/LiftMeshShapes.h"
#include "platform/DebugOutput.h"
#include "scene/Light.h"
#include "scene/Mesh.h"
#include "tools/meshcompiler/MeshCompiler.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// A night-look bottom station: cable strands, queue points, the maintenance point and two lamps.
const char* SEED_RECIPE = R"(mesh seedstation
material a ff808080
box a -2 -4 0 2 4 0.4
attach string,cableA 0 3 6
attach string,cableB 0 -3 6
attach string,pt0 -3 -3 0
attach string,pt1 -6 -3 0
attach string,maint0 0 6 0
attach string,cable 0 0 0
light 3 -1.8 -3.6 3.0 1.0 0.85 0.55 60
light 4 1.8 0 3.0 0.5 0.5 0.5 20
)";

} // namespace

extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    std::string error;
    if (auto mesh = CompileMeshRecipe(SEED_RECIPE, "seed", error))
        seeds.push_back(mesh->Write());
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
    const TLiftPieceShape shape = LiftShapeFromMesh(mesh);
    if (shape.m_CablePoints.size() > 26 || shape.m_QueuePoints.size() > 64)
        std::abort();
    const std::vector<TLiftLightMarker> markers = LiftLightMarkers(mesh);
    if (markers.size() > MAX_PIECE_LIGHTS)
        std::abort();
    for (const TLiftLightMarker& marker : markers) {
        if (marker.m_Light.m_Kind < LIGHT_AMBIENT || marker.m_Light.m_Kind > LIGHT_SPOT)
            std::abort();
        std::unique_ptr<CLight> light(CreateLight(marker.m_Light));
        if (!light)
            std::abort();
    }
    return 0;
}
