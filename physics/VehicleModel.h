// A vehicle's model: the rigid-body model of its mesh, its vehicle parameters (node kind 51) and one wheel model
// per wheel sub-mesh (node kind 53).
#pragma once

#include "physics/RigidBodyModel.h"
#include "physics/WheelModel.h"

#include <memory>

constexpr size_t VEHICLE_PARAMETER_MAX_BYTES = 168;

class CVehicleModel
{
public:
    CRigidBodyModel m_Body;
    std::vector<uint8_t> m_VehicleParameters;
    std::vector<std::unique_ptr<CWheelModel>> m_Wheels;

    // Builds the body from the mesh (which it keeps) and reads the vehicle and wheel records.
    void Init(std::unique_ptr<CMesh> mesh);
};
