// A body model with vehicle parameters (node type 51) and one wheel model per wheel sub-mesh (node type 53).
#pragma once

#include "physics/RigidBodyModel.h"
#include "physics/WheelModel.h"

#include <memory>

constexpr size_t VEHICLE_PARAMETER_MAX_BYTES = 168;

class CVehicleModel : public CRigidBodyModel
{
public:
    bool Init(CMesh* mesh) override;

    std::vector<uint8_t> m_VehicleParameters;
    std::vector<std::unique_ptr<CWheelModel>> m_Wheels;
};
