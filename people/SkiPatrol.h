// The ski patroller's staff record. The work is done by the patroller's companion guest, which skis to wounded
// guests and sleds them down; the record stands where the companion stands, gives it its name, its dialog and its
// status, and goes when the companion has gone.
#pragma once

#include "people/StaffMember.h"

#include <cstdint>
#include <string>

class CSkier;

constexpr int32_t SKI_PATROL_PREVIEW_FRAME = 12;

class CSkiPatrol : public CStaffMember
{
public:
    CSkiPatrol();

    bool Read(CByteReader& file, CResortModel* layer) override;
    // Follows the companion; false once the companion is gone (the building gets its staff point back).
    bool Tick(CResortModel* layer) override;
    // Picked up by the hand, the patroller carries its companion along.
    void PlaceAt(CResortModel* layer, float x, float y) override;
    std::string GetStatusText(int32_t line) const override;
    // The companion leaves the resort (or, while its wage is paid, goes back to its base).
    void Quit() override;
    void Init(CResortModel* layer, float x, float y, bool loading) override;
    void SetHome(int32_t id) override;
    float GetWagePerTick(const CResortModel* layer) const override;

    // The companion is kept as its element id in the record's second-target field, which a patroller never uses
    // otherwise: the saved record stays the base record (-1 before hiring).
    int32_t GetCompanionId() const { return m_SecondTargetId; }
    void SetCompanion(const CSkier* companion);
    // The companion guest: a patrol guest (kind 2) that has not gone; null otherwise.
    CSkier* GetCompanion(const CResortModel* layer) const;

    static int32_t NameCounter;
};
