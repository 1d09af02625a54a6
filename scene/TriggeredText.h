// The "text" attach object: shows its text in a screen region when activated, at most its count of times.
#pragma once

#include "scene/AttachObject.h"

class CTriggeredText : public CAttachObject
{
public:
    // Block fields after the head.
    static constexpr size_t REGION = 24, WAIT = 28, MAX_COUNT = 32, TEXT = 36;

    void Update(float dt) override;
    size_t CompileParams(std::vector<uint8_t>* out, const char* text, const CMesh* mesh,
                         const COrientation& frame) override;
    size_t GetBlockSize(const uint8_t* data, size_t available) const override;

    float m_Timer = 0.0f;
    uint32_t m_Shown = 0;
};
