// A headless world for the combat objects: the local session with three teams, a player on each of teams 1 and
// 2, the project's combat meshes compiled from their recipes into a resource library, and (on request) the
// skirmish ground as terrain polygons. Shared by the combat tests and the combat benchmark.
#pragma once

#include "core/Octree.h"
#include "core/ResourceLibrary.h"
#include "hub/GameWorld.h"
#include "net/Player.h"
#include "net/SessionManager.h"
#include "net/Team.h"
#include "objects/CombatObjectTypes.h"
#include "physics/MeshResourceLoader.h"
#include "physics/TerrainPolygons.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "tools/meshcompiler/MeshCompiler.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace combattest {

constexpr float TICK = 0.033f;

inline std::string CombatRecipeDir() { return std::string(VALMORA_SOURCE_DIR) + "/assets/meshes/combat"; }

// Compiles a recipe of the combat set into folder; the root mesh's path, empty (with the reason) on a failure.
inline std::string CompileRecipe(const std::string& recipe, const std::filesystem::path& folder, std::string& error)
{
    std::ifstream in(CombatRecipeDir() + "/" + recipe);
    if (!in) {
        error = "cannot read " + recipe;
        return {};
    }
    std::stringstream text;
    text << in.rdbuf();
    auto mesh = CompileMeshRecipe(text.str(), recipe, error);
    if (!mesh)
        return {};
    const std::string stem = recipe.substr(0, recipe.find('.'));
    std::string root;
    for (const TCompiledMeshFile& file : WriteCompiledMesh(*mesh, stem + ".mesh")) {
        const std::filesystem::path path = folder / file.m_FileName;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.m_Bytes.data()), std::streamsize(file.m_Bytes.size()));
        if (root.empty())
            root = path.string();
    }
    return root;
}

class CCombatWorld
{
public:
    // Declared first so that it goes last: every object below lives in it.
    std::unique_ptr<CGameWorld> m_World;
    CMeshResourceLoader m_Loader;
    CResourceLibrary m_Library;
    std::filesystem::path m_Folder;
    CSessionManager* m_Session = nullptr;
    CPlayer* m_PlayerA = nullptr; // team index 1, the local player
    CPlayer* m_PlayerB = nullptr; // team index 2
    int32_t m_CreatureMesh = -1;
    int32_t m_PickupMesh = -1;
    // Under data/objects/turret/ as in the game's data, where the turret looks it up by name.
    int32_t m_TurretMesh = -1;
    std::string m_Error;
    std::unique_ptr<CMesh> m_GroundMesh;
    std::unique_ptr<CMeshInstance> m_Ground;

    explicit CCombatWorld(int32_t networkMode = 1)
    {
        RegisterCombatObjectTypes();
        // A folder of this world's own: tests run in parallel processes, where the same address (a sanitizer's
        // heap is laid out alike in every process) would name the same folder.
        m_Folder = std::filesystem::temp_directory_path() /
                   ("valmora_combat_" + std::to_string(std::random_device{}()) + "_" +
                    std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "_" +
                    std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(m_Folder);
        m_Library.SetLoader(RESOURCE_MESH, &m_Loader);
        const std::string creature = CompileRecipe("creature.recipe", m_Folder, m_Error);
        const std::string pickup = CompileRecipe("pickup.recipe", m_Folder, m_Error);
        if (!creature.empty())
            m_CreatureMesh = m_Library.Add(creature.c_str());
        if (!pickup.empty())
            m_PickupMesh = m_Library.Add(pickup.c_str());
        const std::string turret = CompileRecipe("mortarturret.recipe", m_Folder / "data/objects/turret", m_Error);
        if (!turret.empty())
            m_TurretMesh = m_Library.Add(turret.c_str());
        m_World = std::make_unique<CGameWorld>(nullptr, nullptr);
        m_World->SetResourceLibrary(&m_Library);
        m_World->SetNetworkMode(networkMode);
        m_Session = m_World->GetSessionManager();
        m_Session->Setup(3, 8, true, true, false, nullptr, nullptr, false);
        m_Session->JoinLocalPlayer("a", 0, 1);
        m_PlayerA = m_Session->GetLocalPlayer();
        m_PlayerB = new CPlayer();
        m_PlayerB->Init("b", m_Session->GetTeamId(2), 0, 0);
        m_World->AddObject(m_PlayerB, -1);
        TBox room(TVector3(-10, -10, -20), TVector3(110, 110, 80));
        m_World->GetOctree().Init(room);
    }
    ~CCombatWorld()
    {
        // The objects go while the ground is still there; then the ground; then the world.
        m_World->DeleteRegisteredObjects();
        m_Ground.reset();
        m_World.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }
    CCombatWorld(const CCombatWorld&) = delete;
    CCombatWorld& operator=(const CCombatWorld&) = delete;

    bool Ok() const { return m_CreatureMesh >= 0 && m_PickupMesh >= 0 && m_TurretMesh >= 0 && m_Error.empty(); }
    int32_t TeamId(int32_t index) const { return m_Session->GetTeamId(index); }

    // The skirmish ground: a floor at z = 0 over 0..60, a 1 m ledge over 20..30, a 0.3 m step over (20..30,
    // 34..40) and a steep mound at (45, 45).
    bool LoadGround()
    {
        const std::string path = CompileRecipe("arena.recipe", m_Folder, m_Error);
        if (path.empty())
            return false;
        CResourceLibrary library;
        library.SetLoader(RESOURCE_MESH, &m_Loader);
        int32_t type = RESOURCE_MESH;
        void* object = m_Loader.Load(path.c_str(), type, TResourceLoadContext());
        if (!object || type != RESOURCE_MESH)
            return false;
        m_GroundMesh.reset(static_cast<CMesh*>(object));
        m_Ground = std::make_unique<CMeshInstance>();
        m_Ground->Init(m_GroundMesh.get());
        BuildTerrainPolygons(&m_World->GetOctree(), m_Ground.get(), nullptr, 4, nullptr, false, false);
        return true;
    }

    // The live objects of type T the world holds.
    template <typename T>
    std::vector<T*> Objects() const
    {
        std::vector<T*> out;
        for (int32_t id : m_World->GetRegisteredIds())
            if (auto* object = dynamic_cast<T*>(m_World->FindObject(id)); object && !object->IsPendingDelete())
                out.push_back(object);
        return out;
    }

    void Tick(int ticks = 1)
    {
        for (int i = 0; i < ticks; ++i)
            m_World->Tick(TICK);
    }
};

} // namespace combattest
