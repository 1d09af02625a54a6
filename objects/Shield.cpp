// The energy shield.
#include "objects/Shield.h"

#include "core/DebugPrintf.h"
#include "core/GenericIntersection.h"
#include "core/MathUtil.h"
#include "core/Octree.h"
#include "core/Random.h"
#include "core/ResourceLibrary.h"
#include "hub/GameWorld.h"
#include "net/Player.h"
#include "net/Team.h"
#include "objects/CombatMessages.h"
#include "objects/DamageCollisionInfo.h"
#include "physics/PhysicsMaterial.h"
#include "physics/RigidCollisionBody.h"
#include "physics/Wheel.h"
#include "scene/MeshRenderer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float PI_F = 3.14159265358979f;
// Squared, so ripples closer than 0.2 units merge.
constexpr float RIPPLE_MERGE_DISTANCE_SQUARED = 0.04f;
constexpr float RIPPLE_MAX_SIZE = 0.4f;

float Uniform() { return static_cast<float>(GameRand()) / static_cast<float>(GAME_RAND_MAX); }

bool IsClient() { return GetNetworkMode() == 4; }
bool IsServer() { return GetNetworkMode() == 2; }

} // namespace

// Random frames on the unit sphere, built once and shared by all shields. A spark stores only an
// index into this table, so the table must keep its size and order once built.
const std::vector<COrientation>& CShield::DirectionTable()
{
    static const std::vector<COrientation> table = [] {
        std::vector<COrientation> out(SHIELD_SPARK_DIRECTIONS);
        for (COrientation& frame : out) {
            TVector3 x;
            RandomDirection(x);
            // Horizontal and at right angles to x, since the products x.x * x.y cancel in the dot
            // product. For a vertical x it has no length, and the fixed Y axis below takes its
            // place.
            TVector3 y(x.y, -x.x, 0.0f);
            if (!y.Normalize())
                y = TVector3(0.0f, 1.0f, 0.0f);
            frame.m_XAxis = x;
            frame.m_YAxis = y;
            frame.m_ZAxis = Cross(x, y);
            frame.m_Position = x;
        }
        return out;
    }();
    return table;
}

CShield::CShield()
{
    // The store holds nothing until energy mode gives it a capacity, so a plain shield is never paid from it.
    m_Capacity = 0.0f;
    m_Amount = 0.0f;
    m_Info.kind = COLLISION_INFO_STATIC;
    m_Info.owner = this;
    m_Info.material = GetPhysicsMaterial(PHYSICS_MATERIAL_ENERGY);
    // Builds the table with the first shield, so that the first drawn frame does not have to.
    DirectionTable();
}

CShield::~CShield()
{
    if (m_EnergyMode) {
        if (CTeam* team = GetOwnerTeam())
            team->m_ResourceMembers.remove(m_Id);
    }
}

// The meaning of strength and efficiency depends on the mode. A plain shield takes strength as its
// collapse threshold and efficiency as the damage it works off per second. In energy mode strength
// is the capacity of the store, and efficiency the damage one stored unit pays for.
void CShield::Init(const TVector3& centre, float radius, float strength, float efficiency, int32_t owner, bool blocking,
                   bool energyMode)
{
    m_CollapseThreshold = strength;
    m_Efficiency = efficiency;
    m_Blocking = blocking;
    m_Remainder = 0.0f;
    SetOwner(owner);
    SetSphere(centre, radius);
    SetActive(true);
    SetFlags(true, true, true, false, false, true, false);
    m_EnergyMode = energyMode;
    if (energyMode) {
        // With an efficiency of zero Absorb would never pay from the store.
        if (m_Efficiency == 0.0f)
            m_Efficiency = 1.0f;
        m_Capacity = strength;
        // The store starts a quarter full: a strength of 400 gives a capacity of 400 and an amount
        // of 100.
        m_Amount = strength * 0.25f;
        m_CollapseThreshold = 0.01f;
    }
}

