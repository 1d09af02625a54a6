// The effects' creation and state messages: sizes and offsets of the packed layouts, a round trip through the
// world's creation path (the factory makes types 7, 8 and 9), and refusal of values a receiver cannot use.
#include "objects/EffectMessages.h"

#include "core/ByteReader.h"
#include "net/GameObjectFactory.h"
#include "objects/EffectObjectTypes.h"
#include "objects/Explosion.h"
#include "objects/Fire.h"
#include "objects/FlameSpurt.h"
#include "platform/DebugOutput.h"
#include "tests/objects/EffectScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

using effectscene::CEffectScene;

namespace {

// Sends explosions, fires and flame spurts through their binary messages and checks both ends. An
// effect is set up and added to the scene's world, its state message is copied into a byte vector,
// and raw offsets are read or overwritten there. The bytes then go back through the world's
// receive path under a new id, so the received object stands beside the original and can be
// compared with it. Refused messages are recognised by the missing object and by the line written
// to the debug sink. Offsets count from the start of the header, so a change to a packed layout
// has to be followed here by hand.
float FloatAt(const TMessageHeader* m, size_t offset)
{
    float v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(m) + offset, 4);
    return v;
}

int32_t IntAt(const TMessageHeader* m, size_t offset)
{
    int32_t v;
    // Fields of the packed layout need not be aligned (the owner sits at offset 14), so the bytes
    // are copied out instead of being read through an int32_t pointer.
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(m) + offset, 4);
    return v;
}

// Overwrites four bytes in place without a bounds check; the caller keeps offset + 4 within the
// vector.
void PutFloat(std::vector<uint8_t>& bytes, size_t offset, float v) { std::memcpy(bytes.data() + offset, &v, 4); }

// Relies on the header's size counting header and payload together. The vector is the caller's
// own, so it can be patched and delivered repeatedly without touching the message the object
// returned.
std::vector<uint8_t> Copy(const TMessageHeader* m)
{
    const auto* p = reinterpret_cast<const uint8_t*>(m);
    return std::vector<uint8_t>(p, p + m->size);
}

class EffectMessagesTest : public ::testing::Test
{
protected:
    EffectMessagesTest()
    {
        // Registration comes first because the factory makes nothing for a type that is not
        // registered. The bunker gives the fires an existing object to burn on.
        RegisterEffectObjectTypes();
        m_Bunker = m_Scene.AddStructure(m_Scene.Compile(effectscene::BunkerRecipe()), TVector3(0, 0, 0));
    }
    // The sink may hold a lambda that refers to a test's local vector. Resetting it here also
    // covers a test left early by an ASSERT, and it happens before m_Scene is destroyed, so output
    // during that teardown cannot reach the dead vector.
    ~EffectMessagesTest() override { PlatformSetDebugSink(nullptr); }

    // Delivers a creation message for a fresh id as a client receives it from its host (a client keeps the
    // host's ids); the object made for it, or null when it was refused.
    CGameObject* Deliver(std::vector<uint8_t> bytes, int32_t id)
    {
        // The vector is passed by value, so the new id and type do not alter the caller's bytes.
        // The size field is left alone: a caller that shortens the message must set it. The id
        // must be unused, or the lookup at the end would find an older object even after a
        // refusal.
        auto* m = reinterpret_cast<TMessageHeader*>(bytes.data());
        m->target = id;
        m->type = MSG_CREATE_ANNOUNCE;
        // The client mode lasts for this one call; the tests' own AddObject calls run in mode 1.
        m_Scene.m_World.m_NetworkMode = 4;
        m_Scene.m_World.ReceiveMessage(0, m);
        m_Scene.m_World.m_NetworkMode = 1;
        return m_Scene.m_World.FindObject(id);
    }

    CEffectScene m_Scene;
    CStructureBody* m_Bunker = nullptr;
};

TEST_F(EffectMessagesTest, TheFactoryMakesTheEffectTypes)
{
    struct TCase
    {
        uint8_t type;
        std::function<bool(CGameObject*)> is;
    };
    const TCase cases[] = {
        {7, [](CGameObject* o) { return dynamic_cast<CExplosion*>(o) != nullptr; }},
        {8, [](CGameObject* o) { return dynamic_cast<CFlameSpurt*>(o) != nullptr; }},
        {9, [](CGameObject* o) { return dynamic_cast<CFire*>(o) != nullptr; }},
    };
    for (const TCase& c : cases) {
        CGameObject* made = CreateGameObject(c.type);
        // A null from the factory fails here too, because dynamic_cast of a null pointer gives
        // null.
        EXPECT_TRUE(c.is(made)) << int(c.type);
        delete made;
    }
    // Types nothing registers make nothing, whatever other tests of this program registered before.
    EXPECT_EQ(CreateGameObject(0), nullptr);
    EXPECT_EQ(CreateGameObject(200), nullptr);
}

