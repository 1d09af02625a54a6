// The sound manager on the null audio device: channel volumes, positional start rules and the listener update,
// duplicates for overlapping plays, variants, the exclusive slot, resource release and the world's use of it.
#include "core/Camera.h"
#include "core/SoundSample.h"
#include "hub/GameWorld.h"
#include "hub/GenericCam.h"
#include "tests/core/SoundFixture.h"

namespace {

// Adds two registered sounds to the base fixture: a beep of 200 ms (4410 frames) that tests let
// run out, and a hum of 100 ms that is mostly looped. Both have a constant level, so a rendered
// peak shows the applied gain directly.
class SoundManTest : public SoundFixture
{
protected:
    // The base SetUp comes first because it resets the random seed, sets both volumes to full and
    // starts the manager that loads these sounds when they are first played.
    void SetUp() override
    {
        SoundFixture::SetUp();
        m_Beep = AddSound("data/sounds/beep.wav", FramesOfMs(200));
        m_Loop = AddSound("data/sounds/hum_loop.wav", FramesOfMs(100));
    }
    // A looping positional record at a point.
    static TPlayingRecord At(float x, float y, float z, int32_t radius, bool loop)
    {
        // Fields not set here keep the record's defaults, so such a sound is an effect with no
        // followed position, no volume offset and no frequency of its own.
        TPlayingRecord r;
        r.position = TVector3{x, y, z};
        r.radius = radius;
        r.loop = loop ? 1 : 0;
        return r;
    }
    // Lets the 400 ms update run once with the given listener.
    void RunUpdate(const COrientation* listener = nullptr) { m_SoundMan.Update(401, listener); }

    int32_t m_Beep = -1;
    int32_t m_Loop = -1;
};

TEST_F(SoundManTest, ApplyVolumesTable)
{
    struct TCase
    {
        float setting;
        int32_t volume;
    };
    // Above zero the volume is (setting - 1) x 3000 hundredths of a decibel: 0.25 gives -2250 and
    // 0.01 gives -2970. Zero does not continue that line to -3000 but jumps to -10000, full
    // silence.
    const TCase cases[] = {{1.0f, 0}, {0.5f, -1500}, {0.25f, -2250}, {0.9f, -300}, {0.01f, -2970}, {0.0f, -10000}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.setting);
        // One channel takes the case's setting while the other stays at full, then they swap, so a
        // setting that reaches the wrong channel shows up.
        m_Settings.m_EffectVolume = c.setting;
        m_Settings.m_MusicVolume = 1.0f;
        m_SoundMan.ApplyVolumes(&m_Settings);
        EXPECT_EQ(m_SoundMan.GetEffectVolume(), c.volume);
        EXPECT_EQ(m_SoundMan.GetMusicVolume(), 0);
        m_Settings.m_EffectVolume = 1.0f;
        m_Settings.m_MusicVolume = c.setting;
        m_SoundMan.ApplyVolumes(&m_Settings);
        EXPECT_EQ(m_SoundMan.GetEffectVolume(), 0);
        EXPECT_EQ(m_SoundMan.GetMusicVolume(), c.volume);
    }
}

TEST_F(SoundManTest, ConstructionVolumesAreMinus1500)
{
    // -1500 is what a setting of 0.5 would give, and it holds until ApplyVolumes runs. Playing on
    // a manager that was never initialised must return -1 without touching a device.
    CSoundMan fresh;
    EXPECT_EQ(fresh.GetEffectVolume(), -1500);
    EXPECT_EQ(fresh.GetMusicVolume(), -1500);
    EXPECT_EQ(fresh.Play(m_Beep, false, false, 0), -1) << "no device yet";
}

TEST_F(SoundManTest, SilentEffectChannelStartsNoEffectButMusicStillPlays)
{
    m_Settings.m_EffectVolume = 0.0f;
    m_SoundMan.ApplyVolumes(&m_Settings);
    EXPECT_EQ(m_SoundMan.Play(m_Beep, false, false, 0), -1);
    // With the channel silent even a loop well inside its radius is refused. That differs from a
    // loop out of earshot on an audible channel, which takes a slot and waits silently.
    EXPECT_EQ(m_SoundMan.PlayAt(m_Beep, At(1, 0, 0, 50, true)), -1);
    EXPECT_EQ(m_SoundMan.CountActive(), 0);
    EXPECT_EQ(m_Audio.CountPlaying(), 0);
    // The same sample starts when played as music, because each play is judged by the volume of
    // its own channel.
    const int32_t music = m_SoundMan.Play(m_Beep, true, false, 0);
    ASSERT_GE(music, 0);
    EXPECT_TRUE(m_SoundMan.IsPlaying(music));
}

