// The wild ram: waits unseen in its forest; once its trees are gone it is sighted, charges the nearest guest
// on the slopes, knocks it down and walks back into the nearest forest. Wildlife control frightens it into
// hiding early.
#pragma once

#include "people/WildAnimal.h"

#include <cstdint>

class CSkier;

enum ERamSubState : int32_t {
    RAM_START = 0,
    RAM_WAITING = 1,
    RAM_SIGHTED = 2,
    RAM_CHOOSE_VICTIM = 3,
    RAM_LOCK_ON = 4,
    RAM_CHARGE = 5,
    RAM_HIT = 6,
    RAM_FLEE = 7,
    RAM_WALK_TO_COVER = 8,
    RAM_HIDDEN = 9,
    RAM_GONE = 10
};

constexpr int32_t RAM_RECORD_VERSION = 3;
constexpr int32_t RAM_PREVIEW_FRAME = 23;
constexpr int32_t RAM_MESH_SLOT = 19;
constexpr int32_t RAM_ANIM_RAM = 15;
// Guests farther than this (quick distance) are not worth a charge.
constexpr float RAM_REACH = 100.0f;
constexpr float RAM_VICTIM_MAX_INJURY = 0.9f;
// Guests near the low corner of the map (the entrance) are left alone.
constexpr float RAM_SAFE_CORNER = 1150.0f;

// Whether the guest may be charged: a skier or boarder away from the entrance corner walking to a building,
// a lift or a jump.
bool IsRamTarget(const CSkier& guest);

class CRam : public CWildAnimal
{
public:
    CRam();
    ~CRam() override;

    bool Work(CResortModel* layer, float tickMs) override;
    void Init(CResortModel* layer, float x, float y, bool loading) override;
    void WriteKind(CByteWriter& file) const override;
    bool ReadKind(CByteReader& file, CResortModel* layer) override;
    bool IsWildlife() const override { return true; }
    bool IsHidden() const override { return m_Hidden; }
    void SetHidden(bool hidden) override { m_Hidden = hidden; }

    // The nearest chargeable guest within reach (quick distance), 0 when none.
    int32_t FindVictim() const;

    static int32_t NameCounter;

    bool m_Hidden = false;
    int32_t m_Hits = 0;
    int32_t m_Voice = -1;
    // The charge's hit has landed (the "Ram" motion fires once however its frames fall).
    bool m_HitDone = false;
};

extern TAnimationNames RAM_ANIMATION_NAMES;
