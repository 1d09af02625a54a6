// The tour vehicle: takes up to six guests waiting at its building aboard, drives them to a random treeless
// spot of the mountain, brings them back and lets them off near the building. Passengers ride at the
// vehicle's position.
#pragma once

#include "people/StaffMember.h"

#include <cstdint>
#include <vector>

enum ETourSubState : int32_t {
    TOUR_BOARD = 0,
    TOUR_DROP_OFF = 1,
    TOUR_PARK = 2,
    TOUR_DRIVE_OUT = 3,
    TOUR_RETURN = 4,
    TOUR_CHOOSE = 5,
    TOUR_PLAN_BACK = 6
};

constexpr int32_t TOUR_RECORD_VERSION = 0;
constexpr int32_t TOUR_PREVIEW_FRAME = 13;
constexpr int32_t TOUR_MESH_SLOT = 29;
constexpr size_t TOUR_MAX_PASSENGERS = 6;
// Units per tick per millisecond of tick the vehicle drives (the avalanche snowmobile's pace).
constexpr float TOUR_DRIVE_RATE = 0.02f;
constexpr float TOUR_DESTINATION_REACH = 20.0f;
// Passengers get off this near the building, before the vehicle parks.
constexpr float TOUR_RELEASE_REACH = 60.0f;

class CSnowmobileTour : public CStaffMember
{
public:
    CSnowmobileTour();
    ~CSnowmobileTour() override;

    bool Work(CResortModel* layer, float tickMs) override;
    std::string GetStatusText(int32_t line) const override;
    void Init(CResortModel* layer, float x, float y, bool loading) override;
    void Quit() override;
    float GetWagePerTick(const CResortModel* layer) const override;
    void GetWorkPoint(TVector3& out, CCorvaneElement* element) const override { out.Set(0.0f, 0.0f, 0.0f); }
    void WriteKind(CByteWriter& file) const override;
    bool ReadKind(CByteReader& file, CResortModel* layer) override;

    // Takes aboard, while seats are free, the guests waiting at the home building.
    void PickUpPassengers();
    // Steers toward the drive point and moves; true when the path's end is nearer than radius.
    bool DriveToward(float tickMs, float radius);
    // Every passenger still a guest at the vehicle's position; the ones gone are dropped.
    void CarryPassengers();
    // Every passenger back to deciding what to do; none aboard after.
    void ReleasePassengers();

    static int32_t NameCounter;

    TVector3 m_DrivePoint;
    // Element ids: a guest who leaves the resort while aboard is only looked up, never touched.
    std::vector<int32_t> m_Passengers;
};
