// A collision object that moves: MoveAndCollide sweeps one step of its motion through the octree, advances to just
// before the nearest blocking contact, lets both sides respond and spends the rest of the step in sub-moves.
#pragma once

#include "physics/CollisionObject.h"

#include <vector>

class COctree;

// A move is at most this many sweeps deep (depths 4 to 0), plus the cut-back sweeps of sub-stepping movers.
constexpr unsigned MOVE_START_DEPTH = 4;
// A sub-stepping mover stops this far short of a contact.
constexpr float MOVE_CUT_BACK = 0.05f;
// Candidate boxes are the motion's bounds grown by this on every side.
constexpr float MOVE_QUERY_MARGIN = 0.2f;
// A sweep longer than this (or not finite) is refused: nothing in the world moves that far in one step.
constexpr float MOVE_LONGEST = 1000.0f;

class CActiveCollisionObject : public CCollisionObject
{
public:
    // Time of moves made while being pushed (0 after every unpushed move).
    float m_PushedTime = 0.0f;
    // The blocking object of the last contact, and where and how it was met (t: fraction of the swept motion).
    CCollisionObject* m_ContactObject = nullptr;
    IntersectionHit m_Contact;
    // The swept volume of the sub-move under way.
    GenericIntersection* m_CurrentMotion = nullptr;
    // One entry per contact handled in this move, and its normal.
    std::vector<CCollisionObject*> m_MoveContacts;
    std::vector<TVector3> m_MoveNormals;

    CActiveCollisionObject();

    // The swept volume of moving for dt: allocated for the call, or a shared instance carrying
    // INTERSECT_SHARED_INSTANCE (never deleted).
    virtual GenericIntersection* BeginMove(float dt) = 0;
    // Commits the end of the motion.
    virtual void EndMove(COctree* octree, GenericIntersection* motion) = 0;
    virtual void OnMoveExhausted() {}

    // True when the motion ended without a blocking contact, false when the sub-moves ran out or the motion was
    // refused (not finite or longer than MOVE_LONGEST: the object stays where it is). A new move starts at depth
    // MOVE_START_DEPTH.
    bool MoveAndCollide(COctree* octree, float dt, bool pushed = false, unsigned depth = MOVE_START_DEPTH,
                        CCollisionObject* previous = nullptr);
    // True when a blocking contact was found (then in m_ContactObject and m_Contact); notifies what was touched.
    // The candidates are collision objects (or null), as MoveAndCollide's list holds them.
    bool FindContacts(GenericIntersection* motion, const std::vector<CBoundedObject*>& candidates, int32_t stamp);

    // The stamp of the move under way (one per new move, shared by every mover).
    static int32_t GetMoveStamp();
};
