// The contact table, its file, the triggers and the puff system.
#include "ParticleTestUtil.h"

#include "platform/DebugOutput.h"
#include "scene/ContactEffects.h"
#include "scene/ParticleCollision.h"
#include "tests/scene/SceneTestUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds contact records, contact triggers and puff emitters to the scene code and checks the
// tables, particle counts, sizes and colours that result. The contact tests parse text that names
// particle files held in a test world, look elements up by a pair of materials, then fire triggers
// and read the particle system behind the element. Debug output is collected as text, because a
// rejected record shows only there and as an absent element. The puff tests need no files: they
// initialise a system, add an emitter and step time with Update.
const char* POWDER = "name = Powder MaxParticlesLowDetail = 50 DefaultLifespan = 1 MaxEmitScalar = 5 "
                     "TagRender TickGeneratorsSeparate EmitScalarReference = 2 ScaleInitialSizeByEmitter "
                     "DefaultParticleSize = 1 "
                     "VolumeGenerator = { ParticlesPerSecond = 100 EmitCount = 1 timing = { 1 } } "
                     "StandardRenderer = { }";

// Declare it before the CContactEffects under test: locals are destroyed in reverse order, so the
// library inside world outlives the effects that point to it.
struct TContactFixture
{
    TContactFixture()
    {
        world.AddFile("data/particles/Powder.psys", POWDER);
        // The same definition with one more assignment, under a second path, so that a table using
        // both files has two systems to count.
        world.AddFile("data/particles/Dust.psys", std::string(POWDER) + " name2 = x");
        // The sink holds this fixture's address and appends to lines, so the destructor has to
        // unset it before the members go.
        PlatformSetDebugSink([this](const char* line) { lines += line; });
    }
    ~TContactFixture() { PlatformSetDebugSink(nullptr); }
    CParticleTestWorld world;
    std::string lines;
};

TEST(ContactEffects, FileRecordsRegisterBothOrdersAndShareSystems)
{
    TContactFixture f;
    CContactEffects effects(&f.world.m_Library, false);
    // Seven records, of which three register: the first, the third (its kind and material differ
    // in case from the others) and the last. The others fail on an unknown kind, an unknown
    // material, a missing particle file and a missing equals sign, and each failure must leave the
    // following lines readable.
    effects.ParseContactParticles("// the table\n"
                                  "contactparticles = (impact, SNOW, SNOW, data/particles/Powder.psys)\n"
                                  "contactparticles = (bounce, SNOW, ICE, data/particles/Powder.psys)\n"
                                  "contactparticles = (Rolling, snow, ICE, data/particles/Powder.psys)\n"
                                  "contactparticles = (sliding, SNOW, PUDDING, data/particles/Powder.psys)\n"
                                  "contactparticles = (sliding, SNOW, MUD, data/particles/Nothing.psys)\n"
                                  "contactparticles (impact, SNOW, MUD, data/particles/Powder.psys)\n"
                                  "ContactParticles = (static, WOOD, GLASS, data/particles/Dust.psys\n");
    const int32_t snow = 9, ice = 10, wood = 11, glass = 15, mud = 8;
    ASSERT_EQ(effects.GetElements(snow, snow).size(), 1u); // the same material twice: one element
    EXPECT_EQ(effects.GetElements(snow, snow)[0].m_Kind, CONTACT_IMPACT);
    ASSERT_EQ(effects.GetElements(snow, ice).size(), 1u); // the bad kind skipped, the next line registered
    EXPECT_EQ(effects.GetElements(snow, ice)[0].m_Kind, CONTACT_ROLLING);
    ASSERT_EQ(effects.GetElements(ice, snow).size(), 1u);
    // Both records name Powder.psys, so their elements must hold the same system pointer. With
    // Dust.psys that makes two systems; the rejected records add none.
    EXPECT_EQ(effects.GetElements(snow, snow)[0].m_System, effects.GetElements(ice, snow)[0].m_System);
    EXPECT_EQ(effects.GetElements(snow, mud).size(), 0u);
    EXPECT_EQ(effects.GetElements(glass, wood).size(), 1u); // the closing parenthesis is not required
    EXPECT_EQ(effects.GetSystems().size(), 2u);
    // Material numbers outside the table, below or above, give an empty list.
    EXPECT_EQ(effects.GetElements(-1, snow).size(), 0u);
    EXPECT_EQ(effects.GetElements(snow, 20).size(), 0u);
    EXPECT_NE(f.lines.find("ContactParticles Parse Error - Bad Contact Type!\n"), std::string::npos);
    EXPECT_NE(f.lines.find("ContactParticles Parse Error! Bad Material Type 'PUDDING'\n"), std::string::npos);
    EXPECT_NE(f.lines.find("ContactParticles Parse Error - Bad Particle Reference 'data/particles/Nothing.psys'!\n"),
              std::string::npos);
    // The newline directly after the exclamation mark matters: the bad material message has the
    // same beginning but continues on its line, so only the record without an equals sign can
    // match here.
    EXPECT_NE(f.lines.find("ContactParticles Parse Error!\n"), std::string::npos);
}

