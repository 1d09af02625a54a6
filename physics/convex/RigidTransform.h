// A rotation stored row by row and a translation: p -> R p + t.
#pragma once

#include "core/Matrix.h"
#include "core/Vector3.h"

struct TRigidTransform
{
    TMatrix rotation;
    TVector3 translation;

    TVector3 Apply(const TVector3& p) const
    {
        TVector3 out;
        return rotation.TransformRows(out, p) + translation;
    }
    TVector3 ApplyRotation(const TVector3& v) const
    {
        TVector3 out;
        return rotation.TransformRows(out, v);
    }
    // this after other: p -> this(other(p)).
    TRigidTransform Compose(const TRigidTransform& other) const
    {
        TRigidTransform out;
        rotation.Multiply(other.rotation, out.rotation);
        out.translation = Apply(other.translation);
        return out;
    }
    TRigidTransform Inverse() const
    {
        TRigidTransform out;
        rotation.Transpose(out.rotation);
        out.translation = -out.ApplyRotation(translation);
        return out;
    }
};
