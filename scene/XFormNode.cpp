// Transform nodes: classification, world transforms and the animation slots.
#include "scene/XFormNode.h"

#include "core/Matrix.h"
#include "scene/AnimSequence.h"
#include "scene/KeyframeController.h"

#include <algorithm>
#include <cmath>

// Keeps a tree of nodes whose world transforms are computed lazily, and poses them from animation
// sequences. Changing a local or pose transform marks the node and its subtree out of date, and
// UpdateWorldTransform later rebuilds from the nearest current ancestor down. SetAnimation starts
// a sequence with an optional fade, AdvanceTime moves the clocks, and Animate turns those clocks
// into poses. Class words grow by adding bits, so OR-ing a parent's with a child's keeps the more
// general kind.
uint16_t CXFormNode::Classify(const COrientation& t)
{
    TMatrix m;
    t.GetMatrix(m);
    // Tested first, because a mirrored transform takes all five bits whatever its scale.
    if (m.IsMirrored())
        return 0x1F;
    switch (m.GetScaleKind(0.01f)) {
    case 2: return 0x0F;
    case 1: return 0x07;
    default: return t.IsIdentity() ? 0x01 : 0x03;
    }
}

void CXFormNode::InvalidateWorld()
{
    // A node that is out of date has only out-of-date descendants, since updating a child updates
    // its parent first. The walk can therefore stop here.
    if ((m_WorldClass & XFORM_ASSIGNED) == 0)
        return;
    m_WorldClass &= uint16_t(~XFORM_ASSIGNED);
    for (CXFormNode* c : m_Children)
        c->InvalidateWorld();
}

void CXFormNode::SetLocalTransform(const COrientation& transform, bool classify)
{
    m_Local = transform;
    InvalidateWorld();
    if (!classify) {
        // The earlier class bits are kept and the world transform waits for the next request.
        m_LocalClass |= XFORM_ASSIGNED;
        return;
    }
    m_LocalClass = Classify(transform);
    UpdateWorldTransform();
}

void CXFormNode::SetPoseTransform(const COrientation& transform, bool classify)
{
    m_Pose = transform;
    InvalidateWorld();
    if (!classify) {
        m_PoseClass |= XFORM_ASSIGNED;
        return;
    }
    m_PoseClass = Classify(transform);
    UpdateWorldTransform();
}

void CXFormNode::UpdateWorldTransform()
{
    if (m_WorldClass & XFORM_ASSIGNED)
        return;
    // Saved only on a real recomputation, so it holds the transform before the last change, not
    // necessarily the last frame's.
    m_PreviousWorld = m_World;
    COrientation l;
    m_Local.Compose(l, m_Pose);
    if (m_Parent != nullptr) {
        // The parent's transform and class word are both read below, so the parent has to be
        // current first.
        if ((m_Parent->m_WorldClass & XFORM_ASSIGNED) == 0)
            m_Parent->UpdateWorldTransform();
        m_WorldClass = uint16_t(m_Parent->m_WorldClass | m_LocalClass);
        m_Parent->m_World.Compose(m_World, l);
    } else {
        m_WorldClass = m_LocalClass;
        m_World = l;
    }
    m_WorldClass |= XFORM_ASSIGNED;
    // The scale is the longest axis: lengths of about 1, 2 and 3 give about 3. Unscaled nodes skip
    // the measuring.
    m_WorldScale = 1.0f;
    if (m_WorldClass & XFORM_SCALED) {
        for (int i = 0; i < 3; ++i)
            m_WorldScale =
                i == 0 ? ApproxLength(m_World.GetAxis(0)) : std::max(m_WorldScale, ApproxLength(m_World.GetAxis(i)));
    }
}

void CXFormNode::AddChild(CXFormNode* child, const COrientation& attachTransform)
{
    // Set before the local transform, because that call computes the world transform at once and
    // needs the new parent.
    child->m_Parent = this;
    child->SetLocalTransform(attachTransform, true);
    m_Children.push_back(child);
}

void CXFormNode::RemoveChild(CXFormNode* child)
{
    m_Children.erase(std::remove(m_Children.begin(), m_Children.end(), child), m_Children.end());
    if (child->m_Parent == this)
        child->m_Parent = nullptr;
}

bool CXFormNode::IsAnimated() const
{
    if (m_Anim.m_Controller != nullptr || m_Anim.m_Sequence != nullptr)
        return true;
    return std::any_of(m_Children.begin(), m_Children.end(), [](const CXFormNode* c) { return c->IsAnimated(); });
}

CNodeAnimController* CXFormNode::FindAnimController() const
{
    if (m_Anim.m_Controller != nullptr)
        return m_Anim.m_Controller;
    for (const CXFormNode* c : m_Children)
        if (CNodeAnimController* found = c->FindAnimController())
            return found;
    return nullptr;
}

void CXFormNode::SetAnimation(const CAnimSequence* sequence, float time, float fade, bool recurse,
                              const CXFormNode* skip)
{
    // The running sequence becomes the one faded from. Starting another fade midway drops the
    // older sequence.
    if (fade > 0.0f) {
        m_Anim.m_PreviousSequence = m_Anim.m_Sequence;
        m_Anim.m_PreviousTime = m_Anim.m_Time;
        m_Anim.m_FadeElapsed = 0.0f;
        // Stored as an inverse so that elapsed time times it is the blend weight: a fade of 0.5
        // gives 2, and after 0.25 the weight is 0.5. Zero means no fade.
        m_Anim.m_InverseFadeDuration = 1.0f / fade;
    } else {
        m_Anim.m_PreviousSequence = nullptr;
        m_Anim.m_PreviousTime = 0.0f;
        m_Anim.m_FadeElapsed = 0.0f;
        m_Anim.m_InverseFadeDuration = 0.0f;
    }
    m_Anim.m_Sequence = sequence;
    m_Anim.m_Time = time;
    if (recurse)
        for (CXFormNode* c : m_Children)
            if (c != skip)
                c->SetAnimation(sequence, time, fade, true, skip);
}

