// A headless world for vehicles and free bodies, shared by their tests and the vehicle benchmark: the local
// session, a resource library that loads the project's meshes, and flat terrain polygons in the world's octree.
#pragma once

#include "core/Octree.h"
#include "core/ResourceLibrary.h"
#include "hub/GameWorld.h"
#include "net/Player.h"
#include "net/SessionManager.h"
#include "net/Team.h"
#include "objects/ObjectTypes.h"
#include "objects/Vehicle.h"
#include "physics/MeshResourceLoader.h"
#include "physics/TerrainPolygons.h"
#include "physics/VehicleModel.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "tests/scene/MeshTestUtil.h"
#include "tools/meshcompiler/MeshCompiler.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace vehiclescene {

constexpr float TICK = 0.033f;

// A mesh from recipe text (null on a failure, with the reason).
inline std::unique_ptr<CMesh> CompileText(const std::string& text, std::string& error)
{
    auto compiled = CompileMeshRecipe(text, "test.recipe", error);
    return compiled ? meshtest::Reload(*compiled) : nullptr;
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A vehicle model from recipe text (the compiled mesh as it is: its sub-meshes are files of their own once
// written); null on a failure.
inline std::unique_ptr<CVehicleModel> ModelFromText(const std::string& text, std::string& error)
{
    auto mesh = CompileMeshRecipe(text, "test.recipe", error);
    if (!mesh)
        return nullptr;
    auto model = std::make_unique<CVehicleModel>();
    model->Init(std::move(mesh));
    return model;
}

// A four-wheeled car of the default drive record, its type changed by drive: front drive, one torque point of
// 3000, torque factor 1.
inline std::string CarRecipe(int32_t drive = 0, const std::string& extra = "")
{
    std::string text = "mesh testcar\nmaterial paint ffc0c0c0\nbox paint -1 -0.6 0.3 1 0.6 0.8\n"
                       "physics mass 500 material METAL_SOLID restspeed 0.3\nmass 1 0.7 0 0 0.55\nvehicle drive " +
                       std::to_string(drive) + "\n" + extra;
    const char* corners[4] = {"0.8 0.7 0.1", "0.8 -0.7 0.1", "-0.8 0.7 0.1", "-0.8 -0.7 0.1"};
    for (int i = 0; i < 4; ++i)
        text += std::string("submesh mount") + std::to_string(i + 1) + " " + corners[i] + "\nname wheel" +
                std::to_string(i + 1) + "\nbox paint -0.3 -0.1 -0.3 0.3 0.1 0.3\nwheel 0 0 0.3\nend\n";
    return text;
}

class CScene
{
public:
    CMeshResourceLoader m_Loader;
    CResourceLibrary m_Library;
    std::unique_ptr<CGameWorld> m_World;
    std::unique_ptr<CMesh> m_GroundMesh;
    std::unique_ptr<CMeshInstance> m_Ground;
    std::vector<CCollisionObject*> m_Surfaces;
    CSessionManager* m_Session = nullptr;

    // gameDir: the built game folder whose data/ the library loads from (empty: nothing registered).
    explicit CScene(const std::string& gameDir, float groundHalfSize = 100.0f)
    {
        RegisterObjectTypes();
        m_Library.SetLoader(RESOURCE_MESH, &m_Loader);
        m_World = std::make_unique<CGameWorld>(nullptr, nullptr);
        m_World->SetResourceLibrary(&m_Library);
        m_World->SetNetworkMode(1);
        m_World->m_Dt = TICK;
        m_Session = m_World->GetSessionManager();
        m_Session->Setup(3, 4, true, true, false, nullptr, nullptr, false);
        m_Session->JoinLocalPlayer("", 0, 0);
        // Data paths ("data/...") are found under the game folder.
        if (!gameDir.empty()) {
            m_World->m_BaseDirectory = gameDir + "/data/";
            m_Library.SetWorld(m_World.get());
        }
        std::string error;
        const std::string h = std::to_string(groundHalfSize);
        m_GroundMesh = CompileText(
            "mesh ground\nmaterial snow ffffffff\nbox snow -" + h + " -" + h + " -1 " + h + " " + h + " 0\n", error);
        m_Ground = std::make_unique<CMeshInstance>();
        m_Ground->Init(m_GroundMesh.get());
        TBox room = m_Ground->GetWorldBounds();
        room.max.z += 40.0f;
        room.min.z -= 20.0f;
        m_World->GetOctree().Init(room);
        BuildTerrainPolygons(&m_World->GetOctree(), m_Ground.get(), &m_Surfaces, 4, nullptr, true, false);
    }

    ~CScene()
    {
        // Objects first (they leave the octree), then the ground's polygons.
        m_World.reset();
        m_Ground.reset();
    }

    // The resource id of a file of the game folder's data tree, registered by its data path ("data/...") as the
    // game's walk registers it.
    int32_t Register(const std::string& dataPath) { return m_Library.Add(dataPath.c_str()); }
    int32_t RegisterName(const std::string& dataPath) { return Register(dataPath); }

    CVehicle* AddVehicle(const CVehicleModel& model, const TVector3& at, float heading = 0.0f)
    {
        auto* vehicle = new CVehicle();
        COrientation frame;
        frame.RotateAboutZ(heading);
        frame.m_Position = at;
        if (!vehicle->InitFromModel(frame, -1, &model)) {
            delete vehicle;
            return nullptr;
        }
        m_World->AddObject(vehicle, -1);
        return vehicle;
    }

    void Tick(int ticks = 1)
    {
        for (int i = 0; i < ticks; ++i)
            m_World->Tick(TICK);
    }

    CPlayer* LocalPlayer() const { return m_Session->GetLocalPlayer(); }
};

} // namespace vehiclescene
