// The shared damage pieces of the combat objects: the account's limits and the distance scaling of area records.
#include "net/DamageInfo.h"
#include "objects/DamageCollisionInfo.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Exercises the damage account, the distance scaling of area records and the list that lets a
// record act once per tick. The account is driven through a subclass that counts the destruction
// hook and then forwards to the base, so the base behaviour stays in effect. Scaling takes a
// record and a point, and the list takes record pointers, so neither needs a world.
struct CountingDamage : CDamageInfo
{
    void OnDestroyed() override
    {
        ++m_Destroyed;
        CDamageInfo::OnDestroyed();
    }
    int m_Destroyed = 0;
};

TEST(DamageInfo, AccountStopsAtTheMaximumAndRefusesBrokenAmounts)
{
    CountingDamage d;
    EXPECT_FLOAT_EQ(d.GetDamageFraction(), 0.0f);
    EXPECT_FALSE(d.ApplyDamage(-5.0f));
    EXPECT_FALSE(d.ApplyDamage(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE(d.ApplyDamage(std::numeric_limits<float>::infinity()));
    EXPECT_FLOAT_EQ(d.m_Damage, 0.0f);
    EXPECT_FALSE(d.ApplyDamage(60.0f));
    EXPECT_FLOAT_EQ(d.GetDamageFraction(), 0.6f);
    // 60 + 60 would be 120, so the sum is capped at 100. ApplyDamage returns true only for the
    // call that reaches the maximum, which is why the later 10 gives false and the hook count
    // stays 1.
    EXPECT_TRUE(d.ApplyDamage(60.0f));
    EXPECT_FLOAT_EQ(d.m_Damage, 100.0f);
    EXPECT_TRUE(d.IsDestroyed());
    EXPECT_FALSE(d.ApplyDamage(10.0f)) << "a destroyed account takes nothing more";
    EXPECT_EQ(d.m_Destroyed, 1);
}

TEST(DamageCollisionInfo, AreaValueFallsOffToTheRadius)
{
    TVector3 centre(10.0f, 0.0f, 0.0f);
    CDamageCollisionInfo info = CDamageCollisionInfo::Area(COLLISION_INFO_AREA_DAMAGE, &centre, 40.0f, 8.0f, 0.5f);
    struct Case
    {
        TVector3 point;
        bool hits;
        float value;
    } cases[] = {
        {{10.0f, 0.0f, 0.0f}, true, 40.0f},  // the centre: the full amount
        {{14.0f, 0.0f, 0.0f}, true, 30.0f},  // half way: h = 0.5
        {{18.0f, 0.0f, 0.0f}, true, 20.0f},  // exactly the radius: m x (1 - falloff)
        {{18.01f, 0.0f, 0.0f}, false, 0.0f}, // past it: nothing
        {{16.0f, 8.0f, 0.0f}, false, 0.0f},  // largest axis 8 plus a quarter of 6: past the radius
        {{14.0f, 4.0f, 4.0f}, true, 25.0f},  // 4 + 0.25 x 8 = 6, h = 0.75
    };
    for (const Case& c : cases) {
        // Starts at -1 so that a miss has to write 0 itself; a value left untouched would fail the
        // check below.
        float scaled = -1.0f;
        EXPECT_EQ(ScaleAreaValue(info, c.point, scaled), c.hits) << c.point.x << "," << c.point.y;
        EXPECT_NEAR(scaled, c.value, 1e-4f);
    }
    float scaled = 0.0f;
    // Each refusal starts from the intact record and breaks one field. The intact record hits at
    // its centre, so the false comes from that field.
    CDamageCollisionInfo broken = info;
    broken.radius = 0.0f;
    EXPECT_FALSE(ScaleAreaValue(broken, centre, scaled));
    broken = info;
    broken.centre = nullptr;
    EXPECT_FALSE(ScaleAreaValue(broken, centre, scaled));
    broken = info;
    broken.amount = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(ScaleAreaValue(broken, centre, scaled));
}

TEST(DamageCollisionInfo, HandledListTakesARecordOncePerTick)
{
    CDamageCollisionInfo a = CDamageCollisionInfo::Damage(5.0f), b = CDamageCollisionInfo::Heat(300.0f);
    CHandledInfoList list;
    EXPECT_TRUE(list.TakeOnce(&a));
    EXPECT_FALSE(list.TakeOnce(&a));
    EXPECT_TRUE(list.TakeOnce(&b));
    list.Clear();
    EXPECT_TRUE(list.TakeOnce(&a)) << "the next tick takes it again";
    EXPECT_TRUE(IsOncePerTickKind(COLLISION_INFO_AREA_FORCE));
    EXPECT_FALSE(IsOncePerTickKind(COLLISION_INFO_IMPACT));
    EXPECT_FALSE(IsOncePerTickKind(COLLISION_INFO_PICKUP_COLLECTOR));
}

} // namespace
