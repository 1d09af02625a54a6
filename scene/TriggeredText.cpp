// The triggered text.
#include "scene/TriggeredText.h"

#include "core/TextScanner.h"
#include "scene/AttachBlock.h"
#include "scene/ParticleModule.h"

// Compiles the object's text parameters into a block, measures such a block and shows its text at
// run time. The three methods share one layout: the common head, then region, wait and count at
// fixed offsets, then a zero-terminated text from TEXT on. CompileParams returns the size even
// without an output vector: "Hi" gives 36 + 2 + 1 = 39 bytes, the same figure GetBlockSize finds
// from the terminator.
size_t CTriggeredText::CompileParams(std::vector<uint8_t>* out, const char* text, const CMesh* /*mesh*/,
                                     const COrientation& /*frame*/)
{
    std::vector<char> words;
    ReadKeyQuotedString(text, "text", words);
    const size_t length = strnlen(words.data(), words.size());
    if (out) {
        TAttachCommon common;
        ReadCommonParams(common, text);
        const size_t base = out->size();
        PutAttachField(*out, base, 0, common);
        PutAttachField(*out, base, REGION, ReadKeyInt(text, "region"));
        PutAttachField(*out, base, WAIT, HasKey(text, "waitTime") ? ReadKeyFloat(text, "waitTime") : 10.0f);
        PutAttachField(*out, base, MAX_COUNT, HasKey(text, "maxCount") ? ReadKeyInt(text, "maxCount") : 1);
        out->insert(out->end(), words.data(), words.data() + length);
        out->push_back(0);
    }
    return TEXT + length + 1;
}

size_t CTriggeredText::GetBlockSize(const uint8_t* data, size_t available) const
{
    // The text needs at least its zero byte after the fields, so a shorter block is reported as 0.
    if (available <= TEXT)
        return 0;
    const void* end = std::memchr(data + TEXT, 0, available - TEXT);
    return end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - data) + 1 : 0;
}

void CTriggeredText::Update(float dt)
{
    m_Timer -= dt;
    if (m_Timer > 0.0f || m_Shown >= AttachField<uint32_t>(m_Block, MAX_COUNT))
        return;
    // The timer starts at 0, so the first activation shows the text at once.
    if (GetActivation() <= 0.0f)
        return;
    const TAttachWorld& world = GetAttachWorld();
    if (world.m_AddText)
        world.m_AddText(reinterpret_cast<const char*>(m_Block + TEXT), AttachField<int32_t>(m_Block, REGION));
    m_Timer = AttachField<float>(m_Block, WAIT);
    ++m_Shown;
}
