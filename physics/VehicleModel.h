// A vehicle's model: the rigid-body model of its mesh, the driving (node kind 51), body (52) and item (59)
// records, one wheel model per wheel sub-mesh, and the model of a vehicle it tows. The resource library builds
// one as resource type 5 for a mesh with a kind-51 node.
#pragma once

#include "core/ByteArchive.h"
#include "physics/RigidBodyModel.h"
#include "physics/WheelModel.h"

#include <cstdint>
#include <memory>
#include <vector>

constexpr size_t VEHICLE_DRIVE_RECORD_BYTES = 168;
constexpr size_t VEHICLE_BODY_RECORD_BYTES = 32;
constexpr size_t VEHICLE_ITEM_RECORD_BYTES = 132;
constexpr int32_t MAX_TORQUE_POINTS = 8;
// The speed from which the steering runs at its fast rates.
constexpr float VEHICLE_STEER_FAST_SPEED = 27.77f;
// Trailers of trailers: a model file deeper than this builds no further towed models.
constexpr int32_t MAX_TOWED_DEPTH = 4;
// Drive types.
constexpr int32_t DRIVE_FRONT = 0;
constexpr int32_t DRIVE_REAR = 1;
constexpr int32_t DRIVE_ALL = 2;
constexpr int32_t DRIVE_NONE = 3;

struct TTorquePoint
{
    float speed = 0.0f;
    float torque = 0.0f;
};

struct TVehicleDriveRecord
{
    int32_t driveType = DRIVE_FRONT;
    float maxSteerAngle = 0.78f;
    float steerRateAtRest = 5.0f;
    float returnRateAtRest = 8.0f;
    float steerRateAtSpeed = 0.2f;
    float returnRateAtSpeed = 0.2f;
    float unused24 = 0.4f;
    float rearSteerRatio = 0.0f;
    int32_t torquePointCount = 1;
    TTorquePoint torque[MAX_TORQUE_POINTS] = {{0.0f, 3000.0f}};
    float boostCapacity = 8.0f;
    float boostAtStart = 4.0f;
    float boostRecharge = 0.08f;
    float boostTorqueFactor = 2.5f;
    float boostForce = 0.0f;
    float handbrakeTorque = 10000.0f;
    float torqueFactor = 1.0f;
    float jumpSpeed = 10.0f;
    float throttleRamp = 1.0f;
    float analogMinFactor = 0.02f;
    float analogExponent = 1.0f;
    float analogBlendAtRest = 1.0f;
    float analogBlendAtSpeed = 1.0f;
    float unused152 = 40.0f;
    float fuelAtStart = 50.0f;
    float fuelCapacity = 50.0f;
    float fuelUse = 1.0f;
};

// The damage parameters a vehicle's body takes.
struct TVehicleBodyRecord
{
    float maximumDamage = 100.0f;
    float heatThreshold = 256.0f;
    float fireHeat = 300.0f;
    float fireBurnTime = 4.0f;
    float heatDamageFactor = 0.2f;
    float impactThreshold = 30000.0f;
    float impactDamageFactor = 0.0001f;
    float inverseMaximum = 0.01f;
};

struct TVehicleItemRecord
{
    int32_t inventoryCapacity = 100;
    int32_t value4 = 400;
    int32_t value8 = 16;
};

template <typename TArchive>
bool SerializeVehicleDriveRecord(TArchive& ar, TArchived<TArchive, TVehicleDriveRecord>& d)
{
    ar.I32(d.driveType);
    ar.F32(d.maxSteerAngle);
    ar.F32(d.steerRateAtRest);
    ar.F32(d.returnRateAtRest);
    ar.F32(d.steerRateAtSpeed);
    ar.F32(d.returnRateAtSpeed);
    ar.F32(d.unused24);
    ar.F32(d.rearSteerRatio);
    ar.I32(d.torquePointCount);
    for (auto& point : d.torque) {
        ar.F32(point.speed);
        ar.F32(point.torque);
    }
    ar.F32(d.boostCapacity);
    ar.F32(d.boostAtStart);
    ar.F32(d.boostRecharge);
    ar.F32(d.boostTorqueFactor);
    ar.F32(d.boostForce);
    ar.F32(d.handbrakeTorque);
    ar.F32(d.torqueFactor);
    ar.F32(d.jumpSpeed);
    ar.F32(d.throttleRamp);
    ar.F32(d.analogMinFactor);
    ar.F32(d.analogExponent);
    ar.F32(d.analogBlendAtRest);
    ar.F32(d.analogBlendAtSpeed);
    ar.F32(d.unused152);
    ar.F32(d.fuelAtStart);
    ar.F32(d.fuelCapacity);
    ar.F32(d.fuelUse);
    return ar.Ok();
}

template <typename TArchive>
bool SerializeVehicleBodyRecord(TArchive& ar, TArchived<TArchive, TVehicleBodyRecord>& b)
{
    ar.F32(b.maximumDamage);
    ar.F32(b.heatThreshold);
    ar.F32(b.fireHeat);
    ar.F32(b.fireBurnTime);
    ar.F32(b.heatDamageFactor);
    ar.F32(b.impactThreshold);
    ar.F32(b.impactDamageFactor);
    ar.F32(b.inverseMaximum);
    return ar.Ok();
}

template <typename TArchive>
bool SerializeVehicleItemRecord(TArchive& ar, TArchived<TArchive, TVehicleItemRecord>& r)
{
    ar.I32(r.inventoryCapacity);
    ar.I32(r.value4);
    ar.I32(r.value8);
    ar.Pad(VEHICLE_ITEM_RECORD_BYTES - 12);
    return ar.Ok();
}

// Each reader lays at most its record's bytes over the defaults; a number that is not finite goes back to its
// default, a torque curve count outside 1..8 is clamped, an unknown drive type becomes front drive and a torque
// curve that is not ascending in speed keeps only its ascending start, each with a debug line.
TVehicleDriveRecord ReadVehicleDriveRecord(const uint8_t* data, size_t size);
TVehicleBodyRecord ReadVehicleBodyRecord(const uint8_t* data, size_t size);
TVehicleItemRecord ReadVehicleItemRecord(const uint8_t* data, size_t size);
std::vector<uint8_t> WriteVehicleDriveRecord(const TVehicleDriveRecord& record);
std::vector<uint8_t> WriteVehicleBodyRecord(const TVehicleBodyRecord& record);
std::vector<uint8_t> WriteVehicleItemRecord(const TVehicleItemRecord& record);

class CVehicleModel
{
public:
    CRigidBodyModel m_Body;
    TVehicleDriveRecord m_Drive;
    TVehicleBodyRecord m_BodyRecord;
    TVehicleItemRecord m_ItemRecord;
    std::vector<std::unique_ptr<CWheelModel>> m_Wheels;
    // The vehicle it tows, built from its first sub-mesh with a kind-51 node; null when none.
    std::unique_ptr<CVehicleModel> m_Towed;
    // Which sub-mesh of this model's mesh the towed model was built from (-1 none).
    int32_t m_TowedSubMesh = -1;

    // Reads the records, gives each wheel sub-mesh a collision sphere, builds the body from the mesh (which it
    // keeps), the wheel models and the towed model.
    void Init(std::unique_ptr<CMesh> mesh, int32_t depth = 0);
    size_t GetWheelCount() const { return m_Wheels.size(); }

    float EvaluateTorque(float wheelSpeed) const;
    float SteerRate(float speed) const;
    float ReturnRate(float speed) const;
};
