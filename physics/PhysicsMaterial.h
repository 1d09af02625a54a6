// The fixed table of named surface materials and the rules that mix two of them into one coefficient.
#pragma once

#include "core/ByteArchive.h"

#include <cstdint>

constexpr uint32_t PHYSICS_MATERIAL_COUNT = 20;
constexpr size_t PHYSICS_MATERIAL_RECORD_BYTES = 32;
constexpr uint32_t PHYSICS_MATERIAL_CONCRETE = 0;
constexpr uint32_t PHYSICS_MATERIAL_ICE = 10;
constexpr uint32_t PHYSICS_MATERIAL_SNOW = 9;
constexpr uint32_t PHYSICS_MATERIAL_ENERGY = 18;
constexpr uint32_t PHYSICS_MATERIAL_DEFAULT_WHEEL = 19;

// 32 bytes in mesh node records, in this order.
struct PhysicsMaterial
{
    float staticFriction = 0.0f;
    float dynamicFriction = 0.0f;
    float restitution = 0.0f;
    float frictionWeight = 0.0f;
    float restitutionWeight = 0.0f;
    float roughness = 0.0f;
    // Kept with the record; nothing mixes it.
    float spare = 0.0f;
    int16_t reserved = 0;
    int16_t index = 0;
};

uint32_t PhysicsMaterialCount();
// Row index; an index of 20 or more gives row 0.
const PhysicsMaterial* GetPhysicsMaterial(uint32_t index);
const char* PhysicsMaterialName(uint32_t index);
PhysicsMaterial* CopyPhysicsMaterial(PhysicsMaterial* destination, uint32_t index);

float MixRestitution(const PhysicsMaterial& a, const PhysicsMaterial& b);
float MixDynamicFriction(const PhysicsMaterial& a, const PhysicsMaterial& b);
float MixStaticFriction(const PhysicsMaterial& a, const PhysicsMaterial& b);
float MixRoughness(const PhysicsMaterial& a, const PhysicsMaterial& b);

// A record that came from a file made safe to index and mix with: the row number clamped to the table (else 0),
// weights that are not positive and finite set to 1, coefficients that are not finite taken from the row. True
// when nothing needed mending.
bool SanitizePhysicsMaterial(PhysicsMaterial& material);

// The 32-byte record, both directions.
template <typename TArchive>
bool SerializePhysicsMaterial(TArchive& ar, TArchived<TArchive, PhysicsMaterial>& m)
{
    ar.F32Unchecked(m.staticFriction);
    ar.F32Unchecked(m.dynamicFriction);
    ar.F32Unchecked(m.restitution);
    ar.F32Unchecked(m.frictionWeight);
    ar.F32Unchecked(m.restitutionWeight);
    ar.F32Unchecked(m.roughness);
    ar.F32Unchecked(m.spare);
    ar.I16(m.reserved);
    ar.I16(m.index);
    return ar.Ok();
}
