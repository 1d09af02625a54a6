// The weather model: temperature waves, sky and precipitation, fog, wind, snow depth and quality, the forecast.
#include "core/Random.h"
#include "tests/world/WorldFixture.h"
#include "world/ResortStats.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Drives the resort's weather model with no play layer around it. Most tests set public fields of
// a CResortStats by hand, run UpdateWeather in fixed steps of DT with null for both pointers, and
// then read the fields back. A tick moves temperature, sky, fog, precipitation and wind together,
// so a test about one of them has to pin the others, often again before every tick. Values drawn
// at random are checked against ranges, and the fixed seed makes each run repeat.
constexpr float DT = 0.033f;
constexpr float PI = 3.14159265f;

// The platform keeps a pointer to m_Clock, so the clock is installed before the settings load and
// taken out again in the destructor. The seed is set last, which starts each test at the same
// point of the random sequence whatever loading may have drawn.
class Weather : public ::testing::Test
{
protected:
    Weather() : m_Stats("/nonexistent/resort.ini")
    {
        PlatformSetClock(&m_Clock);
        m_Stats.LoadLevelSettings();
        GameSeedRand(7);
    }
    ~Weather() override { PlatformSetClock(nullptr); }
    // Holds the temperature at t: a long half wave at its crest.
    void HoldTemperature(float t)
    {
        // At the crest the temperature is the base plus the whole amplitude, so t -
        // BASE_TEMPERATURE gives t, with a negative amplitude for a t below the base. One tick
        // would add about 0.033 / 1e9 x PI = 1e-10 to the phase, too little to change a float near
        // 1.57.
        m_Stats.m_TemperaturePhase = PI / 2;
        m_Stats.m_SecondHalf = 0;
        m_Stats.m_TemperatureAmplitude = t - BASE_TEMPERATURE;
        m_Stats.m_TemperatureHalfPeriod = 1.0e9f;
    }
    // Holds the sky at state 0 and keeps new fog from starting, but leaves running precipitation
    // alone. Ticks advance the sky timer, so loops call this again before each one.
    void QuietSky()
    {
        m_Stats.m_SkyState = 0;
        m_Stats.m_SkyTimer = 0.0f;
        m_Stats.m_ProbabilityFog = 0.0f;
    }
    CFakeClock m_Clock{123456};
    CResortStats m_Stats;
};

TEST_F(Weather, TheFirstTickStartsANewTemperatureWave)
{
    // The starting phase lies far beyond a full wave of 2 PI, which makes the first tick draw a
    // new wave.
    EXPECT_EQ(m_Stats.m_TemperaturePhase, 9999.0f);
    m_Stats.UpdateWeather(DT, nullptr, nullptr);
    EXPECT_EQ(m_Stats.m_SecondHalf, 0);
    EXPECT_GE(m_Stats.m_TemperatureAmplitude, 0.0f);
    EXPECT_LE(m_Stats.m_TemperatureAmplitude, 25.0f);
    EXPECT_GE(m_Stats.m_TemperatureHalfPeriod, 60.0f);
    EXPECT_LE(m_Stats.m_TemperatureHalfPeriod, 180.0f);
    // The tick that starts the wave also advances it from 0: with a half period of 60 the phase is
    // 0.033 / 60 x PI, about 0.0017.
    EXPECT_NEAR(m_Stats.m_TemperaturePhase, DT / m_Stats.m_TemperatureHalfPeriod * PI, 1e-6f);
}

TEST_F(Weather, TemperatureStaysOnItsWaveThroughBothHalves)
{
    bool sawSecondHalf = false;
    // 30000 ticks are 990 seconds, and a half period lasts at most 180, so the second half must
    // come up.
    for (int32_t i = 0; i < 30000; ++i) {
        m_Stats.UpdateWeather(DT, nullptr, nullptr);
        ASSERT_GE(m_Stats.m_Temperature, BASE_TEMPERATURE - 25.0f);
        ASSERT_LE(m_Stats.m_Temperature, BASE_TEMPERATURE + 25.0f);
        // A tick may carry the phase a little past the end of the wave before a new one starts,
        // hence the slack.
        ASSERT_LT(m_Stats.m_TemperaturePhase, 2 * PI + 1.0f);
        sawSecondHalf |= m_Stats.m_SecondHalf != 0;
    }
    EXPECT_TRUE(sawSecondHalf);
}

