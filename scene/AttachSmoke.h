// The "smoke" attach object: adds puff emitters at its node from the drawing pass, at its frequency times the
// activation.
#pragma once

#include "scene/AttachObject.h"

class CAttachSmoke : public CAttachObject
{
public:
    static constexpr size_t KIND = 24, FREQUENCY = 28, RADIUS = 32, SMOKE_SIZE = 36, SPEED = 40, DURATION = 44,
                            EXPLOSIVENESS = 48, SIZE = 52;

    void Render(CMeshRenderer* context) override;
    void GetBounds(TBox& out) override;
    size_t CompileParams(std::vector<uint8_t>* out, const char* text, const CMesh* mesh,
                         const COrientation& frame) override;
    size_t GetBlockSize(const uint8_t* /*data*/, size_t available) const override
    {
        return available >= SIZE ? SIZE : 0;
    }

    double m_LastTime = 0.0;
    int32_t m_Emitted = 0;
};
