// A headless physics scene shared by the sandbox test and its benchmark: terrain polygons of a ground mesh
// instance in an octree, spheres, rigid bodies and a four-wheeled rig, ticked at a fixed step.
#pragma once

#include "core/Octree.h"
#include "physics/RigidBodyModel.h"
#include "physics/RigidCollisionBody.h"
#include "physics/SphereCollisionObject.h"
#include "physics/TerrainPolygons.h"
#include "physics/Wheel.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "tests/scene/MeshTestUtil.h"
#include "tools/meshcompiler/MeshCompiler.h"

#include <array>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace sandbox {

constexpr float TICK = 0.033f;
constexpr float GRAVITY = 9.8f;

// A mesh from a recipe of the project's assets (empty on a failure, with the reason).
inline std::unique_ptr<CMesh> LoadRecipe(const std::string& path, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return nullptr;
    }
    std::stringstream text;
    text << in.rdbuf();
    auto compiled = CompileMeshRecipe(text.str(), path, error);
    return compiled ? meshtest::Reload(*compiled) : nullptr;
}

inline std::unique_ptr<CRigidBodyModel> LoadModel(const std::string& path, std::string& error)
{
    auto mesh = LoadRecipe(path, error);
    if (!mesh)
        return nullptr;
    auto model = std::make_unique<CRigidBodyModel>();
    model->BuildFromMesh(std::move(mesh));
    return model;
}

// A body on four wheels at the corners of its floor, driven through the wheels' torque.
struct TRig
{
    CRigidCollisionBody body;
    std::array<CWheel, 4> wheels;
    float torque = 0.0f;
};

class CSandbox
{
public:
    // Declared first: it outlives everything filed in it.
    COctree m_Octree;
    std::unique_ptr<CMesh> m_GroundMesh;
    std::unique_ptr<CMeshInstance> m_Ground;
    std::vector<std::unique_ptr<CSphereCollisionObject>> m_Spheres;
    std::vector<std::unique_ptr<CRigidCollisionBody>> m_Bodies;
    std::vector<std::unique_ptr<TRig>> m_Rigs;
    std::vector<CCollisionObject*> m_Surfaces;

    ~CSandbox()
    {
        m_Rigs.clear();
        m_Bodies.clear();
        m_Ground.reset();
        m_Octree.RemoveAll();
    }

    // The ground's faces become terrain polygons; the octree grows around them.
    void SetGround(std::unique_ptr<CMesh> mesh)
    {
        m_GroundMesh = std::move(mesh);
        m_Ground = std::make_unique<CMeshInstance>();
        m_Ground->Init(m_GroundMesh.get());
        // Room above the ground for what is dropped on it; the polygons grow it further when they need to.
        TBox room = m_Ground->GetWorldBounds();
        room.max.z += 30.0f;
        room.min.z -= 10.0f;
        m_Octree.Init(room);
        BuildTerrainPolygons(&m_Octree, m_Ground.get(), &m_Surfaces, 4, nullptr, true, false);
    }

    CSphereCollisionObject& AddSphere(const TVector3& at, const TVector3& velocity, float radius, float restitution,
                                      float friction)
    {
        auto sphere = std::make_unique<CSphereCollisionObject>();
        COrientation frame;
        frame.m_Position = at;
        sphere->Init(frame, velocity, radius, nullptr, restitution, friction);
        m_Spheres.push_back(std::move(sphere));
        return *m_Spheres.back();
    }

    CRigidCollisionBody* AddBody(const CRigidBodyModel& model, const COrientation& frame, const TVector3& velocity,
                                 const TVector3& spin)
    {
        auto body = std::make_unique<CRigidCollisionBody>();
        if (!body->Init(&model, frame, velocity, spin))
            return nullptr;
        m_Octree.InsertObject(body.get());
        m_Bodies.push_back(std::move(body));
        return m_Bodies.back().get();
    }

    // Wheels of radius 0.3 on 0.4 m of travel straight down from the corners of the body's floor.
    TRig& AddRig(const CRigidBodyModel& model, const COrientation& frame)
    {
        auto rig = std::make_unique<TRig>();
        rig->body.Init(&model, frame, {}, {});
        m_Octree.InsertObject(&rig->body);
        const TVector3 hubs[4] = {
            {0.8f, 0.6f, -0.25f}, {0.8f, -0.6f, -0.25f}, {-0.8f, 0.6f, -0.25f}, {-0.8f, -0.6f, -0.25f}};
        for (int i = 0; i < 4; ++i) {
            CWheelModel wheel;
            wheel.m_Hub = hubs[i];
            wheel.m_SuspensionDir = {0, 0, -1};
            wheel.m_SuspensionLength = 0.4f;
            wheel.m_Radius = 0.3f;
            wheel.m_Inertia = 0.5f * wheel.m_Parameters.wheelMass * wheel.m_Radius * wheel.m_Radius;
            rig->wheels[size_t(i)].Init(&rig->body, 0.0f, 0.0f, wheel);
        }
        m_Rigs.push_back(std::move(rig));
        return *m_Rigs.back();
    }

    void TickRig(TRig& rig, float dt)
    {
        CRigidCollisionBody& body = rig.body;
        body.ApplyGravityAndDrag(1.0f / dt);
        // The body is out of its own wheels' way while they find the ground.
        const uint32_t collidable = body.m_Flags & COLLIDE_COLLIDABLE;
        body.m_Flags &= ~COLLIDE_COLLIDABLE;
        for (CWheel& wheel : rig.wheels) {
            const TVector3 before = wheel.m_Frame.m_Position;
            wheel.MoveAndCollide(&m_Octree, dt);
            wheel.m_GroundVelocity = (wheel.m_Frame.m_Position - before) * (1.0f / dt);
        }
        body.m_Flags |= collidable;
        for (CWheel& wheel : rig.wheels)
            wheel.UpdateSuspension(dt);
        for (CWheel& wheel : rig.wheels) {
            body.m_State.AddForceAtPoint(wheel.m_SuspensionForce, wheel.GetHubPosition());
            wheel.ApplyTorque(rig.torque, dt);
            wheel.ApplyTireForces(dt);
        }
        body.ApplyContactForces(dt);
        body.m_State.ApplyForces(dt);
        body.m_State.ClearForces();
        if (!body.IsResting())
            body.MoveAndCollide(&m_Octree, dt);
    }

    void Tick(float dt = TICK)
    {
        for (auto& sphere : m_Spheres) {
            sphere->m_Velocity.z -= GRAVITY * dt;
            sphere->MoveAndCollide(&m_Octree, dt);
        }
        for (auto& body : m_Bodies)
            body->Step(&m_Octree, dt);
        for (auto& rig : m_Rigs)
            TickRig(*rig, dt);
    }
};

// The project's meshes the sandbox is made of.
struct TSandboxAssets
{
    std::unique_ptr<CMesh> ground;
    std::unique_ptr<CRigidBodyModel> box;
    std::unique_ptr<CRigidBodyModel> cart;
    std::string error;

    explicit TSandboxAssets(const std::string& meshDir)
    {
        ground = LoadRecipe(meshDir + "/sandbox.recipe", error);
        if (ground)
            box = LoadModel(meshDir + "/box.recipe", error);
        if (box)
            cart = LoadModel(meshDir + "/cart.recipe", error);
    }
    bool Ok() const { return ground && box && cart; }
};

} // namespace sandbox
