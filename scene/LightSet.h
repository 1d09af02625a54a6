// The world's lights: the entries in priority order, the lights active for the object being drawn and the lights'
// frames in that object's space.
#pragma once

#include "core/Box.h"
#include "core/Orientation.h"
#include "core/Vector3.h"

#include <cstdint>
#include <vector>

class CLight;
class COctree;

struct TLightEntry
{
    CLight* m_Light = nullptr;
    // The light's frame in the space of the object being drawn.
    COrientation m_Frame;
};

class CLightSet
{
public:
    explicit CLightSet(COctree* octree = nullptr) : m_Octree(octree) {}
    // Entries point into m_Entries, so a copy would point into the original.
    CLightSet(const CLightSet&) = delete;
    CLightSet& operator=(const CLightSet&) = delete;

    void Clear();
    void Add(CLight* light);
    void Remove(CLight* light);
    void ActivateAll();
    void CollectAt(const TBox& box, uint32_t mask);
    void Apply(const TVector3& point, bool markRay, uint32_t mask);
    void TransformLights(const COrientation& objectFrame);
    TVector3 SumContributions(const TVector3& normal, const TVector3& point);
    TVector3 SumContributionsAt(const TVector3& normal, const TVector3& point);
    // Appends the state of everything lighting an object in box would read (the base colour and the lights
    // CollectAt(box, mask) would take, in order); false when the result also depends on the rest of the world
    // (a shadow-casting light with an octree to trace through), so that no state could stand for it.
    bool AppendStateAt(const TBox& box, uint32_t mask, std::vector<uint32_t>& key) const;

    const std::vector<TLightEntry>& GetEntries() const { return m_Entries; }
    const std::vector<TLightEntry*>& GetActive() const { return m_Active; }

    // Shadow rays go through the world's octree; the world sets it after construction.
    COctree* m_Octree = nullptr;
    // Added to every sum: the world's ambient level.
    float m_BaseColor[3] = {0.0f, 0.0f, 0.0f};

private:
    std::vector<TLightEntry> m_Entries;
    std::vector<TLightEntry*> m_Active;
};
