// The snowmobile patrol: given a wounded guest by the guest's call for help, it drives to within 20 units, walks
// over, treats the guest where it lies until the injury has gone, walks back and drives home. It rides the
// avalanche control's vehicle (its fields, steering and drawing).
#pragma once

#include "people/AvalancheControlGuy.h"

#include <cstdint>
#include <string>

class CSkier;

enum ESnowmobilePatrolSubState : int32_t {
    SNOWMOBILE_PATROL_WAIT = 0,
    SNOWMOBILE_PATROL_PLAN = 1,
    SNOWMOBILE_PATROL_DRIVE = 2,
    SNOWMOBILE_PATROL_DISMOUNT = 3,
    SNOWMOBILE_PATROL_WALK_OUT = 4,
    SNOWMOBILE_PATROL_TREAT = 5,
    SNOWMOBILE_PATROL_WALK_BACK = 6,
    SNOWMOBILE_PATROL_MOUNT = 7,
    SNOWMOBILE_PATROL_PLAN_HOME = 8,
    SNOWMOBILE_PATROL_DRIVE_HOME = 9
};

constexpr int32_t SNOWMOBILE_PATROL_RECORD_VERSION = 1;
constexpr int32_t SNOWMOBILE_PATROL_PREVIEW_FRAME = 13;
// Injury healed per millisecond of tick (0.0066 a tick at 33 ms).
constexpr float SNOWMOBILE_PATROL_TREAT_RATE = 0.0002f;
constexpr float SNOWMOBILE_PATROL_PARK_DISTANCE = 20.0f;

class CSnowmobilePatrol : public CAvalancheControlGuy
{
public:
    CSnowmobilePatrol();
    ~CSnowmobilePatrol() override;

    bool Work(CResortModel* layer, float tickMs) override;
    std::string GetStatusText(int32_t line) const override;
    void Init(CResortModel* layer, float x, float y, bool loading) override;
    bool LeaveResort(CResortModel* layer) override;
    void Quit() override;
    void ReleaseClaim() override {}
    float GetWagePerTick(const CResortModel* layer) const override;
    void GetWorkPoint(TVector3& out, CCorvaneElement* element) const override { out = TVector3(); }
    void WriteKind(CByteWriter& file) const override;
    bool ReadKind(CByteReader& file, CResortModel* layer) override;

    // The guest being rescued, null when none or gone.
    CSkier* GetPatient() const;
    // Lets the patient go (it may call for help again) and forgets it.
    void DropPatient();

    static int32_t NameCounter;

    int32_t m_RescueSkierId = 0;
};

extern TAnimationNames SNOWMOBILE_PATROL_ANIMATION_NAMES;
