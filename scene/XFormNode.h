// A node of a transform hierarchy: local placement, animation pose, cached world transform and animation state.
#pragma once

#include "core/Orientation.h"

#include <cstdint>
#include <vector>

class CAnimSequence;
class CNodeAnimController;

// Class bits of the local, pose and world class words.
constexpr uint16_t XFORM_ASSIGNED = 0x01; // in the world class: the world transform is up to date
constexpr uint16_t XFORM_NOT_IDENTITY = 0x02;
constexpr uint16_t XFORM_SCALED = 0x04;
constexpr uint16_t XFORM_UNEQUAL_SCALE = 0x08;
constexpr uint16_t XFORM_MIRRORED = 0x10;

struct CAnimState
{
    CNodeAnimController* m_Controller = nullptr;
    const CAnimSequence* m_Sequence = nullptr;
    float m_Time = 0.0f;
    const CAnimSequence* m_PreviousSequence = nullptr;
    float m_PreviousTime = 0.0f;
    float m_FadeElapsed = 0.0f;
    float m_InverseFadeDuration = 0.0f;
};

// 1 when the event record with that key of the state's sequence covers the state's current frame, else 0.
int IsAnimEventActive(const CAnimState& state, int32_t key);

class CXFormNode
{
public:
    uint16_t m_LocalClass = XFORM_ASSIGNED;
    uint16_t m_WorldClass = 0;
    uint16_t m_PoseClass = XFORM_ASSIGNED;
    COrientation m_Local;
    COrientation m_Pose;
    CXFormNode* m_Parent = nullptr;
    std::vector<CXFormNode*> m_Children;
    COrientation m_World;
    float m_WorldScale = 1.0f;
    COrientation m_PreviousWorld;
    CAnimState m_Anim;

    CXFormNode() = default;
    CXFormNode(const CXFormNode&) = delete;
    CXFormNode& operator=(const CXFormNode&) = delete;
    // Nodes never own their children: instances and bone arrays free them.
    virtual ~CXFormNode() = default;

    virtual void SetPoseTransform(const COrientation& transform, bool classify);
    virtual void SetLocalTransform(const COrientation& transform, bool classify);
    virtual void Animate();
    virtual void SyncAnimation(const CXFormNode& other);
    virtual void AdvanceTime(float seconds);
    virtual void SetAnimation(const CAnimSequence* sequence, float time, float fadeSeconds, bool recurse,
                              const CXFormNode* skip);

    void UpdateWorldTransform();
    const COrientation& GetWorldTransform()
    {
        UpdateWorldTransform();
        return m_World;
    }
    float GetWorldScale() const { return m_WorldScale; }
    const COrientation& GetPreviousWorldTransform() const { return m_PreviousWorld; }
    void AddChild(CXFormNode* child, const COrientation& attachTransform);
    void RemoveChild(CXFormNode* child);
    bool IsTranslationOnly() const { return (m_WorldClass & XFORM_NOT_IDENTITY) == 0; }
    bool IsAnimated() const;
    CNodeAnimController* FindAnimController() const;
    // Clears the up-to-date bit here and in every descendant that has it.
    void InvalidateWorld();

    // The class word of a transform: 0x01, 0x03, 0x07, 0x0F or 0x1F.
    static uint16_t Classify(const COrientation& transform);

protected:
    // The controller time of a sequence's first transform track at a running time, or the time itself without a
    // sequence; false when the sequence has no transform track.
    bool ControllerTime(const CAnimSequence* sequence, float time, float& out) const;
};
