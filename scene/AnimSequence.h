// Animation sequence records: named ranges of frames with a playback mode, kept in a mesh's type-63 node.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CByteReader;
class CByteWriter;

constexpr int32_t ANIM_KIND_VERTEX_FRAMES = 0;
constexpr int32_t ANIM_KIND_TRANSFORM = 1;
constexpr int32_t ANIM_KIND_TEXTURE = 2;
constexpr int32_t ANIM_KIND_EVENT = 3;
constexpr int32_t ANIM_KIND_GROUP = 4;

constexpr int32_t ANIM_MODE_ONCE = 0;
constexpr int32_t ANIM_MODE_LOOP = 1;
constexpr int32_t ANIM_MODE_PING_PONG = 2;
constexpr int32_t ANIM_MODE_LOOP_BACKWARDS = 3;
constexpr int32_t ANIM_MODE_BACKWARDS_ONCE = 4;

// 100 bytes on disk.
constexpr size_t ANIM_SEQUENCE_BYTES = 100;
constexpr size_t ANIM_SEQUENCE_NAME_BYTES = 64;
constexpr uint32_t MAX_ANIM_SEQUENCES = 4096;

class CAnimSequence
{
public:
    std::string m_Name;
    int32_t m_Id = 0;
    int32_t m_Kind = ANIM_KIND_TRANSFORM;
    int32_t m_Mode = ANIM_MODE_ONCE;
    int32_t m_StartFrame = 0;
    int32_t m_Length = 1;
    float m_FramesPerSecond = 30.0f;
    float m_Duration = 1.0f / 30.0f;
    float m_InverseDuration = 30.0f;
    // A group: the number of records that follow it and belong to it; an event: its key.
    int32_t m_Extra = 0;

    // The list this record lives in and its place there (FindTrack walks the following records).
    const class CAnimSequenceList* m_List = nullptr;
    uint32_t m_Index = 0;

    void Reset();
    // The record itself (n = 0, kind matching) or, for a group, its n-th following record of that kind.
    const CAnimSequence* FindTrack(int32_t kind, int n) const;
    float MapTime(float t) const { return MapTime(t, m_Mode, m_Duration, m_InverseDuration, m_FramesPerSecond); }
    static float MapTime(float t, int32_t mode, float duration, float inverseDuration, float framesPerSecond);

    void Read(CByteReader& reader);
    void Write(CByteWriter& writer) const;
};

// The data of a type-63 node: uint32 count, then count records of 100 bytes.
class CAnimSequenceList
{
public:
    std::vector<CAnimSequence> m_Sequences;

    CAnimSequenceList() = default;
    CAnimSequenceList(const CAnimSequenceList& other) { *this = other; }
    CAnimSequenceList& operator=(const CAnimSequenceList& other);

    // False for a short or oversized block; group counts that run past the list are cut to the list's end.
    bool Parse(const uint8_t* data, size_t size);
    std::vector<uint8_t> Write() const;
    void Add(const CAnimSequence& sequence);

    const CAnimSequence* FindById(int32_t id) const;
    const CAnimSequence* FindByName(const std::string& name) const;
    uint32_t GetCount() const { return static_cast<uint32_t>(m_Sequences.size()); }

private:
    void Relink();
};
