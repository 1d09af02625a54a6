// The rescue helicopter: it waits on its pad until a wounded guest is given to it, climbs to cruise height, flies
// out at a fixed height above the ground, lifts the guest in, flies back, lands, treats the guest, sets it down
// healed beside the pad and rests. Fired, it puts down any guest it carries and flies off over the entrance.
#pragma once

#include "people/StaffMember.h"

#include <cstdint>
#include <string>

class CSkier;

enum EChopperSubState : int32_t {
    CHOPPER_ON_PAD = 0,
    CHOPPER_TAKE_OFF = 1,
    CHOPPER_CLIMB = 2,
    CHOPPER_FLY_OUT = 3,
    CHOPPER_LIFT_IN = 6,
    CHOPPER_FLY_BACK = 7,
    CHOPPER_LAND = 8,
    CHOPPER_TREAT = 9,
    CHOPPER_RELEASE = 10,
    CHOPPER_CLIMB_AWAY = 11,
    CHOPPER_FLY_AWAY = 12
};

constexpr int32_t CHOPPER_RECORD_VERSION = 1;
constexpr int32_t CHOPPER_PREVIEW_FRAME = 16;
// Height above the ground the helicopter flies at; the steps are units a tick.
constexpr float CHOPPER_FLIGHT_HEIGHT = 24.0f;
constexpr float CHOPPER_CLIMB_STEP = 15.0f / 67.5f;
constexpr float CHOPPER_OUT_FAST = 90.0f / 67.5f;
constexpr float CHOPPER_OUT_SLOW = 4.0f / 67.5f;
constexpr float CHOPPER_BACK_FAST = 80.0f / 67.5f;
constexpr float CHOPPER_BACK_SLOW = 10.0f / 67.5f;
constexpr float CHOPPER_SLOW_DISTANCE = 15.0f;
constexpr float CHOPPER_PICKUP_DISTANCE = 6.5f;
constexpr float CHOPPER_LANDING_DISTANCE = 5.0f;
constexpr float CHOPPER_AWAY_DISTANCE = 8.0f;
constexpr float CHOPPER_TREAT_STEP = 0.5f;
constexpr int32_t CHOPPER_REST_TICKS = 100;

class CChopperPatrol : public CStaffMember
{
public:
    CChopperPatrol();
    ~CChopperPatrol() override;

    bool Tick(CResortModel* layer) override;
    bool Work(CResortModel* layer, float tickMs) override;
    void PayWages(CResortModel* layer) override;
    std::string GetStatusText(int32_t line) const override;
    void Quit() override;
    void Init(CResortModel* layer, float x, float y, bool loading) override;
    float GetWagePerTick(const CResortModel* layer) const override;
    void WriteKind(CByteWriter& file) const override;
    bool ReadKind(CByteReader& file, CResortModel* layer) override;

    CSkier* GetPatient() const;
    // Steps along the flat direction and keeps the flight height above the ground under the new point.
    void FlyStep(float step);

    static int32_t NameCounter;

    int32_t m_RescueSkierId = 0;
    int32_t m_CruiseHeight = 0;
    TVector3 m_PickupPoint;
    TVector3 m_LandingPoint;
};

extern TAnimationNames CHOPPER_ANIMATION_NAMES;
