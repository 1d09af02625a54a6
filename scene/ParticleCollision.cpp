// The particle collision module.
#include "scene/ParticleCollision.h"

#include "core/BeamInfo.h"
#include "core/BoundedObject.h"
#include "core/Box.h"
#include "core/Camera.h"
#include "core/Octree.h"
#include "core/StringUtil.h"
#include "core/TextScanner.h"
#include "scene/MeshRenderer.h"
#include "scene/ParticleSpawner.h"
#include "scene/ParticleSystem.h"
#include "scene/ParticleSystemDef.h"
#include "scene/ParticleSystemManager.h"
#include "scene/RigidBodyMotion.h"

#include <cmath>
#include <cstring>

namespace {
// Moves a system's particles, bounces them off the objects an octree query returns and can spawn
// new particles at the hits. InitInstance chooses the spawn target from the compiled block. Update
// makes one query for the whole system, then sweeps each particle against the results, with
// Respond handling the bounce and PushByBody adding the motion of a rigid body. A target owned by
// the module is updated, drawn and deleted here; a borrowed one only receives particles. The
// material table links the names in the text to the indices in the block.
constexpr const char* DEFAULT_MATERIAL_NAMES[] = {
    "CONCRETE", "SANDSTONE", "GRANITE", "LOOSE_ROCK", "GRAVEL", "SAND",         "DIRT",
    "GRASS",    "MUD",       "SNOW",    "ICE",        "WOOD",   "METAL_SOLID",  "METAL_GRATE",
    "PLASTIC",  "GLASS",     "WATER",   "LAVA",       "ENERGY", "DEFAULT_WHEEL"};
constexpr int32_t DEFAULT_MATERIAL_COUNT = 20;

// An index outside the table gives the first name, so a lookup here always returns a usable
// string.
const char* DefaultMaterialName(uint32_t index)
{
    return index < static_cast<uint32_t>(DEFAULT_MATERIAL_COUNT) ? DEFAULT_MATERIAL_NAMES[index]
                                                                 : DEFAULT_MATERIAL_NAMES[0];
}

int32_t g_MaterialCount = DEFAULT_MATERIAL_COUNT;
const char* (*g_MaterialName)(uint32_t) = DefaultMaterialName;
} // namespace

int32_t GetPhysicsMaterialCount() { return g_MaterialCount; }
const char* GetPhysicsMaterialName(uint32_t index) { return g_MaterialName(index); }
void SetPhysicsMaterialTable(int32_t count, const char* (*name)(uint32_t index))
{
    // Count and name function switch on the same test, so they always belong to the same table; a
    // null function or a count of 0 restores the built-in one. Blocks store an index, not a name,
    // so a table set after compiling changes what their index means.
    g_MaterialCount = name && count > 0 ? count : DEFAULT_MATERIAL_COUNT;
    g_MaterialName = name && count > 0 ? name : DefaultMaterialName;
}

CParticleCollision::~CParticleCollision()
{
    if (m_OwnsTarget)
        delete m_Target;
}

void CParticleCollision::CompileParams(const char* text, std::vector<uint8_t>& block) const
{
    TParams p{};
    p.m_LifeCost = ReadKeyFloat(text, "LifeCostPerCollision");
    p.m_BounceFactor = ReadKeyFloat(text, "BounceFactor");
    p.m_FrictionFactor = ReadKeyFloat(text, "FrictionFactor");
    p.m_RadiusOverSize = ReadKeyFloat(text, "CollisionRadiusOverSize");
    p.m_Flags = (HasKey(text, "SpawnIntoGlobalSystem") ? COLLIDE_SPAWN_GLOBAL : 0) |
                (HasKey(text, "UseMaterialCollisionEffect") ? COLLIDE_MATERIAL_EFFECT : 0) |
                (HasKey(text, "CollideWithAllTerrain") ? COLLIDE_ALL_TERRAIN : 0) |
                (HasKey(text, "CollideWithMarkedTerrain") ? COLLIDE_MARKED_TERRAIN : 0) |
                (HasKey(text, "CollideWithDynamics") ? COLLIDE_DYNAMICS : 0) |
                (HasKey(text, "CollideOnlyNearbyVisible") ? COLLIDE_NEARBY_VISIBLE : 0);
    // Index 0 remains when the key is missing or matches no name, which reads the same as choosing
    // the first material. In the built-in table "granite" gives 2.
    p.m_Material = 0;
    if (const char* material = ReadKeyString(text, "Material"))
        for (int32_t i = 0; i < GetPhysicsMaterialCount(); ++i)
            if (EqualsNoCase(material, GetPhysicsMaterialName(static_cast<uint32_t>(i)))) {
                p.m_Material = i;
                break;
            }
    p.m_SpawnCount = ReadKeyInt(text, "SpawnCount");
    ReadKeyWord(text, "SpawnSystemName", p.m_SpawnSystemName, sizeof(p.m_SpawnSystemName));
    AppendParam(block, p);
}