TEST_F(SoundManTest, FlatVolumeIsOffsetPlusChannelClampedToSilence)
{
    m_Settings.m_EffectVolume = 0.5f;
    m_SoundMan.ApplyVolumes(&m_Settings);
    struct TCase
    {
        int32_t offset;
        int32_t volume;
    };
    // The third case adds up to -9000 - 1500 = -10500 and is held at -10000, the lowest volume
    // used. The sounds still start: only a silent channel refuses a play, not a silent sum.
    for (const TCase& c : {TCase{0, -1500}, TCase{-500, -2000}, TCase{-9000, -10000}, TCase{-20000, -10000}}) {
        SCOPED_TRACE(c.offset);
        const int32_t slot = m_SoundMan.Play(m_Beep, false, false, c.offset);
        ASSERT_GE(slot, 0);
        EXPECT_EQ(DeviceVolume(slot), c.volume);
        // Stopping everything between cases lets the next play use the sample's own buffer instead
        // of a duplicate.
        m_SoundMan.StopAll();
    }
}

TEST_F(SoundManTest, RenderedLevelFollowsTheChannelVolume)
{
    // -1500 hundredths of a decibel is a gain of 10^-0.75 on a source at 16000 / 32768.
    m_Settings.m_EffectVolume = 0.5f;
    m_SoundMan.ApplyVolumes(&m_Settings);
    ASSERT_GE(m_SoundMan.Play(m_Beep, false, false, 0), 0);
    const std::vector<float>& block = m_Audio.Render(1024);
    // This comes to 0.488 x 0.178, about 0.087. The beep outlasts the rendered block, and with no
    // pan both sides carry the same level.
    const float expected = 16000.0f / 32768.0f * std::pow(10.0f, -0.75f);
    EXPECT_NEAR(Peak(block, 0), expected, 0.002f);
    EXPECT_NEAR(Peak(block, 1), expected, 0.002f);
}

TEST_F(SoundManTest, InvalidIdsAndNonSoundsPlayNothing)
{
    const int32_t mesh = m_Library.Add("data/bodies/cone.mesh");
    // Three ids stand for no resource, and the mesh is a real resource of the wrong kind. Neither
    // way of playing may leave a slot occupied after the failure.
    for (int32_t id : {-1, -7, 999, mesh}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(m_SoundMan.Play(id, false, false, 0), -1);
        EXPECT_EQ(m_SoundMan.PlayExclusive(id, false, 0), -1);
    }
    EXPECT_EQ(m_SoundMan.CountActive(), 0);
}

TEST_F(SoundManTest, OneShotOutOfEarshotDoesNotStartButALoopDoesSilentUntilTheListenerComes)
{
    // The listener is still at the origin, so the source is 60 units away with a radius of 50. A
    // one-shot would be over before anyone could come near, so it gets no slot.
    EXPECT_EQ(m_SoundMan.PlayAt(m_Beep, At(60, 0, 0, 50, false)), -1);
    const int32_t near = m_SoundMan.PlayAt(m_Beep, At(40, 0, 0, 50, false));
    EXPECT_GE(near, 0) << "a one-shot within the radius starts";
    m_SoundMan.StopAll();

    // The same distance with loop set takes a slot and plays at -10000, so that a later update can
    // fade it in.
    const int32_t loop = m_SoundMan.PlayAt(m_Loop, At(60, 0, 0, 50, true));
    ASSERT_GE(loop, 0);
    EXPECT_TRUE(m_SoundMan.IsPlaying(loop));
    EXPECT_EQ(DeviceVolume(loop), -10000);
    EXPECT_EQ(m_SoundMan.GetPlaying(loop)->attenuation, -10000);

    // The listener moves to 20 units from the source: target 20 x -10000 / 50, a third of the way from -10000.
    COrientation listener;
    listener.m_Position = TVector3{40, 0, 0};
    RunUpdate(&listener);
    EXPECT_EQ(m_SoundMan.GetPlaying(loop)->attenuation, -8000);
    EXPECT_EQ(DeviceVolume(loop), -8000);
    RunUpdate(&listener);
    // Each update covers a third of what is left. From -8000 to the target of -4000 that is 4000 /
    // 3, cut to 1333, which gives -6667.
    EXPECT_EQ(m_SoundMan.GetPlaying(loop)->attenuation, -8000 - (-8000 + 4000) / 3);
}

TEST_F(SoundManTest, UpdateWaitsForMoreThan400Milliseconds)
{
    const int32_t loop = m_SoundMan.PlayAt(m_Loop, At(60, 0, 0, 50, true));
    ASSERT_GE(loop, 0);
    COrientation listener;
    listener.m_Position = TVector3{40, 0, 0};
    // Short steps add up: twelve make 396 ms, not yet over 400, and the thirteenth makes 429 and
    // triggers the update. Until then neither the volume nor the stored listener may change.
    for (int i = 0; i < 12; ++i)
        m_SoundMan.Update(33, &listener); // 396 ms
    EXPECT_EQ(DeviceVolume(loop), -10000);
    EXPECT_EQ(m_SoundMan.GetListener().m_Position.x, 0.0f) << "the listener is taken only with the update";
    m_SoundMan.Update(33, &listener); // 429 ms
    EXPECT_EQ(DeviceVolume(loop), -8000);
    EXPECT_EQ(m_SoundMan.GetListener().m_Position.x, 40.0f);
}