void CXFormNode::AdvanceTime(float dt)
{
    // Advances this node only; children are not visited here.
    m_Anim.m_Time += dt;
    if (m_Anim.m_InverseFadeDuration > 0.0f) {
        m_Anim.m_PreviousTime += dt;
        m_Anim.m_FadeElapsed += dt;
        if (m_Anim.m_FadeElapsed * m_Anim.m_InverseFadeDuration > 1.0f) {
            m_Anim.m_PreviousSequence = nullptr;
            m_Anim.m_PreviousTime = 0.0f;
            m_Anim.m_FadeElapsed = 0.0f;
            m_Anim.m_InverseFadeDuration = 0.0f;
        }
    }
}

void CXFormNode::SyncAnimation(const CXFormNode& other)
{
    // Copies clocks and fade progress but not the sequences, which each node must already have.
    m_Anim.m_Time = other.m_Anim.m_Time;
    m_Anim.m_PreviousTime = other.m_Anim.m_PreviousTime;
    m_Anim.m_FadeElapsed = other.m_Anim.m_FadeElapsed;
    m_Anim.m_InverseFadeDuration = other.m_Anim.m_InverseFadeDuration;
    for (CXFormNode* c : m_Children)
        c->SyncAnimation(other);
}

bool CXFormNode::ControllerTime(const CAnimSequence* sequence, float time, float& out) const
{
    if (sequence == nullptr) {
        out = time;
        return true;
    }
    const CAnimSequence* track = sequence->FindTrack(ANIM_KIND_TRANSFORM, 0);
    if (track == nullptr || m_Anim.m_Controller == nullptr)
        return false;
    // Goes from time to frames to controller keys: start frame 10 plus 0.5 at 30 frames per second
    // is frame 25, which at 0.1 per frame is key time 2.5.
    out = (float(track->m_StartFrame) + track->MapTime(time) * track->m_FramesPerSecond) *
          m_Anim.m_Controller->GetKeyTimePerFrame();
    return true;
}

void CXFormNode::Animate()
{
    if (m_Anim.m_Controller != nullptr) {
        float t = 0.0f;
        if (ControllerTime(m_Anim.m_Sequence, m_Anim.m_Time, t)) {
            COrientation pose;
            m_Anim.m_Controller->Evaluate(t, pose);
            float tp = 0.0f;
            // Blending needs a transform track in the old sequence too; otherwise the new pose is
            // used alone.
            if (m_Anim.m_Sequence != nullptr && m_Anim.m_PreviousSequence != nullptr &&
                m_Anim.m_InverseFadeDuration > 0.0f &&
                ControllerTime(m_Anim.m_PreviousSequence, m_Anim.m_PreviousTime, tp)) {
                COrientation previous;
                m_Anim.m_Controller->Evaluate(tp, previous);
                COrientation blended;
                blended.Interpolate(previous, pose, m_Anim.m_FadeElapsed * m_Anim.m_InverseFadeDuration);
                pose = blended;
            }
            SetPoseTransform(pose, false);
        }
    }
    for (CXFormNode* c : m_Children)
        c->Animate();
}

int IsAnimEventActive(const CAnimState& state, int32_t key)
{
    const CAnimSequence* s = state.m_Sequence;
    if (s == nullptr)
        return 0;
    // The records to search: the sequence itself, and for a group the records that belong to it.
    const CAnimSequenceList* list = s->m_List;
    uint32_t begin = s->m_Index, end = s->m_Index + 1;
    // For a group m_Extra counts the member records: index 5 with 3 members searches 5 to 8, cut
    // off at the list's end. For an event the same field is the key.
    if (list != nullptr && s->m_Kind == ANIM_KIND_GROUP)
        end = std::min<uint32_t>(list->GetCount(), s->m_Index + 1 + uint32_t(std::max(0, s->m_Extra)));
    if (list == nullptr)
        return 0;
    const auto& all = list->m_Sequences;
    for (uint32_t i = begin; i < end; ++i) {
        const CAnimSequence& e = all[i];
        if (e.m_Kind != ANIM_KIND_EVENT || e.m_Extra != key)
            continue;
        // The event's track is the first non-event record before it; an event with none has no window.
        int64_t k = int64_t(i) - 1;
        while (k >= int64_t(begin) && all[size_t(k)].m_Kind == ANIM_KIND_EVENT)
            --k;
        if (k < int64_t(begin))
            return 0;
        const CAnimSequence& track = all[size_t(k)];
        const float mapped = CAnimSequence::MapTime(state.m_Time, e.m_Mode, track.m_Duration, track.m_InverseDuration,
                                                    track.m_FramesPerSecond);
        // The window is half open: start 12 with length 4 covers frames 12 to 15.
        const int frame = int(mapped * track.m_FramesPerSecond) + track.m_StartFrame;
        return frame >= e.m_StartFrame && frame < e.m_StartFrame + e.m_Length ? 1 : 0;
    }
    return 0;
}
