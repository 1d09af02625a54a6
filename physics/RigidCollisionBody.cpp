/*
 * Moves one rigid body through the world and answers its contacts. Step gathers forces, integrates
 * the state and, unless the body rests, hands over to MoveAndCollide. BeginMove builds a sweep
 * from the current frame to a predicted one; EndMove then commits that frame together with the
 * world tree, box, octree entry and mesh. HandleContact turns a static or body contact into an
 * impulse and passes the result on as an impact report. The beam array, the hull query and the
 * impact report are static objects shared by all bodies, so their contents last only until the
 * next use.
 */
#include "physics/RigidCollisionBody.h"

#include "core/BeamArrayInfo.h"
#include "core/DebugPrintf.h"
#include "core/Octree.h"
#include "core/SphereTreeNode.h"
#include "physics/CollisionImpulses.h"
#include "physics/PolyhedronInfo.h"
#include "physics/RigidBodyModel.h"
#include "physics/convex/PolyhedronNode.h"
#include "scene/DebugShapes.h"
#include "scene/MeshInstance.h"
#include "scene/MeshRenderer.h"

#include <algorithm>
#include <cmath>

// Only the kind is fixed here; ContactStatic and ContactBody fill in the rest before each
// dispatch. A receiver that needs the values later has to copy them.
CCollisionInfo CRigidCollisionBody::s_Impact = [] {
    CCollisionInfo info;
    info.kind = COLLISION_INFO_IMPACT;
    return info;
}();

