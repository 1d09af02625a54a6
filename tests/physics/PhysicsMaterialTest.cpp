// The material table and its mixes.
#include "physics/PhysicsMaterial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// The order of the rows matters beyond this table, because a saved record carries its row number.
// A row moved or inserted in the middle would make old numbers mean another material.
TEST(PhysicsMaterialTest, RowsCarryTheirNamesAndIndices)
{
    const char* names[] = {"CONCRETE", "SANDSTONE", "GRANITE", "LOOSE_ROCK", "GRAVEL", "SAND",         "DIRT",
                           "GRASS",    "MUD",       "SNOW",    "ICE",        "WOOD",   "METAL_SOLID",  "METAL_GRATE",
                           "PLASTIC",  "GLASS",     "WATER",   "LAVA",       "ENERGY", "DEFAULT_WHEEL"};
    ASSERT_EQ(PhysicsMaterialCount(), 20u);
    for (uint32_t i = 0; i < PhysicsMaterialCount(); ++i) {
        EXPECT_EQ(std::string(PhysicsMaterialName(i)), names[i]);
        EXPECT_EQ(GetPhysicsMaterial(i)->index, int16_t(i));
        EXPECT_EQ(GetPhysicsMaterial(i)->reserved, 0);
    }
    EXPECT_FLOAT_EQ(GetPhysicsMaterial(PHYSICS_MATERIAL_ICE)->frictionWeight, 10.0f);
    // By the list above, row 3 is LOOSE_ROCK and row 19 is DEFAULT_WHEEL.
    EXPECT_FLOAT_EQ(GetPhysicsMaterial(3)->spare, 0.05f);
    EXPECT_FLOAT_EQ(GetPhysicsMaterial(19)->staticFriction, 10.0f);
}

TEST(PhysicsMaterialTest, IndicesPastTheTableFallBackToConcrete)
{
    // 20 is the first index past the table, and 0xFFFFFFFF is what -1 becomes as an unsigned
    // number. The lookup must return the very same row as index 0, since the pointers are
    // compared.
    for (uint32_t index : {20u, 255u, 0xFFFFFFFFu}) {
        EXPECT_EQ(GetPhysicsMaterial(index), GetPhysicsMaterial(0)) << index;
        EXPECT_EQ(std::string(PhysicsMaterialName(index)), "CONCRETE") << index;
        PhysicsMaterial copy;
        // The call returns its destination. The copy's index is that of the row really used, 0,
        // and not the one asked for.
        EXPECT_EQ(CopyPhysicsMaterial(&copy, index), &copy);
        EXPECT_EQ(copy.index, 0);
        EXPECT_EQ(copy.staticFriction, 2.0f);
    }
}

