// The material table, written once at start-up (a constant here) and only read afterwards.
#include "physics/PhysicsMaterial.h"

#include <cmath>
#include <iterator>

namespace {

// The name stays outside the record, whose layout is fixed at 32 bytes in mesh nodes.
struct TMaterialRow
{
    const char* name;
    PhysicsMaterial record;
};

// Values are passed on by position, so the order must follow the struct's fields; the 0 fills
// reserved.
constexpr PhysicsMaterial Row(float st, float dy, float re, float fw, float rw, float ro, float spare, int16_t index)
{
    return PhysicsMaterial{st, dy, re, fw, rw, ro, spare, 0, index};
}

// A row's position must equal its last argument and match the index constants in the header,
// because lookups go by position while records carry the index.
const TMaterialRow g_Materials[PHYSICS_MATERIAL_COUNT] = {
    {"CONCRETE", Row(2.0f, 1.5f, 0.2f, 1, 1, 0.001f, 0, 0)},
    {"SANDSTONE", Row(2.0f, 1.5f, 0.2f, 1, 1, 0.001f, 0, 1)},
    {"GRANITE", Row(2.0f, 1.5f, 0.2f, 1, 1, 0.001f, 0, 2)},
    {"LOOSE_ROCK", Row(0.5f, 0.2f, 0.2f, 5, 1, 0.16f, 0.05f, 3)},
    {"GRAVEL", Row(0.5f, 0.2f, 0.2f, 5, 1, 0.08f, 0.01f, 4)},
    {"SAND", Row(0.5f, 0.2f, 0.2f, 5, 1, 0.05f, 0.1f, 5)},
    {"DIRT", Row(0.5f, 0.2f, 0.2f, 5, 1, 0.08f, 0.01f, 6)},
    {"GRASS", Row(0.5f, 0.2f, 0.2f, 5, 1, 0.12f, 0.001f, 7)},
    {"MUD", Row(0.3f, 0.01f, 0.0f, 8, 1, 0.0f, 0.1f, 8)},
    {"SNOW", Row(0.5f, 0.01f, 0.0f, 8, 1, 0.0f, 0.1f, 9)},
    {"ICE", Row(0.1f, 0.01f, 0.7f, 10, 1, 0.001f, 0, 10)},
    {"WOOD", Row(0.5f, 0.2f, 0.2f, 1, 1, 0.001f, 0, 11)},
    {"METAL_SOLID", Row(0.8f, 0.5f, 0.2f, 1, 1, 0.001f, 0, 12)},
    {"METAL_GRATE", Row(1.2f, 0.8f, 0.2f, 1, 1, 0.001f, 0, 13)},
    {"PLASTIC", Row(0.5f, 0.2f, 0.2f, 1, 1, 0.001f, 0, 14)},
    {"GLASS", Row(0.5f, 0.2f, 0.2f, 1, 1, 0.001f, 0, 15)},
    {"WATER", Row(0.5f, 0.2f, 0.2f, 1, 1, 0.001f, 0, 16)},
    {"LAVA", Row(0.5f, 0.2f, 0.2f, 1, 1, 0.001f, 0, 17)},
    {"ENERGY", Row(0.5f, 0.2f, 0.2f, 1, 1, 0.001f, 0, 18)},
    {"DEFAULT_WHEEL", Row(10.0f, 0.7f, 0.5f, 8, 1, 0.002f, 0, 19)},
};

uint32_t RowOf(uint32_t index) { return index < PHYSICS_MATERIAL_COUNT ? index : 0; }

// a + wb / (wb + wa) x (b - a): the weighted mean, written as the mix has always computed it.
float WeightedMix(float a, float wa, float b, float wb) { return a + wb / (wb + wa) * (b - a); }

// Positive weights on both sides keep the divisor in WeightedMix above zero.
bool GoodWeight(float w) { return std::isfinite(w) && w > 0.0f; }

} // namespace

uint32_t PhysicsMaterialCount() { return PHYSICS_MATERIAL_COUNT; }

// Points into the static table, so the result is never null and stays valid for the whole run.
const PhysicsMaterial* GetPhysicsMaterial(uint32_t index) { return &g_Materials[RowOf(index)].record; }

const char* PhysicsMaterialName(uint32_t index) { return g_Materials[RowOf(index)].name; }

PhysicsMaterial* CopyPhysicsMaterial(PhysicsMaterial* destination, uint32_t index)
{
    *destination = g_Materials[RowOf(index)].record;
    return destination;
}

// Restitution has its own weight, separate from friction. All rows use 1, so ICE at 0.7 on
// CONCRETE at 0.2 gives the plain mean, 0.45.
float MixRestitution(const PhysicsMaterial& a, const PhysicsMaterial& b)
{
    return WeightedMix(a.restitution, a.restitutionWeight, b.restitution, b.restitutionWeight);
}

// The heavier weight pulls the result towards its material: CONCRETE (1.5, weight 1) with ICE
// (0.01, weight 10) gives 1.5 + 10/11 x -1.49, about 0.145.
float MixDynamicFriction(const PhysicsMaterial& a, const PhysicsMaterial& b)
{
    return WeightedMix(a.dynamicFriction, a.frictionWeight, b.dynamicFriction, b.frictionWeight);
}

// Shares the friction weight with the dynamic mix: CONCRETE (2, weight 1) with DEFAULT_WHEEL (10,
// weight 8) gives about 9.11.
float MixStaticFriction(const PhysicsMaterial& a, const PhysicsMaterial& b)
{
    return WeightedMix(a.staticFriction, a.frictionWeight, b.staticFriction, b.frictionWeight);
}

// An unweighted, scaled sum: LOOSE_ROCK 0.16 and DEFAULT_WHEEL 0.002 give 0.00324.
float MixRoughness(const PhysicsMaterial& a, const PhysicsMaterial& b) { return (a.roughness + b.roughness) * 0.02f; }

bool SanitizePhysicsMaterial(PhysicsMaterial& m)
{
    bool clean = true;
    // The index is mended first because it selects the row that supplies replacements below: index
    // -1 with a NaN static friction ends as row 0 with 2.0.
    if (m.index < 0 || m.index >= int16_t(PHYSICS_MATERIAL_COUNT)) {
        m.index = 0;
        clean = false;
    }
    const PhysicsMaterial& row = g_Materials[uint32_t(m.index)].record;
    float* values[] = {&m.staticFriction, &m.dynamicFriction, &m.restitution, &m.roughness, &m.spare};
    const float rowValues[] = {row.staticFriction, row.dynamicFriction, row.restitution, row.roughness, row.spare};
    for (size_t i = 0; i < std::size(values); ++i) {
        // Finite coefficients are kept even when they differ from the row, so a file can carry its
        // own values.
        if (!std::isfinite(*values[i])) {
            *values[i] = rowValues[i];
            clean = false;
        }
    }
    // A bad weight becomes 1, not the row's value, so a mended ICE record pulls with 1 instead of
    // 10.
    if (!GoodWeight(m.frictionWeight)) {
        m.frictionWeight = 1.0f;
        clean = false;
    }
    if (!GoodWeight(m.restitutionWeight)) {
        m.restitutionWeight = 1.0f;
        clean = false;
    }
    return clean;
}
