// Wildlife control: waits at his building, goes after a visible wild animal no colleague is after, frightens it
// into hiding once within 80 units, and walks home when there is nothing left to chase.
#pragma once

#include "people/StaffMember.h"

#include <cstdint>
#include <vector>

enum EWildlifeSubState : int32_t {
    WILDLIFE_WAIT = 0,
    WILDLIFE_LOOK = 1,
    WILDLIFE_CHASE = 2,
    WILDLIFE_IDLE = 3,
    WILDLIFE_GO_HOME = 4,
    WILDLIFE_WALK_HOME = 5
};

constexpr int32_t WILDLIFE_RECORD_VERSION = 1;
constexpr int32_t WILDLIFE_PREVIEW_FRAME = 28;
constexpr int32_t WILDLIFE_MESH_SLOT = 24;
constexpr int32_t WILDLIFE_WAIT_TICKS = 120;
// An animal this close is frightened into hiding.
constexpr float WILDLIFE_SCARE_DISTANCE = 80.0f;
// Farther (squared) than this from his home point a member with nothing to chase walks back.
constexpr float WILDLIFE_HOME_SLACK_SQUARED = 120.0f;
constexpr float WILDLIFE_AT_HOME_SQUARED = 100.0f;
constexpr int32_t WILDLIFE_ANIM_IDLE = 7;
constexpr int32_t WILDLIFE_ANIM_WALK = 12;

class CWildlifeControlGuy : public CStaffMember
{
public:
    CWildlifeControlGuy();
    ~CWildlifeControlGuy() override;

    bool Work(CResortModel* layer, float tickMs) override;
    std::string GetStatusText(int32_t line) const override;
    void Init(CResortModel* layer, float x, float y, bool loading) override;
    void ReleaseClaim() override;
    float GetWagePerTick(const CResortModel* layer) const override;
    void WriteKind(CByteWriter& file) const override;
    bool ReadKind(CByteReader& file, CResortModel* layer) override;

    // The first wild animal of the staff registry that is out, visible and unclaimed; none: 0.
    int32_t FindAnimal(CResortModel* layer) const;

    // The animals claimed by all members (element ids); emptied at every level start.
    static const std::vector<int32_t>& GetClaims();
    static void ClearClaims();
    static int32_t NameCounter;

    int32_t m_ClaimedId = 0;
};

extern TAnimationNames WILDLIFE_ANIMATION_NAMES;