void CParticleCollision::WriteParams(const uint8_t* block, std::string& text) const
{
    const TParams p = ReadParams<TParams>(block);
    WriteParamLine(text, "LifeCostPerCollision", FloatText(p.m_LifeCost),
                   "Life (in percent) taken away from the particle each collision.");
    WriteParamLine(text, "BounceFactor", FloatText(p.m_BounceFactor), "ranges from 0 to 1.");
    WriteParamLine(text, "FrictionFactor", FloatText(p.m_FrictionFactor), "ranges from 0 to 1.");
    WriteParamLine(text, "CollisionRadiusOverSize", FloatText(p.m_RadiusOverSize),
                   "ratio of collision radius to particle size. (should be near 1)");
    WriteParamLine(text, "Material", GetPhysicsMaterialName(static_cast<uint32_t>(p.m_Material)),
                   "general material type (for material-based interactions.");
    WriteParamLine(text, "SpawnCount", std::to_string(p.m_SpawnCount), "number of particles to spawn on collision.");
    // The length is capped at 63 so that a name without a terminator is cut just as InitInstance
    // cuts it.
    WriteParamLine(text, "SpawnSystemName", std::string(p.m_SpawnSystemName, strnlen(p.m_SpawnSystemName, 63)),
                   "name of particle system to spawn into (may be same one, a new one, or a global one).");
    text += "  // Flags - specify to enable, comment (//) to disable.\r\n";
    WriteFlagLine(text, "SpawnIntoGlobalSystem", p.m_Flags & COLLIDE_SPAWN_GLOBAL,
                  "specify to look for a globally instanced system rather than a local one.");
    WriteFlagLine(text, "UseMaterialCollisionEffect", p.m_Flags & COLLIDE_MATERIAL_EFFECT,
                  "specify to invoke standard material collision effects.");
    WriteFlagLine(text, "CollideWithAllTerrain", p.m_Flags & COLLIDE_ALL_TERRAIN,
                  "specify to do intersect tests against all terrain polygons.");
    WriteFlagLine(text, "CollideWithMarkedTerrain", p.m_Flags & COLLIDE_MARKED_TERRAIN,
                  "specify to do intersect tests against only specifically flagged terrain polygons.");
    WriteFlagLine(text, "CollideWithDynamics", p.m_Flags & COLLIDE_DYNAMICS,
                  "specify to do intersect tests against dynamics.");
    WriteFlagLine(text, "CollideOnlyNearbyVisible", p.m_Flags & COLLIDE_NEARBY_VISIBLE,
                  "specify to limit intersect tests to nearby visible objects.");
}

void CParticleCollision::InitInstance(const uint8_t* block, CParticleSystem* system)
{
    const TParams p = ReadParams<TParams>(block);
    // Without particles to spawn no target is looked up, and Update tests m_Target before it
    // emits.
    if (p.m_SpawnCount == 0)
        return;
    char name[64];
    memcpy(name, p.m_SpawnSystemName, sizeof(name));
    name[63] = '\0';
    m_Target = ChooseSpawnTarget(system, name, (p.m_Flags & COLLIDE_SPAWN_GLOBAL) != 0, m_OwnsTarget);
}

// Friction scales down the part of the velocity along the surface, and the last term cancels the
// approach and adds the bounce. With n = (0, 1, 0), friction 0.5 and bounce 0.5, (3, -4, 0) first
// becomes (1.5, -4, 0), then gains 4 * 1.5 along n and ends as (1.5, 2, 0). The normal must have
// unit length.
TVector3 CParticleCollision::Respond(const TVector3& velocity, const TVector3& n, float friction, float bounce)
{
    const float vn = velocity.Dot(n);
    TVector3 v = velocity - (velocity - n * vn) * friction;
    return v + n * (std::fabs(vn) * (1.0f + bounce));
}

void CParticleCollision::PushByBody(TParticle& particle, const TVector3& bodyPosition, const TVector3& bodyVelocity,
                                    float dt)
{
    TVector3 r = particle.m_Position - bodyPosition;
    const float length = ApproxLength(r);
    // A particle exactly at the body's position divides by 1 and keeps a zero direction, so the
    // test below returns without a push.
    r = r * (1.0f / (length != 0.0f ? length : 1.0f));
    const float s = bodyVelocity.Dot(r);
    const float speed = ApproxLength(bodyVelocity);
    if (!(s > 0.0f) || !(speed > 0.0f))
        return;
    // The push points along the body's motion, scaled by how directly the body heads for the
    // particle: velocity (10, 0, 0) and direction (0.6, 0.8, 0) add about (6, 0, 0).
    particle.m_Velocity += bodyVelocity * (s / speed);
    particle.m_Position += particle.m_Velocity * dt;
}

// Each combination maps to one mask for a single query. The two terrain flags are not told apart
// here, and no flags give 0.
uint32_t CParticleCollision::QueryMask(int32_t flags)
{
    const bool terrain = (flags & (COLLIDE_ALL_TERRAIN | COLLIDE_MARKED_TERRAIN)) != 0;
    const bool dynamics = (flags & COLLIDE_DYNAMICS) != 0;
    if (terrain && dynamics)
        return 0x4;
    if (terrain)
        return 0x100000;
    return dynamics ? PARTICLE_RIGID_BODY_FLAG : 0;
}

