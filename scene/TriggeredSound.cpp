// The triggered sound.
#include "scene/TriggeredSound.h"

#include "core/ResourceLibrary.h"
#include "core/SoundMan.h"
#include "core/StringUtil.h"
#include "core/TextScanner.h"
#include "scene/AttachBlock.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/ParticleModule.h"

#include <cmath>

// Plays a sound for an attached object while its activation is above zero. CompileParams packs the
// text into a block of fixed fields followed by the file name, and with a null output just returns
// the size. GetBlockSize finds the end of such a block, Attach looks the name up in the library,
// and Update starts, adjusts and stops the sound. m_Slot and m_Elapsed carry the state between
// updates, both at -1 while stopped.
size_t CTriggeredSound::CompileParams(std::vector<uint8_t>* out, const char* text, const CMesh* mesh,
                                      const COrientation& /*frame*/)
{
    char file[256];
    ReadKeyWord(text, "filename", file, sizeof(file));
    const size_t length = strnlen(file, sizeof(file));
    if (out) {
        TAttachCommon common;
        ReadCommonParams(common, text);
        const size_t base = out->size();
        PutAttachField(*out, base, 0, common);
        const float volume = ReadKeyFloat(text, "volume");
        PutAttachField(*out, base, VOLUME, volume > 0.0f && volume <= 1.0f ? volume : 1.0f);
        const bool positional = ReadKeyBool(text, "positional");
        PutAttachField(*out, base, RADIUS, positional && mesh ? mesh->ComputeRadius(TVector3()) : 0.0f);
        PutAttachField(*out, base, LOOPING, static_cast<uint8_t>(ReadKeyBool(text, "looping")));
        PutAttachField(*out, base, MOVING, static_cast<uint8_t>(ReadKeyBool(text, "moving")));
        PutAttachField(*out, base, PLAY_TIME, HasKey(text, "playTime") ? ReadKeyFloat(text, "playTime") : -1.0f);
        PutAttachField(*out, base, MAX_COUNT, HasKey(text, "maxCount") ? ReadKeyInt(text, "maxCount") : -1);
        out->insert(out->end(), file, file + length);
        out->push_back(0);
    }
    return FILE_NAME + length + 1;
}

// The terminator of the file name marks the end of the block. Data too short for a name, or
// without a terminator, gives 0, which keeps Attach from being handed a name that runs on.
size_t CTriggeredSound::GetBlockSize(const uint8_t* data, size_t available) const
{
    if (available <= FILE_NAME)
        return 0;
    const void* end = std::memchr(data + FILE_NAME, 0, available - FILE_NAME);
    return end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - data) + 1 : 0;
}

void CTriggeredSound::Attach(CAttachObjectCarrier* carrier, CMeshInstance* instance, uint32_t node,
                             const uint8_t* block)
{
    CAttachObject::Attach(carrier, instance, node, block);
    CResourceLibrary* library = GetAttachWorld().m_Library;
    m_SoundId = library ? library->Find(reinterpret_cast<const char*>(block + FILE_NAME)) : -1;
    m_Slot = -1;
    m_Elapsed = -1.0f;
}

void CTriggeredSound::Update(float dt)
{
    CSoundMan* sound = GetAttachWorld().m_Sound;
    if (!sound)
        return;
    const float volume = AttachField<float>(m_Block, VOLUME);
    const float playTime = AttachField<float>(m_Block, PLAY_TIME);
    const float a = GetActivation() * volume;
    // Maps full level to 0 and silence to -10000; a level of 0.5 gives -5000.
    const int32_t offset = static_cast<int32_t>(std::trunc(a * 10000.0f - 10000.0f));
    if (!IsPlaying()) {
        // The -1 stored for a missing maxCount reads as the largest unsigned value here, so it
        // acts as no limit.
        if (m_Count >= AttachField<uint32_t>(m_Block, MAX_COUNT) || !(a > 0.0f))
            return;
        // Set before the sound number is tested, so an unknown sound also uses up a start and is
        // not tried again on each update.
        m_Elapsed = 0.0f;
        ++m_Count;
        if (m_SoundId < 0)
            return;
        TPlayingRecord record;
        record.volumeOffset = offset;
        record.loop = AttachField<uint8_t>(m_Block, LOOPING);
        record.radius = static_cast<int32_t>(AttachField<float>(m_Block, RADIUS));
        if (AttachField<uint8_t>(m_Block, MOVING) && m_Instance) {
            m_Position = m_Instance->GetWorldTransform().m_Position;
            // The record keeps a pointer to this member, so the object must stay at its address
            // while the sound plays.
            record.follow = &m_Position;
        } else if (record.radius > 0 && m_Instance) {
            m_Instance->GetNodePosition(m_Node, m_Position);
            record.position = m_Position;
        }
        m_Slot = sound->PlayAt(m_SoundId, record);
        return;
    }
    m_Elapsed += dt;
    // A positive play time ends the sound by the clock. The object may then start again on a later
    // update if the count allows.
    if (playTime > 0.0f && m_Elapsed > playTime) {
        if (m_Slot >= 0)
            sound->Stop(m_Slot);
        m_Slot = -1;
        m_Elapsed = -1.0f;
        return;
    }
    TPlayingRecord* playing = m_Slot >= 0 ? sound->GetPlaying(m_Slot) : nullptr;
    if (!playing) {
        // A sound that ended by itself keeps the object playing: it does not start again.
        m_Slot = -1;
        // m_Elapsed is left as it is, so a play time can still run out in the check above and
        // allow a new start.
        return;
    }
    // Zero activation stops the sound only when no play time is set; otherwise it is just turned
    // down until the time runs out.
    if (a != 0.0f || playTime > 0.0f) {
        playing->volumeOffset = offset;
        if (AttachField<uint8_t>(m_Block, MOVING) && m_Instance)
            m_Position = m_Instance->GetWorldTransform().m_Position;
        sound->UpdateSource(playing);
    } else {
        sound->Stop(m_Slot);
        m_Slot = -1;
        m_Elapsed = -1.0f;
    }
}
