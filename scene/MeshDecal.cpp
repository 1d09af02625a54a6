// Mesh decals and the engine-wide decal records.
#include "scene/MeshDecal.h"

#include "scene/MeshInstance.h"

#include <algorithm>

// Links decals to an instance through its m_Decals list and computes their fade. Attach and Detach
// keep that list and m_Instance in step, and Detach also rewinds the growth counters to their
// start values.
CMeshDecal::~CMeshDecal() { Detach(); }

void CMeshDecal::Attach(CMeshInstance* instance, bool ownedByInstance)
{
    Detach();
    m_Instance = instance;
    m_OwnedByInstance = ownedByInstance;
    if (instance)
        instance->m_Decals.push_back(this);
}

void CMeshDecal::Detach()
{
    if (m_Instance) {
        auto& list = m_Instance->m_Decals;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        m_Instance = nullptr;
    }
    m_FrameIndex = -1;
    m_StripPosition = m_StripStart;
    m_PointPosition = m_PointStart;
    std::fill(std::begin(m_State), std::end(m_State), 0u);
    m_Count = 0;
}

int CMeshDecal::GetFadeAlpha() const
{
    const float alpha = m_Instance ? m_Instance->m_Alpha : 1.0f;
    // A start frame of -1 turns the fade off, leaving just the instance's alpha: 0.5 gives 127.
    if (m_StartFrame == -1)
        return int(alpha * 255.0f);
    const int32_t r = DecalReferenceCounter();
    // Past the start frame, 1% goes per count: 50 counts at full alpha leave 127.
    if (m_StartFrame < r)
        return int(255.0f * alpha * (1.0f - 0.01f * float(r - m_StartFrame)));
    return int(255.0f * alpha * 0.01f * float(m_StartFrame - r));
}

std::vector<std::unique_ptr<CDecalRecord>>& GetDecalRecords()
{
    static std::vector<std::unique_ptr<CDecalRecord>> records;
    return records;
}

int32_t& DecalReferenceCounter()
{
    static int32_t counter = 0;
    return counter;
}
