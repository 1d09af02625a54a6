// A spherical energy shield: a static collision sphere that stops the moving objects of other teams' players, soaks
// up damage (optionally paid from an energy store the team fills), collapses when overloaded and comes back after a
// pause once nothing is inside it. Hits leave glowing ripples on the surface; sparks crawl over it.
#pragma once

#include "core/Orientation.h"
#include "hub/GameObject.h"
#include "net/ResourceContainer.h"
#include "physics/CollisionInfo.h"
#include "physics/CollisionObject.h"

#include <cstdint>
#include <vector>

class CResourceLibrary;
class CTexture;
struct TShieldState;

constexpr float SHIELD_RESTART_DELAY = 5.0f;
constexpr uint32_t SHIELD_AREA_MASK = 0x8000;
constexpr int32_t SHIELD_SPARK_DIRECTIONS = 300;
constexpr float SHIELD_SPARKS_PER_SECOND = 30.0f;
// The largest sphere a peer may announce, and how far from the origin its centre may lie; anything beyond is a
// broken message.
constexpr float SHIELD_MAX_RADIUS = 10000.0f;
constexpr float SHIELD_MAX_COORDINATE = 1.0e6f;

struct TShieldRipple
{
    // Axes and the hit point relative to the centre; X along the hit's normal.
    COrientation frame;
    float maxAngle = 0.0f;
    float angle = 0.0f;
    float angleRate = 0.0f;
    float life = 0.0f;
    float inverseLife = 0.0f;
};

struct TShieldSpark
{
    int32_t direction = 0; // into the direction table
    float life = 0.0f;
    float inverseLife = 0.0f;
    float size = 0.0f;
};

class CShield : public CCollisionObject, public CGameObject, public CResourceContainer
{
public:
    CShield();
    ~CShield() override;

    void Init(const TVector3& centre, float radius, float strength, float efficiency, int32_t owner, bool blocking,
              bool energyMode);
    void SetSphere(const TVector3& centre, float radius);
    void SetActive(bool on);
    // Pays x from the energy store as far as it goes; what is left is the remainder, which collapses an active
    // shield once it reaches the threshold.
    void Absorb(float damage);
    bool IsOverloaded() const { return m_Remainder >= m_CollapseThreshold; }
    // Nothing of the rigid bodies stands in the sphere's box.
    bool IsAreaClear();
    bool IsActive() const { return m_Active; }

    // Collision part.
    bool TestIntersection(GenericIntersection* query) override;
    void Render(CMeshRenderer* context) override;
    CCollisionInfo* GetCollisionInfo(CCollisionObject* other) override;
    bool CanCollideWith(CCollisionObject*) override { return true; }
    bool HandleContact(CCollisionInfo* info, IntersectionHit* contact) override;
    virtual void TakeDamage(IntersectionHit* contact, float amount);
    virtual void TakeHeat(IntersectionHit* contact, float heat);
    virtual void TakeImpact(IntersectionHit* contact, CCollisionInfo* info);
    virtual void ApplyForce(IntersectionHit*, const TVector3&) {}

    // Game-object part.
    void OnAdded(bool announce) override;
    bool HandleMessage(int32_t sender, TMessageHeader* message) override;
    TMessageHeader* GetStateMessage(bool full) override;
    float GetUpdateDistance(CPlayer*) override { return 1.0f; }
    void Update(float dt) override;
    const char* GetName() override { return "<Shield>"; }

    // The state a peer sent, checked: false (nothing applied) for a sphere or numbers no shield can have.
    bool ApplyState(const TShieldState& state);

    // The process-wide directions sparks sit on: X a random unit direction (also the position), Y level and
    // perpendicular to it, Z = X x Y. Built by the first shield.
    static const std::vector<COrientation>& DirectionTable();

    TVector3 m_Centre;
    float m_Radius = -1.0f;
    bool m_Blocking = true;
    bool m_EnergyMode = false;
    bool m_Active = true;
    float m_Efficiency = 0.0f;
    float m_RestartTimer = 0.0f;
    float m_Remainder = 0.0f;
    float m_CollapseThreshold = 0.0f;
    float m_HeatThreshold = 200.0f;
    float m_FireHeat = 0.0f;
    float m_FireBurnTime = 0.0f;
    float m_HeatDamageFactor = 0.1f;
    float m_ImpactThreshold = 0.0f;
    float m_ImpactDamageFactor = 0.0001f;
    float m_InverseMaximum = 0.01f;
    CCollisionInfo m_Info;
    std::vector<TShieldRipple> m_Ripples;
    std::vector<TShieldSpark> m_Sparks;

private:
    void LookUpTextures();

    const CResourceLibrary* m_TextureLibrary = nullptr;
    CTexture* m_ShieldTexture = nullptr;
    CTexture* m_DistortionTexture = nullptr;
};