void CShield::SetSphere(const TVector3& centre, float radius)
{
    m_Centre = centre;
    m_Radius = radius;
    const TVector3 r(radius, radius, radius);
    // The box must be renewed before the octree is told, since the tree is updated for the
    // object's new bounds.
    m_Box = TBox(centre - r, centre + r);
    if (IsInOctree())
        if (COctree* octree = GetWorldEnvironment())
            octree->UpdateObject(this);
}

// Switches collisions and queries together with the flag, so a collapsed shield no longer blocks
// anything. It stays in the octree and can be switched on again without a new insertion.
void CShield::SetActive(bool on)
{
    m_Active = on;
    if (on) {
        SetCollisionFlags(true, true, false, false, true, false);
        SetQueryFlags(true, false, false, false, false);
    } else {
        SetCollisionFlags(false, false, false, false, false, false);
        SetQueryFlags(false, false, false, false, false);
    }
}

// Pays x from the store and keeps the unpaid rest. The rest replaces m_Remainder, so a caller with
// new damage has to pass the old remainder along with it. With an efficiency of 2 and 10 units
// stored, x = 30 pays 20, empties the store and leaves 10.
void CShield::Absorb(float x)
{
    // A store without a positive efficiency cannot pay anything (and would divide by zero).
    if (m_Amount > 0.0f && m_Efficiency > 0.0f) {
        const float absorbed = std::min(x, m_Efficiency * m_Amount);
        m_Amount -= absorbed / m_Efficiency;
        m_Remainder = x - absorbed;
    } else {
        m_Remainder = x;
    }
    // Collapsing starts the restart delay from zero; a shield already down does not have its delay
    // started again by further damage.
    if (m_Active && IsOverloaded()) {
        SetActive(false);
        m_RestartTimer = 0.0f;
    }
}

bool CShield::IsAreaClear()
{
    COctree* octree = GetWorldEnvironment();
    if (!octree || !octree->HasRoot())
        return true;
    const TVector3 r(m_Radius, m_Radius, m_Radius);
    std::vector<CBoundedObject*> found;
    // Tests the box around the sphere, so something in a corner of the box also holds back the
    // restart. Without an octree the area counts as clear.
    octree->QueryBox(TBox(m_Centre - r, m_Centre + r), &found, SHIELD_AREA_MASK);
    return found.empty();
}

bool CShield::TestIntersection(GenericIntersection* query) { return query->TestSphere(m_Centre, m_Radius); }

// Null means there is nothing to collide with, which is how a shield that does not block, and a
// team mate, are let through.
CCollisionInfo* CShield::GetCollisionInfo(CCollisionObject* other)
{
    if (!m_Blocking)
        return nullptr;
    CCollisionObject* asker = other;
    // A wheel is judged by the body it belongs to, so that a vehicle's wheels and hull get the
    // same answer.
    if (auto* wheel = dynamic_cast<CWheel*>(other); wheel && wheel->m_Body)
        asker = wheel->m_Body;
    if (auto* object = dynamic_cast<CGameObject*>(asker)) {
        CGameWorld* world = GetGameWorld();
        CGameObject* owner = world ? world->FindObject(object->m_OwnerId) : nullptr;
        // The own team's players pass through.
        if (dynamic_cast<CPlayer*>(owner) && object->GetOwnerTeamId() == GetOwnerTeamId())
            return nullptr;
    }
    return &m_Info;
}

