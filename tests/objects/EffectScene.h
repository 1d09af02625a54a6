// A headless world for the destructible objects and the combat effects, shared by their tests and benchmark:
// local network mode, an octree around the origin, contact effects (an empty library) so puffs are emitted, and
// structure meshes compiled from the project's recipes or from recipe text.
#pragma once

#include "core/ResourceLibrary.h"
#include "hub/GameWorld.h"
#include "objects/Fire.h"
#include "objects/StructureBody.h"
#include "scene/ContactEffects.h"
#include "scene/Mesh.h"
#include "tests/scene/MeshTestUtil.h"
#include "tools/meshcompiler/MeshCompiler.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace effectscene {

constexpr float TICK = 0.1f;

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The project's bunker (two collision spheres, smoke attach objects).
inline std::string BunkerRecipe() { return ReadText(std::string(VALMORA_SOURCE_DIR) + "/assets/meshes/bunker.recipe"); }

// A shed without collision spheres (its faces become static surfaces) and without attach objects.
inline const char* ShedRecipe() { return "mesh shed\nmaterial wood ff806040\nbox wood -1 -1 0 1 1 2\n"; }

class CEffectScene
{
public:
    // Meshes first: the world's objects refer to them and go before them.
    std::vector<std::unique_ptr<CMesh>> m_Meshes;
    CResourceLibrary m_Library;
    CGameWorld m_World{nullptr, nullptr};

    CEffectScene()
    {
        m_World.SetNetworkMode(1);
        m_World.SetResourceLibrary(&m_Library);
        m_World.GetOctree().Init(TBox(TVector3(-200, -200, -50), TVector3(200, 200, 50)));
        m_World.m_Dt = TICK;
    }

    CMesh* Compile(const std::string& recipe)
    {
        std::string error;
        auto compiled = CompileMeshRecipe(recipe, "scene.recipe", error);
        if (!compiled)
            return nullptr;
        m_Meshes.push_back(meshtest::Reload(*compiled));
        return m_Meshes.back().get();
    }

    template <typename TStructure = CStructureBody>
    TStructure* AddStructure(CMesh* mesh, const TVector3& at)
    {
        auto* structure = new TStructure();
        COrientation frame;
        frame.m_Position = at;
        structure->InitFromMesh(frame, mesh, true, true, false, true);
        m_World.AddObject(structure, -1);
        return structure;
    }

    void Tick(float dt = TICK) { m_World.Tick(dt); }
    void Run(float seconds, float dt = TICK)
    {
        for (float t = 0.0f; t < seconds - 1e-4f; t += dt)
            Tick(dt);
    }

    // The live fires of the world.
    std::vector<CFire*> Fires() const
    {
        std::vector<CFire*> fires;
        for (int32_t id : m_World.GetRegisteredIds())
            if (auto* fire = dynamic_cast<CFire*>(m_World.FindObject(id)); fire && !fire->IsPendingDelete())
                fires.push_back(fire);
        return fires;
    }

    int32_t Puffs(int32_t kind) { return m_World.GetContactEffects()->GetPuffSystem().GetCount(kind); }
};

} // namespace effectscene
