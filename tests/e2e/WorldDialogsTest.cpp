// The editing dialogs in a running level, worked with the pointer and the keyboard: the map editor's random map
// dialog makes a relief from its knobs and fields and plants trees; Ctrl+K's world parameters are stored and
// written with the level; the fog choice starts the follow view with its fog.
#include "core/ByteReader.h"
#include "core/MathUtil.h"
#include "core/Random.h"
#include "platform/Files.h"
#include "platform/Keyboard.h"
#include "play/SkiEditLayer.h"
#include "scene/FogParams.h"
#include "terrain/QuadBucket.h"
#include "terrain/RandomHeightField.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/UIButton.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UITextField.h"
#include "ui/screens/EditWorldParams.h"
#include "ui/screens/ElementDialogParts.h"
#include "ui/screens/FogSettingsDialog.h"
#include "ui/screens/GenerateRandomMap.h"
#include "ui/screens/MiniMapWindow.h"
#include "ui/screens/UIAnchorButton.h"
#include "world/LevelFile.h"
#include "world/SkiWorld.h"

#include "play/CorvaneLayer.h"
#include "tests/TestScratchDir.h"
#include "tests/e2e/GameFolderView.h"
#include "tests/e2e/TextContrast.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

class WorldDialogsTest : public e2e::TGameFolderViewTest
{
protected:
    void SetUp() override
    {
        e2e::TGameFolderViewTest::SetUp();
        CUIDialog::SetDragRegion(0, 40, 639, 440);
        CUIDialog::ResetCascade();
    }
    CSkiEditLayer* StartEditor(int32_t size)
    {
        for (CGameActionLayer* layer : m_World->GetLayers())
            layer->m_Flags |= OBJECT_PENDING_DELETE;
        auto* layer = new CSkiEditLayer(m_World);
        if (!m_World->BeginLevel(layer, true, false, std::string(), size)) {
            ADD_FAILURE() << m_World->GetLevelError();
            return nullptr;
        }
        Frames(2);
        return layer;
    }
    template <typename T>
    T* Find() const
    {
        T* found = nullptr;
        for (CGameActionLayer* layer : m_World->GetLayers())
            if (auto* t = dynamic_cast<T*>(layer); t && !layer->IsPendingDelete())
                found = t;
        return found;
    }
    template <typename T>
    int32_t Count() const
    {
        int32_t n = 0;
        for (CGameActionLayer* layer : m_World->GetLayers())
            n += dynamic_cast<T*>(layer) && !layer->IsPendingDelete() ? 1 : 0;
        return n;
    }
    void Click(int32_t x, int32_t y)
    {
        PlatformInjectMouseMove(x, y);
        Frames(1);
        PlatformInjectMouseButton(0, true);
        Frames(1);
        PlatformInjectMouseButton(0, false);
        Frames(2);
    }
    // The middle of a button of a dialog's page.
    static void ButtonMiddle(const CUIDialog& dialog, int32_t id, int32_t& x, int32_t& y)
    {
        auto* button = dynamic_cast<CUIButton*>(dialog.m_UIManager->Find(id));
        ASSERT_NE(button, nullptr) << id;
        ASSERT_NE(button->m_Sprite, nullptr) << id;
        x = dialog.m_Left + button->m_X + button->m_Sprite->GetWidth() / 2;
        y = dialog.m_Top + button->m_Y + button->m_Sprite->GetHeight() / 2;
    }
    void ClickButton(const CUIDialog& dialog, int32_t id)
    {
        int32_t x = 0, y = 0;
        ButtonMiddle(dialog, id, x, y);
        Click(x, y);
    }
    void Key(int32_t vk)
    {
        PlatformInjectKey(vk, true);
        Frames(1);
        PlatformInjectKey(vk, false);
        Frames(1);
    }
    // Clicks into the field, wipes it with the back key and types the digits.
    void Type(const CUIDialog& dialog, CUITextField* field, const std::string& digits)
    {
        ASSERT_NE(field, nullptr);
        Click(dialog.m_Left + (field->m_Left + field->m_Right) / 2,
              dialog.m_Top + (field->m_Top + field->m_Bottom) / 2);
        ASSERT_EQ(field->m_State, StateActive) << "a click gives the field the keyboard";
        Key(VK_END);
        for (size_t i = field->GetLine(0).size(); i > 0; --i)
            Key(VK_BACK);
        for (char c : digits)
            Key(c);
        EXPECT_EQ(field->GetLine(0), digits);
    }
    void ExpectReadable(const std::string& name)
    {
        int32_t width = 0;
        Frames(1);
        const std::vector<uint16_t> frame = Grab(width);
        Dump(frame, width, name);
        e2e::ExpectReadableText(*m_World, [this] { Frames(1); });
    }
};