void CParticleCollision::Update(CParticleSystem* system, const uint8_t* block, float dt)
{
    if (m_OwnsTarget && m_Target) {
        m_Target->Update(dt);
        // The frame is copied after the target's update, so the target first works with it in the
        // next call.
        m_Target->m_EmitterFrame = system->m_EmitterFrame;
    }
    const TParams p = ReadParams<TParams>(block);
    CParticleSystemManager& manager = GetParticleSystemManager();
    COctree* octree = manager.GetOctree();
    TBox bounds;
    system->GetParticleBounds(bounds);
    CCamera* camera = manager.GetCamera();
    const CMeshRenderer* context = manager.GetRenderContext();
    if ((p.m_Flags & COLLIDE_NEARBY_VISIBLE) && camera && !camera->m_Orthographic && context) {
        const float far = camera->m_Far;
        // The far plane is pulled in for a moment so that the camera position and the four corners
        // enclose just the nearby view. The distance grows with particle size: a scale of 800 and
        // a size of 0.5 give 100. The old value must be put back before anyone else uses the
        // camera.
        camera->m_Far = context->m_ProjectionScale * system->GetDefinition()->GetDefaultSize() * 0.25f;
        TBox near(camera->m_Frame.m_Position, camera->m_Frame.m_Position);
        for (int c = 0; c < 4; ++c) {
            TVector3 corner;
            camera->GetFarPlaneCorner(corner, c);
            near.AddPoint(camera->m_Frame.LocalToWorld(corner));
        }
        camera->m_Far = far;
        TBox both;
        bounds = bounds.Intersect(near, both) ? both : TBox();
    }
    // Cleared even when there is no octree, so objects from an earlier update are not tested
    // again.
    m_Found.clear();
    if (octree)
        octree->QueryBox(bounds, &m_Found, QueryMask(p.m_Flags));
    for (int32_t i = system->GetLiveHead(); i >= 0;) {
        TParticle* r = system->GetRecord(i);
        // Read before the particle is handled, because emitting into this same system could change
        // the links.
        const int32_t next = r->m_Next;
        BeamInfo beam(r->m_Position, r->m_Position + r->m_Velocity * dt, r->m_Size * p.m_RadiusOverSize);
        beam.ResetHit();
        CBoundedObject* hitObject = nullptr;
        TBox sweep;
        beam.GetBounds(sweep);
        // A sweep that misses the queried box skips the object tests and moves straight on.
        if (sweep.OverlapsInclusive(bounds))
            for (CBoundedObject* object : m_Found) {
                if (!object->m_Box.OverlapsInclusive(sweep))
                    continue;
                const float before = beam.m_Hit.t;
                // A later object replaces the current one only with a smaller t, so hitObject
                // stays matched to the nearest hit; on a tie the first object found is kept.
                if (object->TestIntersection(&beam) && beam.m_Hit.t < before)
                    hitObject = object;
            }
        if (!hitObject) {
            r->m_Position = beam.m_End;
        } else {
            const TVector3 n = beam.m_Hit.normal;
            // On a hit the position is not advanced to the beam's end; the particle stays where it
            // was with its new velocity, unless PushByBody moves it.
            r->m_Velocity = Respond(r->m_Velocity, n, p.m_FrictionFactor, p.m_BounceFactor);
            if ((hitObject->m_Flags & PARTICLE_RIGID_BODY_FLAG) != 0)
                if (const auto* body = dynamic_cast<const IRigidBodyMotion*>(hitObject))
                    PushByBody(*r, body->GetBodyPosition(), body->GetBodyVelocity(), dt);
            r->m_Life -= p.m_LifeCost;
            // A used-up particle keeps a tiny positive life instead of being removed in the middle
            // of the loop: 0.1 with a cost of 0.25 ends at 0.00001.
            if (r->m_Life <= 0.0f)
                r->m_Life = 0.00001f;
            if (m_Target && p.m_SpawnCount > 0) {
                COrientation frame;
                frame.m_Position = beam.m_Hit.point;
                frame.PointAt(beam.m_Hit.point + n, true);
                // Limits the attempts to the target's cap, so a count of 500 with a cap of 100
                // tries 100 times and a negative cap gives none. A negative result from
                // EmitParticle ends the loop early. New particles start with the velocity left
                // after the bounce and any push.
                const int32_t count = std::min(p.m_SpawnCount, std::max(m_Target->GetCap(), 0));
                for (int32_t k = 0; k < count; ++k)
                    if (m_Target->EmitParticle(frame, r->m_Velocity, 1.0f, hitObject, 0xFFFFFFFFu) < 0)
                        break;
            }
        }
        i = next;
    }
}

void CParticleCollision::Render(CParticleSystem* /*system*/, const uint8_t* /*block*/, CMeshRenderer* context)
{
    // Drawing follows the same ownership test as the target's update in Update.
    if (m_OwnsTarget && m_Target)
        m_Target->Render(context);
}
