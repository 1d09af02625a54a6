// The mechanic: picks the structure, lift or jump that needs him most, claims it so no colleague takes it too,
// walks to its maintenance point, puts his tool box down and repairs it a hundredth a tick while the resort pays;
// with nothing to do he walks home and relaxes.
#pragma once

#include "people/StaffMember.h"

#include <cstdint>
#include <vector>

enum EMaintenanceSubState : int32_t {
    MAINTENANCE_CHOOSE = 0,
    MAINTENANCE_WALK = 1,
    MAINTENANCE_PUT_DOWN = 2,
    MAINTENANCE_FIX = 3,
    MAINTENANCE_RELAX = 4
};

// The worker's motions by slot.
constexpr int32_t MAINTENANCE_ANIM_WALK = 12;
constexpr int32_t MAINTENANCE_ANIM_PUT_DOWN = 14;
constexpr int32_t MAINTENANCE_ANIM_FIX = 15;
constexpr int32_t MAINTENANCE_ANIM_IDLE = 56;
constexpr int32_t MAINTENANCE_RECORD_VERSION = 3;
constexpr int32_t MAINTENANCE_RELAX_TICKS = 150;
constexpr int32_t MAINTENANCE_PREVIEW_FRAME = 16;
// Facilities in this good a condition are left alone; from the second one on a facility counts as worn only.
constexpr float MAINTENANCE_GOOD_CONDITION = 0.92f;
constexpr float MAINTENANCE_WORN_CONDITION = 0.85f;

class CMaintenanceGuy : public CStaffMember
{
public:
    CMaintenanceGuy();
    ~CMaintenanceGuy() override;

    int32_t FindWork() override;
    bool Work(CResortModel* layer, float tickMs) override;
    void GetWorkPoint(TVector3& out, CCorvaneElement* element) const override;
    std::string GetStatusText(int32_t line) const override;
    void Quit() override;
    void Init(CResortModel* layer, float x, float y, bool loading) override;
    void ReleaseClaim() override;
    float GetWagePerTick(const CResortModel* layer) const override;
    void WriteKind(CByteWriter& file) const override;
    bool ReadKind(CByteReader& file, CResortModel* layer) override;

    // The score FindWork ranks a facility by (lowest wins): need, last job, serviced, broken, distance.
    float ScoreJob(CCorvaneElement* facility, float condition, bool broken, bool serviced) const;

    // The facilities claimed by all mechanics (element ids).
    static const std::vector<int32_t>& GetClaims();
    static void ClearClaims();
    static int32_t NameCounter;

    int32_t m_ClaimedId = 0;
    bool m_AtDestination = true;
};

extern TAnimationNames WORKER_ANIMATION_NAMES;
