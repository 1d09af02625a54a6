// Running systems and their modules: binding, emission, the update order, texture frames, generators, motion,
// appearance, renderers, spawning and collision.
#include "ParticleTestUtil.h"

#include "core/BeamInfo.h"
#include "core/Octree.h"
#include "core/Random.h"
#include "core/TickLength.h"
#include "scene/MotionBlurRenderer.h"
#include "scene/ParticleCollision.h"
#include "scene/ParticleGenerator.h"
#include "scene/ParticleSpawner.h"
#include "scene/RigidBodyMotion.h"
#include "tests/scene/SceneTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>

namespace {

// One game tick. The expected values below rely on 30 ticks a second: a rate of 10 adds a third of
// a particle per tick, and a delay of 0.1 seconds spans three ticks.
constexpr float DT = TICK_SECONDS;

// A system bound to its own compiled definition, at the origin.
struct TSystem
{
    explicit TSystem(const std::string& text, const COrientation& frame = COrientation()) : def(CompileDef(text))
    {
        // The system gets a raw pointer to the definition, which this object owns. The last
        // argument is the system's own emit scalar, separate from the scalar passed with each
        // emission.
        system.Init(def.get(), nullptr, frame, 1.0f);
    }
    // Emits one opaque white particle with scalar 1 and no tag object, in an unrotated frame at
    // the given place. Returns the index of its record, or -1 if the system refuses.
    int32_t Emit(const TVector3& at = TVector3(), const TVector3& velocity = TVector3())
    {
        COrientation frame;
        frame.m_Position = at;
        return system.EmitParticle(frame, velocity, 1.0f, nullptr, 0xFFFFFFFFu);
    }
    // The newest live particle, as emission puts new records at the head of the list. Valid only
    // while at least one particle lives, since the head index is used without a check.
    TParticle& First() { return *system.GetRecord(system.GetLiveHead()); }
    // Declared before the system on purpose: members are destroyed in reverse order, so the system
    // goes first, while its definition still exists.
    std::unique_ptr<CParticleSystemDef> def;
    CParticleSystem system;
};

// Settings shared by most tests: room for 100 particles of size 1 that live ten seconds. The
// trailing space keeps the last value apart from the text appended to it.
const char* BASE = "MaxParticlesLowDetail = 100 DefaultParticleSize = 1 DefaultLifespan = 10 MaxEmitScalar = 1 ";

TEST(ParticleSystem, BindingRegistersAndReleases)
{
    CParticleSystemManager& manager = GetParticleSystemManager();
    // The manager is shared by the whole process, so the test counts relative to what is
    // registered already.
    const size_t before = manager.GetLiveSystems().size();
    {
        TSystem s(std::string(BASE) + "name = Registered PositionUpdater = { }");
        EXPECT_TRUE(s.system.IsBound());
        EXPECT_EQ(manager.GetLiveSystems().size(), before + 1);
        EXPECT_EQ(s.system.GetCap(), 100);
        // Init on a bound system has to leave one registration, not two.
        s.system.Init(s.def.get(), nullptr, COrientation(), 1.0f); // binding again releases first
        EXPECT_EQ(manager.GetLiveSystems().size(), before + 1);
        s.system.Release();
        EXPECT_FALSE(s.system.IsBound());
        EXPECT_EQ(manager.GetLiveSystems().size(), before);
        // Unbound systems do nothing.
        s.system.Update(DT);
        EXPECT_EQ(s.Emit(), -1);
    }
    // The destructor ran on a system that had already been released, and the count shows it did
    // not take out another entry.
    EXPECT_EQ(manager.GetLiveSystems().size(), before);
}

// Follows one emission through its limits: the cap on live particles, the minimum scalar that
// refuses it, the maximum that trims it, and the reuse of freed records.
TEST(ParticleSystem, EmissionRespectsCapScalarAndFreeList)
{
    TSystem none("MaxParticlesLowDetail = 0 MaxEmitScalar = 1 PositionUpdater = { }");
    EXPECT_EQ(none.Emit(), -1);

    // InitialMass and StretchAmount are there to make the records large enough for the mass and
    // stretch fields read below. The smaller records of other modules end before them.
    TSystem s("MaxParticlesLowDetail = 2 MinEmitScalar = 0.5 MaxEmitScalar = 2 DefaultParticleSize = 3 "
              "DefaultLifespan = 0.5 ScaleInitialSizeByEmitter InitialMass = { } StretchAmount = { 1 }");
    COrientation frame;
    EXPECT_EQ(s.system.EmitParticle(frame, TVector3(), 0.25f, nullptr, 0xFFFFFFFFu), -1); // below the minimum
    const int32_t a = s.system.EmitParticle(frame, TVector3(), 5.0f, nullptr, 0xFF102030u);
    ASSERT_EQ(a, 0);
    const TParticle& r = *s.system.GetRecord(a);
    // The given scalar of 5 is cut to the maximum of 2, and the default size of 3 times 2 gives 6.
    EXPECT_FLOAT_EQ(r.m_Size, 6.0f); // capped at the maximum scalar, then scaling the size
    // Life starts at 1 and runs down by the rate. For 0.5 seconds the rate is 2, so the step of
    // 0.6 below takes off 1.2 and ends both particles.
    EXPECT_FLOAT_EQ(r.m_Life, 1.0f);
    EXPECT_FLOAT_EQ(r.m_LifeRate, 2.0f);
    EXPECT_EQ(r.m_Color, 0xFF102030u);
    EXPECT_FLOAT_EQ(r.m_InverseMass, 1.0f);
    EXPECT_FLOAT_EQ(r.m_Stretch, 1.0f);
    EXPECT_EQ(s.system.EmitParticle(frame, TVector3(), 1.0f, nullptr, 0), 1);
    EXPECT_EQ(s.system.EmitParticle(frame, TVector3(), 1.0f, nullptr, 0), -1); // full
    EXPECT_EQ(s.system.GetLiveHead(), 1);                                      // new particles lead the list
    s.system.Update(0.6f);                                                     // both age out
    EXPECT_EQ(s.system.GetLiveCount(), 0);
    EXPECT_GE(s.system.EmitParticle(frame, TVector3(), 1.0f, nullptr, 0), 0); // slots come back from the free list
    // Still two records after the third emission: a freed slot was used again instead of a new
    // one.
    EXPECT_EQ(s.system.GetRecordCount(), 2);
}

TEST(ParticleSystem, NegativeOrMissingLifespanNeverAges)
{
    for (const char* life : {"DefaultLifespan = -2", ""}) {
        TSystem s(std::string("MaxParticlesLowDetail = 4 MaxEmitScalar = 1 ") + life + " PositionUpdater = { }");
        ASSERT_GE(s.Emit(), 0);
        // A hundred ticks are more than three seconds, longer than the two that a lifespan of -2
        // would last if its sign were ignored.
        for (int i = 0; i < 100; ++i)
            s.system.Update(DT);
        EXPECT_EQ(s.system.GetLiveCount(), 1) << life;
    }
}

TEST(ParticleSystem, RangeClipsOneUpdateLateAndWraps)
{
    TSystem clip(std::string(BASE) + "Range = 1 ClipParticlesWithinRange PositionUpdater = { }");
    // Two units from the emitter with a range of 1, so the first update finds it outside and the
    // second removes it.
    clip.Emit(TVector3(2.0f, 0.0f, 0.0f));
    clip.system.Update(DT);
    EXPECT_EQ(clip.system.GetLiveCount(), 1); // marked, still drawn once
    clip.system.Update(DT);
    EXPECT_EQ(clip.system.GetLiveCount(), 0);

    COrientation at;
    at.m_Position = TVector3(5.0f, 5.0f, 5.0f);
    TSystem wrap(std::string(BASE) + "Range = 0 WrapParticlesWithinRange PositionUpdater = { }", at);
    // With a range of 0 the space around the emitter has no extent, so each axis lands on the
    // emitter itself: 7 and 3 both become 5.
    wrap.Emit(TVector3(7.0f, 5.0f, 3.0f));
    wrap.system.Update(DT);
    EXPECT_EQ(wrap.First().m_Position, TVector3(5.0f, 5.0f, 5.0f));
}

TEST(ParticleSystem, TextureFramesPingPongAndLoop)
{
    // Declared before the systems so that the textures outlive them.
    CParticleTestWorld world;
    world.AddFrames("tframe", 3);
    world.AddFrames("quad", 4);
    const struct
    {
        const char* text;
        // Expected order as indices into the loaded frames. Ping-pong over three frames gives 0,
        // 1, 2, 1: neither end is repeated, so the list can start again without a stutter. Two
        // loops write that run twice. Without AnimateTextures, ping-pong and the loop count change
        // nothing.
        std::vector<int> frames;
    } cases[] = {
        {"sourceArt = data/textures/tframe*.tga", {0, 1, 2}},
        {"sourceArt = data/textures/tframe*.tga AnimateTextures AnimateTexturesPingPong", {0, 1, 2, 1}},
        {"sourceArt = data/textures/tframe*.tga AnimateTextures AnimateTexturesPingPong NumTextureAnimationLoops = 2",
         {0, 1, 2, 1, 0, 1, 2, 1}},
        {"sourceArt = data/textures/tframe*.tga AnimateTexturesPingPong NumTextureAnimationLoops = 2", {0, 1, 2}},
    };
    const int32_t id = world.m_Library.Find("data/textures/tframe*.tga");
    ASSERT_GE(id, 0);
    void* const* frames = world.m_Library.GetFrames(id);
    ASSERT_EQ(world.m_Library.GetFrameCount(id), 3);
    for (const auto& c : cases) {
        TSystem s(std::string(BASE) + c.text);
        const std::vector<CTexture*>& list = s.system.GetTextureFrames();
        ASSERT_EQ(list.size(), c.frames.size()) << c.text;
        for (size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(list[i], frames[c.frames[i]]) << c.text << " entry " << i;
    }
    // A texture that cannot be found leaves one null entry rather than an empty list, so code that
    // picks a frame by index still has an entry to pick.
    TSystem missing(std::string(BASE) + "sourceArt = data/textures/nothing.tga");
    ASSERT_EQ(missing.system.GetTextureFrames().size(), 1u);
    EXPECT_EQ(missing.system.GetTextureFrames()[0], nullptr);

    TSystem animated(std::string(BASE) + "sourceArt = data/textures/quad*.tga AnimateTextures");
    void* const* quad = world.m_Library.GetFrames(world.m_Library.Find("data/textures/quad*.tga"));
    TParticle p{};
    // Life runs down from 1, so the time already lived picks the frame: (1 - 0.3) * 4 = 2.8, which
    // is frame 2.
    p.m_Life = 0.3f;
    EXPECT_EQ(animated.system.FrameTexture(&p, 0), quad[2]);
    p.m_Life = 1.5f; // a life above 1 shows the first frame
    EXPECT_EQ(animated.system.FrameTexture(&p, 0), quad[0]);
    TSystem bySlot(std::string(BASE) + "sourceArt = data/textures/quad*.tga");
    // Without animation the record's slot picks the frame and life plays no part: 6 modulo 4 is 2.
    EXPECT_EQ(bySlot.system.FrameTexture(&p, 6), quad[2]);

    // The mask covers both blend flags, so the test also demands that the darken flag is off. The
    // flag sits on the texture itself, which other systems with the same art share; this case
    // therefore comes last.
    TSystem additive(std::string(BASE) + "sourceArt = data/textures/quad*.tga AdditiveTextures");
    for (CTexture* t : additive.system.GetTextureFrames())
        EXPECT_EQ(t->GetFlags() & (TEXTURE_ADDITIVE | TEXTURE_DARKEN), TEXTURE_ADDITIVE);
}

// The generator adds rate times step times timing to an accumulator and pays for each burst out of
// it. The cases cover the steady rate, a burst larger than the rate, a burst that does not fit,
// and a burst of none.
TEST(ParticleGenerator, RateAccumulatesAndBursts)
{
    TSystem s(std::string(BASE) + "VolumeGenerator = { ParticlesPerSecond = 10 EmitCount = 1 timing = { 1 } }");
    int firstTick = 0;
    std::vector<int> counts;
    for (int tick = 1; tick <= 12; ++tick) {
        s.system.Update(DT);
        counts.push_back(s.system.GetLiveCount());
        if (!firstTick && s.system.GetLiveCount() > 0)
            firstTick = tick;
    }
    // Each tick adds a third. After three ticks the accumulator only reaches about 1, and the
    // first particle comes with the fourth. Later ones follow at ticks 7 and 10, which makes three
    // by tick 12.
    EXPECT_EQ(firstTick, 4);
    EXPECT_EQ(counts.back(), 3); // about one every three ticks after the first

    TSystem burst(std::string(BASE) + "VolumeGenerator = { ParticlesPerSecond = 1.2 EmitCount = 5 timing = { 1 } }");
    burst.system.Update(1.0f);
    EXPECT_EQ(burst.system.GetLiveCount(), 5);
    auto* generator = static_cast<CParticleGenerator*>(burst.system.GetModule(0));
    // A burst needs about 1 on the accumulator but costs its full count: 1.2 - 5 = -3.8. The debt
    // keeps the average rate right, as the next burst has to wait for about four more seconds.
    EXPECT_NEAR(generator->m_Accumulator, -3.8f, 1e-5f);
    EXPECT_EQ(generator->m_EmissionCounter, 5);

    // A burst of 5 does not fit under the cap of 3. It is held back whole, not emitted in part,
    // and the accumulator keeps its 100.
    TSystem cramped("MaxParticlesLowDetail = 3 DefaultLifespan = 10 MaxEmitScalar = 1 "
                    "VolumeGenerator = { ParticlesPerSecond = 100 EmitCount = 5 timing = { 1 } }");
    cramped.system.Update(1.0f);
    EXPECT_EQ(cramped.system.GetLiveCount(), 0);
    EXPECT_GT(static_cast<CParticleGenerator*>(cramped.system.GetModule(0))->m_Accumulator, 99.0f);

    // A burst of 0 costs nothing and so never lowers the accumulator. The update still has to come
    // to an end, and without a particle.
    TSystem zero(std::string(BASE) + "VolumeGenerator = { ParticlesPerSecond = 100 EmitCount = 0 timing = { 1 } }");
    zero.system.Update(1.0f);
    EXPECT_EQ(zero.system.GetLiveCount(), 0);

    // A missing timing block is 0 everywhere: nothing is ever emitted.
    TSystem silent(std::string(BASE) + "VolumeGenerator = { ParticlesPerSecond = 100 EmitCount = 1 }");
    silent.system.Update(1.0f);
    EXPECT_EQ(silent.system.GetLiveCount(), 0);

    // Generators run after the updaters: a particle born in a tick is first moved in the next.
    TSystem order(std::string(BASE) + "PositionUpdater = { GlobalVelocity = 0, 0, 1 } "
                                      "VolumeGenerator = { ParticlesPerSecond = 100 EmitCount = 1 timing = { 1 } }");
    order.system.Update(0.02f);
    ASSERT_EQ(order.system.GetLiveCount(), 1);
    EXPECT_FLOAT_EQ(order.First().m_Position.z, 0.0f); // not yet moved by the updater that ran before it
}

TEST(ParticleGenerator, PointGeometryInTheEmitterFrame)
{
    COrientation frame;
    frame.m_Position = TVector3(10.0f, 0.0f, 0.0f);
    // A quarter turn, so that an emitter whose rotation is skipped would put the particles
    // somewhere else.
    frame.RotateAboutZ(3.14159265f * 0.5f);
    TSystem s(std::string(BASE) + "VolumeGenerator = { ParticlesPerSecond = 100 EmitCount = 1 "
                                  "EmitOffset = 0, 0, 0 EmitDimensions = 2, 2, 2 GeometryType = POINT timing = { 1 } }",
              frame);
    s.system.Update(0.05f);
    ASSERT_GE(s.system.GetLiveCount(), 1);
    // The POINT geometry is the middle of the box: 0.5 times the dimensions of 2, plus an offset
    // of 0, gives (1, 1, 1) in the emitter's own frame.
    const TVector3 expected = frame.LocalToWorld(TVector3(1.0f, 1.0f, 1.0f));
    // Walks the live records through their links; a negative index ends the list.
    for (int32_t i = s.system.GetLiveHead(); i >= 0; i = s.system.GetRecord(i)->m_Next) {
        EXPECT_NEAR(s.system.GetRecord(i)->m_Position.x, expected.x, 1e-4f);
        EXPECT_NEAR(s.system.GetRecord(i)->m_Position.y, expected.y, 1e-4f);
        EXPECT_NEAR(s.system.GetRecord(i)->m_Position.z, expected.z, 1e-4f);
    }
}

TEST(ParticleGenerator, GeometriesStayInsideTheirShapes)
{
    // A fixed seed makes the 500 draws for each shape the same on every run.
    ParticleSeedRand(7);
    for (int32_t type = 0; type < GEOMETRY_TYPE_COUNT; ++type)
        for (int i = 0; i < 500; ++i) {
            const TVector3 p = RandomPointInGeometry(type);
            // Points lie in the unit cube and the generator scales them afterwards, so roundness
            // is measured from the cube's centre with a radius of 0.5.
            const TVector3 d = p - TVector3(0.5f, 0.5f, 0.5f);
            EXPECT_GE(std::min({p.x, p.y, p.z}), -1e-4f) << type;
            EXPECT_LE(std::max({p.x, p.y, p.z}), 1.0001f) << type;
            // Types 2 and 8 fill a ball, and corner points of the cube would fail here.
            if (type == 2 || type == 8) {
                EXPECT_LE(d.Length(), 0.5001f) << type;
            }
            // Type 7 lies on the surface of the ball, so the distance has to match, not just stay
            // below the radius.
            if (type == 7) {
                EXPECT_NEAR(d.Length(), 0.5f, 1e-3f);
            }
            // Type 6 lies on the wall of a cylinder along the x axis: y and z keep a squared
            // distance of 0.5 * 0.5 = 0.25, while x is free within the cube.
            if (type == 6) {
                EXPECT_NEAR(d.y * d.y + d.z * d.z, 0.25f, 1e-4f);
            }
        }
    // An unknown type gives the zero vector, which is a corner of the cube and not its centre.
    EXPECT_EQ(RandomPointInGeometry(99), TVector3());
    EXPECT_EQ(GeometryTypeFromWord("sphere_cw"), 8);
    EXPECT_EQ(GeometryTypeFromWord(""), 0);
}

TEST(ParticleInitialValues, VarianceMassAndVelocity)
{
    ParticleSeedRand(3);
    TSystem white(std::string(BASE) + "InitialVariance = { Color1 = 255, 255, 255, 255 Color2 = 255, 255, 255, 255 }");
    white.Emit();
    // Both colours are full white, yet each channel comes out as 254. This pins how the module
    // rounds, and a change to its colour arithmetic would show here first.
    EXPECT_EQ(white.First().m_Color, 0xFEFEFEFEu);

    TSystem life(
        "MaxParticlesLowDetail = 100 DefaultLifespan = 1 MaxEmitScalar = 1 InitialVariance = { LifeVariance = 2 }");
    for (int i = 0; i < 50; ++i) {
        life.Emit();
        // Records hold a rate, so the lifetime is its reciprocal. A default of 1 with LifeVariance
        // 2 gives lifetimes from 1 to 2 seconds: the variance is the far end of the range and is
        // not added to the default, which would allow 3.
        const float lifetime = 1.0f / life.First().m_LifeRate;
        EXPECT_GE(lifetime, 1.0f - 1e-5f);
        EXPECT_LE(lifetime, 2.0f + 1e-4f);
    }

    // Equal limits leave nothing to chance, so the inverse of mass 2 is exactly 0.5.
    TSystem mass(std::string(BASE) + "InitialMass = { MinMass = 2 MaxMass = 2 }");
    mass.Emit();
    EXPECT_FLOAT_EQ(mass.First().m_InverseMass, 0.5f);
    // The limits of 0.5 and 100 are wide enough that neither touches the linked mass.
    TSystem linked("MaxParticlesLowDetail = 4 DefaultParticleSize = 2 MaxEmitScalar = 4 ScaleInitialSizeByEmitter "
                   "InitialMass = { LinkMassToSize MinMass = 0.5 MaxMass = 100 }");
    COrientation frame;
    linked.system.EmitParticle(frame, TVector3(), 2.0f, nullptr, 0); // size 4: a quarter of the default's mass inverse
    EXPECT_FLOAT_EQ(linked.First().m_InverseMass, 0.25f);

    COrientation turned;
    turned.RotateAboutZ(3.14159265f * 0.5f);
    TSystem velocity("MaxParticlesLowDetail = 4 MaxEmitScalar = 2 "
                     "InitialVelocity = { BoundaryOffset = 1, 0, 0 RelativeEmitDirection RelativeEmitVelocity }");
    velocity.system.EmitParticle(turned, TVector3(0.0f, 0.0f, 3.0f), 2.0f, nullptr, 0);
    // RelativeEmitDirection turns the offset (1, 0, 0) by the emission frame, and
    // RelativeEmitVelocity adds the emitter's velocity of 3 along z without turning it.
    const TVector3 v = velocity.First().m_Velocity;
    // Scaled by the system's emit scalar (1 here), not by the one the emission was given.
    const TVector3 expected = turned.LocalToWorldDir(TVector3(1.0f, 0.0f, 0.0f)) + TVector3(0.0f, 0.0f, 3.0f);
    EXPECT_NEAR(v.x, expected.x, 1e-5f);
    EXPECT_NEAR(v.y, expected.y, 1e-5f);
    EXPECT_NEAR(v.z, expected.z, 1e-5f);

    // InitialMass stands first because modules run in text order: the impulse divides by a mass
    // that must already be in the record. An impulse of 8 on a mass of 4 gives a speed of 2.
    TSystem impulse("MaxParticlesLowDetail = 4 MaxEmitScalar = 1 InitialMass = { MinMass = 4 MaxMass = 4 } "
                    "InitialVelocity = { BoundaryOffset = 8, 0, 0 CalculateAsImpulse }");
    impulse.Emit();
    EXPECT_FLOAT_EQ(impulse.First().m_Velocity.x, 2.0f);
}

TEST(ParticleMotion, UpdatersMoveAsSpecified)
{
    TSystem rise(std::string(BASE) + "PositionUpdater = { GlobalVelocity = 0, 0, 1 }");
    rise.Emit();
    rise.system.Update(DT);
    EXPECT_FLOAT_EQ(rise.First().m_Position.z, DT);

    // One tick of drag at -40 would scale the velocity by 1 - 40 / 30, about -0.33. The module has
    // to stop the particle there instead of sending it backwards.
    TSystem drag(std::string(BASE) + "LinearDrag = { DragConstant = -40 }");
    drag.Emit(TVector3(), TVector3());
    // Written into the record after emission, so the starting velocity does not depend on any
    // module.
    drag.First().m_Velocity = TVector3(3.0f, -1.0f, 2.0f);
    drag.system.Update(DT);
    EXPECT_EQ(drag.First().m_Velocity, TVector3());

    COrientation turned;
    // The expected result comes from dotting the direction (1, 0, 0) with the three vectors given
    // here, which yields (0, -1, 0). Turning it the other way, from the frame out to the world,
    // would give +1 in y, so the sign below pins which way the module converts.
    turned.Set(TVector3(0.0f, 1.0f, 0.0f), TVector3(-1.0f, 0.0f, 0.0f), TVector3(0.0f, 0.0f, 1.0f), TVector3());
    TSystem planar(std::string(BASE) + "PlanarAcceleration = { direction = 1, 0, 0 RelativeToEmitter timing = { 1 } "
                                       "TimingFunction = { 1 } }",
                   turned);
    planar.Emit();
    planar.system.Update(1.0f);
    EXPECT_NEAR(planar.First().m_Velocity.x, 0.0f, 1e-5f);
    EXPECT_NEAR(planar.First().m_Velocity.y, -1.0f, 1e-5f);

    TSystem point(std::string(BASE) + "PointAcceleration = { location = 0, 0, 0 TimingFunction = { 1 } }");
    // This is record 0. At a distance of 0.5 it is nearer than its size of 1 and gets no pull,
    // which avoids a wild direction next to the point.
    point.Emit(TVector3(0.5f, 0.0f, 0.0f)); // within its own size of the point
    point.Emit(TVector3(4.0f, 0.0f, 0.0f));
    point.system.Update(1.0f);
    // The pull has the same strength at any distance: 4 units away, one second still adds a speed
    // of 1 towards the point.
    EXPECT_NEAR(point.system.GetRecord(1)->m_Velocity.x, -1.0f, 1e-5f);
    EXPECT_EQ(point.system.GetRecord(0)->m_Velocity, TVector3());

    TSystem pole(std::string(BASE) +
                 "PoleAcceleration = { location = 0, 0, 0 direction = 0, 0, 1 TimingFunction = { 1 } }");
    // The pole runs along z through the origin. Only the distance across it counts, so the
    // particle is pulled in y and its height of 7 adds nothing.
    pole.Emit(TVector3(0.0f, 3.0f, 7.0f));
    pole.system.Update(1.0f);
    EXPECT_NEAR(pole.First().m_Velocity.y, -1.0f, 1e-5f);
    EXPECT_NEAR(pole.First().m_Velocity.z, 0.0f, 1e-5f);

    // A force needs the inverse mass: with 44-byte records it is ignored.
    TSystem force(std::string(BASE) +
                  "PlanarAcceleration = { direction = 0, 0, -2 CalculateAsForce TimingFunction = { 1 } }");
    EXPECT_EQ(force.system.GetRecordSize(), 44);
    force.Emit();
    force.system.Update(0.5f);
    // With no mass in the record the force acts as a plain acceleration: -2 for half a second is
    // -1.
    EXPECT_FLOAT_EQ(force.First().m_Velocity.z, -1.0f);

    TSystem spin(std::string(BASE) +
                 "2DRotation = { MinInitialRotationalVelocity = 1 MaxInitialRotationalVelocity = 1 }");
    // Equal limits fix the amount, so the sign is the only thing left to chance. Forty emissions
    // make it very unlikely that one of the two signs fails to turn up.
    std::set<float> speeds;
    for (int i = 0; i < 40; ++i) {
        spin.Emit();
        speeds.insert(spin.First().m_AngularVelocity);
    }
    EXPECT_EQ(speeds, (std::set<float>{-1.0f, 1.0f}));

    TSystem tumble(std::string(BASE) +
                   "3DRotation = { MinInitialRotationalVelocity = 2 MaxInitialRotationalVelocity = 2 }");
    tumble.Emit();
    // Thirty small turns in a row would let rounding stretch or skew the matrix, so the rows are
    // checked for unit length and a right angle between them.
    for (int i = 0; i < 30; ++i)
        tumble.system.Update(DT);
    const float* m = tumble.First().m_Orientation;
    const TVector3 r0(m[0], m[1], m[2]), r1(m[3], m[4], m[5]);
    EXPECT_NEAR(r0.Length(), 1.0f, 1e-4f);
    EXPECT_NEAR(r0.Dot(r1), 0.0f, 1e-4f);
    // Without this, an orientation that never left the identity would pass the two checks above.
    EXPECT_GT(std::fabs(m[0] - 1.0f) + std::fabs(m[1]) + std::fabs(m[2]), 1e-3f); // it turned
}

TEST(ParticleAppearance, ModulesSetTheirField)
{
    TSystem alpha(std::string(BASE) + "AlphaFunction = { 300 }");
    alpha.Emit();
    alpha.system.Update(DT);
    // Alpha keeps only the low eight bits: 300 - 256 = 44, with no clamp at 255.
    EXPECT_EQ(alpha.First().m_Color >> 24, 44u);
    TSystem negative(std::string(BASE) + "AlphaFunction = { 0 - 1 }");
    negative.Emit();
    // Starts with alpha 0, so that the 255 made from -1 can only come from the module.
    negative.First().m_Color = 0x00FFFFFFu;
    negative.system.Update(DT);
    EXPECT_EQ(negative.First().m_Color >> 24, 255u);

    TSystem growth(std::string(BASE) + "GrowthRate = { 1 }");
    growth.Emit();
    growth.system.Update(DT);
    EXPECT_FLOAT_EQ(growth.First().m_Size, 1.0f + DT);

    // The timing function is read at the remaining life, so a rising line makes the particle
    // shrink as it ages. Its value replaces the size outright: after one tick it is 1 - DT, with
    // no trace of the default 5.
    TSystem size("MaxParticlesLowDetail = 4 DefaultParticleSize = 5 DefaultLifespan = 1 MaxEmitScalar = 1 "
                 "ParticleSize = { function( type=LINEAR_RISE ) }");
    size.Emit();
    EXPECT_FLOAT_EQ(size.First().m_Size, 5.0f); // the initial size until the first update
    size.system.Update(DT);
    EXPECT_NEAR(size.First().m_Size, 1.0f - DT, 1e-5f);

    TSystem stretch(std::string(BASE) + "StretchAmount = { 3 }");
    EXPECT_EQ(stretch.system.GetRecordSize(), 52);
    stretch.Emit();
    stretch.system.Update(DT);
    EXPECT_FLOAT_EQ(stretch.First().m_Stretch, 3.0f);

    TSystem blend("MaxParticlesLowDetail = 4 DefaultLifespan = 1 MaxEmitScalar = 1 "
                  "ColorBlendFunction = { DestColor1 = 0, 0, 0, 0 DestColor2 = 0, 0, 0, 0 BlendOverParticleLife "
                  "Timing = { function( type=LINEAR_RISE ) } }");
    blend.Emit();
    blend.system.Update(DT);
    // After one of thirty ticks about 29/30 of the white birth colour is left, near 246, so 240
    // leaves room for rounding.
    EXPECT_GE(blend.First().m_Color >> 24, 240u); // near the birth colour
    for (int i = 0; i < 29; ++i)
        blend.system.Update(DT);
    EXPECT_LE(blend.First().m_Color >> 24, 2u); // near the destination at the end of its life
}

// Draws into the deferred list and measures the vertices there, so no pixels are compared. The
// second half checks which particles a tagged system draws.
TEST(ParticleRenderers, ShapesFollowTheRecord)
{
    scenetest::TContextFixture f;
    f.camera.m_Frame.m_Position = TVector3(-10.0f, 0.0f, 0.0f);
    // Without perspective the width on screen does not depend on depth, so one scale turns it back
    // into world units.
    f.camera.m_Orthographic = true;
    f.camera.m_OrthoWidth = 64.0f;
    f.context.Setup(&f.rasterizer, &f.camera, &f.fog, &f.lights, 0);
    f.Begin();
    // Renders one particle of a fresh system and returns the width of its shape in world units.
    // The setup string "s" sets the stretch to 2, which is allowed only when the modules include
    // StretchAmount, as smaller records have no such field.
    auto width = [&](const std::string& modules, const char* setup) {
        TSystem s(std::string(BASE) + modules);
        s.Emit();
        if (*setup == 's')
            s.First().m_Stretch = 2.0f;
        // Rendering adds to the deferred list, so both counts go back to 0 to keep the vertices of
        // the previous shape out of the measurement.
        f.context.m_DeferredCount = 0;
        f.context.m_DeferredVertexCount = 0;
        s.system.Render(&f.context);
        EXPECT_EQ(f.context.m_DeferredCount, 1) << modules;
        float lo = 1e9f, hi = -1e9f;
        for (int k = 0; k < f.context.m_DeferredVertexCount; ++k) {
            lo = std::min(lo, f.context.m_DeferredVertices[size_t(k)].x);
            hi = std::max(hi, f.context.m_DeferredVertices[size_t(k)].x);
        }
        return (hi - lo) / f.context.m_OrthoScale;
    };
    // The size is half the width: a particle of size 1 is drawn 2 units wide, and a stretch of 2
    // makes it 4.
    EXPECT_NEAR(width("StandardRenderer = { }", ""), 2.0f, 1e-3f);
    EXPECT_NEAR(width("StretchAmount = { 1 } StandardRenderer = { }", "s"), 4.0f, 1e-3f); // widened
    // With a rotation the stretch lengthens the second axis: at angle 0 the width stays.
    TSystem rotated(std::string(BASE) + "StretchAmount = { 1 } 2DRotation = { } StandardRenderer = { }");
    // The rotation needs a longer record than the 52 bytes that stretch alone takes, and the
    // larger size wins.
    EXPECT_EQ(rotated.system.GetRecordSize(), 60);

    TSystem tagged(std::string(BASE) + "TagRender StandardRenderer = { }");
    tagged.Emit(); // no tag object: never drawn
    f.context.m_DeferredCount = 0;
    tagged.system.Render(&f.context);
    EXPECT_EQ(f.context.m_DeferredCount, 0);
    CBoundedObject object;
    COrientation at;
    tagged.system.EmitParticle(at, TVector3(), 1.0f, &object, 0xFFFFFFFFu);
    // A tagged particle is drawn only if its object carries the stamp of the current frame, so
    // stamping the object here stands for having drawn it.
    object.SetFrameStamp(static_cast<int32_t>(f.context.m_FrameCounter));
    tagged.system.Render(&f.context);
    EXPECT_EQ(f.context.m_DeferredCount, 1); // only the tied particle, in the frame its object was drawn
}

TEST(ParticleRenderers, MotionBlurHistory)
{
    TSystem blur(std::string(BASE) + "PositionUpdater = { GlobalVelocity = 1, 0, 0 } "
                                     "MotionBlurRenderer = { StreakDelay = 0.1 RenderAsSingleStreak }");
    auto* module = static_cast<CMotionBlurRenderer*>(blur.system.GetModule(1));
    // A delay of 0.1 seconds is three ticks, and the current position takes one more entry, which
    // makes four. A locked tail needs no trail of positions and keeps a single entry.
    EXPECT_EQ(module->m_HistoryLength, 4);
    TSystem locked(std::string(BASE) + "MotionBlurRenderer = { StreakDelay = 0.1 LockTailPosition }");
    EXPECT_EQ(static_cast<CMotionBlurRenderer*>(locked.system.GetModule(0))->m_HistoryLength, 1);
    blur.Emit();
    // Six updates are more than the ring holds, so every entry has been overwritten with a
    // position from the motion under test.
    for (int i = 0; i < 6; ++i)
        blur.system.Update(DT);
    // The oldest entry trails the particle by three ticks of motion.
    const TVector3 oldest = module->m_History[size_t((module->m_RingIndex + 1) % 4)];
    EXPECT_NEAR(blur.First().m_Position.x - oldest.x, 3.0f * DT, 1e-5f);
}

TEST(ParticleSpawner, SpawnsAtItsRateUpToItsMaximum)
{
    // Has to exist before the spawner is bound, because binding loads the child system from this
    // file.
    CParticleTestWorld world;
    world.AddFile("data/particles/Children.psys",
                  "name = Children MaxParticlesLowDetail = 100 DefaultLifespan = 100 MaxEmitScalar = 1 "
                  "PositionUpdater = { }");
    TSystem s("name = Spawner MaxParticlesLowDetail = 10 DefaultLifespan = 100 MaxEmitScalar = 1 "
              "ParticleSpawner = { SpawnRate = 2 MaxSpawnCount = 3 NumSpawnedAtOnce = 4 "
              "SpawnSystemName = data/particles/Children.psys SpawnRateModifier = { 1 } }");
    auto* spawner = static_cast<CParticleSpawner*>(s.system.GetModule(0));
    ASSERT_TRUE(spawner->m_Target);
    // The spawner loaded this system for itself, so it owns it and must also update and release
    // it.
    EXPECT_TRUE(spawner->m_OwnsTarget);
    s.Emit();
    std::vector<int32_t> counts;
    for (int i = 0; i < 5; ++i) {
        // A rate of 2 over half a second makes one burst per update. MaxSpawnCount counts bursts,
        // not particles: three bursts of four make 12, and the last two updates add nothing.
        s.system.Update(0.5f);
        counts.push_back(spawner->m_Target->GetLiveCount());
    }
    // The owned target is updated first, so each count shows the bursts of the updates before.
    EXPECT_EQ(counts, (std::vector<int32_t>{4, 8, 12, 12, 12}));

    // Into itself with the counter inherited: children start where their parent stands and so spawn less.
    TSystem self("name = Self MaxParticlesLowDetail = 200 DefaultLifespan = 100 MaxEmitScalar = 1 "
                 "ParticleSpawner = { SpawnRate = 2 MaxSpawnCount = 3 NumSpawnedAtOnce = 1 SpawnSystemName = self "
                 "InheritSpawnCounter SpawnRateModifier = { 1 } }");
    self.Emit();
    for (int i = 0; i < 4; ++i)
        self.system.Update(0.5f);
    // Without inheritance every particle would spawn three: 1, 2, 4, 8 -> 15 after four rounds; inheriting, a
    // child of a parent at counter c can spawn only 3 - c more.
    EXPECT_EQ(self.system.GetLiveCount(), 8);
}

// A floor at z = 0 that answers sweeps with their crossing.
class CFloor : public CBoundedObject
{
public:
    // The box has some thickness below the surface, which gives the octree a volume to find; its
    // top is the floor itself.
    CFloor() { m_Box = TBox(TVector3(-100.0f, -100.0f, -1.0f), TVector3(100.0f, 100.0f, 0.0f)); }
    bool TestIntersection(GenericIntersection* query) override
    {
        // The cast relies on every query reaching this object being a sweep, which holds for the
        // particle collision tested here.
        auto* beam = static_cast<BeamInfo*>(query);
        const float a = beam->m_Start.z, b = beam->m_End.z;
        // Only a downward crossing counts. A start exactly on the floor is included, while a
        // particle that moves up after a bounce is not caught again.
        if (!(a >= 0.0f && b < 0.0f))
            return false;
        // The share of the sweep spent above the floor: from 0.05 to -0.05 it is 0.05 / 0.1 = 0.5.
        // The check above makes the divisor positive.
        const float t = a / (a - b);
        // The sweep record is shared by all objects tested, so a hit may replace only one that is
        // farther along.
        if (t >= beam->m_Hit.t)
            return false;
        beam->m_Hit.t = t;
        beam->m_Hit.point = beam->PointAt(t);
        beam->m_Hit.normal = TVector3(0.0f, 0.0f, 1.0f);
        return true;
    }
};

TEST(ParticleCollision, FloorBounceAndFriction)
{
    const struct
    {
        float bounce, friction;
        // Bounce scales the reversed part along the normal, and friction takes its share off the
        // rest. With 0.5 for both, a velocity of (3, 0, -2) becomes (3 * 0.5, 0, 2 * 0.5).
        TVector3 expected;
    } cases[] = {
        {1.0f, 0.0f, TVector3(3.0f, 0.0f, 2.0f)},
        {0.0f, 0.0f, TVector3(3.0f, 0.0f, 0.0f)},
        {0.0f, 1.0f, TVector3(0.0f, 0.0f, 0.0f)},
        {0.5f, 0.5f, TVector3(1.5f, 0.0f, 1.0f)},
    };
    for (const auto& c : cases) {
        const TVector3 v =
            CParticleCollision::Respond(TVector3(3.0f, 0.0f, -2.0f), TVector3(0.0f, 0.0f, 1.0f), c.friction, c.bounce);
        EXPECT_NEAR(v.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(v.z, c.expected.z, 1e-5f);
    }
    // Collision with all terrain decides the mask alone: the dynamics flag given with it does not
    // add its 0x8000.
    EXPECT_EQ(CParticleCollision::QueryMask(COLLIDE_ALL_TERRAIN | COLLIDE_DYNAMICS), 0x4u);
    EXPECT_EQ(CParticleCollision::QueryMask(COLLIDE_MARKED_TERRAIN), 0x100000u);
    EXPECT_EQ(CParticleCollision::QueryMask(COLLIDE_DYNAMICS), 0x8000u);
    EXPECT_EQ(CParticleCollision::QueryMask(0), 0u);

    COctree octree;
    octree.Init(TBox(TVector3(-128.0f, -128.0f, -128.0f), TVector3(128.0f, 128.0f, 128.0f)));
    CFloor floor;
    octree.InsertObject(&floor);
    // The manager keeps a plain pointer to this local tree, so it has to be cleared again before
    // the test returns.
    GetParticleSystemManager().SetOctree(&octree);
    // A cost of 1 is a whole life, so a single hit uses up the particle.
    TSystem s("MaxParticlesLowDetail = 4 DefaultParticleSize = 0.1 DefaultLifespan = 10 MaxEmitScalar = 1 "
              "ParticleCollision = { LifeCostPerCollision = 1 BounceFactor = 1 CollisionRadiusOverSize = 1 }");
    s.Emit(TVector3(0.0f, 0.0f, 0.05f), TVector3());
    s.First().m_Velocity = TVector3(3.0f, 0.0f, -2.0f);
    // One tick at -2 covers about 0.067, more than the height of 0.05, so the sweep crosses the
    // floor.
    s.system.Update(DT);
    EXPECT_NEAR(s.First().m_Velocity.z, 2.0f, 1e-5f);
    EXPECT_FLOAT_EQ(s.First().m_Position.z, 0.05f); // a hit keeps the position
    EXPECT_EQ(s.system.GetLiveCount(), 1);          // dies in the next update
    s.system.Update(DT);
    EXPECT_EQ(s.system.GetLiveCount(), 0);
    GetParticleSystemManager().SetOctree(nullptr);
    // The floor was declared after the tree and is destroyed before it, so it has to be taken out
    // while both exist.
    octree.RemoveObject(&floor);
}

// A body standing for a rigid body of the physics: flagged as one, every sweep hits it at its start with the
// normal from the body towards the particle.
class CFakeBody : public CBoundedObject, public IRigidBodyMotion
{
public:
    // Position and velocity are public so that a test can set them. Nothing integrates them, so
    // the body stays put however fast it claims to move.
    TVector3 m_Position;
    TVector3 m_Velocity;
    CFakeBody()
    {
        // Large enough to enclose the particle at (1, 0, 0), so the octree always offers the body
        // to its sweep.
        m_Box = TBox(TVector3(-2.0f, -2.0f, -2.0f), TVector3(2.0f, 2.0f, 2.0f));
        m_Flags |= PARTICLE_RIGID_BODY_FLAG;
    }
    TVector3 GetBodyPosition() const override { return m_Position; }
    TVector3 GetBodyVelocity() const override { return m_Velocity; }
    bool TestIntersection(GenericIntersection* query) override
    {
        auto* beam = static_cast<BeamInfo*>(query);
        // Once the hit is at 0 this test fails, so a second visit during the same sweep does not
        // report the body again.
        if (!(0.0f < beam->m_Hit.t))
            return false;
        beam->m_Hit.t = 0.0f;
        beam->m_Hit.point = beam->m_Start;
        TVector3 n = beam->m_Start - m_Position;
        n.Normalize();
        beam->m_Hit.normal = n;
        return true;
    }
};

TEST(ParticleCollision, AMovingBodyPushesWhatItRunsInto)
{
    // The share of the body's velocity along the line to the particle, by the fast length.
    const struct
    {
        const char* name;
        // The result points along the body's velocity, not along the line to the particle, and is
        // never negative. For the angled case an exact length would give a share of 0.71 and a
        // speed of 1.41; the fast length gives 1.6. A body at rest, or one centred on the
        // particle, must come out as zero without a division by zero.
        TVector3 particle, bodyVelocity, expected;
    } cases[] = {
        {"head on", {1, 0, 0}, {2, 0, 0}, {2, 0, 0}},
        {"moving away", {1, 0, 0}, {-2, 0, 0}, {0, 0, 0}},
        {"at rest", {1, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {"across the line", {0, 1, 0}, {2, 0, 0}, {0, 0, 0}},
        // r = (1, 1, 0) / 1.25, s = 1.6, B = 2: the body's velocity times 0.8.
        {"at an angle", {1, 1, 0}, {2, 0, 0}, {1.6f, 0, 0}},
        {"on the body's centre", {0, 0, 0}, {2, 0, 0}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        // Value-initialised, so the particle starts at rest and its velocity afterwards is the
        // push alone.
        TParticle particle{};
        particle.m_Position = c.particle;
        // The last argument is the step in seconds, which is why the position below moves by half
        // the new velocity.
        CParticleCollision::PushByBody(particle, TVector3(), c.bodyVelocity, 0.5f);
        EXPECT_NEAR((particle.m_Velocity - c.expected).Length(), 0.0f, 1e-5f) << c.name;
        // A pushed particle moves on at once by its new velocity.
        EXPECT_NEAR((particle.m_Position - (c.particle + c.expected * 0.5f)).Length(), 0.0f, 1e-5f) << c.name;
    }

    // Through the module: a body ramming a resting particle sends it off; one backing away only stops it.
    COctree octree;
    octree.Init(TBox(TVector3(-128.0f, -128.0f, -128.0f), TVector3(128.0f, 128.0f, 128.0f)));
    CFakeBody body;
    octree.InsertObject(&body);
    GetParticleSystemManager().SetOctree(&octree);
    // The body sits at the origin with the particle on its positive x side, so 3 drives it into
    // the particle and -3 takes it away.
    for (float speed : {3.0f, -3.0f}) {
        body.m_Velocity = TVector3(speed, 0.0f, 0.0f);
        // With a bounce of 0 the response leaves no speed along the normal, so what remains in x
        // comes from the body's push.
        TSystem s("MaxParticlesLowDetail = 4 DefaultParticleSize = 0.1 DefaultLifespan = 10 MaxEmitScalar = 1 "
                  "ParticleCollision = { CollideWithDynamics BounceFactor = 0 CollisionRadiusOverSize = 1 }");
        s.Emit(TVector3(1.0f, 0.0f, 0.0f), TVector3(-1.0f, 0.0f, 0.0f));
        s.system.Update(DT);
        if (speed > 0.0f) {
            EXPECT_NEAR(s.First().m_Velocity.x, 3.0f, 1e-5f);
            // A pushed particle moves within the same update, to about 1.1, while one that is only
            // stopped keeps its place, as on the floor.
            EXPECT_NEAR(s.First().m_Position.x, 1.0f + 3.0f * DT, 1e-5f);
        } else {
            EXPECT_NEAR(s.First().m_Velocity.x, 0.0f, 1e-5f);
            EXPECT_FLOAT_EQ(s.First().m_Position.x, 1.0f);
        }
    }
    // Cleared only after the loop, since both systems need the tree, and before the local tree and
    // body go out of scope.
    GetParticleSystemManager().SetOctree(nullptr);
    octree.RemoveObject(&body);
}

} // namespace