TEST_F(EffectMessagesTest, StateMessagesKeepTheirLayoutAndRoundTrip)
{
    auto* fire = new CFire();
    fire->Ignite(m_Bunker->m_Id, TVector3(1, 2, 3), 300.0f, 4.0f, 4.0f, 1.0f, 0.75f, -1);
    m_Scene.m_World.AddObject(fire, -1);
    // Taken after AddObject, since the message carries the object's id as its target.
    const std::vector<uint8_t> fireBytes = Copy(fire->GetStateMessage(true));
    const auto* fm = reinterpret_cast<const TMessageHeader*>(fireBytes.data());
    EXPECT_EQ(fm->size, 56);
    EXPECT_EQ(fm->target, fire->m_Id);
    EXPECT_EQ(fm->type, MSG_CREATE_QUIET);
    EXPECT_EQ(fm->objectType, 9);
    EXPECT_EQ(IntAt(fm, 14), -1) << "owner";
    EXPECT_EQ(IntAt(fm, 20), m_Bunker->m_Id) << "target";
    // The centre follows the target id and fills offsets 24 to 35, so 28 is its Y, the 2 of (1, 2,
    // 3).
    EXPECT_EQ(FloatAt(fm, 28), 2.0f);
    EXPECT_EQ(FloatAt(fm, 40), 4.0f) << "radius";
    EXPECT_EQ(FloatAt(fm, 52), 0.75f) << "light intensity";
    auto* copy = dynamic_cast<CFire*>(Deliver(fireBytes, 500));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_TargetId, m_Bunker->m_Id);
    EXPECT_EQ(copy->m_WorldCentre, TVector3(1, 2, 3));
    EXPECT_EQ(copy->m_Radius, 4.0f);
    EXPECT_EQ(copy->m_BurnTimeLeft, 4.0f);
    EXPECT_EQ(copy->m_HeatInfo.falloff, 1.0f);

    auto* explosion = new CExplosion();
    explosion->Explode(TVector3(5, 0, 1), TVector3(0, 0, 1), 2, 1.5f, 8.0f, 8.0f, 30.0f, 100000.0f, 400.0f, 7);
    m_Scene.m_World.AddObject(explosion, -1);
    // Half a second of the 1.5 s passes before the message is built, so it must describe the
    // remainder: 30 / 1.5 = 20 damage a second, with 1 s left. The receiver spreads those 20 over
    // 1 s and arrives at the same rate. Force and heat are not reduced by the elapsed time.
    explosion->Update(0.5f);
    const std::vector<uint8_t> blastBytes = Copy(explosion->GetStateMessage(true));
    const auto* em = reinterpret_cast<const TMessageHeader*>(blastBytes.data());
    EXPECT_EQ(em->size, 72);
    EXPECT_EQ(em->objectType, 7);
    EXPECT_EQ(IntAt(em, 14), 7);
    EXPECT_EQ(IntAt(em, 44), 2) << "shrapnel kind";
    EXPECT_FLOAT_EQ(FloatAt(em, 48), 1.0f) << "time left";
    EXPECT_FLOAT_EQ(FloatAt(em, 60), 20.0f) << "damage left: 20 a second for 1 s more";
    auto* blast = dynamic_cast<CExplosion*>(Deliver(blastBytes, 501));
    ASSERT_NE(blast, nullptr);
    EXPECT_FLOAT_EQ(blast->GetDuration(), 1.0f);
    EXPECT_FLOAT_EQ(blast->m_DamageInfo.amount, 20.0f) << "the same damage per second";
    EXPECT_EQ(blast->m_ForceInfo.amount, 100000.0f);
    EXPECT_EQ(blast->m_HeatInfo.amount, 400.0f);
    EXPECT_EQ(blast->m_OwnerId, 7);

    auto* spurt = new CFlameSpurt();
    COrientation frame;
    frame.m_Position = TVector3(0, 5, 1);
    spurt->Launch(frame, 10.0f, 20.0f, 2.0f, 50.0f, 100.0f, 300.0f, -1);
    m_Scene.m_World.AddObject(spurt, -1);
    const std::vector<uint8_t> spurtBytes = Copy(spurt->GetStateMessage(true));
    const auto* sm = reinterpret_cast<const TMessageHeader*>(spurtBytes.data());
    EXPECT_EQ(sm->size, 92);
    EXPECT_EQ(FloatAt(sm, 20), 1.0f) << "X axis first";
    // Three axes of 12 bytes each fill offsets 20 to 55, so the position starts at 56 and its Y is
    // at 60.
    EXPECT_EQ(FloatAt(sm, 60), 5.0f) << "position";
    EXPECT_EQ(FloatAt(sm, 76), 0.5f) << "growth";
    auto* flying = dynamic_cast<CFlameSpurt*>(Deliver(spurtBytes, 502));
    ASSERT_NE(flying, nullptr);
    EXPECT_FLOAT_EQ(flying->m_Duration, 2.0f);
    EXPECT_FLOAT_EQ(flying->m_Radius, 0.5f) << "the receiver takes the growth as its radius";
    // A spurt already flying ignores later messages.
    const TVector3 before = flying->m_Frame.m_Position;
    std::vector<uint8_t> again = spurtBytes;
    // Would move the spurt's X from 0 to 40 if it were applied. HandleMessage still returns true:
    // the message counts as handled although the position stays.
    PutFloat(again, 56, 40.0f);
    auto* m = reinterpret_cast<TMessageHeader*>(again.data());
    m->target = 502;
    EXPECT_TRUE(flying->HandleMessage(0, m));
    EXPECT_EQ(flying->m_Frame.m_Position, before);
}

