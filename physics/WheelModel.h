// A wheel of a vehicle model: the kind-53 block of a wheel sub-mesh and where the wheel sits on the vehicle.
#pragma once

#include "core/ByteArchive.h"
#include "core/Vector3.h"
#include "physics/PhysicsMaterial.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CMesh;

constexpr size_t WHEEL_PARAMETER_BYTES = 84;

struct TWheelParameters
{
    float damping = 5000.0f;
    float stiffness = 20000.0f;
    float wheelMass = 10.0f;
    float loadShare = 0.25f;
    PhysicsMaterial tyreMaterial = *GetPhysicsMaterial(PHYSICS_MATERIAL_DEFAULT_WHEEL);
    // The tyre sliding: its dynamic friction half as large again.
    PhysicsMaterial slideMaterial = SlidingTyre(*GetPhysicsMaterial(PHYSICS_MATERIAL_DEFAULT_WHEEL));
    uint8_t showWheel = 1;
    uint8_t poseWheelNode = 1;

    static PhysicsMaterial SlidingTyre(PhysicsMaterial tyre)
    {
        tyre.dynamicFriction *= 1.5f;
        return tyre;
    }
};

template <typename TArchive>
bool SerializeWheelParameters(TArchive& ar, TArchived<TArchive, TWheelParameters>& w)
{
    ar.F32Unchecked(w.damping);
    ar.F32Unchecked(w.stiffness);
    ar.F32Unchecked(w.wheelMass);
    ar.F32Unchecked(w.loadShare);
    SerializePhysicsMaterial(ar, w.tyreMaterial);
    SerializePhysicsMaterial(ar, w.slideMaterial);
    ar.U8(w.showWheel);
    ar.U8(w.poseWheelNode);
    ar.Pad(2);
    return ar.Ok();
}

// At most 84 bytes laid over the defaults; a block whose spring, mass or load share is not positive and finite
// falls back to the defaults (a wheel's motion divides by them), materials made safe; debug lines say so.
TWheelParameters ReadWheelParameters(const uint8_t* data, size_t size);
std::vector<uint8_t> WriteWheelParameters(const TWheelParameters& parameters);

class CWheelModel
{
public:
    TWheelParameters m_Parameters;
    // Sub-meshes of the vehicle mesh, -1 when absent.
    int32_t m_WheelIndex = -1;
    int32_t m_SuspensionIndex = -1;
    int32_t m_AxleIndex = -1;
    int32_t m_DrivetrainIndex = -1;
    // Mounting point in the vehicle mesh's frame.
    TVector3 m_Hub;
    TVector3 m_SuspensionDir;
    float m_SuspensionLength = 0.0f;
    float m_Radius = 0.0f;
    float m_Inertia = 0.0f;

    // wheelMesh is a sub-mesh of the vehicle mesh, named "wheel" and its number; finds the suspension, axle and
    // drivetrain sub-meshes of the same number.
    bool InitFromMesh(CMesh* wheelMesh);
};

// The number after word in name ("wheel2", "wheel=2", "wheel, 2"); false when word is not in name.
bool NumberAfterWord(const char* name, const char* word, int32_t& number);
