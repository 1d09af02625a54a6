// The "sound" attach object: plays its sound while activated, positioned at its node or following its instance.
#pragma once

#include "scene/AttachObject.h"

class CTriggeredSound : public CAttachObject
{
public:
    static constexpr size_t VOLUME = 24, RADIUS = 28, LOOPING = 32, MOVING = 33, PLAY_TIME = 34, MAX_COUNT = 38,
                            FILE_NAME = 42;

    void Attach(CAttachObjectCarrier* carrier, CMeshInstance* instance, uint32_t node, const uint8_t* block) override;
    void Update(float dt) override;
    size_t CompileParams(std::vector<uint8_t>* out, const char* text, const CMesh* mesh,
                         const COrientation& frame) override;
    size_t GetBlockSize(const uint8_t* data, size_t available) const override;
    bool IsPlaying() const { return m_Elapsed >= 0.0f; }

    int32_t m_SoundId = -1;
    int32_t m_Slot = -1;
    float m_Elapsed = -1.0f;
    uint32_t m_Count = 0;
    TVector3 m_Position;
};
