// The one movement step of the physics. The candidate list of a move is one octree query over the motion's bounds,
// reused by its sub-moves, cut-back sweeps and retries.
#include "physics/ActiveCollisionObject.h"

#include "core/DebugPrintf.h"
#include "core/Octree.h"
#include "physics/CollisionInfo.h"

#include <cmath>
#include <deque>

namespace {

// One touched candidate with its own copy of the hit, because the motion's hit is reset before the
// next candidate is tested.
struct THitEntry
{
    CCollisionObject* object;
    IntersectionHit hit;
};

// The working state of every mover, held in one instance, so nested moves see and change each
// other's values. The candidate cache belongs to one owner and one box at a time.
struct TMoveShared
{
    bool cacheValid = false;
    const CActiveCollisionObject* cacheOwner = nullptr;
    TBox cacheBox;
    std::vector<CBoundedObject*> candidates;
    // Advanced once per new move. An object whose m_HandledStamp equals it has already been
    // notified in this move; a push runs at depth 1 and so shares the stamp of its pusher.
    int32_t stamp = 0;
    std::vector<THitEntry> hits;
    // Each nested move (sub-moves, pushes) works on its own copy of the candidates; the copies are kept for the
    // next moves, so a move allocates nothing once they have grown. A deque keeps them in place as it grows.
    std::deque<std::vector<CBoundedObject*>> copies;
    size_t nesting = 0;
};

// Takes the next nesting level's copy for the length of one MoveAndCollide call.
class CCandidateCopy
{
public:
    explicit CCandidateCopy(TMoveShared& shared) : m_Shared(shared)
    {
        // Grows only when this nesting level is reached for the first time. Outer levels still
        // hold pointers to their lists, which appending to a deque leaves valid.
        if (shared.copies.size() <= shared.nesting)
            shared.copies.emplace_back();
        m_List = &shared.copies[shared.nesting++];
    }
    ~CCandidateCopy() { --m_Shared.nesting; }
    CCandidateCopy(const CCandidateCopy&) = delete;
    CCandidateCopy& operator=(const CCandidateCopy&) = delete;
    std::vector<CBoundedObject*>& List() { return *m_List; }

private:
    TMoveShared& m_Shared;
    std::vector<CBoundedObject*>* m_List;
};

TMoveShared& Shared()
{
    static TMoveShared shared;
    return shared;
}

// Accepts whatever BeginMove returned: null and shared instances are left alone, so callers need
// not tell them apart.
void DeleteMotion(GenericIntersection* motion)
{
    if (motion != nullptr && (motion->m_Flags & INTERSECT_SHARED_INSTANCE) == 0)
        delete motion;
}

float MotionLength(GenericIntersection* motion)
{
    TVector3 d;
    motion->GetDirection(d);
    return d.Length();
}

} // namespace

CActiveCollisionObject::CActiveCollisionObject()
{
    m_Contact.point = {50, 50, 50};
    m_Contact.normal = {1, 0, 0};
}

int32_t CActiveCollisionObject::GetMoveStamp() { return Shared().stamp; }

