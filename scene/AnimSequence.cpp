// Sequence records, their playback modes and the sequence list of a mesh.
#include "scene/AnimSequence.h"

#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/StringUtil.h"

#include <cmath>

// Holds animation sequence records, maps running time to a position within a sequence and stores
// the records in fixed-size form. Records sit in one flat list where a group is followed by its
// members, so FindTrack needs each record's link to its list and its index. CAnimSequenceList
// renews those links after it parses, copies or adds. Pointers handed out by the searches point
// into the list's vector and last only until it changes.
void CAnimSequence::Reset()
{
    m_Name = "Uninitialized";
    m_Id = 0;
    m_Kind = ANIM_KIND_TRANSFORM;
    m_Mode = ANIM_MODE_ONCE;
    m_StartFrame = 0;
    m_Length = 1;
    m_FramesPerSecond = 30.0f;
    m_Duration = 1.0f / 30.0f;
    m_InverseDuration = 30.0f;
    m_Extra = 0;
}

// Returns seconds from the sequence's start. The inverse duration is taken as given and not
// derived from d, so the two must agree for the repeating modes.
float CAnimSequence::MapTime(float t, int32_t mode, float d, float inverseDuration, float f)
{
    // A record with no length (or a broken one from a file) has nowhere to go: it rests at its start.
    if (!(d > 0.0f) || !std::isfinite(d) || !std::isfinite(inverseDuration) || !std::isfinite(t))
        return 0.0f;
    const float frame = f > 0.0f && std::isfinite(f) ? 1.0f / f : 0.0f;
    const float q = t * inverseDuration;
    switch (mode) {
    case ANIM_MODE_ONCE:
        if (t < 0.0f)
            return 0.0f;
        // Holds one frame before the end: with d = 1 and f = 10, t = 5 gives 0.9. An unusable
        // frame rate makes frame 0 and holds at d itself.
        return t <= d - frame ? t : d - frame;
    case ANIM_MODE_LOOP: return d * (q - std::trunc(q));
    case ANIM_MODE_PING_PONG: {
        // Even passes run forwards and odd ones back: with d = 2, t = 2.5 gives q = 1.25, so pass
        // 1 is a quarter done and the result is 1.5.
        const float n = std::trunc(q);
        const float r = q - n;
        return std::fmod(n, 2.0f) == 0.0f ? d * r : d * (1.0f - r);
    }
    case ANIM_MODE_LOOP_BACKWARDS: return d * (1.0f - (q - std::trunc(q)));
    case ANIM_MODE_BACKWARDS_ONCE: {
        // Starts at d and stops one frame above zero: with d = 1 and f = 10, t = 0.95 gives 0.1. A
        // negative t rests at d.
        const float u = d - t;
        if (u < frame)
            return frame;
        return u <= d ? u : d;
    }
    default: return t < 0.0f ? 0.0f : (t > d ? d : t);
    }
}

const CAnimSequence* CAnimSequence::FindTrack(int32_t kind, int n) const
{
    if (m_Kind == kind && n == 0)
        return this;
    if (m_Kind != ANIM_KIND_GROUP || m_List == nullptr)
        return nullptr;
    const auto& all = m_List->m_Sequences;
    int seen = 0;
    // A group at index 2 with m_Extra 3 covers records 3 to 5. The walk also stops at the list's
    // end, so a count that is too large does no harm, and a negative one means no members.
    for (uint32_t i = m_Index + 1; i < all.size() && i <= m_Index + uint32_t(m_Extra > 0 ? m_Extra : 0); ++i) {
        if (all[i].m_Kind != kind)
            continue;
        if (seen++ == n)
            return &all[i];
    }
    return nullptr;
}

// The field order is the stored layout: 64 bytes of name and nine 4-byte values make
// ANIM_SEQUENCE_BYTES. Write must keep the same order.
void CAnimSequence::Read(CByteReader& reader)
{
    m_Name = reader.ReadFixedString(ANIM_SEQUENCE_NAME_BYTES);
    m_Id = reader.ReadI32();
    m_Kind = reader.ReadI32();
    m_Mode = reader.ReadI32();
    m_StartFrame = reader.ReadI32();
    m_Length = reader.ReadI32();
    m_FramesPerSecond = reader.ReadF32();
    m_Duration = reader.ReadF32();
    m_InverseDuration = reader.ReadF32();
    m_Extra = reader.ReadI32();
}

void CAnimSequence::Write(CByteWriter& writer) const
{
    writer.WriteFixedString(m_Name, ANIM_SEQUENCE_NAME_BYTES);
    writer.WriteI32(m_Id);
    writer.WriteI32(m_Kind);
    writer.WriteI32(m_Mode);
    writer.WriteI32(m_StartFrame);
    writer.WriteI32(m_Length);
    writer.WriteF32(m_FramesPerSecond);
    writer.WriteF32(m_Duration);
    writer.WriteF32(m_InverseDuration);
    writer.WriteI32(m_Extra);
}

CAnimSequenceList& CAnimSequenceList::operator=(const CAnimSequenceList& other)
{
    m_Sequences = other.m_Sequences;
    // The copied records still point at the other list until this runs. Moves come here too, as
    // declaring the copy operations leaves the class without move ones.
    Relink();
    return *this;
}

void CAnimSequenceList::Relink()
{
    for (uint32_t i = 0; i < m_Sequences.size(); ++i) {
        m_Sequences[i].m_List = this;
        m_Sequences[i].m_Index = i;
    }
}

bool CAnimSequenceList::Parse(const uint8_t* data, size_t size)
{
    m_Sequences.clear();
    CByteReader reader(data, size);
    const uint32_t count = reader.ReadU32();
    // Checked before the resize, so a bad count allocates nothing and leaves the list empty.
    if (!reader.IsOk() || !reader.CanRead(count, ANIM_SEQUENCE_BYTES, MAX_ANIM_SEQUENCES))
        return false;
    m_Sequences.resize(count);
    for (auto& s : m_Sequences)
        s.Read(reader);
    Relink();
    return reader.IsOk();
}

std::vector<uint8_t> CAnimSequenceList::Write() const
{
    CByteWriter writer;
    writer.WriteU32(GetCount());
    for (const auto& s : m_Sequences)
        s.Write(writer);
    return writer.Bytes();
}

void CAnimSequenceList::Add(const CAnimSequence& sequence)
{
    m_Sequences.push_back(sequence);
    // The added record brought its old list and index along, and FindTrack would walk the wrong
    // records with them.
    Relink();
}

const CAnimSequence* CAnimSequenceList::FindById(int32_t id) const
{
    for (const auto& s : m_Sequences)
        if (s.m_Id == id)
            return &s;
    return nullptr;
}

// Ignores case; among records with equal names the first in the list wins.
const CAnimSequence* CAnimSequenceList::FindByName(const std::string& name) const
{
    for (const auto& s : m_Sequences)
        if (EqualsNoCase(s.m_Name, name))
            return &s;
    return nullptr;
}
