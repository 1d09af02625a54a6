// The light set.
#include "scene/LightSet.h"

#include "scene/AmbientLight.h"
#include "scene/Light.h"

#include <algorithm>

// Holds the world's lights and, for one object at a time, an active list of pointers into those
// entries. ActivateAll or CollectAt fills that list, Apply then stores each active light's
// strength at a point in the light itself, and the two sums add the contributions to the base
// colour. SumContributions reads object-space frames, so TransformLights must run after each new
// collection; SumContributionsAt uses the lights' own frames. Clear, Add and Remove empty the
// active list, and none of them deletes a light.
void CLightSet::Clear()
{
    m_Entries.clear();
    m_Active.clear();
}

void CLightSet::Add(CLight* light)
{
    if (!light)
        return;
    // Adding moves entries, so the active list (pointers into them) cannot survive it.
    m_Active.clear();
    TLightEntry entry;
    entry.m_Light = light;
    if (light->m_LightFlags & LIGHT_FLAG_EXCLUSIVE) {
        // Inserts before the first entry of lower priority, so equals keep their order of arrival:
        // adding 3 to 5, 3, 1 places it after the existing 3.
        auto at = std::find_if(m_Entries.begin(), m_Entries.end(),
                               [&](const TLightEntry& e) { return e.m_Light->m_Priority < light->m_Priority; });
        m_Entries.insert(at, entry);
    } else {
        m_Entries.push_back(entry);
    }
}

void CLightSet::Remove(CLight* light)
{
    auto at =
        std::find_if(m_Entries.begin(), m_Entries.end(), [&](const TLightEntry& e) { return e.m_Light == light; });
    if (at != m_Entries.end())
        m_Entries.erase(at);
    // Erasing shifts the later entries, which would leave active pointers on the wrong light or
    // past the end.
    m_Active.clear();
}

void CLightSet::ActivateAll()
{
    m_Active.clear();
    for (TLightEntry& e : m_Entries) {
        // Full strength is the starting value, so the sums also work when Apply is not called.
        e.m_Light->m_Intensity = 1.0f;
        m_Active.push_back(&e);
    }
}

void CLightSet::CollectAt(const TBox& box, uint32_t mask)
{
    m_Active.clear();
    for (TLightEntry& e : m_Entries) {
        CLight* light = e.m_Light;
        // A light needs every bit of the mask: flags 0x01 fail mask 0x03, while mask 0 lets all
        // flags through. AppendStateAt must use the same test, or its key would describe other
        // lights.
        if ((light->m_LightFlags & mask) != mask || !light->m_Box.Overlaps(box))
            continue;
        light->m_Intensity = 1.0f;
        m_Active.push_back(&e);
    }
}

bool CLightSet::AppendStateAt(const TBox& box, uint32_t mask, std::vector<uint32_t>& key) const
{
    AppendFloatBits(key, m_BaseColor, 3);
    bool complete = true;
    for (const TLightEntry& e : m_Entries) {
        const CLight* light = e.m_Light;
        if ((light->m_LightFlags & mask) != mask || !light->m_Box.Overlaps(box))
            continue;
        // The address tells apart two lights with equal state; it is split into two words to fit
        // the key.
        const uint64_t identity = reinterpret_cast<uintptr_t>(light);
        key.push_back(uint32_t(identity));
        key.push_back(uint32_t(identity >> 32));
        light->AppendState(key);
        if ((light->m_LightFlags & LIGHT_FLAG_SHADOWS) && m_Octree)
            complete = false;
    }
    return complete;
}

void CLightSet::Apply(const TVector3& point, bool markRay, uint32_t mask)
{
    // The record is shared by the ambient class, not kept per light, so it is reset before each
    // pass over the active lights.
    CAmbientLight::ResetExclusiveRecord();
    for (TLightEntry* e : m_Active)
        e->m_Light->ComputeIntensity(point, m_Octree, e->m_Light->m_Frame, markRay, mask);
}

void CLightSet::TransformLights(const COrientation& objectFrame)
{
    for (TLightEntry* e : m_Active) {
        const COrientation& f = e->m_Light->m_Frame;
        // The position goes through the full point transform, the axes through the direction one,
        // which must not add the object's offset.
        e->m_Frame.m_Position = objectFrame.WorldToLocal(f.m_Position);
        e->m_Frame.m_XAxis = objectFrame.WorldToLocalDir(f.m_XAxis);
        e->m_Frame.m_YAxis = objectFrame.WorldToLocalDir(f.m_YAxis);
        e->m_Frame.m_ZAxis = objectFrame.WorldToLocalDir(f.m_ZAxis);
    }
}

TVector3 CLightSet::SumContributions(const TVector3& normal, const TVector3& point)
{
    TVector3 sum(m_BaseColor[0], m_BaseColor[1], m_BaseColor[2]);
    TVector3 c;
    // All lights write into the same c, so each contribution is added before the next call
    // overwrites it.
    for (TLightEntry* e : m_Active)
        sum += e->m_Light->GetContribution(c, normal, point, e->m_Frame);
    return sum;
}

TVector3 CLightSet::SumContributionsAt(const TVector3& normal, const TVector3& point)
{
    TVector3 sum(m_BaseColor[0], m_BaseColor[1], m_BaseColor[2]);
    TVector3 c;
    for (TLightEntry* e : m_Active)
        sum += e->m_Light->GetContribution(c, normal, point, e->m_Light->m_Frame);
    return sum;
}
