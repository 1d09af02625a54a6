// The sasquatch: a shy forest creature that waits unseen, turns to look (and yells) at the element the
// perspective view follows, walks back into cover once its trees are gone, and leaves the map for good while
// the resort runs a "Big Foot Preservation" building. When the layer's encounter odds hand it a guest near the
// trees it walks there and carries the guest off.
#pragma once

#include "people/WildAnimal.h"

#include <cstdint>

constexpr int32_t SASQUATCH_PREVIEW_FRAME = 17;
constexpr int32_t SASQUATCH_MESH_SLOT = 13;
// Closer than this to the followed element the sasquatch yells.
constexpr float SASQUATCH_YELL_DISTANCE = 25.0f;
constexpr int32_t SASQUATCH_ABDUCT_COUNTDOWN = 10;
constexpr const char* SASQUATCH_PRESERVE_NAME = "Big Foot Preservation";

// The sasquatch keeps nothing of its own worth saving: its record is the staff record alone.
class CSasquatch : public CWildAnimal
{
public:
    CSasquatch();
    ~CSasquatch() override;

    bool Work(CResortModel* layer, float tickMs) override;
    void Init(CResortModel* layer, float x, float y, bool loading) override;
    std::string GetStatusText(int32_t line) const override;

    static int32_t NameCounter;
};

extern TAnimationNames SASQUATCH_ANIMATION_NAMES;