TEST_F(Weather, SkyStatesCycleEveryFortyFiveSeconds)
{
    m_Stats.m_ProbabilityFog = 0.0f;
    const uint8_t start = m_Stats.m_SkyState;
    // With 45 seconds per state this is 45 / 0.033 = 1363.6, rounded up to 1364 ticks, just enough
    // for one change and too few for two.
    const int32_t ticks = static_cast<int32_t>(std::ceil(SKY_STATE_SECONDS / DT));
    for (int32_t i = 0; i < ticks; ++i)
        m_Stats.UpdateWeather(DT, nullptr, nullptr);
    EXPECT_EQ(m_Stats.m_SkyState, (start + 1) % 4);
    EXPECT_LT(m_Stats.m_SkyTimer, 1.0f);
    // Entering state 3 the pressure heads for 30..31.
    EXPECT_GE(m_Stats.m_PressureTarget, 30.0f);
    EXPECT_LE(m_Stats.m_PressureTarget, 31.0f);
    EXPECT_NEAR(m_Stats.m_Humidity, 0.4f, 1e-5f);
}

TEST_F(Weather, AClearSkyNeverStartsPrecipitation)
{
    m_Stats.m_PrecipitationInterval = 0.0001f; // the chance would be far above 1 with any weight
    for (int32_t i = 0; i < 5000; ++i) {
        // 5000 ticks are 165 seconds, long enough to leave state 0 several times if the timer were
        // not reset each time.
        QuietSky();
        m_Stats.UpdateWeather(DT, nullptr, nullptr);
        ASSERT_EQ(m_Stats.m_PrecipitationKind, PRECIPITATION_NONE) << i;
    }
}

TEST_F(Weather, ACloudySkyStartsPrecipitationAtTheTunedChance)
{
    // Chance per tick: dt / interval x factor = 0.033 / 0.132 x 2 = 0.5.
    m_Stats.m_PrecipitationInterval = 0.132f;
    m_Stats.m_PrecipitationFactor = 2.0f;
    m_Stats.m_ProbabilityFog = 0.0f;
    int32_t starts = 0;
    const int32_t trials = 4000;
    for (int32_t i = 0; i < trials; ++i) {
        m_Stats.m_SkyState = 2;
        m_Stats.m_SkyTimer = 0.0f;
        // A trial has to begin dry, or precipitation left from the trial before would be counted
        // as a new start.
        m_Stats.StopPrecipitation();
        m_Stats.UpdateWeather(DT, nullptr, nullptr);
        if (m_Stats.m_PrecipitationRunning)
            ++starts;
    }
    // The standard deviation of the share is sqrt(0.25 / 4000), about 0.008, so the tolerance is
    // some six times that.
    EXPECT_NEAR(static_cast<double>(starts) / trials, 0.5, 0.05);
}

TEST_F(Weather, ColdGivesSnowWarmGivesRain)
{
    for (float t : {10.0f, 31.9f, 32.5f, 40.0f}) {
        // A start is ignored while precipitation runs, so without this stop the kind chosen for
        // the previous temperature would remain.
        m_Stats.StopPrecipitation();
        HoldTemperature(t);
        m_Stats.m_SkyState = 2;
        m_Stats.m_SkyTimer = 0.0f;
        // 0.033 / 0.0001 gives a chance of 330 before the factor, so the start does not hang on
        // the random draw.
        m_Stats.m_PrecipitationInterval = 0.0001f;
        m_Stats.UpdateWeather(DT, nullptr, nullptr);
        EXPECT_EQ(m_Stats.m_PrecipitationKind, t < 32.0f ? PRECIPITATION_SNOW : PRECIPITATION_RAIN) << t;
        EXPECT_EQ(m_Stats.m_PrecipitationStrength, t < 32.0f ? 0.5f : 0.8f);
    }
}

