// A unit rotation quaternion (w first) and a translation: p -> R(q) p + t.
#pragma once

#include "core/Vector3.h"

struct TQuatTransform
{
    float w = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float tx = 0.0f;
    float ty = 0.0f;
    float tz = 0.0f;

    // p + 2w (v x p) + 2 v x (v x p), v = (x, y, z).
    TVector3 RotateVector(const TVector3& p) const
    {
        const TVector3 v(x, y, z);
        const TVector3 vp = Cross(v, p);
        return p + vp * (2.0f * w) + Cross(v, vp) * 2.0f;
    }
    TVector3 Apply(const TVector3& p) const { return RotateVector(p) + TVector3(tx, ty, tz); }
};
