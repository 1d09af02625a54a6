// The level start sequence and what the start screens share.
#include "ui/screens/LevelStart.h"

#include "core/Random.h"
#include "core/SoundMan.h"
#include "core/StringUtil.h"
#include "hub/GameWorld.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "play/CorvaneLayer.h"
#include "play/SkiEditLayer.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIButton.h"
#include "ui/kit/UIButtonGroup.h"
#include "ui/kit/UIListBox.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UISprite.h"
#include "ui/screens/EscapeMenuScreen.h"
#include "ui/screens/ScreenLayout.h"
#include "ui/screens/TitleScreen.h"
#include "world/SkiWorld.h"

#include <algorithm>
#include <cstdlib>

namespace {
// The difficulty buttons' places in client coordinates.
constexpr int32_t DIFFICULTY_X = 30;
// One place per radio position, in the order DifficultyMoney counts them: easy at 265, medium at
// 320, hard at 376.
constexpr int32_t DIFFICULTY_Y[3] = {265, 320, 376};
} // namespace

void CLoadingGame::OnAdded(bool)
{
    m_SpriteSet->Load("data/ui/loading/loading.bin");
    m_ClearFirst = 1;
    if (CSpriteAnim* picture = m_SpriteSet->CreateSprite("loading")) {
        int32_t ox = 0, oy = 0;
        ScreenFrameOrigin(ox, oy);
        m_UIManager->Add(new CUISprite(0, picture, ox, oy));
    }
}

// No timer is needed: StartLevelSequence draws the picture itself right after adding this layer,
// so the first update can already mark it for removal.
void CLoadingGame::Update(float) { m_Flags |= OBJECT_PENDING_DELETE; }

// Runs the whole start in one call. Without a ski world it returns false before anything has
// changed. On success the screen is only flagged for removal, not deleted here, so the reference
// stays usable until this returns.
bool StartLevelSequence(CUIActionLayer& screen, ELevelLayerKind kind, bool fromFile, bool secondFlag,
                        const std::string& path, int32_t size)
{
    auto* world = dynamic_cast<CSkiWorld*>(GetGameWorld());
    if (!world)
        return false;
    UseLevelRenderer();
    world->AddLayer(new CLoadingGame());
    // Drawn by hand because BeginLevel does its work before control gets back to the main loop;
    // otherwise the picture would not show during the load.
    world->Draw(world->GetRenderContext());
    CSkiLogicLayer* layer = nullptr;
    if (kind == LEVEL_LAYER_EDITOR)
        layer = new CSkiEditLayer(world);
    else
        layer = new CCorvaneLayer(world);
    // The model seeds the generator from its own clock, which every run starts at 0: a new resort should differ
    // from run to run, so the screen that starts it seeds from wall time.
    GameSeedRand(PlatformTimeMs());
    if (!world->BeginLevel(layer, fromFile, secondFlag, path, size)) {
        UseMenuRenderer();
        PlatformMessageBox("The level could not be started", world->GetLevelError().c_str());
        // Both ways out restart the clock after the slow part, here the message box and below the
        // load, so that the wait is not counted as one long tick.
        RestartTickClock();
        return false;
    }
    screen.m_Flags |= OBJECT_PENDING_DELETE;
    MenuOpenFlag = 0;
    if (CSoundMan* sound = world->GetSoundMan())
        sound->StopAll();
    RestartTickClock();
    return true;
}

std::vector<std::string> ListLevelFiles(const char* folder, const char* pattern)
{
    std::vector<std::string> names;
    for (const TDirEntry& entry : ListDirectory(ResolvePath(folder), pattern, false))
        if (!entry.isDirectory)
            names.push_back(entry.name);
    return names;
}

