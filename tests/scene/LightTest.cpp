// Lights, the light definition record and the light set.
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "scene/AmbientLight.h"
#include "scene/DirectionalLight.h"
#include "scene/LightSet.h"
#include "scene/PointLight.h"
#include "scene/SpotLight.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks how light settings become ranges, intensities and contributions, and how the definition
// record and the light set behave. The tests of single lights fill a light through Set or a
// constructor, then ask ComputeIntensity about a point and in some cases GetContribution about a
// surface normal. The set tests add lights, make them active with ActivateAll or CollectAt, and
// call Apply before reading intensities or sums. Expected values are worked out by hand from small
// distances and angles, so changing a fade formula or a clamp shows up as a wrong number.
const float WHITE[3] = {1, 1, 1};
// Large enough to hold the point the priority test uses, so a zero intensity there cannot come
// from the box.
const TBox EVERYWHERE({-1000, -1000, -1000}, {1000, 1000, 1000});

TEST(LightTest, PointLightRangesFromColourOrDefinition)
{
    struct TCase
    {
        uint32_t flags;
        float radius, inner;
        float wantRadius, wantInner;
    } cases[] = {
        {0, 0, 0, 5, 5}, // radius from the colour, no fade
        {0, 9, 2, 5, 5}, // the given values are ignored without 0x40
        {LIGHT_FLAG_RANGES, 8, 2, 8, 2},
        {LIGHT_FLAG_RANGES, 0, 2, 5, 2}, // no positive radius: from the colour
        {LIGHT_FLAG_RANGES, 3, 6, 3, 3}, // the inner radius is lowered to the radius
    };
    for (const auto& c : cases) {
        // This colour gives a radius of 5, so a wanted 8 or 3 proves that the passed radius was
        // taken.
        const float color[3] = {0.5f, 0.2f, 0.1f};
        CPointLight light;
        light.Set(color, {1, 2, 3}, c.flags, c.radius, c.inner, 0);
        EXPECT_FLOAT_EQ(light.m_Radius, c.wantRadius);
        EXPECT_FLOAT_EQ(light.m_InnerRadius, c.wantInner);
        // The box must follow the final radius, not the passed one: the second row passes 9, yet
        // the box starts at 1 - 5 = -4 in x.
        EXPECT_EQ(light.m_Box.min, TVector3(1 - c.wantRadius, 2 - c.wantRadius, 3 - c.wantRadius));
        // The query flag must be set even in the rows that pass no flags at all.
        EXPECT_EQ(light.m_Flags & LIGHT_QUERY_FLAG, LIGHT_QUERY_FLAG);
    }
    // No fade: full strength up to the radius, nothing beyond.
    const float color[3] = {0.5f, 0.2f, 0.1f};
    CPointLight light;
    light.Set(color, {0, 0, 0}, 0, 0, 0, 0);
    EXPECT_FLOAT_EQ(light.ComputeIntensity({4.9f, 0, 0}, nullptr, light.m_Frame, false, 0), 1.0f);
    EXPECT_FLOAT_EQ(light.ComputeIntensity({5.1f, 0, 0}, nullptr, light.m_Frame, false, 0), 0.0f);
    // The fade runs in squared distance.
    light.Set(color, {0, 0, 0}, LIGHT_FLAG_RANGES, 4, 2, 0);
    // At distance 3 this is 1 - 5/12, about 0.583; a fade in plain distance would give 0.5.
    EXPECT_FLOAT_EQ(light.ComputeIntensity({3, 0, 0}, nullptr, light.m_Frame, false, 0), 1 - (9.0f - 4) / (16 - 4));
}

TEST(LightTest, PointContributionByAttenuationMode)
{
    struct TCase
    {
        // At distance 2, mode 2 divides by the distance and mode 3 by its square; the unknown mode
        // 7 is expected to leave the light unweakened, like 0 and 1.
        int32_t mode;
        float factor; // for a surface 2 below the light facing up
    } cases[] = {{0, 1.0f}, {1, 1.0f}, {2, 0.5f}, {3, 0.25f}, {7, 1.0f}};
    for (const auto& c : cases) {
        CPointLight light;
        // Both radii are 10 and the surface is only 2 away, so there is no range fade and the
        // factor comes from the mode alone.
        light.Set(WHITE, {0, 0, 2}, LIGHT_FLAG_RANGES, 10, 10, c.mode);
        // GetContribution takes no intensity argument, so the intensity is computed first, for the
        // same point.
        light.ComputeIntensity({0, 0, 0}, nullptr, light.m_Frame, false, 0);
        TVector3 out;
        light.GetContribution(out, {0, 0, 1}, {0, 0, 0}, light.m_Frame);
        EXPECT_FLOAT_EQ(out.x, c.factor) << c.mode;
        // Facing away: nothing.
        light.GetContribution(out, {0, 0, -1}, {0, 0, 0}, light.m_Frame);
        // Zero is demanded for modes 0 to 3 only; for mode 7 the check passes with any result.
        EXPECT_TRUE(out.IsZero() || c.mode >= 4) << c.mode;
    }
}