TEST_F(SoundManTest, LateralSourcesAfterTheFirstSourceUpdate)
{
    // Listener frame as built: X forward, Y left, Z up. One rotated frame has its left axis along world X.
    COrientation turned;
    // The arguments are the forward, left and up axes and then the position. Forward is world -Y
    // and left is world +X, so a source at {20, 0, 0} lies sideways to this listener.
    turned.Set(TVector3{0, -1, 0}, TVector3{1, 0, 0}, TVector3{0, 0, 1}, TVector3{0, 0, 0});
    struct TCase
    {
        const char* what;
        TVector3 position;
        bool turnedListener;
        int32_t attenuation;
        int32_t pan;
    };
    // With radius 40 a source 20 away has a target of -5000, and the start covers a third of it
    // from 0: -1666. In the half lateral case the distance counts as 25, not 28.3: the target is
    // -6250, a third is -2083, and the pan is 20 / 25 of 10000. At the listener the result is that
    // of a distance of about 0.1, so it is -8 and not 0.
    const TCase cases[] = {
        {"positive lateral", {0, 20, 0}, false, -1666, 10000},
        {"negative lateral", {0, -20, 0}, false, -1666, 0},
        {"ahead", {20, 0, 0}, false, -1666, 0},
        {"half lateral", {20, 20, 0}, false, -2083, 8000},
        {"closer", {0, 10, 0}, false, -833, 10000},
        {"lateral of a turned listener", {20, 0, 0}, true, -1666, 10000},
        {"at the listener", {0, 0, 0}, false, -8, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Stopped first, so the update below only brings in the listener and has no earlier source
        // to move.
        m_SoundMan.StopAll();
        if (c.turnedListener)
            RunUpdate(&turned);
        else {
            // The manager keeps the last listener it was given, so a case without a turned one
            // must put the identity back instead of relying on the default.
            COrientation identity;
            RunUpdate(&identity);
        }
        TPlayingRecord record = At(c.position.x, c.position.y, c.position.z, 40, true);
        const int32_t slot = m_SoundMan.PlayAt(m_Loop, record);
        ASSERT_GE(slot, 0);
        const TPlayingRecord* playing = m_SoundMan.GetPlaying(slot);
        EXPECT_EQ(playing->attenuation, c.attenuation);
        EXPECT_EQ(playing->pan, c.pan);
        // The record and the device are compared separately: the record may hold the right numbers
        // while they never reach the buffer.
        EXPECT_EQ(m_Audio.GetPan(playing->buffer), c.pan);
        EXPECT_EQ(DeviceVolume(slot), c.attenuation);
        EXPECT_EQ(playing->soundId, m_Loop);
    }
}

TEST_F(SoundManTest, PannedSourceIsSilentOnTheOtherSide)
{
    const int32_t slot = m_SoundMan.PlayAt(m_Loop, At(0, 20, 0, 40, true));
    ASSERT_GE(slot, 0);
    const std::vector<float>& block = m_Audio.Render(2048);
    // The attenuation of -1666 leaves about 0.07 on the right, which is channel 1 of the
    // interleaved block.
    EXPECT_GT(Peak(block, 1), 0.05f);
    EXPECT_LT(Peak(block, 0), 1e-4f) << "pan 10000 takes 100 dB off the left";
}

TEST_F(SoundManTest, MusicChannelPositionalSoundsStayCentred)
{
    // This is the spot of the "positive lateral" case, which pans an effect to 10000. On the music
    // channel the distance still counts and the side does not.
    TPlayingRecord record = At(0, 20, 0, 40, true);
    record.music = 1;
    const int32_t slot = m_SoundMan.PlayAt(m_Loop, record);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(m_SoundMan.GetPlaying(slot)->pan, 0);
    EXPECT_EQ(DeviceVolume(slot), -1666);
}

TEST_F(SoundManTest, FollowedPositionIsHeardWhereItIsNow)
{
    TVector3 where{30, 0, 0};
    // The stored position is far outside the radius and the record is a one-shot, so the play
    // would be refused if that position were used.
    TPlayingRecord record = At(1000, 0, 0, 40, false);
    // The manager reads through this pointer again at later updates, so the followed position must
    // stay alive and in place while the slot plays.
    record.follow = &where;
    const int32_t slot = m_SoundMan.PlayAt(m_Loop, record);
    ASSERT_GE(slot, 0) << "judged at the followed position, not the unset stored one";
    // 30 of 40 units gives a target of -7500, and a third of that is -2500.
    EXPECT_EQ(m_SoundMan.GetPlaying(slot)->attenuation, -2500);
    where = TVector3{100, 0, 0};
    // Leaving earshot is not eased. A third of the way from -2500 would be -5000, but the source
    // goes to -10000 in one update.
    RunUpdate();
    EXPECT_EQ(DeviceVolume(slot), -10000);
}

TEST_F(SoundManTest, SilentOffsetMutesAPositionalSound)
{
    TPlayingRecord record = At(0, 5, 0, 40, true);
    // The sound is near and to the side, yet an offset of full silence leaves it at -10000 with no
    // pan. It still takes a slot, so it can be made audible later.
    record.volumeOffset = -10000;
    const int32_t slot = m_SoundMan.PlayAt(m_Loop, record);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(DeviceVolume(slot), -10000);
    EXPECT_EQ(m_SoundMan.GetPlaying(slot)->pan, 0);
    // Through a changed record the same sound becomes audible at once.
    TPlayingRecord changed = *m_SoundMan.GetPlaying(slot);
    changed.volumeOffset = 0;
    // SetPlaying works out the volume again itself; no update runs between this call and the
    // check.
    m_SoundMan.SetPlaying(slot, changed);
    EXPECT_GT(DeviceVolume(slot), -10000);
}

TEST_F(SoundManTest, OverlappingPlaysDuplicateAndStoppingReleasesOnlyTheDuplicate)
{
    const int32_t first = m_SoundMan.Play(m_Beep, false, false, 0);
    // The sample's own buffer is still playing, so the second play needs a buffer of its own that
    // shares the same data.
    const int32_t second = m_SoundMan.Play(m_Beep, false, false, 0);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    ASSERT_NE(first, second);
    const TAudioBuffer own = m_SoundMan.GetPlaying(first)->buffer;
    const TAudioBuffer dup = m_SoundMan.GetPlaying(second)->buffer;
    EXPECT_NE(own, dup);
    // ownBuffer decides what Stop does: a slot with 1 only stops the sample's buffer, a slot with
    // 0 releases the duplicate as well.
    EXPECT_EQ(m_SoundMan.GetPlaying(first)->ownBuffer, 1);
    EXPECT_EQ(m_SoundMan.GetPlaying(second)->ownBuffer, 0);
    EXPECT_TRUE(m_Audio.SharesData(own, dup));
    // Both buffers belong to the beep. The hum is registered but was never played, so it has none
    // yet.
    EXPECT_EQ(m_Audio.CountBuffers(), 2 + 0);

    m_SoundMan.Stop(second);
    EXPECT_FALSE(m_Audio.IsValid(dup));
    EXPECT_TRUE(m_Audio.IsPlaying(own));
    EXPECT_EQ(m_SoundMan.CountActive(), 1);

    m_SoundMan.Stop(first);
    EXPECT_TRUE(m_Audio.IsValid(own)) << "the sample keeps its own buffer";
    EXPECT_FALSE(m_Audio.IsPlaying(own));
    EXPECT_EQ(m_SoundMan.CountActive(), 0);
}

TEST_F(SoundManTest, TheUpdateFreesFinishedSlotsAndReleasesTheirDuplicates)
{
    const int32_t first = m_SoundMan.Play(m_Beep, false, false, 0);
    const int32_t second = m_SoundMan.Play(m_Beep, false, false, 0);
    const int32_t loop = m_SoundMan.Play(m_Loop, false, true, 0);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    ASSERT_GE(loop, 0);
    EXPECT_EQ(m_Audio.CountBuffers(), 3);
    // 300 ms is past the end of both beeps, while the loop goes on. The device knows that they
    // ended; the manager finds out only in its update.
    m_Audio.AdvanceMs(300);
    EXPECT_EQ(m_SoundMan.CountActive(), 3) << "nothing is freed before the update";
    RunUpdate();
    EXPECT_EQ(m_SoundMan.CountActive(), 1);
    // A freed slot stays in the table, so GetPlaying still returns a record for it, now without a
    // buffer.
    EXPECT_EQ(m_SoundMan.GetPlaying(first)->buffer, AUDIO_NO_BUFFER);
    EXPECT_EQ(m_Audio.CountBuffers(), 2) << "the duplicate went, both samples' own buffers stay";
    EXPECT_TRUE(m_SoundMan.IsPlaying(loop));
    // The freed slots are reused first.
    const int32_t again = m_SoundMan.Play(m_Beep, false, false, 0);
    // The lowest free slot is taken, so the table does not grow while earlier slots are empty.
    EXPECT_EQ(again, std::min(first, second));
}

TEST_F(SoundManTest, ReplayingAFinishedBufferLeavesOneSlotOnIt)
{
    const int32_t first = m_SoundMan.Play(m_Beep, false, false, 0);
    ASSERT_GE(first, 0);
    const TAudioBuffer own = m_SoundMan.GetPlaying(first)->buffer;
    // The beep has ended but no update has run, so the first slot still holds the buffer when the
    // second play wants it. Two slots on one buffer would let the stale one act on the new sound.
    m_Audio.AdvanceMs(300);
    EXPECT_FALSE(m_Audio.IsPlaying(own));
    const int32_t second = m_SoundMan.Play(m_Beep, false, false, 0);
    ASSERT_GE(second, 0);
    EXPECT_EQ(m_SoundMan.CountActive(), 1) << "the finished play gave up the buffer";
    EXPECT_EQ(second, first) << "and its slot is the first free one";
    EXPECT_EQ(m_SoundMan.GetPlaying(second)->buffer, own);
    EXPECT_TRUE(m_SoundMan.IsPlaying(second));
    // A later update finds the one slot playing, not a stale one stopping the buffer under it.
    m_Audio.AdvanceMs(50);
    RunUpdate();
    EXPECT_TRUE(m_SoundMan.IsPlaying(second));
}

TEST_F(SoundManTest, FullDeviceFallsBackToTheSampleBuffer)
{
    // The device has room for one buffer, so the beep loads but cannot be duplicated.
    CNullAudio small(AUDIO_OUTPUT_RATE, 1);
    CSoundMan sound;
    // Initialising this manager on the shared library makes it load sounds onto the small device,
    // so the beep's buffer is created there and not on the fixture's device.
    ASSERT_TRUE(sound.InitWithDevice(&m_Library, &small, &m_Settings));
    const int32_t first = sound.Play(m_Beep, false, false, 0);
    ASSERT_GE(first, 0);
    small.AdvanceMs(50);
    const int32_t second = sound.Play(m_Beep, false, false, 0);
    ASSERT_GE(second, 0);
    EXPECT_TRUE(HasLine("Soundman Error in Duplicate Buffer: soundsource = "));
    EXPECT_TRUE(HasLine("Failed to dup sound buffer.\n"));
    // The second play took the sample's buffer away from the first, so only one slot may still
    // claim it. Moving on 50 ms beforehand is what makes the restart at position 0 visible.
    EXPECT_EQ(sound.CountActive(), 1);
    EXPECT_EQ(sound.GetPlaying(second)->ownBuffer, 1);
    EXPECT_EQ(small.GetPosition(sound.GetPlaying(second)->buffer), 0u) << "the sample starts over";
    // The sample in the shared library holds a buffer of this local device, so it has to be given
    // back while the device still exists.
    sound.Shutdown();
    EXPECT_EQ(small.CountBuffers(), 0);
    // The fixture's manager plugs its loader back in.
    ASSERT_TRUE(m_SoundMan.InitWithDevice(&m_Library, &m_Audio, &m_Settings));
}

TEST_F(SoundManTest, SlotsOutsideTheTableAreIgnored)
{
    const int32_t slot = m_SoundMan.Play(m_Beep, false, false, 0);
    ASSERT_EQ(slot, 0);
    // The table grows as slots are needed, so with one sound playing 1 is already outside it.
    // Neither stopping nor setting such a slot may extend the table or disturb slot 0.
    for (int32_t s : {-1, 1, 5, 1000}) {
        SCOPED_TRACE(s);
        EXPECT_EQ(m_SoundMan.GetPlaying(s), nullptr);
        EXPECT_FALSE(m_SoundMan.IsPlaying(s));
        m_SoundMan.Stop(s);
        m_SoundMan.SetPlaying(s, TPlayingRecord());
    }
    EXPECT_TRUE(m_SoundMan.IsPlaying(slot));
    EXPECT_EQ(m_SoundMan.GetSlotCount(), 1);
}

TEST_F(SoundManTest, SetPlayingKeepsTheSlotsBufferAndSound)
{
    const int32_t a = m_SoundMan.Play(m_Beep, false, true, 0);
    const int32_t b = m_SoundMan.Play(m_Loop, false, true, 0);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    const TAudioBuffer bufferA = m_SoundMan.GetPlaying(a)->buffer;
    TPlayingRecord changed = *m_SoundMan.GetPlaying(b);
    changed.volumeOffset = -700;
    // The record of b is written into slot a. If its buffer came along, two slots would hold one
    // buffer and stopping a would silence b, which the last check rules out.
    m_SoundMan.SetPlaying(a, changed);
    EXPECT_EQ(m_SoundMan.GetPlaying(a)->buffer, bufferA);
    EXPECT_EQ(m_SoundMan.GetPlaying(a)->soundId, m_Beep);
    EXPECT_EQ(m_Audio.GetVolume(bufferA), -700);
    m_SoundMan.Stop(a);
    EXPECT_TRUE(m_SoundMan.IsPlaying(b));
}

TEST_F(SoundManTest, FrequenciesAreAppliedOnlyInsideTheirRange)
{
    struct TCase
    {
        int32_t frequency;
        int32_t applied;
    };
    // An applied value of 0 means the sample's own rate is expected. Both limits are exclusive:
    // 100 and 100000 are ignored and 101 is taken. A frequency that is ignored does not keep the
    // sound from starting.
    for (const TCase& c : {TCase{0, 0}, TCase{11025, 11025}, TCase{100, 0}, TCase{101, 101}, TCase{100000, 0}}) {
        SCOPED_TRACE(c.frequency);
        TPlayingRecord record;
        record.loop = 1;
        record.frequency = c.frequency;
        const int32_t slot = m_SoundMan.PlayAt(m_Loop, record);
        ASSERT_GE(slot, 0);
        const TAudioBuffer buffer = m_SoundMan.GetPlaying(slot)->buffer;
        EXPECT_EQ(m_Audio.GetFrequency(buffer), c.applied == 0 ? static_cast<int32_t>(RATE) : c.applied);
        m_SoundMan.StopAll();
    }
    // A new play of the same sample starts at its own rate again.
    TPlayingRecord record;
    record.loop = 1;
    const int32_t slot = m_SoundMan.PlayAt(m_Loop, record);
    ASSERT_GE(slot, 0);
    TPlayingRecord* playing = m_SoundMan.GetPlaying(slot);
    EXPECT_EQ(m_Audio.GetFrequency(playing->buffer), static_cast<int32_t>(RATE));
    playing->frequency = 30000;
    // Writing the field changes only the record; this call passes it on to the buffer that is
    // already playing.
    m_SoundMan.SetSourceFrequency(playing);
    EXPECT_EQ(m_Audio.GetFrequency(playing->buffer), 30000);
}

TEST_F(SoundManTest, VariantsOfANumberedSetArePickedWithTheGameGenerator)
{
    // Three variants of different lengths, so the buffer shows which one plays.
    WriteWave("data/sounds/crash1.wav", 1000);
    WriteWave("data/sounds/crash2.wav", 2000);
    WriteWave("data/sounds/crash3.wav", 3000);
    // One file of the set stands for all of them: the id is registered under the pattern, with the
    // digits replaced by a star, and covers three frames.
    const int32_t crash = m_Library.Add("data/sounds/crash2.wav");
    ASSERT_EQ(m_Library.Find("data/sounds/crash*.wav"), crash);
    for (uint32_t seed : {1u, 2u, 7u, 1234u, 99999u}) {
        SCOPED_TRACE(seed);
        GameSeedRand(seed);
        const int expected = GameRand() % 3;
        // Drawing a number moves the generator on, so it is seeded again and Play gets the same
        // first number. If that number modulo 3 is 1, the second variant with 2000 frames must
        // play.
        GameSeedRand(seed);
        const int32_t slot = m_SoundMan.Play(crash, false, false, 0);
        ASSERT_GE(slot, 0);
        EXPECT_EQ(m_Audio.GetLength(m_SoundMan.GetPlaying(slot)->buffer), 1000u * (expected + 1));
        m_SoundMan.StopAll();
    }
    EXPECT_EQ(m_Library.GetFrameCount(crash), 3);
}

TEST_F(SoundManTest, ExclusiveSlotAndMusic)
{
    const int32_t effect = m_SoundMan.Play(m_Loop, false, true, 0);
    const int32_t music = m_SoundMan.Play(m_Loop, true, true, 0);
    const int32_t first = m_SoundMan.PlayExclusive(m_Beep, true, 0);
    ASSERT_GE(first, 0);
    EXPECT_EQ(m_SoundMan.GetExclusiveSlot(), first);
    EXPECT_TRUE(m_SoundMan.IsExclusivePlaying());
    // An exclusive sound counts as music, so it follows the music volume and StopMusic ends it
    // too.
    EXPECT_EQ(m_SoundMan.GetPlaying(first)->music, 1);

    const int32_t second = m_SoundMan.PlayExclusive(m_Beep, false, -300);
    ASSERT_GE(second, 0);
    EXPECT_EQ(m_SoundMan.GetExclusiveSlot(), second);
    // The three are the looped effect, the looped music and the new exclusive sound. Starting an
    // exclusive sound replaces only the previous exclusive one, not other music.
    EXPECT_EQ(m_SoundMan.CountActive(), 3) << "the first exclusive sound was stopped";
    EXPECT_EQ(DeviceVolume(second), -300);

    m_SoundMan.StopMusic();
    EXPECT_TRUE(m_SoundMan.IsPlaying(effect));
    EXPECT_FALSE(m_SoundMan.IsPlaying(music));
    EXPECT_FALSE(m_SoundMan.IsExclusivePlaying());
    // The number must be forgotten with the sound, because slots are reused and an old one could
    // name an unrelated sound later.
    EXPECT_EQ(m_SoundMan.GetExclusiveSlot(), -1);

    m_SoundMan.PlayExclusive(m_Beep, false, 0);
    m_SoundMan.StopAll();
    // StopAll empties the table itself, where Stop and the update only free single slots.
    EXPECT_EQ(m_SoundMan.GetSlotCount(), 0);
    EXPECT_EQ(m_SoundMan.GetExclusiveSlot(), -1);
    EXPECT_EQ(m_Audio.CountPlaying(), 0);
}

// A music track's converted buffer lives only while the track plays (stopped, replaced as the exclusive sound or
// found finished by the update), and the track plays again from its kept data; an effect keeps its buffer.
TEST_F(SoundManTest, StoppedMusicGivesItsBufferBackAndPlaysAgain)
{
    // Returns the first frame of the resource, which is enough here because neither sound has
    // variants.
    const auto sampleOf = [this](int32_t id) { return static_cast<CSoundSample*>(m_Library.GetFrames(id)[0]); };
    const int32_t effect = m_SoundMan.Play(m_Loop, false, false, 0);
    ASSERT_GE(effect, 0);
    m_SoundMan.Stop(effect);
    EXPECT_TRUE(sampleOf(m_Loop)->HasBuffer()) << "an effect keeps its buffer";
    // An effect drops its wave data once the buffer exists, since the buffer stays and later plays
    // can use it. Music does the opposite and keeps the data to build the buffer again.
    EXPECT_FALSE(sampleOf(m_Loop)->HasData());
    enum class EEnd { Stop, StopMusic, Replaced, Finished };
    for (EEnd end : {EEnd::Stop, EEnd::StopMusic, EEnd::Replaced, EEnd::Finished}) {
        SCOPED_TRACE(static_cast<int>(end));
        const int32_t slot = m_SoundMan.PlayExclusive(m_Beep, false, 0);
        ASSERT_GE(slot, 0);
        const TAudioBuffer buffer = m_SoundMan.GetPlaying(slot)->buffer;
        EXPECT_TRUE(sampleOf(m_Beep)->OwnsBuffer(buffer));
        EXPECT_TRUE(sampleOf(m_Beep)->HasData()) << "the track can be made again";
        switch (end) {
        case EEnd::Stop: m_SoundMan.Stop(slot); break;
        case EEnd::StopMusic: m_SoundMan.StopMusic(); break;
        // The hum already has the buffer it got as an effect, so playing it as the exclusive sound
        // reuses that one and does not release it afterwards.
        case EEnd::Replaced: ASSERT_GE(m_SoundMan.PlayExclusive(m_Loop, true, 0), 0); break;
        case EEnd::Finished:
            m_Audio.AdvanceMs(300);
            RunUpdate();
            break;
        }
        EXPECT_FALSE(m_Audio.IsValid(buffer));
        EXPECT_FALSE(sampleOf(m_Beep)->HasBuffer());
        // Ends the hum left playing by the Replaced case, so that each round starts without music;
        // after the other endings there is nothing left to stop.
        m_SoundMan.StopMusic();
    }
    EXPECT_EQ(m_Audio.CountBuffers(), 1) << "the effect's own buffer, which the music reused, stays";
    // The track plays again, from the start, at full length.
    const int32_t again = m_SoundMan.Play(m_Beep, true, false, 0);
    ASSERT_GE(again, 0);
    EXPECT_TRUE(m_SoundMan.IsPlaying(again));
    // At 150 of 200 ms the track must still be running, which shows that the rebuilt buffer has
    // its full length. The further 100 ms below take it past the end.
    m_Audio.AdvanceMs(150);
    EXPECT_TRUE(m_SoundMan.IsPlaying(again));
    // A play over a finished one that no update has noticed takes the buffer over instead of losing it.
    m_Audio.AdvanceMs(100);
    const TAudioBuffer finished = m_SoundMan.GetPlaying(again)->buffer;
    const int32_t over = m_SoundMan.Play(m_Beep, true, false, 0);
    ASSERT_GE(over, 0);
    EXPECT_EQ(m_SoundMan.GetPlaying(over)->buffer, finished);
    EXPECT_TRUE(m_SoundMan.IsPlaying(over));
}

TEST_F(SoundManTest, ReleaseSoundResourcesGivesEveryBufferBackAndSoundsLoadAgain)
{
    WriteWave("data/sounds/crash1.wav", 500);
    WriteWave("data/sounds/crash2.wav", 600);
    const int32_t crash = m_Library.Add("data/sounds/crash1.wav");
    // Six overlapping plays over two variants are bound to need duplicates, so the release has to
    // deal with both kinds of buffer while they are playing.
    for (int i = 0; i < 6; ++i)
        ASSERT_GE(m_SoundMan.Play(crash, false, false, 0), 0);
    ASSERT_GE(m_SoundMan.Play(m_Beep, false, true, 0), 0);
    EXPECT_GT(m_Audio.CountBuffers(), 2);
    m_SoundMan.ReleaseSoundResources();
    EXPECT_EQ(m_Audio.CountBuffers(), 0);
    EXPECT_EQ(m_SoundMan.CountActive(), 0);
    // Only the loaded data goes. The ids stay registered, and the next Play loads the file from
    // disk again.
    EXPECT_FALSE(m_Library.IsLoaded(crash));
    EXPECT_FALSE(m_Library.IsLoaded(m_Beep));
    const int32_t slot = m_SoundMan.Play(m_Beep, false, false, 0);
    ASSERT_GE(slot, 0);
    EXPECT_TRUE(m_SoundMan.IsPlaying(slot));
}

TEST_F(SoundManTest, BrokenWaveFilesAreSkippedWithADebugLine)
{
    // A wave file without samples is written as its 44 header bytes. The length is given
    // explicitly because the bytes contain zeros, and the temporary vector lives until the string
    // has copied it.
    const std::string good(reinterpret_cast<const char*>(CWaveFile().Write().data()), 44);
    struct TCase
    {
        const char* name;
        std::string bytes;
    };
    const TCase cases[] = {
        {"data/sounds/empty.wav", ""},
        {"data/sounds/text.wav", "this is no sound"},
        {"data/sounds/header_only.wav", good},
        {"data/sounds/short.wav", good.substr(0, 30)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_Dir.Write(c.name, c.bytes);
        const int32_t id = m_Library.Add(c.name);
        // Cleared after registering, so a line found afterwards comes from this Play and not from
        // Add or an earlier case.
        m_Lines.clear();
        EXPECT_EQ(m_SoundMan.Play(id, false, false, 0), -1);
        EXPECT_FALSE(m_Lines.empty());
    }
    // Registering does not need the file to exist; the failure shows only when the sound is played
    // and loaded.
    const int32_t missing = m_Library.Add("data/sounds/missing.wav");
    EXPECT_EQ(m_SoundMan.Play(missing, false, false, 0), -1);
    EXPECT_TRUE(HasLine("Error Loading File: 'data/sounds/missing.wav'"));
}

TEST_F(SoundManTest, WithoutADeviceNothingPlaysButSoundsStillResolve)
{
    // A library of its own, so the sample is loaded through the manager without a device and not
    // through the fixture's.
    CResourceLibrary library;
    CSoundMan silent;
    const int32_t id = library.Add("data/sounds/beep.wav");
    // The call reports failure but still lets the library load sounds: the sample below has its
    // format, only no buffer.
    EXPECT_FALSE(silent.InitWithDevice(&library, nullptr, &m_Settings));
    EXPECT_TRUE(HasLine("CSoundMan: no sound device"));
    EXPECT_EQ(silent.Play(id, false, false, 0), -1);
    EXPECT_EQ(silent.PlayExclusive(id, true, 0), -1);
    EXPECT_FALSE(silent.IsExclusivePlaying());
    silent.Update(1000, nullptr);
    auto* sample = static_cast<CSoundSample*>(library.Get(id));
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->GetFormat().samplesPerSec, RATE);
    EXPECT_FALSE(sample->HasBuffer());
}

TEST_F(SoundManTest, TheFirstManagerInitialisedIsTheGlobalOne)
{
    EXPECT_EQ(GetSoundMan(), &m_SoundMan);
    {
        // The inner scope also covers destruction: a manager that is not the global one must leave
        // the global pointer alone when it goes.
        CSoundMan second;
        second.InitWithDevice(nullptr, nullptr, &m_Settings);
        EXPECT_EQ(GetSoundMan(), &m_SoundMan);
    }
    EXPECT_EQ(GetSoundMan(), &m_SoundMan);
    PlaySoundById(m_Beep, 0);
    EXPECT_EQ(m_SoundMan.CountActive(), 1);
    EXPECT_FALSE(m_SoundMan.GetPlaying(0)->loop);
    EXPECT_FALSE(m_SoundMan.GetPlaying(0)->music);
    // An id of -1, as a missing cue gives, is ignored and starts nothing.
    PlaySoundById(-1);
    EXPECT_EQ(m_SoundMan.CountActive(), 1);
}

TEST_F(SoundManTest, ErrorTexts)
{
    // The blanks and line ends belong to the texts. A code that is not known gets the general text
    // instead of a null pointer.
    EXPECT_STREQ(DSErrorText(DS_OK), " The request completed successfully. \n");
    EXPECT_STREQ(DSErrorText(DSERR_BUFFERLOST), " The buffer memory has been lost and must be restored. \n");
    EXPECT_STREQ(DSErrorText(DSERR_OTHERAPPHASPRIO),
                 " Another application has a higher priority level, preventing this call from succeeding \n");
    EXPECT_STREQ(DSErrorText(12345), " No error found.\n");
}

TEST_F(SoundManTest, TheWorldTickUpdatesWithTheCameraAndTheResetReleasesSounds)
{
    CGameWorld world(nullptr, nullptr);
    world.SetSoundMan(&m_SoundMan);
    CCamera view;
    // The camera stands 20 units from the loop placed at 60 below, the same geometry as in the
    // listener test, so the same -8000 is expected after one update.
    view.m_Frame.m_Position = TVector3{40, 0, 0};
    auto* camera = new CGenericCam();
    camera->m_View = &view;
    world.AddCamera(camera);
    world.SetCurrentCamera(0);

    const int32_t beep = m_SoundMan.Play(m_Beep, false, false, 0);
    const int32_t loop = m_SoundMan.PlayAt(m_Loop, At(60, 0, 0, 50, true));
    ASSERT_GE(beep, 0);
    ASSERT_GE(loop, 0);
    m_Audio.AdvanceMs(300);
    // Tick takes seconds and the manager counts milliseconds: twelve ticks of 0.033 make 396 ms,
    // and the thirteenth passes 400.
    for (int i = 0; i < 12; ++i)
        world.Tick(0.033f);
    EXPECT_EQ(m_SoundMan.CountActive(), 2) << "396 ms of ticks: no update yet";
    world.Tick(0.033f);
    EXPECT_EQ(m_SoundMan.CountActive(), 1) << "the finished one-shot freed its slot";
    EXPECT_EQ(DeviceVolume(loop), -8000) << "heard from the camera";

    // The reset must stop the loop that is still playing and also unload the samples, since the
    // buffer count falls to zero and not just the number of active slots.
    world.EnvironmentNuke();
    EXPECT_EQ(m_SoundMan.CountActive(), 0);
    EXPECT_EQ(m_Audio.CountBuffers(), 0);
    // Takes the fixture's manager away from the world before the world is destroyed at the end of
    // the test.
    world.SetSoundMan(nullptr);
}

} // namespace