std::string FileRowName(const std::string& fileName)
{
    const size_t dot = fileName.rfind('.');
    return dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

// With "alps.bmp" and "alps_foliage.bmp" in the folder, the second one's stem ends in the suffix
// and "alps" is a listed stem, so it is dropped. "ridge_foliage.bmp" without a "ridge.bmp" stays
// in as a map. Both tests ignore case.
std::vector<std::string> ListHeightMaps()
{
    static constexpr char FOLIAGE_SUFFIX[] = "_foliage";
    const std::vector<std::string> files = ListLevelFiles("data/HEIGHT_MAPS", "*.bmp");
    auto isMap = [&files](const std::string& stem) {
        return std::any_of(files.begin(), files.end(),
                           [&stem](const std::string& f) { return EqualsNoCase(FileRowName(f), stem); });
    };
    std::vector<std::string> maps;
    for (const std::string& file : files) {
        const std::string stem = FileRowName(file);
        // sizeof counts the closing zero, so 1 comes off and leaves 8. A stem must be longer than
        // that, which keeps the substr start below in range.
        const size_t suffix = sizeof(FOLIAGE_SUFFIX) - 1;
        const bool foliage = stem.size() > suffix && EqualsNoCase(stem.substr(stem.size() - suffix), FOLIAGE_SUFFIX) &&
                             isMap(stem.substr(0, stem.size() - suffix));
        if (!foliage)
            maps.push_back(file);
    }
    return maps;
}

void FillFileList(CUIListBox& list, const std::vector<std::string>& names)
{
    list.Clear();
    for (const std::string& name : names)
        list.AddString(name.c_str());
    if (list.GetCount() > 0)
        list.SetSelection(0, true);
}

std::string SelectedRowText(const CUIListBox& list)
{
    std::string text = list.GetSelectedText();
    // The list hands back the row with its line end. The empty check has to come first, as
    // pop_back on an empty string is undefined.
    if (!text.empty())
        text.pop_back();
    return text;
}

int32_t DifficultyMoney(int32_t position)
{
    switch (position) {
    case 0: return DIFFICULTY_EASY_MONEY;
    case 1: return DIFFICULTY_MEDIUM_MONEY;
    case 2: return DIFFICULTY_HARD_MONEY;
    default: return -1;
    }
}

CUIButtonGroup* AddDifficultyGroup(CUIActionLayer& screen, int32_t firstId)
{
    auto* group = new CUIButtonGroup();
    group->MakeRadio();
    const int32_t click = MenuClickSound();
    const int32_t hover = MenuHoverSound();
    for (int32_t i = 0; i < 3; ++i) {
        CSpriteAnim* sprite = screen.m_SpriteSet->CreateSprite("RadioButton");
        if (!sprite)
            continue;
        group->Add(new CUIButton(firstId + i, sprite, DIFFICULTY_X, DIFFICULTY_Y[i], -1, click, hover));
    }
    group->SelectOnly(firstId + 1);
    // This index counts places in the group, not ids, so 1 is the middle of three buttons; with
    // fewer than two buttons made it is -1.
    group->m_ActiveIndex = group->GetCount() > 1 ? 1 : -1;
    screen.m_UIManager->Add(group);
    return group;
}

void ReturnFromMenuScreen(CUIActionLayer& screen)
{
    screen.m_Flags |= OBJECT_PENDING_DELETE;
    auto* world = dynamic_cast<CSkiWorld*>(GetGameWorld());
    if (!world)
        return;
    if (world->HasLogicLayer()) {
        auto* menu = new CEscapeMenuScreen();
        menu->m_TuneVoice = -1;
        world->InsertLayer(menu);
    } else {
        world->InsertLayer(new CTitleScreen());
    }
}

int32_t ClampMapSize(const std::string& text)
{
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        // Stops long before the value can overflow; it is above 255 by now, so further digits
        // could not change the result.
        if (value > 100000)
            break;
    }
    // Sizes from 33 to 255 pass as typed; "7" gives the minimum and "256" the maximum. Reading
    // stops at the first character that is not a digit, so "64x9" gives 64 and "-50" the minimum.
    if (value < 33)
        return MIN_EDITOR_MAP_SIZE;
    if (value > 255)
        return MAX_EDITOR_MAP_SIZE;
    return static_cast<int32_t>(value);
}