TEST_F(Weather, StartingWhileRunningChangesNothing)
{
    m_Stats.StartPrecipitation(PRECIPITATION_RAIN);
    const int32_t updates = m_Stats.m_PrecipitationUpdates;
    EXPECT_GE(updates, 250);
    EXPECT_LE(updates, 600);
    // The refused start must neither switch the kind nor draw a new length.
    m_Stats.StartPrecipitation(PRECIPITATION_SNOW);
    EXPECT_EQ(m_Stats.m_PrecipitationKind, PRECIPITATION_RAIN);
    EXPECT_EQ(m_Stats.m_PrecipitationUpdates, updates);
}

TEST_F(Weather, PrecipitationEndsWhenItsUpdatesRunOut)
{
    QuietSky();
    HoldTemperature(10.0f);
    m_Stats.StartPrecipitation(PRECIPITATION_SNOW);
    const int32_t updates = m_Stats.m_PrecipitationUpdates;
    // With 250 updates, 249 ticks still show snow and the 250th ends it. The clear sky keeps a new
    // spell from starting in between.
    for (int32_t i = 0; i < updates - 1; ++i) {
        QuietSky();
        m_Stats.UpdateWeather(DT, nullptr, nullptr);
        ASSERT_EQ(m_Stats.m_PrecipitationKind, PRECIPITATION_SNOW) << i;
    }
    QuietSky();
    m_Stats.UpdateWeather(DT, nullptr, nullptr);
    EXPECT_EQ(m_Stats.m_PrecipitationKind, PRECIPITATION_NONE);
    EXPECT_FALSE(m_Stats.m_PrecipitationRunning);
}

TEST_F(Weather, RainLowersTheSnowOnlyAboveTheLowestDepth)
{
    QuietSky();
    HoldTemperature(40.0f);
    m_Stats.StartPrecipitation(PRECIPITATION_RAIN);
    // One step takes 0.05, from 20.02 to 19.97. The limit is tested before the step and the result
    // is not clamped, so the depth ends slightly under it and the second tick leaves it there.
    m_Stats.m_SnowDepth = 20.02f;
    m_Stats.UpdateWeather(DT, nullptr, nullptr);
    EXPECT_NEAR(m_Stats.m_SnowDepth, 19.97f, 1e-5f);
    EXPECT_EQ(m_Stats.m_Wetness, 0.5f);
    QuietSky();
    m_Stats.UpdateWeather(DT, nullptr, nullptr);
    EXPECT_NEAR(m_Stats.m_SnowDepth, 19.97f, 1e-5f);
    // At the maximum temperature rain no longer lowers it.
    m_Stats.m_SnowDepth = 50.0f;
    HoldTemperature(45.0f);
    QuietSky();
    m_Stats.UpdateWeather(DT, nullptr, nullptr);
    EXPECT_EQ(m_Stats.m_SnowDepth, 50.0f);
}

TEST_F(Weather, SnowBuildsUpToTheHighestDepthAndQualityStaysInRange)
{
    HoldTemperature(10.0f);
    m_Stats.m_SnowDepth = 95.0f;
    for (int32_t i = 0; i < 3000; ++i) {
        QuietSky();
        // A spell lasts at most 600 updates, so 3000 ticks need several starts.
        if (!m_Stats.m_PrecipitationRunning)
            m_Stats.StartPrecipitation(PRECIPITATION_SNOW);
        m_Stats.UpdateWeather(DT, nullptr, nullptr);
        ASSERT_LE(m_Stats.m_SnowQuality, 1.0f);
        // A step taken just under the limit may end above it by that one step.
        ASSERT_LT(m_Stats.m_SnowDepth, HIGHEST_SNOW_DEPTH + 0.051f);
    }
    EXPECT_EQ(m_Stats.m_SnowQuality, 1.0f);
    HoldTemperature(40.0f);
    for (int32_t i = 0; i < 3000; ++i) {
        QuietSky();
        // Snow may still be running from the loop above, and rain could not start over it.
        m_Stats.StopPrecipitation();
        m_Stats.StartPrecipitation(PRECIPITATION_RAIN);
        m_Stats.UpdateWeather(DT, nullptr, nullptr);
        ASSERT_GE(m_Stats.m_SnowQuality, 0.0f);
    }
    EXPECT_EQ(m_Stats.m_SnowQuality, 0.0f);
    // Below the minimum temperature snow does not build.
    HoldTemperature(-25.0f);
    m_Stats.StopPrecipitation();
    m_Stats.m_SnowDepth = 40.0f;
    QuietSky();
    m_Stats.StartPrecipitation(PRECIPITATION_SNOW);
    m_Stats.UpdateWeather(DT, nullptr, nullptr);
    EXPECT_EQ(m_Stats.m_SnowDepth, 40.0f);
}