TEST_F(EffectMessagesTest, MessagesWithValuesAReceiverCannotUseAreRefused)
{
    std::vector<std::string> lines;
    PlatformSetDebugSink([&](const char* line) { lines.push_back(line); });
    auto* explosion = new CExplosion();
    explosion->Explode(TVector3(5, 0, 1), TVector3(0, 0, 1), 2, 1.0f, 2.0f, 2.0f, 10.0f, 2000.0f, 400.0f, -1);
    m_Scene.m_World.AddObject(explosion, -1);
    const std::vector<uint8_t> blast = Copy(explosion->GetStateMessage(true));
    auto* fire = new CFire();
    fire->Ignite(m_Bunker->m_Id, TVector3(1, 0, 1), 300.0f, 4.0f, 4.0f, 1.0f, 1.0f, -1);
    m_Scene.m_World.AddObject(fire, -1);
    const std::vector<uint8_t> flames = Copy(fire->GetStateMessage(true));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // One row is one damaged message: a valid base, a float to overwrite, bytes to cut, and the
    // text the log must contain. Checking the text as well as the missing object shows that the
    // refusal had the expected reason.
    struct TCase
    {
        const char* what;
        const std::vector<uint8_t>* base;
        size_t offset; // 0: change nothing there
        float value;
        size_t cut; // bytes cut off the end
        const char* line;
    };
    // 1.0e30 and 3.0e38 are finite floats, so a test for NaN and infinity alone would let them
    // through; these rows need real upper limits.
    const TCase cases[] = {
        {"explosion heat NaN", &blast, 68, nan, 0, "out of range"},
        {"explosion damage infinite", &blast, 60, inf, 0, "out of range"},
        {"explosion radius huge", &blast, 52, 1.0e30f, 0, "out of range"},
        {"explosion with no time left", &blast, 48, 0.0f, 0, "out of range"},
        {"explosion negative force", &blast, 64, -5.0f, 0, "out of range"},
        {"explosion without a normal", &blast, 32, 0.0f, 0, "out of range"},
        {"explosion centre huge", &blast, 20, 3.0e38f, 0, "out of range"},
        {"explosion cut short", &blast, 0, 0.0f, 4, "too short"},
        {"fire radius NaN", &flames, 40, nan, 0, "out of range"},
        {"fire falloff above 1", &flames, 48, 1.5f, 0, "out of range"},
        {"fire cut short", &flames, 0, 0.0f, 1, "too short"},
    };
    int32_t id = 600;
    for (const TCase& c : cases) {
        std::vector<uint8_t> bytes = *c.base;
        // The normal takes three floats, at 32, 36 and 40. It was sent as (0, 0, 1), so clearing
        // only the first would change nothing; all three must be zero.
        if (c.offset == 32) {
            PutFloat(bytes, 32, 0.0f);
            PutFloat(bytes, 36, 0.0f);
            PutFloat(bytes, 40, 0.0f);
        } else if (c.offset != 0) {
            PutFloat(bytes, c.offset, c.value);
        }
        bytes.resize(bytes.size() - c.cut);
        // Keeps the header in step with the shortened buffer: 72 - 4 = 68 for the explosion, 56 -
        // 1 = 55 for the fire.
        reinterpret_cast<TMessageHeader*>(bytes.data())->size = int32_t(bytes.size());
        // Drops the lines of the previous row, which could otherwise satisfy this row's search.
        lines.clear();
        EXPECT_EQ(Deliver(bytes, id++), nullptr) << c.what;
        bool said = false;
        for (const std::string& line : lines)
            said = said || line.find(c.line) != std::string::npos;
        EXPECT_TRUE(said) << c.what;
    }

    // A fire for an object that does not exist, and a payload naming another object type.
    std::vector<uint8_t> orphan = flames;
    const int32_t nobody = 4242;
    std::memcpy(orphan.data() + 20, &nobody, 4);
    lines.clear();
    EXPECT_EQ(Deliver(orphan, id++), nullptr);
    // An ASSERT, because back() on an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("CFire: target 4242 does not exist"), std::string::npos);
    std::vector<uint8_t> wrongType = blast;
    TExplosionMessage read;
    auto* header = reinterpret_cast<TMessageHeader*>(wrongType.data());
    // The buffer keeps the full size of an explosion message and is read as one, so only the type
    // in the header can cause the refusal. Calling the reader directly avoids the factory, which
    // would make a fire for this type.
    header->objectType = OBJECT_TYPE_FIRE;
    EXPECT_FALSE(ReadEffectMessage(header, uint32_t(wrongType.size()), read));
    // The untouched messages are fine.
    EXPECT_NE(Deliver(blast, id++), nullptr);
    // The falloff here is exactly 1, so the limit itself is accepted, while 1.5 was refused above.
    EXPECT_NE(Deliver(flames, id++), nullptr);
}