TEST_F(WorldDialogsTest, TheMinimapOpensTheRandomMapDialogWhoseKnobsAndFieldsMakeTheReliefAndTheTrees)
{
    CSkiEditLayer* layer = StartEditor(64);
    ASSERT_NE(layer, nullptr);
    CMiniMapWindow* map = CMiniMapWindow::GetCurrent();
    ASSERT_NE(map, nullptr);
    ClickButton(*map, MINIMAP_RANDOM_MAP);
    auto* dialog = Find<CGenerateRandomMap>();
    ASSERT_NE(dialog, nullptr) << "the editor's minimap button opens the dialog";
    EXPECT_EQ(Count<CGenerateRandomMap>(), 1) << "one click, one dialog";
    EXPECT_EQ(TextEntryFlag, 1);
    // A new map is flat at height 1: every knob stands one pixel above the bottom of its travel.
    for (int32_t i = 0; i < RANDOM_MAP_KNOBS; ++i) {
        CUIAnchorButton* knob = dialog->GetKnob(i);
        ASSERT_NE(knob, nullptr);
        EXPECT_EQ(knob->m_Y - knob->m_AnchorY, 49) << i;
        EXPECT_EQ(knob->GetId(), RANDOM_MAP_FIRST_KNOB_ID + i);
    }
    const int32_t defaults[RANDOM_MAP_FIELDS] = {layer->m_RandomMapSettings[RANDOM_MAP_SETTING_SEED], 50, 60, 200};
    for (int32_t i = 0; i < RANDOM_MAP_FIELDS; ++i)
        EXPECT_EQ(FieldNumber(dialog->GetField(i)), defaults[i]) << i;
    ExpectReadable("random_map_dialog");

    // The top knob dragged far above its travel, across the title bar, stops at its top (height 500); the window
    // stays where it is.
    CUIAnchorButton* top = dialog->GetKnob(0);
    const int32_t dialogLeft = dialog->m_Left, dialogTop = dialog->m_Top;
    PlatformInjectMouseMove(dialog->m_Left + top->m_X, dialog->m_Top + top->m_Y);
    Frames(1);
    PlatformInjectMouseButton(0, true);
    Frames(2);
    for (int32_t step = 1; step <= 5; ++step) {
        PlatformInjectMouseMove(dialogLeft + top->m_X, dialogTop + top->m_AnchorY + 49 - 40 * step);
        Frames(1);
    }
    PlatformInjectMouseButton(0, false);
    Frames(2);
    EXPECT_EQ(top->m_Y, top->m_AnchorY - ANCHOR_TRAVEL);
    EXPECT_FLOAT_EQ(top->m_Value, 1.0f);
    EXPECT_FALSE(top->m_Dragging);
    EXPECT_EQ(dialog->m_Left, dialogLeft);
    EXPECT_EQ(dialog->m_Top, dialogTop);

    // A density above a hundred, a relief, the flat entrance; then Generate.
    Type(*dialog, dialog->GetField(2), "150");
    Type(*dialog, dialog->GetField(1), "0");
    ClickButton(*dialog, RANDOM_MAP_FLATTEN_ID);
    EXPECT_EQ(dialog->m_UIManager->Find(RANDOM_MAP_FLATTEN_ID)->m_State, StateActiveHover);
    ClickButton(*dialog, RANDOM_MAP_GENERATE_ID);
    EXPECT_EQ(dialog->GetField(2)->GetLine(0), "100") << "Generate limits the density it shows";
    const int32_t n = layer->GetColumns();
    ASSERT_EQ(n, 63);
    const int32_t direction = layer->Play().GetViewDirection();
    const auto heightAt = [&](int32_t column, int32_t row) {
        CRandomHeightField::Orient(n, direction, column, row);
        return layer->Height(column, row);
    };
    EXPECT_DOUBLE_EQ(heightAt(n, n), 500.0) << "the top knob's corner";
    // The other knobs stood one pixel above the bottom: a value of 0.01, whole height units of it.
    const double low = HeightForAnchorValue(dialog->GetKnob(7)->m_Value);
    EXPECT_LE(low, 5.0);
    EXPECT_DOUBLE_EQ(heightAt(0, 0), low);
    EXPECT_DOUBLE_EQ(heightAt(n / 2, n / 2), low);
    // Relief 0: between the control points the heights lie on the planes through them, so the map rises
    // towards the raised corner; with the entrance flattened the corner's triangle keeps the corner's height.
    EXPECT_GT(heightAt(n - 4, n - 4), heightAt(n / 2 + 4, n / 2 + 4));
    EXPECT_DOUBLE_EQ(layer->Height(3, 3), layer->Height(0, 0));
    EXPECT_TRUE(layer->HasTerrain());
    EXPECT_EQ(map, CMiniMapWindow::GetCurrent()) << "the minimap stays and shows the new map";

    // Trees by the typed density and tree line: none at or above the tree line.
    Type(*dialog, dialog->GetField(3), "100");
    ClickButton(*dialog, RANDOM_MAP_TREES_ID);
    int32_t below = 0, above = 0;
    for (int32_t c = 0; c < n; ++c)
        for (int32_t r = 0; r < n; ++r)
            if (CQuadBucket* cell = layer->GetCellChecked(c, r); cell && cell->HasFlags(CF_TREES))
                ++(layer->Height(c, r) < 100.0 ? below : above);
    EXPECT_GT(below, 0) << "the low ground is planted";
    EXPECT_EQ(above, 0) << "nothing at or above the tree line";

    // A new seed restarts the knobs' random sequence.
    Type(*dialog, dialog->GetField(0), "4242");
    ClickButton(*dialog, RANDOM_MAP_SHAKE_ID);
    GameSeedRand(4242);
    for (int32_t i = 0; i < RANDOM_MAP_KNOBS; ++i) {
        const int32_t offset = static_cast<int32_t>(RandomSymmetric(ANCHOR_TRAVEL));
        EXPECT_EQ(dialog->GetKnob(i)->m_Y - dialog->GetKnob(i)->m_AnchorY, offset) << i;
        EXPECT_FLOAT_EQ(dialog->GetKnob(i)->m_Value, AnchorValueForOffset(offset)) << i;
    }
    EXPECT_EQ(dialog->GetLastSeed(), 4242);
    // The caret blinks, which the check would take for text.
    dialog->GetField(0)->m_State = StateNormal;
    ExpectReadable("random_map_dialog_shaken");

    // Closing gives the keys back and keeps the fields for the next opening on this map.
    auto* close = dialog->m_ChromeManager->Find(DIALOG_CLOSE_ID);
    ASSERT_NE(close, nullptr);
    auto* closeButton = dynamic_cast<CUIButton*>(close);
    ASSERT_NE(closeButton, nullptr);
    EXPECT_EQ(closeButton->m_X, 520);
    EXPECT_EQ(closeButton->m_Y, 13);
    Click(dialog->m_Left + 520 + closeButton->m_Sprite->GetWidth() / 2,
          dialog->m_Top + 13 + closeButton->m_Sprite->GetHeight() / 2);
    EXPECT_EQ(Find<CGenerateRandomMap>(), nullptr);
    EXPECT_EQ(TextEntryFlag, 0);
    EXPECT_EQ(layer->m_RandomMapSettings[RANDOM_MAP_SETTING_SEED], 4242);
    EXPECT_EQ(layer->m_RandomMapSettings[RANDOM_MAP_SETTING_RELIEF], 0);
    EXPECT_EQ(layer->m_RandomMapSettings[RANDOM_MAP_SETTING_DENSITY], 100);
    EXPECT_EQ(layer->m_RandomMapSettings[RANDOM_MAP_SETTING_TREE_LINE], 100);
    ClickButton(*map, MINIMAP_RANDOM_MAP);
    dialog = Find<CGenerateRandomMap>();
    ASSERT_NE(dialog, nullptr);
    const int32_t kept[RANDOM_MAP_FIELDS] = {4242, 0, 100, 100};
    for (int32_t i = 0; i < RANDOM_MAP_FIELDS; ++i)
        EXPECT_EQ(FieldNumber(dialog->GetField(i)), kept[i]) << i;
    EXPECT_EQ(dialog->GetKnob(0)->m_Y - dialog->GetKnob(0)->m_AnchorY, -ANCHOR_TRAVEL)
        << "the reopened knobs stand at the new relief";
}

