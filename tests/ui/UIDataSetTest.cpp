// The default data set: every pack, sprite and frame count the code asks for, and the UI text keys.
#include "core/GlobalArt.h"
#include "core/MouseCursor.h"
#include "platform/Files.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string GameData(const std::string& path) { return std::string(VALMORA_UI_TEST_GAME_DIR) + "/" + path; }

} // namespace

TEST(UIDataSetTest, EveryPackHasTheSpritesAndFramesTheCodeUses)
{
    struct
    {
        const char* pack;
        const char* sprite;
        int32_t minFrames;
    } lookups[] = {
        {CURSOR_PACK_PATH, CURSOR_SPRITE_NAME, 8},
        {"data/ui/global/fontdefault.bin", "Alphabet", 95},
        {"data/ui/global/fontdefault.bin", "Cursor", 1},
    };
    for (const auto& lookup : lookups) {
        CSpriteSet set;
        ASSERT_TRUE(set.Load(GameData(lookup.pack).c_str())) << lookup.pack;
        CSpriteAnim* sprite = set.CreateSprite(lookup.sprite);
        ASSERT_NE(sprite, nullptr) << lookup.pack << ": " << lookup.sprite;
        EXPECT_GE(sprite->GetFrameCount(), lookup.minFrames) << lookup.pack << ": " << lookup.sprite;
    }
}

TEST(UIDataSetTest, CursorShapesHaveImagesAndTheGlobalArtHasACaret)
{
    const std::string saved = GetCurrentDir();
    ASSERT_TRUE(SetCurrentDir(VALMORA_UI_TEST_GAME_DIR));
    {
        CMouseCursor cursor;
        ASSERT_NE(cursor.GetSprite(), nullptr);
        for (int32_t shape = 0; shape < 8; ++shape) {
            cursor.SetShape(shape);
            EXPECT_GT(cursor.GetSprite()->GetWidth(), 0) << "shape " << shape;
        }
        CGlobalArt art;
        art.Load();
        ASSERT_EQ(art.GetCount(), 1) << "exactly one font pack keeps item 0 the same on every system";
        EXPECT_NE(art.GetItem(0), nullptr);
        EXPECT_EQ(art.GetItem(1), nullptr);
        EXPECT_NE(art.GetAlphabet(0), nullptr);
    }
    SetCurrentDir(saved);
}

TEST(UIDataSetTest, TheUITextFileDefinesEveryKeyTheDialogsLookUp)
{
    ClearUIText();
    LoadUITextFile(GameData("data/ui/AttributesWindow.eng").c_str());
    const char* keys[] = {
        "SINGLE_GUEST_OVERVIEW", "SINGLE_GUEST_STATS", "SINGLE_GUEST_HISTORY", "SINGLE_GUEST_TICKER_GREETING",
        "SINGLE_GUEST_SKILL", "SINGLE_GUEST_FOOD", "SINGLE_GUEST_ENERGY", "SINGLE_GUEST_WARMTH",
        "SINGLE_GUEST_HEALTH", "SINGLE_GUEST_ENTERTAINMENT", "SINGLE_GUEST_RESTROOM", "SINGLE_GUEST_HAPPINESS",
        "SINGLE_GUEST_THRIFTINESS", "SINGLE_GUEST_CASH", "SINGLE_EMPLOYEE_TICKER_GREETING", "SINGLE_EMPLOYEE_FIRE",
        "SINGLE_LIFT_CLOSE", "SINGLE_LIFT_OPEN", "SINGLE_LIFT_RENAME", "SINGLE_LIFT_FOCUS", "SINGLE_LIFT_SELL",
        "SINGLE_LIFT_WIXSEYE", "SINGLE_BUILDING_CLOSE", "SINGLE_BUILDING_OPEN", "OBJECT_RENAME",
        "ATTR_FOCUS_CAMERA", "SINGLE_BUILDING_SELL", "SINGLE_BUILDING_WIXSEYE", "SINGLE_BUILDING_UPGRADE",
    };
    EXPECT_EQ(sizeof(keys) / sizeof(keys[0]), 29u);
    for (const char* key : keys) {
        const char* text = GetUIText(key);
        EXPECT_NE(text, key) << key;
        EXPECT_GT(strlen(text), 0u) << key;
    }
    EXPECT_NE(std::string(GetUIText("SINGLE_EMPLOYEE_FIRE")).find("%s"), std::string::npos);
    ClearUIText();
}
