// The security guard walks a beat from one structure near him to another. No building hires him; saved games
// bring him back by his type.
#pragma once

#include "people/StaffMember.h"

#include <cstdint>

enum ESecuritySubState : int32_t { SECURITY_CHOOSE = 0, SECURITY_WALK = 1, SECURITY_HOLD = 2 };

constexpr int32_t SECURITY_RECORD_VERSION = 0;
constexpr int32_t SECURITY_PREVIEW_FRAME = 16;
constexpr int32_t SECURITY_MESH_SLOT = 21;
// Structures whose line ends farther (squared) than this are off the beat.
constexpr float PATROL_REACH_SQUARED = 250000.0f;

// A structure near the member (its line's last point within 500 units), not his home and not the entrance,
// picked at random; 0 when there is none.
int32_t FindPatrolStructure(const CStaffMember& member, CResortModel* layer);

class CSecurityGuy : public CStaffMember
{
public:
    CSecurityGuy();
    ~CSecurityGuy() override;

    int32_t FindWork() override { return FindPatrolStructure(*this, m_Layer); }
    bool Work(CResortModel* layer, float tickMs) override;
    std::string GetStatusText(int32_t line) const override;
    void Init(CResortModel* layer, float x, float y, bool loading) override;
    float GetWagePerTick(const CResortModel* layer) const override;
    void WriteKind(CByteWriter& file) const override;
    bool ReadKind(CByteReader& file, CResortModel* layer) override;

    static int32_t NameCounter;
};