TEST(LightTest, ExclusiveAmbientsByPriority)
{
    struct TCase
    {
        float first, second;
        bool secondLights;
    } cases[] = {{3, 1, false}, {2, 2, true}, {1, 3, true}};
    for (const auto& c : cases) {
        CLightSet set;
        CAmbientLight a, b;
        a.Set(WHITE, EVERYWHERE, LIGHT_FLAG_COLLECT | LIGHT_FLAG_EXCLUSIVE, c.first);
        b.Set(WHITE, EVERYWHERE, LIGHT_FLAG_COLLECT | LIGHT_FLAG_EXCLUSIVE, c.second);
        // b goes in first, so in the row 3 against 1 the set has to put the later a in front.
        set.Add(&b);
        set.Add(&a);
        set.ActivateAll();
        set.Apply({0, 0, 0}, false, 0);
        // Exclusive lights stand in priority order, whatever the order they were added in.
        const float high = std::max(c.first, c.second), low = std::min(c.first, c.second);
        EXPECT_FLOAT_EQ(set.GetEntries()[0].m_Light->m_Priority, high);
        EXPECT_FLOAT_EQ(set.GetEntries()[1].m_Light->m_Priority, low);
        EXPECT_FLOAT_EQ(set.GetEntries()[0].m_Light->m_Intensity, 1.0f);
        // A lower priority is silenced by the higher one, but equal priorities, as in 2 and 2,
        // both light.
        EXPECT_FLOAT_EQ(set.GetEntries()[1].m_Light->m_Intensity, high == low ? 1.0f : 0.0f);
    }
}

TEST(LightTest, AmbientBoxBoundsAreInclusiveEitherWayRound)
{
    CAmbientLight a;
    // The corners are passed largest first, so the box has to be put in order before points are
    // tested against it.
    a.Set(WHITE, TBox({10, 10, 10}, {0, 0, 0}), 0, 0);
    // x = 0 and y = 10 lie exactly on opposite bounds, which covers both ends in one point.
    EXPECT_FLOAT_EQ(a.ComputeIntensity({0, 10, 5}, nullptr, a.m_Frame, false, 0), 1.0f);
    EXPECT_FLOAT_EQ(a.ComputeIntensity({0, 10.01f, 5}, nullptr, a.m_Frame, false, 0), 0.0f);
    CAmbientLight defaults;
    EXPECT_FLOAT_EQ(defaults.m_Box.max.x, 100000.0f);
}

TEST(LightTest, SpotConeClamps)
{
    struct TCase
    {
        // Full angles in degrees: the outer cone is held to 1 to 179, and the inner one to 0 up to
        // the clamped outer cone.
        float cone, inner;
        float wantOuterDeg, wantInnerDeg;
    } cases[] = {{200, 10, 179, 10}, {40, 60, 40, 40}, {0.2f, 0, 1, 0}, {90, -5, 90, 0}};
    for (const auto& c : cases) {
        CSpotLight spot;
        COrientation frame;
        spot.Set(WHITE, frame, 50, 80, c.cone, c.inner, 0, 0);
        // The factor is pi / 360, which halves the full angle and turns it into radians: 40
        // degrees become about 0.349.
        EXPECT_FLOAT_EQ(spot.m_OuterHalfAngle, c.wantOuterDeg * 0.008726646f);
        EXPECT_FLOAT_EQ(spot.m_InnerHalfAngle, c.wantInnerDeg * 0.008726646f);
        EXPECT_FLOAT_EQ(spot.m_InnerRadius, 50.0f) << "inner range clamped to the range";
    }
}

