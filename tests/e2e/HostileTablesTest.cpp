// Hostile numbers in the INI tables: the game run from a copy of its folder whose tables have every number set in
// turn to NaN, the infinities, +-1e30 and 1e-30 (written out in digits, as a table would hold them). A level starts
// with its heads-up display and runs 100 ticks, and the bar's read-outs stay readable (the sanitizer builds stop on
// any undefined behaviour on the way). The counts that size a table's lists are made hostile on their own, so that
// with the other numbers changed every entry of the table is still read. (sounds.ini holds names only.)
#include "core/MusicPlayer.h"
#include "core/SoundCueTable.h"
#include "platform/IniFile.h"
#include "play/CorvaneLayer.h"
#include "tests/e2e/GameFolderView.h"
#include "ui/kit/UILabel.h"
#include "ui/screens/ChallengeSelect.h"
#include "ui/screens/LevelHud.h"
#include "ui/screens/NavigationBar.h"
#include "ui/screens/SplashScreenLogic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* const HOSTILE_NUMBERS[] = {"nan",
                                       "inf",
                                       "-inf",
                                       "1000000000000000000000000000000",
                                       "-1000000000000000000000000000000",
                                       "0.000000000000000000000000000001"};

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The table with every numeric value replaced by number: the counts that size its lists, or every other number.
std::string Hostile(const std::string& text, const std::string& number, bool counts)
{
    std::istringstream in(text);
    std::ostringstream out;
    std::string line, section;
    while (std::getline(in, line)) {
        const size_t first = line.find_first_not_of(" \t");
        const size_t eq = line.find('=');
        if (first != std::string::npos && line[first] == '[') {
            section = Lower(line.substr(first));
        } else if (first != std::string::npos && line[first] != ';' && eq != std::string::npos) {
            const std::string key = Lower(line.substr(first, eq - first));
            const size_t v = line.find_first_not_of(" \t", eq + 1);
            const bool numeric = v != std::string::npos && (std::isdigit(static_cast<unsigned char>(line[v])) ||
                                                            line[v] == '-' || line[v] == '+' || line[v] == '.');
            const bool count = section == "[structures]" || key.rfind("count", 0) == 0 || key == "num_songs";
            if (numeric && count == counts)
                line = line.substr(0, eq + 1) + number;
        }
        out << line << '\n';
    }
    return out.str();
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct TTable
{
    const char* folder; // under data/
    const char* name;
};

const TTable TABLES[] = {
    {"scenery", "skiers.ini"},
    {"scenery", "resort.ini"},
    {"scenery", "lifts.ini"},
    {"scenery", "structures.ini"},
    {"scenery", "structures_maintenance.ini"},
    {"scenery", "structures_utility.ini"},
    {"scenery", "structures_service.ini"},
    {"scenery", "Lodges.ini"},
    {"scenery", "jumps.ini"},
    {"scenery", "runmarker.ini"},
    {"scenery", "objects.ini"},
    {"scenery", "staff.ini"},
    {"sounds", "music.ini"},
    {"challenges", "challenges.ini"},
};

class HostileTablesTest : public e2e::TGameFolderViewTest, public ::testing::WithParamInterface<TTable>
{
protected:
    void SetUp() override
    {
        e2e::TGameFolderViewTest::SetUp();
        RegisterLevelScreens();
        // A game folder of links to the real one, but for the folders of tables, whose tables are copies.
        const fs::path game(VALMORA_TEST_GAME_DIR);
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        m_Mirror = fs::temp_directory_path() / ("valmora-hostile-" + std::to_string(static_cast<long long>(stamp)));
        fs::create_directories(m_Mirror / "data");
        for (const fs::directory_entry& entry : fs::directory_iterator(game))
            if (entry.path().filename() != "data")
                fs::create_symlink(entry.path(), m_Mirror / entry.path().filename());
        for (const fs::directory_entry& entry : fs::directory_iterator(game / "data")) {
            const std::string name = entry.path().filename().string();
            if (name != "scenery" && name != "sounds" && name != "challenges") {
                fs::create_directory_symlink(entry.path(), m_Mirror / "data" / name);
                continue;
            }
            fs::create_directory(m_Mirror / "data" / name);
            for (const fs::directory_entry& file : fs::directory_iterator(entry.path())) {
                const fs::path to = m_Mirror / "data" / name / file.path().filename();
                if (file.path().extension() == ".ini")
                    fs::copy_file(file.path(), to);
                else
                    fs::create_symlink(file.path(), to);
            }
        }
        ASSERT_TRUE(SetCurrentDir(m_Mirror.string()));
    }
    void TearDown() override
    {
        CResortModel::LevelScreens().createHud = nullptr;
        e2e::TGameFolderViewTest::TearDown();
        IniFlushCache();
        std::error_code ec;
        fs::remove_all(m_Mirror, ec);
    }
    CNavigationBar* Bar() const
    {
        for (CGameActionLayer* layer : m_World->GetLayers())
            if (auto* bar = dynamic_cast<CNavigationBar*>(layer))
                return bar;
        return nullptr;
    }
    fs::path m_Mirror;
};

TEST_P(HostileTablesTest, EveryNumberOfTheTableHostileInTurnStillStartsAndRunsALevel)
{
    const TTable& table = GetParam();
    const fs::path file = m_Mirror / "data" / table.folder / table.name;
    const std::string original = ReadText(file);
    ASSERT_FALSE(original.empty()) << file;
    ASSERT_TRUE(Hostile(original, "nan", false) != original || Hostile(original, "nan", true) != original)
        << "the table holds no number to change";
    for (const bool counts : {false, true})
        for (const char* number : HOSTILE_NUMBERS) {
            const std::string hostile = Hostile(original, number, counts);
            if (hostile == original)
                continue;
            SCOPED_TRACE(std::string(counts ? "counts " : "values ") + number);
            {
                std::ofstream out(file, std::ios::binary | std::ios::trunc);
                out << hostile;
            }
            IniFlushCache();
            // The tables the start-up reads, read again as the start-up reads them.
            if (CMusicPlayer* music = GetMusicPlayer())
                music->Load();
            if (CSoundCueTable* cues = GetSoundCueTable())
                cues->Load();
            std::vector<ChallengeRecord> challenges = ReadChallenges(CHALLENGE_FILE);
            ListChallenges(challenges);

            // As the start screens start a level with its display.
            auto* layer = new CCorvaneLayer(m_World);
            GameSeedRand(PlatformTimeMs());
            const std::string level = std::string(VALMORA_TEST_GAME_DIR) + "/data/levels/Steep Peak.lev";
            ASSERT_TRUE(m_World->BeginLevel(layer, true, false, level, 0)) << m_World->GetLevelError();
            Frames(100);
            ASSERT_FALSE(HasFatalFailure()) << m_Log;
            CNavigationBar* bar = Bar();
            ASSERT_NE(bar, nullptr);
            ASSERT_NE(bar->m_DateLabel, nullptr);
            ASSERT_NE(bar->m_CashLabel, nullptr);
            const std::string date = bar->m_DateLabel->GetText();
            const std::string cash = bar->m_CashLabel->GetText();
            EXPECT_EQ(date.find('-'), std::string::npos) << date;
            EXPECT_EQ(cash.find("2,147,483,64"), std::string::npos) << cash;
            // Back to a menu, as the game leaves a level.
            m_World->UnloadLogicLayer();
            m_World->InsertLayerAtBottom(new CSplashScreenLogic());
            Frames(2);
        }
}

INSTANTIATE_TEST_SUITE_P(Tables, HostileTablesTest, ::testing::ValuesIn(TABLES),
                         [](const ::testing::TestParamInfo<TTable>& param) {
                             std::string name = param.param.name;
                             name = name.substr(0, name.find('.'));
                             return name;
                         });

} // namespace
