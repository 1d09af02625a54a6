// The uniform face through which an AI controller (or any code) reads a drivable object's state and steers it.
// Vehicles and creatures implement it beside their bodies; it owns the controller that drives the object.
#pragma once

#include "core/Orientation.h"
#include "core/Vector3.h"
#include "objects/AIController.h"

#include <cstdint>
#include <memory>

class CGameObject;
class CInventory;
struct TInputEvent;

// SteerTowards flags.
constexpr uint32_t STEER_REVERSE = 0x1;
constexpr uint32_t STEER_BOOST = 0x2;
constexpr float MOVE_BY_ARRIVAL_RADIUS = 0.1f;

class CAIControlInterface
{
public:
    CAIControlInterface() = default;
    virtual ~CAIControlInterface();
    CAIControlInterface(const CAIControlInterface&) = delete;
    CAIControlInterface& operator=(const CAIControlInterface&) = delete;

    virtual CInventory* GetInventory() { return nullptr; }
    virtual const COrientation* GetFrame() { return nullptr; }
    virtual int32_t GetTeamId() { return -1; }
    virtual CGameObject* GetGameObject() { return nullptr; }
    // 1 - damage / maximum.
    virtual float GetHealth() { return 0.0f; }
    virtual float GetRadius() { return 0.0f; }
    virtual TVector3& GetVelocity(TVector3& out)
    {
        out = TVector3();
        return out;
    }
    virtual void Stop() {}
    virtual void SetMoveModeA() {}
    virtual void SetMoveModeB() {}
    virtual void SetMoveModeC() {}
    virtual void SetMoveModeD() {}
    virtual void StartActionA() {}
    virtual bool IsInActionA() { return false; }
    virtual bool IsInActionB() { return false; }
    virtual void StartActionB() {}
    virtual bool IsBusy() { return false; }
    virtual void SteerTowards(const TVector3& target, uint32_t flags, float throttle, float arrivalRadius) {}
    // Steers at a point offset from where the object is now; nothing without a frame.
    virtual void MoveBy(const TVector3& offset, uint32_t flags, float throttle);
    virtual void TurnTowards(const TVector3& point) {}
    virtual bool UseItemAt(int32_t itemType, const TVector3& aim) { return false; }
    virtual void HandleControlInput(const TInputEvent& event) {}
    virtual void Reserved() {}

    // Takes ownership; the previous controller is deleted.
    void SetController(std::unique_ptr<CAIController> controller) { m_Controller = std::move(controller); }
    CAIController* GetController() const { return m_Controller.get(); }
    // Runs the controller, if there is one (the object calls it every update while it is alive).
    void UpdateController(float dt);

private:
    std::unique_ptr<CAIController> m_Controller;
};
