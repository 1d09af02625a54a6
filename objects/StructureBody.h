// A static, destructible structure: it stands still with a display mesh and a collision shape made from that mesh
// (a sphere-tree obstacle when the mesh names collision spheres, else one static surface per face), keeps a damage
// account, sets itself alight when it overheats and carries the attach objects its mesh names. It also defines how
// the destructible objects react to the damage-bearing collision infos.
#pragma once

#include "hub/GameObject.h"
#include "net/DamageInfo.h"
#include "objects/DamageCollisionInfo.h"
#include "physics/CollisionObject.h"
#include "scene/AttachObjectCarrier.h"

#include <cstdint>

class CFire;
class CMesh;
class CSphereTreeNode;
class CStaticObstacle;
class COrientation;

// Where a fire started by overheating burns, and how.
constexpr float STRUCTURE_FIRE_RADIUS = 4.0f;
// Trigger values 9 to 11 hold this long after a hit, value 20 this long after an impact.
constexpr float STRUCTURE_HIT_HOLD = 0.1f;
constexpr float STRUCTURE_IMPACT_HOLD = 1.0f;
// Collision flag of objects that turrets and missiles look for.
constexpr uint32_t COLLIDE_TARGETABLE = 0x200000;

class CStructureBody : public CGameObject, public CCollisionObject, public CDamageInfo, public CAttachObjectCarrier
{
public:
    CStructureBody();
    ~CStructureBody() override;

    // Game object part.
    void OnAdded(bool announce) override;
    void Update(float dt) override;
    // The damage interface; contact may be null (a hit without a place).
    virtual void TakeHeat(IntersectionHit* contact, float heat);
    virtual void AddDamage(IntersectionHit* contact, float amount);
    virtual void TakeImpact(IntersectionHit* contact, const CCollisionInfo* info);
    // A structure does not move.
    virtual void ApplyForce(const TVector3& /*vector*/, const TVector3* /*contact*/) {}

    // Collision part.
    bool TestIntersection(GenericIntersection* query) override;
    void Render(CMeshRenderer* context) override;
    bool HandleContact(CCollisionInfo* info, IntersectionHit* contact) override;

    void OnDestroyed() override;
    float GetTriggerValue(int32_t eventType) override;

    // Sets the structure up from the mesh resource of the id (see InitFromMesh); false when the id names no mesh.
    bool Init(const COrientation& frame, int32_t meshResourceId, bool unused, bool buildCollision, bool queryA,
              bool queryB, bool finestLod);
    // The same with the mesh given; a null mesh leaves the structure without display and collision.
    void InitFromMesh(const COrientation& frame, CMesh* mesh, bool buildCollision, bool queryA, bool queryB,
                      bool finestLod);
    void SetMesh(CMesh* mesh, const COrientation& frame);
    void UpdateBounds();
    // The display instance's world frame (identity without one).
    COrientation GetFrame();
    // Starts a fire at the point unless one of this structure's still burns or the world is a client's.
    void StartFire(const TVector3& point, float radius, float heat, float burnTime);
    // The live fire burning on this structure, or null (then the fire id is reset).
    CFire* GetFire();

    CSphereTreeNode* m_SphereTree = nullptr;
    CStaticObstacle* m_Obstacle = nullptr;
    int32_t m_MeshResourceId = -1;
    int32_t m_FireId = -1;
    CHandledInfoList m_HandledInfos;
    // World times in seconds. No impact has happened yet at construction.
    float m_LastImpactTime = -1.0e9f;
    float m_LastHitTime = 0.0f;
    float m_LastHitStrength = 0.0f;
    // The level of detail whose faces became static surfaces (not owned: the display instance holds it).
    CMeshInstance* m_PolygonSource = nullptr;

private:
    void BuildCollision();
    void InsertCollisionPieces();
    void RemoveCollisionPieces();
    bool m_PiecesInOctree = false;
    // The world tick the handled-info list belongs to: a structure that is not updated (nothing about it changes)
    // still takes each record once per tick.
    int32_t m_HandledTick = 0;
};
