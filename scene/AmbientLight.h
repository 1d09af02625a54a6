// An ambient light: lights every point inside its box, optionally exclusively by priority.
#pragma once

#include "core/Box.h"
#include "scene/Light.h"

class CAmbientLight : public CLight
{
public:
    CAmbientLight();
    CAmbientLight(const float color[3], const TBox& box);

    void Set(const float color[3], const TBox& box, uint32_t flags, float priority);
    float ComputeIntensity(const TVector3& p, COctree* octree, const COrientation& frame, bool markRay,
                           uint32_t rayMask) override;
    TVector3& GetContribution(TVector3& out, const TVector3& n, const TVector3& p, const COrientation& frame) override;

    // The highest priority that lit the point being evaluated; shared by every light set.
    static void ResetExclusiveRecord();
    static float GetExclusiveRecord();
};
