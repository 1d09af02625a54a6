// The sprite mesh registry.
#include "terrain/SpriteMeshRegistry.h"

#include "core/Camera.h"
#include "core/DebugPrintf.h"
#include "core/InputMan.h"
#include "core/ResourceLibrary.h"
#include "core/StringUtil.h"
#include "core/WorldServices.h"
#include "hub/GameWorld.h"
#include "render/RasterizerInterface.h"
#include "scene/MeshRenderer.h"
#include "terrain/SpriteCachedMesh.h"
#include "world/SkiWorld.h"

#include <string_view>

namespace {

constexpr float DEFAULT_MESH_POSITION = 1000.0f;

// Two resource paths name the same file: the same characters without case, either slash. A path that only
// contains the other is another file.
bool SamePath(std::string_view a, std::string_view b)
{
    // With the lengths equal, the loop below can index both strings by one counter, and a path
    // that merely begins with the other is rejected here.
    if (a.size() != b.size())
        return false;
    // Folding both sides makes "Data\A.mesh" and "data/a.mesh" compare equal.
    const auto fold = [](char c) { return c == '\\' ? '/' : AsciiLower(c); };
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

} // namespace

CSpriteMeshRegistry::~CSpriteMeshRegistry() { Clear(); }

// The registry owns its meshes, so pointers handed out by AddMesh and FindMesh dangle after this
// call. Emptying the list after the deletes lets the destructor run Clear again without deleting a
// mesh twice.
void CSpriteMeshRegistry::Clear()
{
    for (CSpriteCachedMesh* mesh : m_Meshes)
        delete mesh;
    m_Meshes.clear();
}

CSpriteCachedMesh* CSpriteMeshRegistry::AddMesh(const char* path, const TVector3* position, bool instanceOption,
                                                int32_t mode, float floatParameter, bool lightMaps, bool animated,
                                                bool litAtNight, int32_t intParameter)
{
    IWorldServices* world = GetWorldServices();
    CResourceLibrary* library = world ? world->GetResourceLibrary() : nullptr;
    // Missing world services, a missing library and a null path all give -1 here, so they end in
    // the same message and null return as an unknown path.
    const int32_t id = library && path ? library->Find(path) : -1;
    if (id < 0) {
        DebugPrintf("%s Is a bogus name.\n", path ? path : "");
        return nullptr;
    }
    auto* mesh = new CSpriteCachedMesh();
    mesh->SetOptions(lightMaps, animated, litAtNight, instanceOption, floatParameter);
    const TVector3 at =
        position ? *position : TVector3(DEFAULT_MESH_POSITION, DEFAULT_MESH_POSITION, DEFAULT_MESH_POSITION);
    COrientation frame;
    frame.m_Position = at;
    // PointAt takes a point rather than a direction, hence the offset from the mesh's own
    // position: at the default place it looks at (1001, 1000, 1000).
    frame.PointAt(at + TVector3(1.0f, 0.0f, 0.0f), true);
    mesh->Init(id, frame, instanceOption, intParameter);
    mesh->SetMode(mode);
    // FindMesh compares against this name. Nothing here looks for an earlier mesh of the same
    // path, so a caller wanting just one must ask FindMesh first; among duplicates FindMesh
    // returns the oldest.
    mesh->SetName(path);
    m_Meshes.push_back(mesh);
    return mesh;
}

CSpriteCachedMesh* CSpriteMeshRegistry::FindMesh(const char* path) const
{
    if (!path)
        return nullptr;
    for (CSpriteCachedMesh* mesh : m_Meshes)
        if (SamePath(mesh->GetPath(), path))
            return mesh;
    return nullptr;
}

void CSpriteMeshRegistry::LoadAllSprites(CMeshRenderer* context, CCamera* camera, int32_t, int32_t)
{
    // A game world of another class, or none, gives null from the cast and the orbit camera is
    // left as it is.
    if (auto* world = dynamic_cast<CSkiWorld*>(GetGameWorld()))
        world->PlaceOrbitCamera();
    if (context) {
        if (CRasterizerInterface* rasterizer =
                context->m_Rasterizer ? context->m_Rasterizer : context->m_DefaultRasterizer) {
            rasterizer->SetDrawingEnabled(true);
            rasterizer->EnableCulling(true);
            rasterizer->EnablePerspectiveCorrection(true);
            context->SetZTest(true);
            rasterizer->EnableZTest(true, false);
            rasterizer->EnableZWrite(true);
        }
    }
    // Kept so the camera leaves the load with the ortho width it came with; the 0 stands in when
    // there is no camera and is then not written back.
    const float orthoWidth = camera ? camera->m_OrthoWidth : 0.0f;
    // X and Z held during the load are the sprite generation's debug keys.
    if (InputOf(GetGameWorld()).IsKeyDown('X'))
        m_GenerationMessageOff = false;
    if (!m_GenerationMessageOff)
        DebugPrintf("Starting sprite generation, HiRezLightMaps=%i.\n", 0);
    if (InputOf(GetGameWorld()).IsKeyDown('Z'))
        m_LightMapsOff = true;
    // The flag stays set once Z has been seen, so a later load also clears the light maps of
    // meshes added since.
    if (m_LightMapsOff) {
        DebugPrintf("Not generating ANY light maps.\n");
        for (CSpriteCachedMesh* mesh : m_Meshes)
            mesh->ClearLightMaps();
    }
    // The file's frame count replaces the mesh's own just when the file loads and has a frame
    // index; otherwise the earlier count stands. Callers that wrap an animation counter by
    // GetFramesPerDirection therefore see the new length after this loop.
    for (CSpriteCachedMesh* mesh : m_Meshes)
        if (mesh->LoadSpriteFile() && mesh->HasFrameIndex())
            mesh->SetFramesPerDirection(mesh->GetFileHead().framesPerDirection);
    if (camera)
        camera->m_OrthoWidth = orthoWidth;
}