TEST_F(EffectMessagesTest, SendersClampWhatAReceiverWouldRefuse)
{
    auto* explosion = new CExplosion();
    // Radius 500 and damage 1.0e12 both exceed the limits. The message must carry the limits
    // themselves, and the receiver must accept values lying exactly on them.
    explosion->Explode(TVector3(5, 0, 1), TVector3(0, 0, 1), 2, 1.0f, 500.0f, 2.0f, 1.0e12f, 2000.0f, 400.0f, -1);
    m_Scene.m_World.AddObject(explosion, -1);
    const std::vector<uint8_t> bytes = Copy(explosion->GetStateMessage(true));
    const auto* m = reinterpret_cast<const TMessageHeader*>(bytes.data());
    EXPECT_EQ(FloatAt(m, 52), EFFECT_MAX_RADIUS);
    EXPECT_EQ(FloatAt(m, 60), EFFECT_MAX_AMOUNT);
    auto* copy = dynamic_cast<CExplosion*>(Deliver(bytes, 700));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_DamageRadius, EFFECT_MAX_RADIUS);

    // Filled by hand so that the builder meets values directly, without a launched spurt in
    // between: no speed, an enormous range and a NaN heat.
    TFlameSpurtMessage spurt;
    spurt.axes[0] = TVector3(1, 0, 0);
    spurt.speed = 0.0f;
    spurt.range = 1.0e9f;
    spurt.heat = std::numeric_limits<float>::quiet_NaN();
    TMessageHeader* built = BuildEffectMessage(m_Scene.m_World, 701, MSG_CREATE_ANNOUNCE, spurt);
    TFlameSpurtMessage read;
    ASSERT_TRUE(ReadEffectMessage(built, uint32_t(built->size), read));
    EXPECT_EQ(read.heat, 0.0f);
    EXPECT_EQ(read.speed, EFFECT_MIN_DURATION);
    // The flight time is range over speed, so the range has to be limited against the raised
    // speed; with the original 0 there would be no usable quotient. The factor 1.001 leaves room
    // for float rounding.
    EXPECT_LE(read.range / read.speed, EFFECT_MAX_TIME * 1.001f);
}

} // namespace
