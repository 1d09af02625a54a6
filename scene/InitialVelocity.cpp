// Initial velocity.
#include "scene/InitialVelocity.h"

#include "core/Orientation.h"
#include "core/TextScanner.h"
#include "scene/NormalTable.h"
#include "scene/ParticleSystem.h"

// Picks a random velocity for each new particle from a shape fitted to a configured box. The block
// compiled from the text holds the box, the shape and three flags. InitParticle applies variance,
// mass, emitter direction, emitter velocity and the system's scalar in that order, and the result
// depends on the order.
void CInitialVelocity::CompileParams(const char* text, std::vector<uint8_t>& block) const
{
    TParams p{};
    p.m_Flags = (HasKey(text, "RelativeEmitDirection") ? VELOCITY_RELATIVE_EMIT_DIRECTION : 0) |
                (HasKey(text, "RelativeEmitVelocity") ? VELOCITY_RELATIVE_EMIT_VELOCITY : 0) |
                (HasKey(text, "CalculateAsImpulse") ? VELOCITY_CALCULATE_AS_IMPULSE : 0);
    ReadKeyVector(p.m_BoundaryOffset, text, "BoundaryOffset");
    ReadKeyVector(p.m_BoundaryDimensions, text, "BoundaryDimensions");
    p.m_BoundaryVariance = ReadKeyFloat(text, "BoundaryVariance");
    p.m_GeometryType = GeometryTypeFromWord(ReadKeyString(text, "GeometryType"));
    AppendParam(block, p);
}

void CInitialVelocity::WriteParams(const uint8_t* block, std::string& text) const
{
    const TParams p = ReadParams<TParams>(block);
    WriteParamLine(text, "BoundaryOffset", VectorText(p.m_BoundaryOffset), "lower left coordinate of emit region");
    WriteParamLine(text, "BoundaryDimensions", VectorText(p.m_BoundaryDimensions), "size of emit region");
    WriteParamLine(text, "BoundaryVariance", FloatText(p.m_BoundaryVariance),
                   "random offset in meters to the boundary");
    WriteParamLine(text, "GeometryType", GeometryTypeName(p.m_GeometryType),
                   "geometry type fitted to box. Choices are: (POINT, BOX, SPHERE, PYRAMID, CONE, CYLINDER, "
                   "CYLINDER_SHELL, SPHERICAL_SHELL, SPHERE_CW).");
    // Goes into the written text itself, as a heading for the three flag lines that follow.
    text += "  // Flags (specify without '//' to enable).\r\n";
    WriteFlagLine(text, "RelativeEmitDirection", p.m_Flags & VELOCITY_RELATIVE_EMIT_DIRECTION,
                  "specify to have velocity be relative to the emitter direction.");
    WriteFlagLine(text, "RelativeEmitVelocity", p.m_Flags & VELOCITY_RELATIVE_EMIT_VELOCITY,
                  "specify to have velocity be relative to emitter velocity.");
    WriteFlagLine(text, "CalculateAsImpulse", p.m_Flags & VELOCITY_CALCULATE_AS_IMPULSE,
                  "calculate as an impules. (INITIAL MASS MUST COME FIRST IF THIS IS USED!!!)");
}

void CInitialVelocity::InitParticle(CParticleSystem* system, const uint8_t* block, TParticle* record, int32_t /*index*/,
                                    const COrientation& frame, const TVector3& velocity, CBoundedObject* /*tag*/)
{
    const TParams p = ReadParams<TParams>(block);
    const TVector3 u = RandomPointInGeometry(p.m_GeometryType);
    // The box lies in velocity space, so the particle's position is untouched. On each axis the
    // random point is scaled, then offset: 0.5 with dimension 4 and offset 1 gives 3.
    TVector3 v(p.m_BoundaryDimensions.x * u.x + p.m_BoundaryOffset.x,
               p.m_BoundaryDimensions.y * u.y + p.m_BoundaryOffset.y,
               p.m_BoundaryDimensions.z * u.z + p.m_BoundaryOffset.z);
    // Adds a push along a random unit vector, at most the variance times the fraction drawn. A
    // zero variance draws no random numbers here.
    if (p.m_BoundaryVariance != 0.0f) {
        const float r = RandomFraction();
        v += ParticleUnitVector() * (p.m_BoundaryVariance * r);
    }
    // Dividing an impulse by mass gives a velocity, so the inverse mass must already be in the
    // record. Records too small to hold one skip the step and keep v as it is.
    if ((p.m_Flags & VELOCITY_CALCULATE_AS_IMPULSE) && system->GetRecordSize() >= PARTICLE_RECORD_MASS)
        v = v * record->m_InverseMass;
    // Rotation comes before the emitter's velocity is added; the other way round, that velocity
    // would be turned as well.
    if (p.m_Flags & VELOCITY_RELATIVE_EMIT_DIRECTION)
        v = frame.LocalToWorldDir(v);
    if (p.m_Flags & VELOCITY_RELATIVE_EMIT_VELOCITY)
        v += velocity;
    // The scalar applies to the whole sum, including any emitter velocity: v of 3 with a scalar of
    // 2 stores 6. A record without a velocity field is left unchanged.
    if (system->GetRecordSize() >= PARTICLE_RECORD_VELOCITY)
        record->m_Velocity = v * system->m_EmitScalar;
}