TEST_F(Weather, FogStartsCountsDownAndClears)
{
    m_Stats.m_ProbabilityFog = 2.0f; // certain
    m_Stats.UpdateWeather(DT, nullptr, nullptr);
    EXPECT_GE(m_Stats.m_FogDensity, 0.1f);
    EXPECT_LE(m_Stats.m_FogDensity, 0.6f);
    const int32_t left = m_Stats.m_FogTicksLeft;
    EXPECT_GE(left, 499);
    EXPECT_LE(left, 2499);
    // New fog must not start during the countdown, or it would set a new length.
    m_Stats.m_ProbabilityFog = 0.0f;
    // The countdown clears the fog on the tick that finds it at exactly 0.
    for (int32_t i = 0; i < left; ++i)
        m_Stats.UpdateWeather(DT, nullptr, nullptr);
    EXPECT_EQ(m_Stats.m_FogTicksLeft, 0);
    // A count of 0 still has fog; only the following tick clears it and leaves -1.
    EXPECT_GT(m_Stats.m_FogDensity, 0.0f);
    m_Stats.UpdateWeather(DT, nullptr, nullptr);
    EXPECT_EQ(m_Stats.m_FogTicksLeft, -1);
    EXPECT_EQ(m_Stats.m_FogDensity, 0.0f);
}

TEST_F(Weather, WindStaysInsideItsBounds)
{
    // A band only 0.1 wide makes the wind reach both bounds often, and the slack below allows one
    // step beyond them.
    m_Stats.m_MinWindSpeed = 0.5f;
    m_Stats.m_MaxWindSpeed = 0.6f;
    m_Stats.m_WindSpeed = 0.55f;
    for (int32_t i = 0; i < 20000; ++i) {
        m_Stats.UpdateWeather(DT, nullptr, nullptr);
        ASSERT_GE(m_Stats.m_WindSpeed, 0.5f - 0.0011f);
        ASSERT_LE(m_Stats.m_WindSpeed, 0.6f + 0.0011f);
        ASSERT_GT(m_Stats.m_WindDirection, -2 * PI);
        ASSERT_LT(m_Stats.m_WindDirection, 4 * PI);
    }
}

// No tick runs here, so ForecastText sees exactly the fields of the row. The rows pair the same
// phase with either half of the wave, which turns warm into cold, and a sky timer of 20 turns
// clear skies into mostly clear ones.
TEST_F(Weather, ForecastTable)
{
    struct TCase
    {
        float phase, amplitude;
        uint8_t secondHalf, sky;
        float timer;
        const char* text;
    };
    const TCase cases[] = {
        {0.5f, 10.0f, 0, 0, 0.0f, "Weather station predicts very warm temperatures with clear, sunny skies."},
        {0.5f, 0.1f, 1, 0, 20.0f,
         "Weather station predicts mildly cold temperatures with mostly clear skies and a slim chance of "
         "precipitation."},
        {0.5f, 0.5f, 0, 1, 0.0f, "Weather station predicts warm temperatures with cloudy skies heading our way."},
        {5.0f, 10.0f, 1, 2, 0.0f,
         "Weather station predicts warm temperatures with cloudy skies and a high chance of precipitation."},
        {5.0f, 10.0f, 0, 3, 0.0f,
         "Weather station predicts cold temperatures with a decreasing chance of precipitation."},
    };
    for (const TCase& c : cases) {
        m_Stats.m_TemperaturePhase = c.phase;
        m_Stats.m_TemperatureAmplitude = c.amplitude;
        m_Stats.m_SecondHalf = c.secondHalf;
        m_Stats.m_SkyState = c.sky;
        m_Stats.m_SkyTimer = c.timer;
        EXPECT_EQ(m_Stats.ForecastText(), c.text);
    }
}

} // namespace