// Friction is the mean of both coefficients weighted by each material's frictionWeight. Ice weighs
// 10 and concrete 1, so their static friction is (10 * 0.1 + 1 * 2) / 11 = 0.2727, close to that
// of ice. The wheel and snow both weigh 8, which makes theirs the plain mean, 5.25.
TEST(PhysicsMaterialTest, MixesWeighTheirMaterials)
{
    const PhysicsMaterial& ice = *GetPhysicsMaterial(PHYSICS_MATERIAL_ICE);
    const PhysicsMaterial& concrete = *GetPhysicsMaterial(PHYSICS_MATERIAL_CONCRETE);
    const PhysicsMaterial& wheel = *GetPhysicsMaterial(PHYSICS_MATERIAL_DEFAULT_WHEEL);
    const PhysicsMaterial& snow = *GetPhysicsMaterial(PHYSICS_MATERIAL_SNOW);
    struct TCase
    {
        float (*mix)(const PhysicsMaterial&, const PhysicsMaterial&);
        const PhysicsMaterial* a;
        const PhysicsMaterial* b;
        float expected;
    } cases[] = {
        {MixStaticFriction, &ice, &concrete, 0.1f + 1.0f / 11.0f * 1.9f},
        {MixDynamicFriction, &ice, &concrete, (10 * 0.01f + 1 * 1.5f) / 11.0f},
        {MixRestitution, &ice, &concrete, 0.45f},
        {MixRoughness, &wheel, &snow, 0.00004f},
        {MixStaticFriction, &wheel, &snow, (8 * 10.0f + 8 * 0.5f) / 16.0f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(c.mix(*c.a, *c.b), c.expected, 1e-6f);
        // Every mix is symmetric.
        EXPECT_NEAR(c.mix(*c.b, *c.a), c.expected, 1e-6f);
    }
    EXPECT_NEAR(MixStaticFriction(ice, concrete), 0.2727f, 1e-4f);
    // A material mixed with itself keeps its own coefficient.
    for (uint32_t i = 0; i < PhysicsMaterialCount(); ++i) {
        const PhysicsMaterial& m = *GetPhysicsMaterial(i);
        // With equal weights w the mean is (w * s + w * s) / (2 * w) = s, whatever the weight, as
        // long as it is not zero.
        EXPECT_FLOAT_EQ(MixStaticFriction(m, m), m.staticFriction) << i;
        EXPECT_FLOAT_EQ(MixDynamicFriction(m, m), m.dynamicFriction) << i;
        EXPECT_FLOAT_EQ(MixRestitution(m, m), m.restitution) << i;
    }
}

// SanitizePhysicsMaterial repairs the record in place and returns true only when it had nothing to
// change. An index outside the table becomes 0 while the other checked values stay. The infinite
// friction in row 10 is replaced by 0.1, ice's own value, and its weight of 5 is kept.
TEST(PhysicsMaterialTest, RecordsFromFilesAreMadeSafe)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct TCase
    {
        const char* what;
        // In the braced records below, the first value is the static friction, the fourth the
        // friction weight and the last the index.
        PhysicsMaterial record;
        bool clean;
        int16_t index;
        float frictionWeight;
        float staticFriction;
    } cases[] = {
        {"a table row", *GetPhysicsMaterial(9), true, 9, 8.0f, 0.5f},
        {"index past the table", {1, 1, 0, 2, 1, 0, 0, 0, 20}, false, 0, 2.0f, 1.0f},
        {"negative index", {1, 1, 0, 2, 1, 0, 0, 0, -1}, false, 0, 2.0f, 1.0f},
        {"zero weight", {1, 1, 0, 0, 1, 0, 0, 0, 3}, false, 3, 1.0f, 1.0f},
        {"NaN weight", {1, 1, 0, nan, 1, 0, 0, 0, 3}, false, 3, 1.0f, 1.0f},
        {"infinite friction", {inf, 1, 0, 5, 1, 0, 0, 0, 10}, false, 10, 5.0f, 0.1f},
    };
    // Each case is taken by value because the call writes to its record.
    for (auto c : cases) {
        EXPECT_EQ(SanitizePhysicsMaterial(c.record), c.clean) << c.what;
        EXPECT_EQ(c.record.index, c.index) << c.what;
        EXPECT_EQ(c.record.frictionWeight, c.frictionWeight) << c.what;
        EXPECT_EQ(c.record.staticFriction, c.staticFriction) << c.what;
        // What comes out mixes to finite values against any row.
        EXPECT_TRUE(std::isfinite(MixStaticFriction(c.record, *GetPhysicsMaterial(0)))) << c.what;
    }
}

TEST(PhysicsMaterialTest, RecordRoundTripsThroughItsThirtyTwoBytes)
{
    CByteWriter writer;
    CSaveArchive save(writer);
    // One function serves both directions: the archive passed in decides whether the record is
    // written or read, so the two layouts cannot drift apart.
    ASSERT_TRUE(SerializePhysicsMaterial(save, *GetPhysicsMaterial(PHYSICS_MATERIAL_DEFAULT_WHEEL)));
    ASSERT_EQ(writer.Bytes().size(), PHYSICS_MATERIAL_RECORD_BYTES);
    // The row number sits in the last two bytes.
    EXPECT_EQ(writer.Bytes()[30], 19);
    // The low byte comes first, so row 19 is stored as 19, 0.
    EXPECT_EQ(writer.Bytes()[31], 0);
    PhysicsMaterial back;
    CByteReader reader(writer.Bytes());
    CLoadArchive load(reader);
    ASSERT_TRUE(SerializePhysicsMaterial(load, back));
    EXPECT_EQ(back.dynamicFriction, 0.7f);
    EXPECT_EQ(back.index, 19);
}

} // namespace
