// The sanitation worker: rests at his building, walks to the nearest dirty cell (litter or yellow snow) within
// 400 units that no colleague is heading for, sweeps it clean and looks for the next; with nothing left he walks
// home.
#pragma once

#include "people/StaffMember.h"

#include <cstdint>

class CQuadBucket;

enum ESanitationSubState : int32_t {
    SANITATION_REST = 0,
    SANITATION_CHOOSE = 1,
    SANITATION_WALK = 2,
    SANITATION_SWEEP = 3,
    SANITATION_GO_HOME = 4,
    SANITATION_WALK_HOME = 5
};

constexpr int32_t SANITATION_RECORD_VERSION = 1;
constexpr int32_t SANITATION_PREVIEW_FRAME = 16;
constexpr int32_t SANITATION_MESH_SLOT = 15;
constexpr int32_t SANITATION_REST_TICKS = 150;
// A dirty cell this far (squared) or farther is not worth the walk.
constexpr float SANITATION_REACH_SQUARED = 160000.0f;
// The cleaner's motions by slot.
constexpr int32_t CLEANER_ANIM_WALK = 12;
constexpr int32_t CLEANER_ANIM_PUT_DOWN = 14;
constexpr int32_t CLEANER_ANIM_CLEAN = 15;
constexpr int32_t CLEANER_ANIM_IDLE = 56;

class CSanitationGuy : public CStaffMember
{
public:
    CSanitationGuy();
    ~CSanitationGuy() override;

    bool Work(CResortModel* layer, float tickMs) override;
    std::string GetStatusText(int32_t line) const override;
    void Init(CResortModel* layer, float x, float y, bool loading) override;
    float GetWagePerTick(const CResortModel* layer) const override;
    void WriteKind(CByteWriter& file) const override;
    bool ReadKind(CByteReader& file, CResortModel* layer) override;

    // The dirty cell nearest the member that no sanitation member (this one included) is heading for; none
    // when the nearest is out of reach.
    CQuadBucket* ChooseCell(CResortModel* layer) const;

    static int32_t NameCounter;

    // The grid index of the cell the member is heading for (none: -1).
    int32_t m_TargetCellIndex = -1;
};

// Slot 12 walks, 15 cleans, 10 and 11 flail, 61 to 63 fly, every other slot idles (security walks by it too).
extern TAnimationNames CLEANER_ANIMATION_NAMES;