TEST_F(WorldDialogsTest, CtrlKOpensOneWorldParameterDialogWhoseValuesAreStoredAndWrittenWithTheLevel)
{
    CSkiEditLayer* layer = StartEditor(32);
    ASSERT_NE(layer, nullptr);
    const TWorldParams before = layer->GetWorldParams();
    PlatformInjectKey(VK_CONTROL, true);
    PlatformInjectKey('K', true);
    Frames(4);
    PlatformInjectKey('K', false);
    PlatformInjectKey(VK_CONTROL, false);
    Frames(1);
    EXPECT_EQ(Count<CEditWorldParams>(), 1) << "held keys open one dialog";
    auto* dialog = Find<CEditWorldParams>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(TextEntryFlag, 1);
    for (int32_t i = 0; i < WORLD_PARAM_COUNT; ++i)
        EXPECT_EQ(FieldNumber(dialog->GetField(i)), WorldParamField(before, i)) << i;
    ExpectReadable("world_params_dialog");

    // Cancel stores nothing, whatever was typed.
    Type(*dialog, dialog->GetField(4), "99");
    ClickButton(*dialog, WORLD_PARAMS_CANCEL_ID);
    EXPECT_EQ(Find<CEditWorldParams>(), nullptr);
    EXPECT_EQ(TextEntryFlag, 0);
    EXPECT_EQ(layer->GetWorldParams().m_ArrivalFactor, before.m_ArrivalFactor);

    // Accept stores the fields: 25 is a factor of 1.5, whole numbers as typed.
    PlatformInjectKey(VK_CONTROL, true);
    PlatformInjectKey('K', true);
    Frames(2);
    PlatformInjectKey('K', false);
    PlatformInjectKey(VK_CONTROL, false);
    Frames(1);
    dialog = Find<CEditWorldParams>();
    ASSERT_NE(dialog, nullptr);
    Type(*dialog, dialog->GetField(4), "25");
    Type(*dialog, dialog->GetField(5), "7");
    Type(*dialog, dialog->GetField(6), "15000");
    ClickButton(*dialog, WORLD_PARAMS_ACCEPT_ID);
    EXPECT_EQ(Find<CEditWorldParams>(), nullptr);
    EXPECT_EQ(TextEntryFlag, 0);
    const TWorldParams& after = layer->GetWorldParams();
    EXPECT_FLOAT_EQ(after.m_ArrivalFactor, 1.5f);
    EXPECT_EQ(after.m_PowerReach, 7);
    EXPECT_EQ(after.m_StartingMoney, 15000);
    EXPECT_EQ(after.m_Factor1, before.m_Factor1) << "an untouched field stores what it showed";
    EXPECT_EQ(after.m_Carried, before.m_Carried);
    EXPECT_EQ(after.m_EditLock, 0);

    // The level file carries them.
    {
        CScratchCurrentDir scratch("worldparams");
        ASSERT_TRUE(layer->SaveFile("Params"));
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ReadWholeFile("data/levels/Params.lev", bytes));
        CByteReader file(bytes);
        TFileHeader header;
        ASSERT_TRUE(CLevelFile::ReadHeader(file, header));
        TWorldParams saved;
        ASSERT_TRUE(CLevelFile::ReadWorldParams(file, saved));
        EXPECT_FLOAT_EQ(saved.m_ArrivalFactor, 1.5f);
        EXPECT_EQ(saved.m_PowerReach, 7);
        EXPECT_EQ(saved.m_StartingMoney, 15000);
        EXPECT_EQ(saved.m_EditLock, 0) << "an open dialog is not written into the level";
    }

    // The title bar's close button stores nothing either; a level locked for editing opens no dialog.
    PlatformInjectKey(VK_CONTROL, true);
    PlatformInjectKey('K', true);
    Frames(2);
    PlatformInjectKey('K', false);
    PlatformInjectKey(VK_CONTROL, false);
    Frames(1);
    dialog = Find<CEditWorldParams>();
    ASSERT_NE(dialog, nullptr);
    Type(*dialog, dialog->GetField(6), "1");
    auto* close = dynamic_cast<CUIButton*>(dialog->m_ChromeManager->Find(DIALOG_CLOSE_ID));
    ASSERT_NE(close, nullptr);
    Click(dialog->m_Left + close->m_X + close->m_Sprite->GetWidth() / 2,
          dialog->m_Top + close->m_Y + close->m_Sprite->GetHeight() / 2);
    EXPECT_EQ(Find<CEditWorldParams>(), nullptr);
    EXPECT_EQ(layer->GetWorldParams().m_StartingMoney, 15000);
    layer->SetEditLock(1);
    PlatformInjectKey(VK_CONTROL, true);
    PlatformInjectKey('K', true);
    Frames(2);
    PlatformInjectKey('K', false);
    PlatformInjectKey(VK_CONTROL, false);
    Frames(1);
    EXPECT_EQ(Find<CEditWorldParams>(), nullptr);
}