TEST(ContactEffects, MissingFileLeavesTheTableEmpty)
{
    TContactFixture f;
    CContactEffects effects(&f.world.m_Library, false);
    effects.LoadContactParticles("data/particles/contacteffects/none.ini");
    EXPECT_NE(f.lines.find("Error Loading File: 'data/particles/contacteffects/none.ini' - Check Path and File "
                           "Exists!\n"),
              std::string::npos);
    EXPECT_NE(f.lines.find("Current Working Directory: "), std::string::npos);
    EXPECT_TRUE(effects.GetSystems().empty());
}

TEST(ContactEffects, TriggersEmitAtTheContactWithTheirStrength)
{
    TContactFixture f;
    CContactEffects effects(&f.world.m_Library, false);
    effects.ParseContactParticles("contactparticles = (sliding, SNOW, ICE, data/particles/Powder.psys)\n"
                                  "contactparticles = (rolling, SNOW, SNOW, data/particles/Powder.psys)");
    // Both records share this one system, so it also shows what the rolling trigger emits for the
    // pair 9, 9.
    CParticleSystem* system = effects.GetElements(9, 10)[0].m_System;
    TContactEffectInfo contact;
    contact.m_Point = TVector3(5.0f, 6.0f, 7.0f);
    contact.m_OwnMaterial = 9;
    contact.m_OtherMaterial = 10;
    effects.OnImpact(contact, TVector3(1.0f, 0.0f, 0.0f), 2.0f, 0.05f); // no impact element: nothing
    EXPECT_EQ(system->GetLiveCount(), 0);
    effects.OnSliding(contact, TVector3(4.0f, 0.0f, 0.0f), 1000.0f, 0.05f);
    ASSERT_EQ(system->GetLiveCount(), 4);
    // Strength = the vector's approximate length (4), the scale argument ignored; emit scalar = 4 / reference 2.
    EXPECT_FLOAT_EQ(system->m_EmitScalar, 2.0f);
    // ScaleInitialSizeByEmitter multiplies the default size of 1 by the emit scalar of 2.
    EXPECT_FLOAT_EQ(system->GetRecord(system->GetLiveHead())->m_Size, 2.0f);
    EXPECT_EQ(system->GetRecord(system->GetLiveHead())->m_Position, contact.m_Point);
    // A scale of 0 neither silences sliding nor changes its strength, whereas rolling below
    // multiplies by its scale.
    effects.OnSliding(contact, TVector3(4.0f, 0.0f, 0.0f), 0.0f, 0.05f);
    EXPECT_FLOAT_EQ(system->m_EmitScalar, 2.0f);
    contact.m_OtherMaterial = 9;
    effects.OnRolling(contact, TVector3(0.0f, 2.0f, 0.0f), 3.0f, 0.05f);
    EXPECT_FLOAT_EQ(system->m_EmitScalar, 3.0f); // 3 x 2 / 2
    contact.m_OtherMaterial = -1;                // an object without a material fires nothing
    // Particles of the earlier triggers are still alive, so the check is for an unchanged count,
    // not for zero.
    const int32_t before = system->GetLiveCount();
    effects.OnRolling(contact, TVector3(0.0f, 2.0f, 0.0f), 3.0f, 0.05f);
    EXPECT_EQ(system->GetLiveCount(), before);
}