bool CShield::HandleContact(CCollisionInfo* info, IntersectionHit* contact)
{
    if (!info || !contact)
        return false;
    // Without a world dt is zero, and TakeDamage then drops the damage worked out from it.
    const float dt = GetGameWorld() ? GetGameWorld()->m_Dt : 0.0f;
    // The cast is made before the kind is known; harm may be read only in the cases whose kind
    // carries a damage record.
    auto* harm = static_cast<CDamageCollisionInfo*>(info);
    float scaled = 0.0f;
    switch (info->kind) {
    case COLLISION_INFO_IMPACT: TakeImpact(contact, info); return true;
    case COLLISION_INFO_DAMAGE: TakeDamage(contact, harm->amount); return true;
    case COLLISION_INFO_HEAT: TakeHeat(contact, harm->amount); return true;
    case COLLISION_INFO_FORCE: ApplyForce(contact, harm->force); return true;
    case COLLISION_INFO_AREA_DAMAGE:
        // Area damage is a rate and becomes an amount here. Area heat below is passed on without
        // dt because TakeHeat multiplies by it itself.
        if (ScaleAreaValue(*harm, contact->point, scaled))
            TakeDamage(contact, scaled * dt);
        return true;
    case COLLISION_INFO_AREA_HEAT:
        if (ScaleAreaValue(*harm, contact->point, scaled))
            TakeHeat(contact, scaled);
        return true;
    case COLLISION_INFO_AREA_FORCE:
        if (ScaleAreaValue(*harm, contact->point, scaled))
            ApplyForce(contact, contact->normal * scaled);
        return true;
    default: return false;
    }
}

void CShield::TakeHeat(IntersectionHit* contact, float heat)
{
    if (heat > m_HeatThreshold) {
        const float dt = GetGameWorld() ? GetGameWorld()->m_Dt : 0.0f;
        // Only the heat above the threshold hurts: heat 150 over a threshold of 100, with a factor
        // of 2 and a dt of 0.1, makes 10 damage.
        TakeDamage(contact, (heat - m_HeatThreshold) * dt * m_HeatDamageFactor);
    }
}

void CShield::TakeImpact(IntersectionHit* contact, CCollisionInfo* info)
{
    // Unlike heat, an impulse past the threshold counts in full, not just its excess.
    if (info && info->impulse > m_ImpactThreshold)
        TakeDamage(contact, info->impulse * m_ImpactDamageFactor);
}

void CShield::TakeDamage(IntersectionHit* contact, float amount)
{
    // A NaN hit would poison the remainder for good.
    if (amount == 0.0f || !std::isfinite(amount))
        return;
    // A client does not book the damage; its remainder comes with the states it receives. It still
    // goes on to draw the ripple.
    if (!IsClient())
        Absorb(amount + m_Remainder);
    if (IsServer() || !contact)
        return;
    // Kept relative to the centre, so ripples move along with the shield.
    const TVector3 p = contact->point - m_Centre;
    // 20 damage gives an angle of 0.3 and a life of 0.825 seconds; from about 27 damage the angle
    // stays at its cap of 0.4.
    const float size = std::clamp(amount * 0.015f, 0.0f, RIPPLE_MAX_SIZE);
    const float life = size * 1.75f + 0.3f;
    for (TShieldRipple& ripple : m_Ripples) {
        // A hit close to an existing ripple enlarges it instead of adding another, which keeps
        // steady fire on one spot from piling up ripples.
        if ((ripple.frame.m_Position - p).LengthSquared() < RIPPLE_MERGE_DISTANCE_SQUARED) {
            ripple.angle = ripple.maxAngle = std::clamp(ripple.angle + size, 0.0f, RIPPLE_MAX_SIZE);
            ripple.life = std::max(ripple.life, life);
            return;
        }
    }
    TShieldRipple ripple;
    ripple.frame.m_Position = p;
    ripple.frame.PointAt(p + contact->normal, false);
    // The angle starts at its maximum, so a positive angleRate would end the ripple at the next
    // Update.
    ripple.maxAngle = ripple.angle = size;
    ripple.life = life;
    ripple.inverseLife = 1.0f / life;
    m_Ripples.push_back(ripple);
}