TEST_F(WorldDialogsTest, TheFogChoiceStartsTheFollowViewWithItsFogOrWithoutFog)
{
    StartPlayLevel("Gentle Valley.lev");
    CCorvaneLayer* layer = StartedLayer();
    ASSERT_NE(layer, nullptr);
    Frames(2);
    const int32_t entrance = layer->GetEntrance()->GetElementId();
    CFogParams* fog = m_World->GetFogParams();
    ASSERT_NE(fog, nullptr);

    // Each choice in turn, through its button; the picture of each is kept.
    const struct
    {
        const char* sprite;
        int32_t id;
        float distance;
        bool fogged;
    } choices[] = {
        {"NoFog", FOG_CHOICE_NONE, FOG_OFF_DISTANCE, false},
        {"fog100", FOG_CHOICE_NEAR, 100.0f, true},
        {"fog250", FOG_CHOICE_MIDDLE, 200.0f, true},
        {"fog500", FOG_CHOICE_FAR, 350.0f, true},
    };
    std::vector<double> skyDistance;
    for (const auto& c : choices) {
        m_World->RequestPerspectiveView(entrance);
        Frames(1);
        CFogSettingsDialog* dialog = CFogSettingsDialog::GetOpen();
        ASSERT_NE(dialog, nullptr) << c.sprite;
        EXPECT_FALSE(m_World->IsPerspectiveView()) << "the view waits for the choice";
        m_World->RequestPerspectiveView(entrance);
        EXPECT_EQ(Count<CFogSettingsDialog>(), 1) << "a second request waits for the first";
        if (c.id == FOG_CHOICE_NONE) {
            // Its words are in its pictures: the frame is kept to look at.
            int32_t width = 0;
            const std::vector<uint16_t> frame = Grab(width);
            Dump(frame, width, "fog_dialog");
        }
        auto* button = dynamic_cast<CUIButton*>(dialog->m_UIManager->Find(c.id));
        ASSERT_NE(button, nullptr) << c.sprite;
        // The picture carries its place on the panel: the hit area is the sprite's, at the button's corner.
        int32_t x = -1, y = -1;
        for (int32_t py = 0; py < 480 && x < 0; py += 2)
            for (int32_t px = 0; px < 640; px += 2)
                if (button->HitTest(px, py)) {
                    x = px + 8;
                    y = py + 8;
                    break;
                }
        ASSERT_GE(x, 0) << c.sprite;
        Click(x, y);
        EXPECT_EQ(CFogSettingsDialog::GetOpen(), nullptr) << c.sprite;
        ASSERT_TRUE(m_World->IsPerspectiveView()) << c.sprite;
        EXPECT_EQ(m_World->m_FollowFog.density, c.distance) << c.sprite;
        EXPECT_EQ(fog->m_Enabled, c.fogged) << c.sprite;
        if (c.fogged) {
            EXPECT_EQ(fog->m_Settings.m_FogDistance, c.distance) << c.sprite;
        }
        Frames(2);
        int32_t width = 0;
        const std::vector<uint16_t> frame = Grab(width);
        ASSERT_FALSE(frame.empty());
        Dump(frame, width, std::string("follow_") + c.sprite);
        // How far the picture stands from its sky, channel by channel: fog draws the ground towards it.
        const uint16_t sky = frame.front();
        double distance = 0.0;
        for (uint16_t p : frame)
            for (int32_t shift : {0, 5, 10})
                distance +=
                    std::abs(static_cast<int32_t>((p >> shift) & 31) - static_cast<int32_t>((sky >> shift) & 31));
        skyDistance.push_back(distance / static_cast<double>(frame.size()));
        // The space bar goes back to the overhead view.
        PlatformInjectKey(VK_SPACE, true);
        Frames(2);
        PlatformInjectKey(VK_SPACE, false);
        Frames(2);
        EXPECT_FALSE(m_World->IsPerspectiveView()) << c.sprite;
    }
    // Thick fog hides more of the mountain than thin fog, and any fog more than none.
    EXPECT_LT(skyDistance[1], skyDistance[2]);
    EXPECT_LT(skyDistance[2], skyDistance[3]);
    EXPECT_LT(skyDistance[3], skyDistance[0]);
}

} // namespace
