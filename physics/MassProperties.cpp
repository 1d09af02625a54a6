// Mass properties from point masses.
#include "physics/MassProperties.h"

#include "core/DebugPrintf.h"

#include <cfloat>
#include <cmath>

namespace {

void SetMassless(MassProperties& props, TVector3& centre)
{
    props.inertia.SetIdentity();
    props.inverseInertia.SetIdentity();
    props.mass = 0.0f;
    props.inverseMass = FLT_MAX;
    centre.Set(0.0f, 0.0f, 0.0f);
}

bool IsZeroMatrix(const TMatrix& m)
{
    for (float v : m.m)
        if (v != 0.0f)
            return false;
    return true;
}

} // namespace

TVector3 PointMassProperties(MassProperties& props, TVector3& centre, uint32_t count, const TPointMass* points)
{
    if (count == 0) {
        SetMassless(props, centre);
        return centre;
    }
    float total = 0.0f;
    TVector3 weighted;
    for (uint32_t i = 0; i < count; ++i) {
        total += points[i].mass;
        weighted += points[i].position * points[i].mass;
    }
    // A centre of mass needs a positive total; the model builder refuses bodies from such models.
    if (!(total > 0.0f) || !std::isfinite(total)) {
        DebugPrintf("PointMassProperties: %u point masses with no positive total mass\n", count);
        SetMassless(props, centre);
        return centre;
    }
    const TVector3 cm = weighted * (1.0f / total);
    props.mass = total;
    props.inverseMass = 1.0f / total;
    TMatrix inertia;
    inertia.Set(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (uint32_t i = 0; i < count; ++i) {
        const float offset = 0.7745966f * points[i].radius;
        const float sampleMass = points[i].mass * 0.16666667f;
        const TVector3 steps[6] = {{offset, 0, 0},  {0, offset, 0},  {0, 0, offset},
                                   {-offset, 0, 0}, {0, -offset, 0}, {0, 0, -offset}};
        for (const TVector3& step : steps) {
            const TVector3 d = points[i].position + step - cm;
            TMatrix cross, square;
            d.CrossMatrix(cross);
            cross.Multiply(cross, square);
            square.ScaleInPlace(-sampleMass);
            inertia.AddInPlace(square);
        }
    }
    props.inertia = inertia;
    props.inverseInertia = inertia;
    if (!props.inverseInertia.Invert() && !IsZeroMatrix(inertia)) {
        // Point masses on one line: turning about that line costs nothing, so the inverse would be unbounded. The
        // body is kept from turning instead of turning with its inertia taken for its inverse.
        DebugPrintf("PointMassProperties: singular inertia, the body will not turn\n");
        props.inverseInertia.Set(0, 0, 0, 0, 0, 0, 0, 0, 0);
    }
    centre = cm;
    return cm;
}