void CShield::Update(float dt)
{
    // The index stays put after an erase, because the next ripple has moved into the freed place.
    for (size_t i = 0; i < m_Ripples.size();) {
        TShieldRipple& r = m_Ripples[i];
        r.life -= dt;
        r.angle += r.angleRate * dt;
        if (r.life <= 0.0f || r.angle > r.maxAngle || r.angle >= PI_F)
            m_Ripples.erase(m_Ripples.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
    for (size_t i = 0; i < m_Sparks.size();) {
        m_Sparks[i].life -= dt;
        if (m_Sparks[i].life <= 0.0f)
            m_Sparks.erase(m_Sparks.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
    // The chance grows with dt, so the average rate hardly depends on the frame rate, as long as
    // the product stays below one; at most one spark appears per update.
    if (Uniform() < SHIELD_SPARKS_PER_SECOND * dt) {
        // One draw sets both life and size, so bigger sparks last longer: 0 gives one second and a
        // tenth of the radius, 1 gives two seconds and a quarter.
        const float r = Uniform();
        TShieldSpark spark;
        spark.direction = GameRand() % SHIELD_SPARK_DIRECTIONS;
        spark.life = 1.0f + r;
        spark.inverseLife = 1.0f / spark.life;
        spark.size = (r * 0.15f + 0.1f) * m_Radius;
        m_Sparks.push_back(spark);
    }

    // The exact comparison with zero works because both ways of lowering the remainder below can
    // reach zero itself. The timer keeps its value while the area is occupied, so the shield
    // returns on the first update that finds it clear.
    if (m_Remainder == 0.0f && !m_Active) {
        m_RestartTimer += dt;
        if (m_RestartTimer > SHIELD_RESTART_DELAY && IsAreaClear()) {
            SetActive(true);
            m_RestartTimer = 0.0f;
        }
    }
    // The store pays for what is left over, while a plain shield works it off over time: a
    // remainder of 5 at an efficiency of 10 is gone after half a second.
    if (m_EnergyMode)
        Absorb(m_Remainder);
    else
        m_Remainder = std::max(0.0f, m_Remainder - dt * m_Efficiency);
}

void CShield::LookUpTextures()
{
    CGameWorld* world = GetGameWorld();
    CResourceLibrary* library = world ? world->GetResourceLibrary() : nullptr;
    // The library pointer serves as the cache key: repeated calls cost one comparison, and a
    // changed library drops the old textures before looking them up again.
    if (library == m_TextureLibrary)
        return;
    m_TextureLibrary = library;
    m_ShieldTexture = m_DistortionTexture = nullptr;
    if (!library)
        return;
    auto texture = [library](const char* name) -> CTexture* {
        const int32_t id = library->Find(name);
        return id >= 0 ? static_cast<CTexture*>(library->Get(id)) : nullptr;
    };
    m_ShieldTexture = texture("data/textures/electric_shield.tga");
    // Looked up for the look's completeness; nothing draws it.
    texture("data/textures/blue_ring.tga");
    m_DistortionTexture = texture("data/textures/distortion.tga");
}

void CShield::Render(CMeshRenderer* context)
{
    CCollisionObject::Render(context);
    if (!context)
        return;
    LookUpTextures();
    for (const TShieldRipple& r : m_Ripples) {
        // Turned as a copy, so the random spin of one frame does not add to the next.
        COrientation frame = r.frame;
        frame.RotateAboutX(Uniform() * 2.0f * PI_F);
        // A ripple of angle a is the circle a cone cuts from the sphere: its radius is sin(a)
        // times the shield's, and its plane lies at cos(a) of the way out, where the beam is
        // drawn. It is never taken smaller than 2 before the random flicker.
        const float scale = std::max(2.0f, std::sin(r.angle) * m_Radius) * (0.8f + 0.7f * Uniform());
        const uint32_t alpha = static_cast<uint32_t>(GameRand() % 255);
        context->DrawBeam(m_Centre + r.frame.m_Position * std::cos(r.angle), frame.m_YAxis * scale,
                          frame.m_ZAxis * scale, m_ShieldTexture, (alpha << 24) | 0xFFFFFFu);
    }
    const std::vector<COrientation>& table = DirectionTable();
    for (const TShieldSpark& s : m_Sparks) {
        const COrientation& d = table[static_cast<size_t>(s.direction)];
        // Fades in and out over the spark's life: 0 at the start and the end, 128 at a quarter and
        // the full 255 at the middle.
        const float fade = std::clamp(256.0f - std::fabs(s.life * s.inverseLife - 0.5f) * 512.0f, 0.0f, 255.0f);
        const uint32_t alpha = static_cast<uint32_t>(fade * Uniform());
        context->DrawBeam(m_Centre + d.m_Position * m_Radius, d.m_YAxis * s.size, d.m_ZAxis * s.size,
                          m_DistortionTexture, (alpha << 24) | 0xFFFFFFu);
    }
}

void CShield::OnAdded(bool)
{
    // A shield that has no sphere yet is left out; ApplyState inserts it once the first state has
    // given it one.
    if (m_Radius > 0.0f && !IsInOctree())
        if (COctree* octree = GetWorldEnvironment(); octree && octree->HasRoot())
            octree->InsertObject(this);
    if (IsClient())
        return;
    // Clients returned above, so they do not touch the team's list. The search keeps an id from
    // being entered twice.
    if (CTeam* team = GetOwnerTeam())
        if (std::find(team->m_ResourceMembers.begin(), team->m_ResourceMembers.end(), m_Id) ==
            team->m_ResourceMembers.end())
            team->m_ResourceMembers.push_back(m_Id);
}

bool CShield::ApplyState(const TShieldState& state)
{
    const TVector3 centre(state.centre[0], state.centre[1], state.centre[2]);
    const bool placed = std::fabs(centre.x) <= SHIELD_MAX_COORDINATE && std::fabs(centre.y) <= SHIELD_MAX_COORDINATE &&
                        std::fabs(centre.z) <= SHIELD_MAX_COORDINATE;
    // The negated comparisons refuse NaN too, and nothing is changed before all values have
    // passed.
    if (!placed || !(state.radius > 0.0f && state.radius <= SHIELD_MAX_RADIUS) || !(state.collapseThreshold >= 0.0f) ||
        !(state.efficiency >= 0.0f) || !(state.remainder >= 0.0f)) {
        DebugPrintf("CShield: refused a state of radius %f\n", static_cast<double>(state.radius));
        return false;
    }
    // A radius of -1 marks a shield that has not been set up. Later states skip this block, so
    // they change only the remainder, not the place or the size.
    if (m_Radius == -1.0f) {
        Init(centre, state.radius, state.collapseThreshold, state.efficiency, state.ownerId, state.blocking != 0,
             false);
        if (IsInOctree() == false)
            if (COctree* octree = GetWorldEnvironment(); octree && octree->HasRoot())
                octree->InsertObject(this);
    }
    // The receiver is set up without energy mode, so its store is empty and Absorb simply takes
    // over the sent remainder. Repeated states do not add up, and a large enough remainder
    // collapses the shield here as well.
    Absorb(state.remainder);
    return true;
}

bool CShield::HandleMessage(int32_t, TMessageHeader* message)
{
    if (!message || (message->type != MSG_CREATE_ANNOUNCE && message->type != MSG_CREATE_QUIET))
        return false;
    TShieldState state;
    // The size is checked first, so a short message is never read as a full state.
    if (message->size < static_cast<int32_t>(SHIELD_STATE_SIZE) ||
        !ReadCombatPayload(message, static_cast<uint32_t>(message->size), state))
        return false;
    return ApplyState(state);
}

TMessageHeader* CShield::GetStateMessage(bool)
{
    CGameWorld* world = GetGameWorld();
    if (!world)
        return nullptr;
    TShieldState state;
    state.stamp = world->m_WorldStamp;
    state.ownerId = m_OwnerId;
    state.centre[0] = m_Centre.x, state.centre[1] = m_Centre.y, state.centre[2] = m_Centre.z;
    state.radius = m_Radius;
    state.collapseThreshold = m_CollapseThreshold;
    state.efficiency = m_Efficiency;
    state.blocking = m_Blocking ? 1 : 0;
    state.remainder = m_Remainder;
    // Sent as a creation message, so one state serves both to set up a new shield and to refresh a
    // known one. The stored energy is not filled in; receivers see its effect through the
    // remainder.
    return BuildCombatMessage(*world, m_Id, MSG_CREATE_QUIET, state);
}