TEST(LightTest, SpotIntensityInsideAndOutsideTheCone)
{
    CSpotLight spot;
    COrientation frame; // pointing along +x from the origin
    // Range 20 with inner range 10, and half-angles of 30 and 10 degrees. The ranges count here
    // although no flags are passed, unlike for a point light.
    spot.Set(WHITE, frame, 20, 10, 60, 20, 0, 0);
    struct TCase
    {
        TVector3 p;
        // Both fades are linear: at distance 15, (20 - 15) / (20 - 10) = 0.5, and at 20 degrees,
        // (30 - 20) / (30 - 10) = 0.5.
        float want;
    } cases[] = {
        {{5, 0, 0}, 1.0f},                       // on the axis inside the inner range
        {{15, 0, 0}, 0.5f},                      // half-way through the range fade
        {{25, 0, 0}, 0.0f},                      // past the range
        {{-5, 0, 0}, 0.0f},                      // behind
        {{5, 5, 0}, 0.0f},                       // 45 degrees: outside the 30-degree half-angle
        {{5, 5 * std::tan(0.349066f), 0}, 0.5f}, // 20 degrees: half-way between 10 and 30
    };
    for (const auto& c : cases)
        EXPECT_NEAR(spot.ComputeIntensity(c.p, nullptr, spot.m_Frame, false, 0), c.want, 1e-4f) << c.p.x;
}