// Sweeps dt once. A free sweep is committed whole; a blocked one is answered, and the time left
// goes to a recursive call one depth lower, until depth 0 gives up.
bool CActiveCollisionObject::MoveAndCollide(COctree* octree, float dt, bool pushed, unsigned depth,
                                            CCollisionObject* previous)
{
    TMoveShared& shared = Shared();
    if (pushed)
        m_PushedTime += dt;
    else
        m_PushedTime = 0.0f;
    // Sub-moves and pushes come in below this depth, so they keep the stamp and add to the same
    // contact lists.
    if (depth == MOVE_START_DEPTH) {
        m_ContactObject = nullptr;
        ++shared.stamp;
        shared.cacheValid = false;
        shared.cacheOwner = this;
        m_MoveContacts.clear();
        m_MoveNormals.clear();
    }
    GenericIntersection* motion = BeginMove(dt);
    if (motion == nullptr)
        return true;
    m_CurrentMotion = motion;
    const float length = MotionLength(motion);
    TBox bounds;
    motion->GetBounds(bounds);
    // The comparison is negated so that a NaN length is refused too. An infinite or NaN bound
    // makes the whole sum non-finite, so one test covers all six.
    if (!(length <= MOVE_LONGEST) ||
        !std::isfinite(bounds.min.x + bounds.min.y + bounds.min.z + bounds.max.x + bounds.max.y + bounds.max.z)) {
        DebugPrintf("MoveAndCollide: a motion of length %g refused\n", double(length));
        m_CurrentMotion = nullptr;
        DeleteMotion(motion);
        return false;
    }

    // A sub-move that stays within the grown box reuses the list. Pushing another object makes
    // that object the cache owner, so the pusher queries again afterwards and gets a fresh list.
    if (!(shared.cacheValid && shared.cacheOwner == this && shared.cacheBox.Contains(bounds))) {
        shared.candidates.clear();
        shared.cacheValid = true;
        shared.cacheOwner = this;
        shared.cacheBox = bounds;
        shared.cacheBox.Grow(MOVE_QUERY_MARGIN);
        if (octree != nullptr) {
            // The mover drops its own collidable bit while the query filters by that bit, so that
            // it does not list itself. The bit is put back only if it was set before.
            const bool own = (m_Flags & COLLIDE_COLLIDABLE) != 0;
            m_Flags &= ~COLLIDE_COLLIDABLE;
            octree->QueryBox(shared.cacheBox, &shared.candidates, COLLIDE_COLLIDABLE);
            if (own)
                m_Flags |= COLLIDE_COLLIDABLE;
            // Only collision objects take part: sorted out once for the move rather than in every sweep.
            std::erase_if(shared.candidates,
                          [](CBoundedObject* object) { return dynamic_cast<CCollisionObject*>(object) == nullptr; });
        }
    }
    // The list is copied: pushing another object reuses (and refills) the shared one.
    CCandidateCopy copy(shared);
    copy.List().assign(shared.candidates.begin(), shared.candidates.end());
    const std::vector<CBoundedObject*>& candidates = copy.List();

    if (!FindContacts(motion, candidates, shared.stamp)) {
        EndMove(octree, motion);
        m_CurrentMotion = nullptr;
        DeleteMotion(motion);
        return true;
    }
    // Meeting the same pushable object again means it is in the way: it is moved for this dt
    // first, then the sweep is retried. The retry passes a null previous, so it cannot push again
    // at once and recurse without end. A pushed mover does not push others in turn.
    if (m_ContactObject == previous && previous != nullptr && !pushed) {
        DeleteMotion(motion);
        m_CurrentMotion = nullptr;
        if (auto* active = dynamic_cast<CActiveCollisionObject*>(m_ContactObject))
            active->MoveAndCollide(octree, dt, true, 1, nullptr);
        return MoveAndCollide(octree, dt, false, depth, nullptr);
    }
    // From here t is time, not a fraction: the part of dt spent before the contact.
    float t = m_Contact.t * dt;
    if ((m_Flags & COLLIDE_SUB_STEP) != 0 && length != 0.0f) {
        // The time needed to cover MOVE_CUT_BACK. With length 2 and dt 0.1 it is 0.0025, so a
        // contact at fraction 0.5 gives t = 0.05 - 0.0025 = 0.0475, and 0.0525 is left for the
        // next sub-move.
        const float cut = MOVE_CUT_BACK / length * dt;
        t -= cut;
        while (t > 0.0f) {
            DeleteMotion(motion);
            motion = BeginMove(t);
            m_CurrentMotion = motion;
            // Too short to be worth committing: the object stays put and the whole dt is left
            // over.
            if (motion == nullptr || MotionLength(motion) < 0.005f) {
                t = 0.0f;
                break;
            }
            // The shorter sweep must not move the contact the full sweep found.
            const CCollisionObject* contactObject = m_ContactObject;
            const IntersectionHit contact = m_Contact;
            if (!FindContacts(motion, candidates, shared.stamp)) {
                m_ContactObject = const_cast<CCollisionObject*>(contactObject);
                m_Contact = contact;
                EndMove(octree, motion);
                break;
            }
            // The new fraction refers to the shorter sweep, hence the factor t. As it is at most
            // 1, t shrinks by at least cut on each pass and the loop ends.
            t = m_Contact.t * t - cut;
        }
        // A contact nearer than the cut-back makes t negative, which would hand the next sub-move
        // more time than dt.
        if (t < 0.0f)
            t = 0.0f;
    }
    DeleteMotion(motion);
    m_CurrentMotion = nullptr;
    // Recorded before the response, so a handler finds this contact in both lists at the same
    // index.
    m_MoveContacts.push_back(m_ContactObject);
    m_MoveNormals.push_back(m_Contact.normal);
    if (CCollisionInfo* info = m_ContactObject->GetCollisionInfo(this))
        HandleContact(info, &m_Contact);
    if (depth > 0) {
        // Only a pair that is pushable on both sides becomes the new previous. Otherwise the older
        // one is carried on, so touching a wall in between does not cancel a push.
        CCollisionObject* nextPrevious =
            ((m_Flags & COLLIDE_PUSHABLE) != 0 && (m_ContactObject->m_Flags & COLLIDE_PUSHABLE) != 0) ? m_ContactObject
                                                                                                      : previous;
        return MoveAndCollide(octree, dt - t, pushed, depth - 1, nextPrevious);
    }
    if (pushed)
        m_PushedTime -= dt - t;
    else
        OnMoveExhausted();
    return false;
}

