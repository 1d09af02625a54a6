// The editing dialogs' rules: how the world-parameter dialog shows and stores factors, the random map knobs'
// travel and Generate's limits, the number fields' saturation, and the fog choices.
#include "ui/screens/EditWorldParams.h"
#include "ui/screens/ElementDialogParts.h"
#include "ui/screens/FogSettingsDialog.h"
#include "ui/screens/GenerateRandomMap.h"
#include "ui/screens/UIAnchorButton.h"
#include "world/LayerSavedValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

// The pairs follow a scale that bends at 1: up to there the field shows 20 times the factor, above
// it 20 plus 10 for each further whole. So 0.5 shows as 10, and 1.5 as 20 + 5 = 25.
TEST(WorldParamsDialogTest, FactorsAreShownAsWholeNumbersAndAShownNumberAcceptedUnchangedStaysTheSame)
{
    const struct
    {
        float factor;
        int32_t shown;
    } shows[] = {
        {0.0f, 0}, {0.5f, 10}, {1.0f, 20}, {2.0f, 30}, {1.5f, 25}, {1.1f, 21}, {0.05f, 1}, {3.0f, 40},
    };
    for (const auto& c : shows) {
        EXPECT_EQ(WorldParamShown(c.factor), c.shown) << c.factor;
        // Sends the shown number back through both conversions. It must return unchanged although
        // a factor such as 1.1 has no exact float, or reopening and accepting the dialog would
        // shift the level's values.
        EXPECT_EQ(WorldParamShown(WorldParamStored(c.shown)), c.shown) << c.factor;
    }
    const struct
    {
        int32_t entry;
        float stored;
    } stores[] = {
        {0, 0.0f}, {10, 0.5f}, {20, 1.0f}, {30, 2.0f}, {25, 1.5f}, {21, 1.1f}, {1, 0.05f}, {100, 9.0f},
    };
    // The inverse bends at the same place: entry 10 gives 10 / 20 = 0.5, while entry 100 gives 1 +
    // 80 / 10 = 9.
    for (const auto& c : stores)
        EXPECT_FLOAT_EQ(WorldParamStored(c.entry), c.stored) << c.entry;
    // Factors read from a level file that no field can hold show as the nearest number the field can.
    EXPECT_EQ(WorldParamShown(1.0e30f), INT32_MAX);
    // In C++, converting a float outside the integer's range is undefined, so the limits have to
    // be applied before the cast.
    EXPECT_EQ(WorldParamShown(-1.0e30f), INT32_MIN);
    // NaN fails every ordered comparison, so a plain clamp need not catch it; the expected result
    // is 0.
    EXPECT_EQ(WorldParamShown(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_TRUE(std::isfinite(WorldParamStored(INT32_MAX)));
}

TEST(WorldParamsDialogTest, TheSevenFieldsFollowTheBlocksOrderAndANewBlockRoundTrips)
{
    const TWorldParams fresh;
    const int32_t shown[WORLD_PARAM_COUNT] = {20, 20, 45, 20, 20, 4, 0};
    TWorldParams stored;
    // A marker value that shows whether storing the seven fields touches this neighbouring member.
    stored.m_EditLock = 7;
    for (int32_t i = 0; i < WORLD_PARAM_COUNT; ++i) {
        EXPECT_EQ(WorldParamField(fresh, i), shown[i]) << i;
        // Distinct entries 30 to 36 reveal swapped fields. Indices 0, 1, 3 and 4 go through the
        // factor scale (33 becomes 2.3), while 2, 5 and 6 are stored as plain integers.
        StoreWorldParamField(stored, i, 30 + i);
    }
    EXPECT_FLOAT_EQ(stored.m_Factor1, 2.0f);
    EXPECT_FLOAT_EQ(stored.m_Factor2, 2.1f);
    EXPECT_EQ(stored.m_Carried, 32);
    EXPECT_FLOAT_EQ(stored.m_PrecipitationFactor, 2.3f);
    EXPECT_FLOAT_EQ(stored.m_ArrivalFactor, 2.4f);
    EXPECT_EQ(stored.m_PowerReach, 35);
    EXPECT_EQ(stored.m_StartingMoney, 36);
    EXPECT_EQ(stored.m_EditLock, 7) << "the lock is no field";
    TWorldParams again;
    for (int32_t i = 0; i < WORLD_PARAM_COUNT; ++i)
        StoreWorldParamField(again, i, WorldParamField(fresh, i));
    // Compared exactly, not within a tolerance: accepting the defaults untouched must leave the
    // block's values identical.
    EXPECT_EQ(again.m_Factor1, fresh.m_Factor1);
    EXPECT_EQ(again.m_Factor2, fresh.m_Factor2);
    EXPECT_EQ(again.m_Carried, fresh.m_Carried);
    EXPECT_EQ(again.m_PrecipitationFactor, fresh.m_PrecipitationFactor);
    EXPECT_EQ(again.m_ArrivalFactor, fresh.m_ArrivalFactor);
    EXPECT_EQ(again.m_PowerReach, fresh.m_PowerReach);
    EXPECT_EQ(again.m_StartingMoney, fresh.m_StartingMoney);
}

// Saturation must hold for any length of text: 2147483648 is one past the int32 maximum, and 64
// nines overflow a 64-bit integer too.
TEST(NumberFieldTest, ATypedNumberIsReadUpToItsFirstOtherCharacterAndSaturates)
{
    const struct
    {
        std::string text;
        int32_t value;
    } cases[] = {
        {"", 0},
        {"123", 123},
        {"007", 7},
        {"12abc", 12},
        {"abc", 0},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {std::string(64, '9'), INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-" + std::string(64, '9'), INT32_MIN},
        {"-15", -15},
        {"+15", 15},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SaturatedNumber(c.text), c.value) << c.text;
    EXPECT_EQ(FieldNumber(nullptr), 0);
}

// The offset is 50 minus a fifth of the height, cut to a whole pixel, and the value is (50 -
// offset) / 100. Height 100 gives offset 30 and value 0.2; height 1 gives 49.8, cut to 49, and so
// 0.01.
TEST(RandomMapDialogTest, AKnobStandsForItsHeightAndTravelsFiftyPixelsEachWay)
{
    const struct
    {
        double height;
        int32_t offset;
        float value;
    } cases[] = {
        {0.0, 50, 0.0f},   {500.0, -50, 1.0f}, {250.0, 0, 0.5f},    {1.0, 49, 0.01f},
        {100.0, 30, 0.2f}, {600.0, -70, 1.2f}, {-100.0, 70, -0.2f}, // beyond the travel until dragged
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AnchorOffsetForHeight(c.height), c.offset) << c.height;
        EXPECT_FLOAT_EQ(AnchorValueForOffset(c.offset), c.value) << c.height;
    }
    EXPECT_EQ(HeightForAnchorValue(1.0f), 500);
    EXPECT_EQ(HeightForAnchorValue(0.0f), 0);
    EXPECT_EQ(HeightForAnchorValue(0.5f), 250);

    // The travel is centred on y 131 and the initial offset is 10, hence y 141 and value (50 - 10)
    // / 100 = 0.4.
    CUIAnchorButton knob(4, nullptr, 398, 131, 10, "Top Anchor");
    EXPECT_EQ(knob.m_Y, 141);
    EXPECT_FLOAT_EQ(knob.m_Value, 0.4f);
    knob.OnMouse(398, 0, true);
    EXPECT_EQ(knob.m_Y, 141) << "a knob not being dragged stays";
    knob.m_Dragging = true;
    // Dragging limits y to 131 plus or minus 50, so pointers at 0 and 400 stop at 81 and 181. At
    // 150 the offset is 19 and the value 0.31.
    const struct
    {
        int32_t pointerY;
        int32_t y;
        float value;
    } drags[] = {{0, 81, 1.0f}, {131, 131, 0.5f}, {400, 181, 0.0f}, {150, 150, 0.31f}};
    for (const auto& d : drags) {
        knob.OnMouse(500, d.pointerY, true);
        EXPECT_EQ(knob.m_Y, d.y) << d.pointerY;
        EXPECT_EQ(knob.m_X, 398) << "knobs move only up and down";
        EXPECT_NEAR(knob.m_Value, d.value, 1e-6f) << d.pointerY;
    }
    // The releasing call still moves the knob to 90 before the drag ends; the later call at 100
    // then leaves it there.
    knob.OnMouse(500, 90, false);
    EXPECT_FALSE(knob.m_Dragging) << "letting go of the button ends the drag";
    knob.OnMouse(500, 100, true);
    EXPECT_EQ(knob.m_Y, 90);
}

// The two limits treat negatives differently: -1 becomes 0 as a percentage but 100 as a tree line.
// A tree line of 0 is kept, and there is no upper limit on it.
TEST(RandomMapDialogTest, GenerateKeepsDensityAndReliefWithinAHundredAndANegativeTreeLineBecomesAHundred)
{
    const struct
    {
        int32_t typed, percent, treeLine;
    } cases[] = {
        {150, 100, 150},
        {100, 100, 100},
        {50, 50, 50},
        {0, 0, 0},
        {-1, 0, 100},
        {INT32_MIN, 0, 100},
        {INT32_MAX, 100, INT32_MAX},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LimitRandomMapPercent(c.typed), c.percent) << c.typed;
        EXPECT_EQ(LimitRandomMapTreeLine(c.typed), c.treeLine) << c.typed;
    }
}

// A choice that matches none of the four named ones, here 0, 5 and -1, gives distance 0 rather
// than the 50000 of FOG_CHOICE_NONE.
TEST(FogDialogTest, EachChoiceSetsItsDistance)
{
    const struct
    {
        int32_t choice;
        float distance;
    } cases[] = {
        {FOG_CHOICE_NEAR, 100.0f},
        {FOG_CHOICE_MIDDLE, 200.0f},
        {FOG_CHOICE_FAR, 350.0f},
        {FOG_CHOICE_NONE, 50000.0f},
        {0, 0.0f},
        {5, 0.0f},
        {-1, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FogChoiceDistance(c.choice), c.distance) << c.choice;
}