TEST(LightTest, DirectionalLightFacingAndRanges)
{
    CDirectionalLight sun(WHITE, {0, 0, 100}, {0, 0, -1}, LIGHT_FLAG_COLLECT, 1, 1, 1, 1);
    // Without 0x40 every range is unlimited.
    EXPECT_FLOAT_EQ(sun.m_Length, 100000.0f);
    EXPECT_FLOAT_EQ(sun.m_Radius, 100000.0f);
    // The point is 100 along the beam and about 36 off its axis, so it would be dark if the passed
    // ranges of 1 were used.
    EXPECT_FLOAT_EQ(sun.ComputeIntensity({30, -20, 0}, nullptr, sun.m_Frame, false, 0), 1.0f);
    TVector3 out;
    sun.GetContribution(out, {0, 0, 1}, {}, sun.m_Frame);
    EXPECT_FLOAT_EQ(out.x, 1.0f);
    // A surface facing away gets nothing, even at full intensity.
    sun.GetContribution(out, {0, 0, -1}, {}, sun.m_Frame);
    EXPECT_TRUE(out.IsZero());
    // Above the origin (behind the light's base) nothing.
    EXPECT_FLOAT_EQ(sun.ComputeIntensity({0, 0, 101}, nullptr, sun.m_Frame, false, 0), 0.0f);
    // With ranges: a radial fade and a length fade.
    CDirectionalLight beam(WHITE, {0, 0, 0}, {1, 0, 0}, LIGHT_FLAG_RANGES, 100, 50, 10, 20);
    // The inner radius of 20 was passed with a radius of 10 and is lowered to it.
    EXPECT_FLOAT_EQ(beam.m_InnerRadius, 10.0f);
    // 75 along the beam gives (100 - 75) / (100 - 50) = 0.5, while 5 off the axis is still inside
    // the inner radius.
    EXPECT_FLOAT_EQ(beam.ComputeIntensity({75, 5, 0}, nullptr, beam.m_Frame, false, 0), 0.5f);
    CDirectionalLight faded(WHITE, {0, 0, 0}, {1, 0, 0}, LIGHT_FLAG_RANGES, 100, 100, 10, 4);
    // The length does not fade here, so the half is radial: (10 - 7) / (10 - 4), linear in
    // distance.
    EXPECT_NEAR(faded.ComputeIntensity({10, 7, 0}, nullptr, faded.m_Frame, false, 0), 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(faded.ComputeIntensity({10, 11, 0}, nullptr, faded.m_Frame, false, 0), 0.0f);
}

TEST(LightTest, ShadowCastingWithoutAnOctreeLightsAsUnobstructed)
{
    CPointLight light;
    light.Set(WHITE, {0, 0, 0}, LIGHT_FLAG_RANGES | LIGHT_FLAG_SHADOWS, 10, 10, 0);
    CLightSet set;
    set.Add(&light);
    set.ActivateAll();
    // The point is inside the inner radius, so anything below 1 would mean that the missing octree
    // had counted as shadow.
    set.Apply({3, 0, 0}, true, 0x400);
    EXPECT_FLOAT_EQ(light.m_Intensity, 1.0f);
}

TEST(LightTest, DefinitionRoundTripAndCreateLight)
{
    struct TCase
    {
        int32_t kind;
        bool made;
    } cases[] = {{1, true}, {2, true}, {3, true}, {4, true}, {0, false}, {5, false}, {-1, false}};
    for (const auto& c : cases) {
        CLightDef def;
        def.m_Kind = c.kind;
        def.m_Flags = LIGHT_FLAG_COLLECT | LIGHT_FLAG_RANGES;
        def.m_Color[0] = 0.25f;
        def.m_Position = {1, 2, 3};
        def.m_Range = 12;
        def.m_InnerRange = 4;
        def.m_Cone = 30;
        def.m_InnerCone = 10;
        def.m_BoxMin = {-1, -1, -1};
        def.m_BoxMax = {1, 1, 1};
        def.m_Priority = 2;
        CByteWriter writer;
        def.Write(writer);
        // The size is the same for every kind, including those CreateLight refuses.
        ASSERT_EQ(writer.Bytes().size(), LIGHT_DEF_BYTES);
        CLightDef back;
        CByteReader reader(writer.Bytes().data(), writer.Bytes().size());
        // Reading does not judge the kind: 0, 5 and -1 come back as well, and only CreateLight
        // turns them down with null.
        ASSERT_TRUE(back.Read(reader));
        std::unique_ptr<CLight> light(CreateLight(back));
        EXPECT_EQ(light != nullptr, c.made) << c.kind;
        if (light) {
            EXPECT_EQ(light->m_Kind, c.kind);
            EXPECT_FLOAT_EQ(light->m_Color[0], 0.25f);
        }
    }
    // Short records fail and leave the record alone.
    CLightDef def;
    // Any kind but 0 will do, so that a partly filled record can be told from an untouched one.
    def.m_Kind = 3;
    CByteWriter writer;
    def.Write(writer);
    CLightDef shortRead;
    CByteReader reader(writer.Bytes().data(), LIGHT_DEF_BYTES - 1);
    EXPECT_FALSE(shortRead.Read(reader));
    EXPECT_EQ(shortRead.m_Kind, 0);
}

TEST(LightSetTest, CollectByBoxAndMaskAndSumInObjectSpace)
{
    CLightSet set;
    set.m_BaseColor[0] = 0.1f;
    CPointLight near, far, secondOnly;
    near.Set(WHITE, {0, 0, 2}, LIGHT_FLAG_COLLECT | LIGHT_FLAG_RANGES, 5, 5, 0);
    far.Set(WHITE, {100, 0, 0}, LIGHT_FLAG_COLLECT | LIGHT_FLAG_RANGES, 5, 5, 0);
    secondOnly.Set(WHITE, {0, 0, 2}, LIGHT_FLAG_SECOND_PASS | LIGHT_FLAG_RANGES, 5, 5, 0);
    set.Add(&near);
    set.Add(&far);
    set.Add(&secondOnly);
    // far fails the box test and secondOnly, though placed like near, fails the mask, so each
    // condition is tested by one light.
    set.CollectAt(TBox({-1, -1, -1}, {1, 1, 1}), LIGHT_FLAG_COLLECT);
    ASSERT_EQ(set.GetActive().size(), 1u);
    EXPECT_EQ(set.GetActive()[0]->m_Light, &near);
    // An object moved up by 1: the light stands 1 above the object's origin in its space.
    COrientation object;
    object.m_Position = {0, 0, 1};
    set.TransformLights(object);
    // The moved frame belongs to the set's entry: the light's height of 2 less the object's 1.
    EXPECT_EQ(set.GetActive()[0]->m_Frame.m_Position, TVector3(0, 0, 1));
    set.Apply({0, 0, 1}, false, 0x400);
    const TVector3 sum = set.SumContributions({0, 0, 1}, {0, 0, 0});
    // The base colour's 0.1 plus the full 1.0 of near, which stands straight above the
    // upward-facing surface.
    EXPECT_FLOAT_EQ(sum.x, 1.1f);
    // Removing must clear the active list as well as the entries, leaving far and secondOnly.
    set.Remove(&near);
    EXPECT_TRUE(set.GetActive().empty());
    EXPECT_EQ(set.GetEntries().size(), 2u);
}

} // namespace