TEST(PuffSystem, EmittersSpawnWhilePhaseAllows)
{
    CPuffSystem puffs;
    puffs.Init(nullptr);
    EXPECT_EQ(puffs.GetCapacity(), PUFF_MAX_CAPACITY);
    puffs.SetDetail(0.0f);
    EXPECT_EQ(puffs.GetCapacity(), PUFF_MIN_CAPACITY);
    // Kind 4 is refused with -1, where a successful call returns an index for GetRecord.
    EXPECT_EQ(puffs.AddEmitter(4, TVector3(), TVector3(), 1, 1, 1, 1, nullptr), -1);

    // Count 0: nothing spawns, but the emitter itself lives (and draws) for its life: 0.8 x life scale 1.
    puffs.AddEmitter(PUFF_FIREBALL, TVector3(), TVector3(), 0, 1.0f, 1.0f, 1.0f, nullptr);
    int ticks = 0;
    // The limit of 100 ends the loop if the emitter never expires. A life of 0.8 in steps of 0.1
    // takes 8 updates, give or take one for rounding.
    while (puffs.GetCount(PUFF_FIREBALL) > 0 && ticks < 100) {
        EXPECT_EQ(puffs.GetCount(PUFF_FIREBALL), 1);
        puffs.Update(0.1f);
        ++ticks;
    }
    EXPECT_NEAR(ticks, 8, 1);

    // A fireball of phase 0 spawns only while p + f <= 1: in the first half of its life.
    CPuffSystem early;
    early.Init(nullptr);
    early.AddEmitter(PUFF_FIREBALL, TVector3(), TVector3(0.0f, 0.0f, 1.0f), 10, 1.0f, 1.0f, 1.0f, nullptr);
    early.Update(0.3f); // age 0.375: three due, p = 0.3, f = 0.65
    // The emitter counts as a puff too: 10 x 0.375 = 3.75 gives three children, plus itself makes
    // 4. In the late case 0.79 / 0.8 x 10 = 9.875 gives nine due, and only the emitter remains.
    EXPECT_EQ(early.GetCount(PUFF_FIREBALL), 4);
    CPuffSystem late;
    late.Init(nullptr);
    late.AddEmitter(PUFF_FIREBALL, TVector3(), TVector3(0.0f, 0.0f, 1.0f), 10, 1.0f, 1.0f, 1.0f, nullptr);
    late.Update(0.79f); // age near 1: nine due, all refused
    EXPECT_EQ(late.GetCount(PUFF_FIREBALL), 1);
}

TEST(PuffSystem, OwnerListsHoldTheirPuffsUntilTheyExpire)
{
    CPuffSystem puffs;
    puffs.Init(nullptr);
    CBoundedObject owner;
    puffs.AddEmitter(PUFF_SMOKE, TVector3(), TVector3(0.0f, 0.0f, 1.0f), 4, 1.0f, 1.0f, 1.0f, &owner);
    auto count = [&] {
        int n = 0;
        for (TContactNode* node = owner.m_Contacts; node; node = node->m_Next)
            ++n;
        return n;
    };
    EXPECT_EQ(count(), 1);
    for (int i = 0; i < 3; ++i)
        puffs.Update(0.1f);
    // Summed over the kinds, since a child need not be of its emitter's kind. The totals can be
    // equal because this owner has the system's only emitter.
    int32_t all = 0;
    for (int32_t k = 0; k < PUFF_KIND_COUNT; ++k)
        all += puffs.GetCount(k);
    EXPECT_EQ(count(), all); // children join the owner's list
    for (int i = 0; i < 40; ++i)
        puffs.Update(0.1f);
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(puffs.GetCount(PUFF_SMOKE), 0);
}

TEST(PuffSystem, ColourAndSizeFollowAgeAndPhase)
{
    CPuffSystem puffs;
    puffs.Init(nullptr);
    const int32_t i = puffs.AddEmitter(PUFF_SMOKE, TVector3(), TVector3(), 0, 2.0f, 3.0f, 1.0f, nullptr);
    // This has to refer to the live record, as the second colour check below relies on seeing the
    // age that Update advanced.
    const TPuffRecord& r = puffs.GetRecord(i);
    EXPECT_EQ(puffs.ColorOf(PUFF_SMOKE, r), 0xFF646464u); // colour A at phase 0, start of life
    EXPECT_FLOAT_EQ(CPuffSystem::SizeOf(PUFF_SMOKE, r), 0.8f * 3.0f);
    puffs.Update(0.5f); // half of its life of 1 second
    // At half life alpha has dropped from 255 to 128 and each grey channel from 100 to 60.
    EXPECT_EQ(puffs.ColorOf(PUFF_SMOKE, r), 0x803C3C3Cu);
}

} // namespace