// Works in two passes because candidates come in no order of distance: the first collects hits and
// finds the nearest blocker, the second notifies what lies no farther. With a hit at 0.7 followed
// by a blocker at 0.3, the first is collected but never notified.
bool CActiveCollisionObject::FindContacts(GenericIntersection* motion, const std::vector<CBoundedObject*>& candidates,
                                          int32_t stamp)
{
    std::vector<THitEntry>& hits = Shared().hits;
    hits.clear();
    const bool blocking = (m_Flags & COLLIDE_BLOCKING) != 0;
    CCollisionObject* best = nullptr;
    IntersectionHit bestHit;
    for (CBoundedObject* bounded : candidates) {
        auto* candidate = static_cast<CCollisionObject*>(bounded);
        if (candidate == nullptr || candidate == this)
            continue;
        // Notified once a move; but what blocked an earlier sub-move still blocks the later ones, or a body that
        // is still approaching it after the impulse would move into it.
        if (candidate->m_HandledStamp == stamp && !(blocking && candidate->GetCollisionInfo(this) != nullptr))
            continue;
        motion->ResetHit();
        if (!candidate->TestIntersection(motion))
            continue;
        // Either side can refuse the pair. The stamp spares later sub-moves the question, unless
        // the candidate has an info for a blocking mover, which is tested and asked again.
        if ((m_Flags & COLLIDE_FILTERED) != 0 && (candidate->m_Flags & COLLIDE_FILTERED) != 0 &&
            (!CanCollideWith(candidate) || !candidate->CanCollideWith(this))) {
            candidate->m_HandledStamp = stamp;
            continue;
        }
        if (blocking) {
            // Of two blockers at the same t the first one found stays.
            if (!(motion->m_Hit.t < bestHit.t))
                continue;
            if (candidate->GetCollisionInfo(this) != nullptr) {
                best = candidate;
                bestHit = motion->m_Hit;
            }
        }
        hits.push_back({candidate, motion->m_Hit});
    }
    // Goes by index and copies the entry, since the vector is shared and a handler that starts
    // another sweep would clear it.
    for (size_t i = 0; i < hits.size(); ++i) {
        THitEntry entry = hits[i];
        if (entry.hit.t > bestHit.t || entry.object->m_HandledStamp == stamp)
            continue;
        // Infos pass both ways: the object's secondary ones to the mover, then the mover's
        // secondary and main ones to the object. The blocker's main info is left to
        // MoveAndCollide, which hands it over after the cut-back.
        if ((entry.object->m_Flags & COLLIDE_OFFERS_INFOS) != 0)
            for (CCollisionInfo* info : entry.object->m_SecondaryInfos)
                HandleContact(info, &entry.hit);
        for (CCollisionInfo* info : m_SecondaryInfos)
            entry.object->HandleContact(info, &entry.hit);
        if ((entry.object->m_Flags & COLLIDE_RECEIVES_INFO) != 0)
            if (CCollisionInfo* info = GetCollisionInfo(entry.object))
                entry.object->HandleContact(info, &entry.hit);
        entry.object->m_HandledStamp = stamp;
    }
    if (best == nullptr)
        return false;
    m_Contact = bestHit;
    m_ContactObject = best;
    if (blocking)
        return true;
    HandleContact(best->GetCollisionInfo(this), &m_Contact);
    return false;
}