namespace {

// One array serves all bodies: a sweep returned by BeginMove is overwritten by the next
// TestPlacement, or by the next BeginMove of a body without hulls.
BeamArrayInfo& SharedBeams()
{
    static BeamArrayInfo beams;
    return beams;
}

CPolyhedronInfo& SharedPolyhedronQuery()
{
    static CPolyhedronInfo query;
    return query;
}

TVector3 Scaled(const TVector3& a, const TVector3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

bool Finite(const TVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The spheres a body sweeps: the root's children, or the root itself.
template <class Visit>
void ForEachSweptSphere(const CSphereTreeNode& root, Visit&& visit)
{
    // A leaf root counts as one sphere with index 0, so callers size their arrays to 1 in that
    // case and not to m_ChildCount.
    if (root.IsLeaf()) {
        visit(root, 0);
        return;
    }
    for (int32_t i = 0; i < root.m_ChildCount; ++i)
        visit(root.m_Children[i], i);
}

} // namespace

CRigidCollisionBody::CRigidCollisionBody()
{
    m_Info.kind = COLLISION_INFO_BODY;
    m_Info.owner = this;
    SetCollisionFlags(true, true, true, true, true, false);
    SetQueryFlags(true, true, true, false, true);
    m_Flags |= COLLIDE_RIGID_BODY | COLLIDE_SOLID;
}

CRigidCollisionBody::~CRigidCollisionBody()
{
    delete m_WorldTree;
    delete m_NextWorldTree;
    if (m_Polyhedra)
        DestroyPolyhedronTree(m_Polyhedra);
}

// Moves only the root's centre and stamps it; the children keep their old centres and stamps here,
// so the cost does not grow with the tree.
void CRigidCollisionBody::PlaceWorldTree(CSphereTreeNode* tree, const COrientation& frame, int32_t stamp)
{
    if (tree == nullptr || m_Model == nullptr)
        return;
    tree->m_Centre = frame.LocalToWorld(m_Model->m_SphereTree.m_Centre);
    tree->m_Stamp = stamp;
}

// The box is moved but not turned, so it bounds the body only if the model's outer box holds for
// every orientation.
void CRigidCollisionBody::UpdateBox()
{
    m_Box = m_Model->m_OuterBox;
    m_Box.Translate(m_State.m_Frame.m_Position);
}

bool CRigidCollisionBody::Init(const CRigidBodyModel* model, const COrientation& frame, const TVector3& velocity,
                               const TVector3& angularVelocity)
{
    // Checked before anything is changed, so a refused model leaves the body as it was.
    if (model == nullptr || !model->CanMakeBodies()) {
        DebugPrintf("CRigidCollisionBody: a model without positive mass makes no body\n");
        return false;
    }
    // Kept as a plain pointer and not freed here: the model has to outlive the body.
    m_Model = model;
    m_State.Init(frame, velocity, angularVelocity, &model->m_MassProperties, &model->m_Parameters.material, false);
    delete m_WorldTree;
    delete m_NextWorldTree;
    m_WorldTree = model->m_SphereTree.CloneTransformed(nullptr);
    m_NextWorldTree = model->m_SphereTree.CloneTransformed(nullptr);
    // Only the current tree is placed. The other one gets its position in BeginMove or SetFrame,
    // before it is swapped in.
    PlaceWorldTree(m_WorldTree, frame, m_SphereStamp);
    UpdateBox();
    delete m_MeshInstance;
    m_MeshInstance = nullptr;
    if (model->m_Mesh) {
        m_MeshInstance = new CMeshInstance();
        m_MeshInstance->Init(model->m_Mesh.get());
        m_MeshInstance->SetLocalTransform(frame, true);
    }
    m_State.SetBreakLooseImpulse(model->m_Parameters.breakLooseImpulse);
    // A fixed body cannot be pushed. ContactBody sets the flag again for a struck body that is no
    // longer fixed.
    if (m_State.m_Fixed)
        m_Flags &= ~COLLIDE_PUSHABLE;
    else
        m_Flags |= COLLIDE_PUSHABLE;
    if (m_Polyhedra)
        DestroyPolyhedronTree(m_Polyhedra);
    m_Polyhedra = model->m_Polyhedra ? CPolyhedronNode::Clone(*model->m_Polyhedra) : nullptr;
    m_Info.owner = this;
    m_Info.material = m_State.m_Material;
    return true;
}

// Works like a committed move without a sweep: the spare tree is placed under a new stamp and
// swapped in. The velocity is kept.
void CRigidCollisionBody::SetFrame(const COrientation& frame, COctree* octree)
{
    m_State.m_Frame = frame;
    ++m_StampCounter;
    PlaceWorldTree(m_NextWorldTree, frame, m_StampCounter);
    std::swap(m_WorldTree, m_NextWorldTree);
    m_SphereStamp = m_StampCounter;
    UpdateBox();
    if (IsInOctree() && octree != nullptr)
        octree->UpdateObject(this, 7, 3);
    if (m_MeshInstance)
        m_MeshInstance->SetLocalTransform(frame, true);
    // The old contact belongs to the place the body has left; with it, IsResting could still count
    // the body as supported.
    m_ContactObject = nullptr;
}

// Tests the model's spheres, even for a body with hulls, and leaves the body's own frame alone. A
// missing octree or model gives false, the same answer as a free place.
bool CRigidCollisionBody::TestPlacement(const COrientation& frame, COctree* octree)
{
    if (octree == nullptr || m_Model == nullptr)
        return false;
    BeamArrayInfo& beams = SharedBeams();
    const CSphereTreeNode& root = m_Model->m_SphereTree;
    beams.Resize(root.IsLeaf() ? 1 : root.m_ChildCount);
    ForEachSweptSphere(root, [&](const CSphereTreeNode& s, int32_t i) {
        const TVector3 c = frame.LocalToWorld(s.m_Centre);
        // Start and end are the same point, so the beam is a sphere standing still.
        beams.m_Beams[size_t(i)] = BeamInfo(c, c, s.m_Radius);
        beams.m_Beams[size_t(i)].GetBounds(beams.m_Boxes[size_t(i)]);
    });
    beams.m_Flags = INTERSECT_RECORD_HIT | INTERSECT_SHARED_INSTANCE | INTERSECT_START_CONTACT;
    beams.ResetHit();
    // Without its blocking bit the body stays out of a query for collidable and blocking objects;
    // otherwise it could find itself. Only the saved bit is put back, so a body that did not block
    // before does not block afterwards.
    const uint32_t blocking = m_Flags & COLLIDE_BLOCKING;
    m_Flags &= ~COLLIDE_BLOCKING;
    const bool hit = octree->Query(&beams, nullptr, COLLIDE_COLLIDABLE | COLLIDE_BLOCKING);
    m_Flags |= blocking;
    return hit;
}

bool CRigidCollisionBody::TestIntersection(GenericIntersection* query)
{
    // Rays that ask for the exact mesh go to the mesh even when the body has hulls. Other queries
    // meet the hulls if there are any, and the spheres if not.
    if (query->m_Kind == INTERSECTION_KIND_RAY && (query->m_Flags & INTERSECT_EXACT_MESH) != 0 && m_MeshInstance) {
        CMeshInstance* instance = nullptr;
        int32_t face = -1;
        return m_MeshInstance->IntersectRay(*query, instance, face);
    }
    if (m_Polyhedra != nullptr)
        return query->TestPolyhedron(m_Polyhedra, &m_State.m_Frame);
    if (m_Model == nullptr)
        return false;
    TSphereTreeQuery trees;
    trees.m_Tree = &m_Model->m_SphereTree;
    trees.m_Frame = &m_State.m_Frame;
    // This is the stamp of the current tree. m_StampCounter would be wrong during a move, when it
    // already belongs to the predicted tree.
    trees.m_Stamp = m_SphereStamp;
    trees.m_WorldTree = m_WorldTree;
    return query->TestSphereTree(trees);
}

void CRigidCollisionBody::DrawHullEdges(CMeshRenderer* context, const CPolyhedronNode& node) const
{
    if (node.m_Polyhedron) {
        for (const auto& edge : node.m_Polyhedron->m_Edges) {
            // Each node's transform leads straight to the body's space, so the recursion passes no
            // parent transform down; the body's frame then leads to the world.
            const TVector3 tail = m_State.m_Frame.LocalToWorld(node.m_ToReference.Apply(edge->tail->coords));
            const TVector3 head = m_State.m_Frame.LocalToWorld(node.m_ToReference.Apply(edge->head->coords));
            context->AddLine(tail, head, HULL_EDGE_ARGB);
        }
    }
    for (const CPolyhedronNode* child : node.m_Children)
        DrawHullEdges(context, *child);
}

void CRigidCollisionBody::Render(CMeshRenderer* context)
{
    if (context == nullptr)
        return;
    SetFrameStamp(int32_t(context->m_FrameCounter));
    if (m_Polyhedra != nullptr) {
        DrawHullEdges(context, *m_Polyhedra);
        COrientation at;
        for (const TVector3& point : CPolyhedronInfo::s_ContactPoints) {
            at.m_Position = point;
            DrawDebugSphere(context, at, HULL_CONTACT_SPHERE_RADIUS, HULL_CONTACT_ARGB);
        }
    }
    if (m_MeshInstance) {
        m_MeshInstance->SetLocalTransform(m_State.m_Frame, true);
        context->DrawMesh(m_MeshInstance);
    } else if (m_Model) {
        DrawDebugSphereTree(context, &m_Model->m_SphereTree, m_State.m_Frame, 0xFF000064u, 0xFF0000FFu, false);
        if (m_ContactObject)
            DrawDebugVector(context, m_Contact.point, m_Contact.normal, 0.5f, 0xFF00FF00u);
    }
}

// Predicts the end frame and returns the sweep towards it. The current frame, tree and stamp stay
// untouched, so queries still find the body at its start until EndMove. The result is a static
// object marked with INTERSECT_SHARED_INSTANCE, which the caller must not delete. Null means there
// is no model to sweep.
GenericIntersection* CRigidCollisionBody::BeginMove(float dt)
{
    if (m_Model == nullptr)
        return nullptr;
    m_State.PredictFrame(dt);
    ++m_StampCounter;
    PlaceWorldTree(m_NextWorldTree, m_State.m_PredictedFrame, m_StampCounter);
    if (m_Polyhedra != nullptr) {
        CPolyhedronInfo& query = SharedPolyhedronQuery();
        query.m_Node = m_Polyhedra;
        query.m_StartFrame = &m_State.m_Frame;
        query.m_EndFrame = &m_State.m_PredictedFrame;
        query.m_Flags |= INTERSECT_SHARED_INSTANCE;
        return &query;
    }
    BeamArrayInfo& beams = SharedBeams();
    const CSphereTreeNode& root = m_Model->m_SphereTree;
    beams.Resize(root.IsLeaf() ? 1 : root.m_ChildCount);
    ForEachSweptSphere(root, [&](const CSphereTreeNode& s, int32_t i) {
        BeamInfo& beam = beams.m_Beams[size_t(i)];
        // When the body turns, a sphere's centre swings along an arc; the beam takes the straight
        // line between its two ends.
        beam = BeamInfo(m_State.m_Frame.LocalToWorld(s.m_Centre), m_State.m_PredictedFrame.LocalToWorld(s.m_Centre),
                        s.m_Radius);
        beam.GetBounds(beams.m_Boxes[size_t(i)]);
    });
    beams.m_Flags = INTERSECT_RECORD_HIT | INTERSECT_SHARED_INSTANCE;
    return &beams;
}

void CRigidCollisionBody::EndMove(COctree* octree, GenericIntersection*)
{
    // Has to come before CommitPredictedFrame, because it needs both frames: into the body by the
    // old one, out again by the new one. For a body moving from x = 3 to x = 5 without turning, a
    // contact at x = 4 is 1 in the body and ends at x = 6.
    if (m_ContactObject != nullptr) {
        // The contact moves with the body.
        m_Contact.point = m_State.m_PredictedFrame.LocalToWorld(m_State.m_Frame.WorldToLocal(m_Contact.point));
        m_Contact.normal = m_State.m_PredictedFrame.LocalToWorldDir(m_State.m_Frame.WorldToLocalDir(m_Contact.normal));
    }
    m_State.CommitPredictedFrame();
    // Makes the tree that BeginMove placed the current one, along with its stamp. Without a
    // BeginMove first, an outdated tree would be swapped in.
    std::swap(m_WorldTree, m_NextWorldTree);
    m_SphereStamp = m_StampCounter;
    UpdateBox();
    if (IsInOctree() && octree != nullptr)
        octree->UpdateObject(this, 7, 3);
    if (m_MeshInstance)
        m_MeshInstance->SetLocalTransform(m_State.m_Frame, true);
}

// Returns whether the contact was dealt with. The contact handlers send their impact reports back
// through this same virtual method, where an override can see them; here they match neither kind
// and give false, which ends the recursion.
bool CRigidCollisionBody::HandleContact(CCollisionInfo* info, IntersectionHit* contact)
{
    if (info == nullptr || contact == nullptr)
        return false;
    if (info->kind == COLLISION_INFO_STATIC) {
        ContactStatic(info, contact);
        return true;
    }
    if (info->kind == COLLISION_INFO_BODY) {
        ContactBody(info, contact);
        return true;
    }
    return false;
}

void CRigidCollisionBody::ContactStatic(CCollisionInfo* info, IntersectionHit* contact)
{
    // With no linked body, friction is measured against a surface that stands still.
    m_LinkedBody = nullptr;
    m_ContactMaterial = info->material;
    // Taken before the impulse changes the velocity, so that the report holds the speed of the
    // approach.
    const TVector3 before = m_State.m_Velocity;
    const PhysicsMaterial& surface = info->material ? *info->material : *GetPhysicsMaterial(PHYSICS_MATERIAL_CONCRETE);
    float j;
    // Several surfaces met in one move are solved together only when the body cannot turn;
    // otherwise the impulse acts at the single contact point.
    if (m_MoveNormals.size() > 1 && m_State.m_RotationLocked)
        j = MultiContactImpulse(m_State, m_MoveNormals.data(), m_MoveNormals.size(), surface);
    else
        j = StaticContactImpulse(m_State, contact->point, contact->normal, surface);
    s_Impact.SetImpact(j, before, contact->normal);
    HandleContact(&s_Impact, contact);
    if (info->owner != nullptr && info->owner != this) {
        // The surface's owner gets the same impulse with velocity and normal reversed, so each
        // side reads the impact from its own direction.
        s_Impact.velocity = -s_Impact.velocity;
        s_Impact.normal = -s_Impact.normal;
        info->owner->HandleContact(&s_Impact, contact);
    }
}

void CRigidCollisionBody::ContactBody(CCollisionInfo* info, IntersectionHit* contact)
{
    // The cast gives null both for a missing owner and for an owner of another type, and both are
    // ignored.
    auto* other = dynamic_cast<CRigidCollisionBody*>(info->owner);
    if (other == nullptr || other == this)
        return;
    // Has to be read before CollideBodies, which works on both states.
    const TVector3 relative = m_State.m_Velocity - other->m_State.m_Velocity;
    const float j = CollideBodies(m_State, other->m_State, contact->point, contact->normal);
    s_Impact.SetImpact(j, relative, contact->normal);
    // Only this side stores the link. ApplyContactForces uses it for the relative velocity and the
    // counterforce, IsResting to ask that both bodies are slow.
    m_LinkedBody = other;
    m_ContactMaterial = other->m_State.m_Material;
    HandleContact(&s_Impact, contact);
    s_Impact.velocity = -s_Impact.velocity;
    s_Impact.normal = -s_Impact.normal;
    other->HandleContact(&s_Impact, contact);
    if (!other->m_State.m_Fixed)
        other->m_Flags |= COLLIDE_PUSHABLE;
}

void CRigidCollisionBody::ApplyGravityAndDrag(float inverseDt)
{
    if (m_Model == nullptr || m_State.m_MassProperties == nullptr)
        return;
    const float m = m_State.m_MassProperties->mass;
    const TRigidBodyParameters& p = m_Model->m_Parameters;
    m_State.AddForce(p.gravity * m);
    const TVector3& v = m_State.m_Velocity;
    const float s = ApproxLength(v);
    if (s > 0.0f) {
        const float w = ApproxLength(Scaled(m_State.m_Frame.WorldToLocalDir(v), p.linearDrag));
        // Drag is weighted along the body's own axes but acts straight against v. With m = 2,
        // speed 10 and a drag of 0.5 on that axis, w is 5, k is 1 and the force is 10. The limit m
        // / dt is the force that just stops the body in one step; anything larger would turn it
        // back.
        const float k = w > s * inverseDt ? m * inverseDt : m * w / s;
        m_State.AddForce(v * -k);
    }
    const TVector3& l = m_State.m_AngularMomentum;
    const float a = ApproxLength(l);
    if (a > 0.0f) {
        const float e =
            ApproxLength(Scaled(m_State.m_Frame.WorldToLocalDir(m_State.m_AngularVelocity), p.angularDrag)) * m;
        // The same limit for spin: a / dt removes the whole angular momentum in one step and no
        // more.
        const float h = std::min(e, a * inverseDt);
        m_State.AddTorque(l * (-h / a));
    }
}

// Needs the gravity and drag already in m_Force, because the normal force is whatever part of
// m_Force presses into the surface (fn below 0).
void CRigidCollisionBody::ApplyContactForces(float dt)
{
    m_AtRest = false;
    const TVector3 n = m_Contact.normal;
    const TVector3 p = m_Contact.point;
    const float fn = m_State.m_Force.Dot(n);
    float normal = 0.0f;
    if (m_State.m_RotationLocked) {
        if (m_ContactObject == nullptr)
            return;
        normal = fn < 0.0f ? -fn : 0.0f;
    } else if (m_ContactObject != nullptr) {
        m_InContact = true;
        normal = fn < 0.0f ? -fn : 0.0f;
    } else {
        if (!m_InContact)
            return;
        // One more step of friction after the contact is lost.
        m_InContact = false;
        normal = m_NormalForce;
    }
    m_NormalForce = normal;
    if (!(normal > 0.0f))
        return;
    const PhysicsMaterial& own = m_State.m_Material ? *m_State.m_Material : *GetPhysicsMaterial(0);
    const PhysicsMaterial& other = m_ContactMaterial ? *m_ContactMaterial : *GetPhysicsMaterial(0);
    const float us = MixStaticFriction(other, own);
    const float ud = MixDynamicFriction(other, own);
    // Sliding is measured against the linked body's motion at the contact point, so riding along
    // with it does not count as sliding.
    TVector3 v = m_State.m_Velocity;
    if (m_LinkedBody != nullptr) {
        TVector3 linked;
        v -= m_LinkedBody->m_State.GetPointVelocity(linked, p);
    }
    const float vn = v.Dot(n);
    const TVector3 vt = v - n * vn;
    const float st = vt.Length();
    // With the pressing part cancelled, this is the force that tries to move the body along the
    // surface.
    const TVector3 applied = m_State.m_Force + n * normal;
    const float fa = applied.Length();
    const float m = m_State.m_MassProperties ? m_State.m_MassProperties->mass : 0.0f;
    TVector3 friction;
    // A body leaving the surface at 0.5 or more loses only its sliding speed and keeps vn; a
    // slower one is stopped and marked at rest.
    auto settle = [&] {
        if (vn >= 0.5f) {
            m_State.ApplyImpulse(vt * -m);
        } else {
            m_State.m_Velocity = TVector3();
            m_AtRest = true;
        }
    };
    if (st >= 1.0f) {
        const float g = std::min(ud * normal, st / dt);
        friction = vt * (-g / st);
    } else if (!(fa > 0.0f)) {
        settle();
    } else if (us * normal > fa) {
        // Static friction holds and cancels the applied force. With normal = 20 and us = 0.6 it
        // holds below 12, so fa = 8 stays put. At fa = 15 and ud = 0.5 the next branch gives a
        // friction of 10 and leaves 5 to start the slide.
        settle();
        friction = -applied;
    } else {
        friction = applied * (-ud * normal / fa);
    }
    TVector3 total = friction;
    // This method sets m_InContact only for bodies free to turn. In the extra step after a lost
    // contact the old normal force just sizes the friction and does not push.
    if (m_InContact)
        total += n * normal;
    // A rotation-locked body is not given the normal force, so friction alone would leave the
    // pressing part in m_Force; clearing leaves nothing to integrate.
    if (m_AtRest && m_State.m_RotationLocked)
        m_State.ClearForces();
    else
        m_State.AddForce(total);
    // The opposite force waits in the linked body until its own Step.
    if (m_LinkedBody != nullptr)
        m_LinkedBody->m_State.AddForce(-total);
    const float spin = n.Dot(m_State.m_AngularMomentum);
    // Spin about the normal is removed entirely below 0.5 and otherwise loses a tenth per call,
    // whatever dt is: 2 becomes 1.8.
    m_State.ApplyAngularImpulse(n * (std::fabs(spin) < 0.5f ? -spin : -0.1f * spin));
}

bool CRigidCollisionBody::IsBelowRestThresholds() const
{
    if (m_Model == nullptr)
        return false;
    const TRigidBodyParameters& p = m_Model->m_Parameters;
    // Written as a negated comparison so that a NaN speed does not count as rest. The limits are
    // strict: a restSpeed of 0 never lets the body rest.
    if (!(m_State.m_Velocity.LengthSquared() < p.restSpeed * p.restSpeed))
        return false;
    const TVector3 w = m_State.m_Frame.WorldToLocalDir(m_State.m_AngularVelocity);
    return std::fabs(w.x) < p.restSpin.x && std::fabs(w.y) < p.restSpin.y && std::fabs(w.z) < p.restSpin.z;
}

bool CRigidCollisionBody::IsResting() const
{
    if (m_State.m_Fixed)
        return true;
    // A contact is required, so a thrown body that is slow at the top of its flight keeps moving.
    return m_ContactObject != nullptr && IsBelowRestThresholds() &&
           (m_LinkedBody == nullptr || m_LinkedBody->IsBelowRestThresholds());
}

void CRigidCollisionBody::Step(COctree* octree, float dt)
{
    if (!(dt > 0.0f))
        return;
    // A fixed body gathers no speed while it waits to break loose: what touches it would see it falling.
    if (!m_State.m_Fixed) {
        ApplyGravityAndDrag(1.0f / dt);
        ApplyContactForces(dt);
        m_State.ApplyForces(dt);
    }
    // Also done for a fixed body, or the forces that linked bodies add to it would pile up while
    // it waits.
    m_State.ClearForces();
    if (!Finite(m_State.m_Velocity) || !Finite(m_State.m_AngularMomentum)) {
        // A broken step stops the body rather than spreading through the world.
        DebugPrintf("CRigidCollisionBody: motion is not finite, body stopped\n");
        m_State.m_Velocity = m_State.m_AngularMomentum = m_State.m_AngularVelocity = TVector3();
        return;
    }
    // Rest skips only the move. A body that is not fixed still integrates its forces each step, so
    // it moves again once it exceeds the thresholds.
    if (!IsResting())
        MoveAndCollide(octree, dt);
}
