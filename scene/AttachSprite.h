// The "sprite" attach object: a glowing quad at its node whose colour blends from off to on by the activation (lamps
// that light at night).
#pragma once

#include "scene/AttachObject.h"

class CAttachSprite : public CAttachObject
{
public:
    static constexpr size_t SLOT = 24, HALF_WIDTH = 28, HALF_HEIGHT = 32, MIN_Z = 36, COLOR_OFF = 40, COLOR_ON = 44,
                            ORIENT = 48, SIZE = 52;

    void Render(CMeshRenderer* context) override;
    void GetBounds(TBox& out) override;
    size_t CompileParams(std::vector<uint8_t>* out, const char* text, const CMesh* mesh,
                         const COrientation& frame) override;
    size_t GetBlockSize(const uint8_t* /*data*/, size_t available) const override
    {
        return available >= SIZE ? SIZE : 0;
    }
    // The colour for an activation: each channel from off to on, alpha included.
    uint32_t ColorAt(float activation) const;
};
