// The marker of what the player's view points at: every half second it picks the object under the pointer, holds
// it for up to 4 s, follows its box and reads its health. The session manager owns and ticks it.
#pragma once

#include "core/BoundedObject.h"
#include "net/SessionManager.h"

#include <cstdint>

class CCamera;
class CGameWorld;

constexpr float VIEW_TARGET_PICK_INTERVAL = 0.5f;
constexpr float VIEW_TARGET_HOLD_TIME = 4.0f;
constexpr float VIEW_TARGET_PICK_RANGE = 100.0f;
constexpr uint32_t VIEW_TARGET_PICK_MASK = 0x200000;

class CViewTargetMarker : public IViewTargetMarker, public CBoundedObject
{
public:
    explicit CViewTargetMarker(CGameWorld* world) : m_World(world) {}

    // With the world's current camera.
    void Tick(float dt) override;
    void Update(float dt, const CCamera* camera);
    void Pick(const CCamera* camera);

    CGameWorld* m_World;
    int32_t m_TargetId = 0;
    int32_t m_PreviousTargetId = 0;
    CBoundedObject* m_HitObject = nullptr;
    float m_PickTimer = 0.0f;
    float m_HoldTimer = 0.0f;
    float m_TargetHealth = 0.0f; // damage / maximum
    bool m_Locked = false;
};
