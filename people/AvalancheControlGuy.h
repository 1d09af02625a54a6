// The avalanche-control driver: rides his snowmobile from his building to within range of the most dangerous
// unclaimed avalanche-prone cell, walks a few steps toward it, fires a mortar that clears the danger around the
// impact, lets the snow settle, walks back and takes the next cell or drives home.
#pragma once

#include "people/StaffMember.h"
#include "world/AvalancheQuery.h"

#include <cstdint>
#include <vector>

class CQuadBucket;

enum EAvalancheSubState : int32_t {
    AVALANCHE_WAIT = 0,
    AVALANCHE_CHOOSE = 1,
    AVALANCHE_PLAN = 2,
    AVALANCHE_DRIVE = 3,
    AVALANCHE_DISMOUNT = 4,
    AVALANCHE_WALK_OUT = 5,
    AVALANCHE_FIRE = 6,
    AVALANCHE_IMPACT = 7,
    AVALANCHE_SETTLE = 8,
    AVALANCHE_PUT_AWAY = 9,
    AVALANCHE_WALK_BACK = 10,
    AVALANCHE_MOUNT = 11,
    AVALANCHE_PLAN_HOME = 12,
    AVALANCHE_DRIVE_HOME = 13
};

constexpr int32_t AVALANCHE_RECORD_VERSION = 2;
constexpr int32_t AVALANCHE_PREVIEW_FRAME = 13;
constexpr int32_t AVALANCHE_WAIT_TICKS = 150;
constexpr int32_t AVALANCHE_SETTLE_TICKS = 120;
// A cell above this danger is taken at once (the avalanche query's dangerous slope); the best cell must be above
// the least.
constexpr float AVALANCHE_URGENT_DANGER = DANGEROUS_SLOPE;
constexpr float AVALANCHE_LEAST_DANGER = 0.25f;
// Units per tick per millisecond of tick the snowmobile drives (0.66 a tick at 33 ms).
constexpr float AVALANCHE_DRIVE_RATE = 0.02f;

class CAvalancheControlGuy : public CStaffMember
{
public:
    CAvalancheControlGuy();
    ~CAvalancheControlGuy() override;
    // For the kinds that ride the same vehicle (its fields, steering and drawing).
    explicit CAvalancheControlGuy(int32_t staffType);

    bool Work(CResortModel* layer, float tickMs) override;
    bool Draw(CMeshRenderer* renderContext) override;
    bool DrawOverlay(CMeshRenderer* renderContext, SurfaceInfo* target, int32_t shadeLevel) override;
    std::string GetStatusText(int32_t line) const override;
    void Init(CResortModel* layer, float x, float y, bool loading) override;
    bool LeaveResort(CResortModel* layer) override;
    void ReleaseClaim() override;
    float GetWagePerTick(const CResortModel* layer) const override;
    void WriteKind(CByteWriter& file) const override;
    bool ReadKind(CByteReader& file, CResortModel* layer) override;

    // The prone cell most in need of shelling that no colleague has claimed; none when none is dangerous enough.
    CQuadBucket* FindTarget() const;
    // The 7 x 7 cells around the target: danger (i^2 + j^2) x 0.01, none at the centre.
    void ClearDanger();
    // Steers toward the drive point and moves; true when the path's end is nearer than radius.
    bool DriveToward(float tickMs, float radius);
    // The seat on the vehicle placed at the position and heading.
    void PlaceRider();
    // The rider gets off and stands one unit from the vehicle toward the point, facing it.
    void StepOffToward(CResortModel* layer, const TVector3& point);

    static bool IsShellingActive();
    static const std::vector<int32_t>& GetClaimedCells();
    static void ClearClaims();
    static int32_t NameCounter;

protected:
    // The kind's rider and vehicle meshes, motions and name, the seat found on the vehicle; a new rider sits on it.
    void InitRide(CResortModel* layer, float x, float y, bool loading, int32_t riderSlot, int32_t vehicleSlot,
                  const TAnimationNames* names, const char* namePrefix, int32_t& nameCounter);

public:
    CQuadBucket* m_TargetCell = nullptr;
    TVector3 m_DrivePoint;
    uint8_t m_ReservedFlag = 0;
    TVector3 m_ReservedPoint;
    int32_t m_VehicleSlot = -1;
    TVector3 m_SeatPoint;
    TVector3 m_RiderPosition;
    TVector3 m_RiderFacing{1.0f, 0.0f, 0.0f};
};

// The shelling flag: the overhead view is redrawn every frame while it is up.
bool IsAvalancheShellingActive();
extern TAnimationNames AVALANCHE_RIDER_ANIMATION_NAMES;
