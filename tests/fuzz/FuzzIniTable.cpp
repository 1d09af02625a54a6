// One INI table's loader (VALMORA_FUZZ_TABLE names it): any bytes, written where the game reads the table and read
// through the reader's cache, give values inside the ranges the game uses, and a small resort that runs with them
// (guests arriving, the calendar and the weather turning) stays defined.
#include "core/MusicPlayer.h"
#include "core/ResourceLibrary.h"
#include "core/SoundCueTable.h"
#include "facilities/JumpDefinition.h"
#include "facilities/LiftDefinition.h"
#include "facilities/RunMarker.h"
#include "facilities/StructureDefinition.h"
#include "people/Skier.h"
#include "platform/DebugOutput.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "tests/fuzz/FuzzLayer.h"
#include "ui/screens/NavigationBar.h"
#include "world/DefinitionFile.h"
#include "world/ResortModel.h"
#include "world/ResortStats.h"
#include "world/SkiObject.h"
#include "world/SkiWorld.h"
#include "world/SkierSettings.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Turns each input into the files of one table, runs the loader for it, then checks the loaded
// numbers and ticks a small resort. The table name is fixed when the program is built, so one
// binary covers one table. Folder() makes the temporary game folder and the play layer on its
// first call, and later inputs share them, so the resort's state carries over from one input to
// the next. The order is fixed: write the files, flush the cache, load, check, update. A value out
// of range ends the process through abort, which the fuzzer reports as a crash.
constexpr const char* TABLE = VALMORA_FUZZ_TABLE;

// Compares the text, because two equal string literals need not have the same address.
bool Is(const char* name) { return std::strcmp(TABLE, name) == 0; }

// The files the table's loader reads, relative to the game folder.
std::vector<std::string> TableFiles()
{
    if (Is("skiers"))
        return {"data/scenery/skiers.ini"};
    if (Is("resort"))
        return {"data/scenery/resort.ini"};
    if (Is("lifts"))
        return {"data/scenery/lifts.ini"};
    if (Is("structures"))
        return {"data/scenery/structures.ini", "data/scenery/Lodges.ini", "data/scenery/structures_maintenance.ini",
                "data/scenery/structures_utility.ini", "data/scenery/structures_service.ini"};
    if (Is("jumps"))
        return {"data/scenery/jumps.ini"};
    if (Is("run_markers"))
        return {"data/scenery/runmarker.ini"};
    if (Is("objects"))
        return {"data/scenery/objects.ini"};
    if (Is("sounds"))
        return {"data/sounds/sounds.ini"};
    if (Is("music"))
        return {"data/sounds/music.ini"};
    // A table name that matches no branch stops the run at once, so a mistyped build setting
    // cannot pass as a test that checks nothing.
    abort();
}

// A game folder of its own (the loaders read from the current directory, as the game does).
struct TFuzzFolder
{
    // The current directory belongs to the whole process and is changed before the layer starts,
    // so whatever is read from then on comes from the temporary folder.
    TFuzzFolder() : world(nullptr, nullptr)
    {
        PlatformSetDebugEcho(false);
        // The clock value keeps runs of the same table apart, so that parallel processes do not
        // write into one another's files.
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        dir = std::filesystem::temp_directory_path() /
              ("valmora-fuzz-" + std::string(TABLE) + "-" + std::to_string(static_cast<long long>(stamp)));
        std::filesystem::create_directories(dir / "data" / "scenery");
        std::filesystem::create_directories(dir / "data" / "sounds");
        SetCurrentDir(dir.string());
        // An 8 x 8 height field that rises along each row from 0 to 17.5 and starts again at 0.
        // Entry 11, for example, is 11 % 8 = 3, so 7.5.
        std::vector<double> heights(64);
        for (size_t i = 0; i < heights.size(); ++i)
            heights[i] = static_cast<double>(i % 8) * 2.5;
        layer.Start(&world, 8, heights);
        // The arrow goes through the model pointer, which is null until Start has set it, so the
        // entrance has to come second.
        layer->CreateEntrance(0);
    }
    // Runs at normal exit, since the folder object is static; an abort skips it and leaves the
    // files behind. The error code overload matters because an exception leaving a destructor
    // would end the process.
    ~TFuzzFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // Declared before the layer, which points to it: members are destroyed in reverse order, so
    // the play layer goes while its world still exists.
    CSkiWorld world;
    CFuzzLayer layer;
    std::filesystem::path dir;
};

TFuzzFolder& Folder()
{
    static TFuzzFolder folder;
    return folder;
}

// Unlike assert, this still works in builds that define NDEBUG.
void Check(bool ok)
{
    if (!ok)
        abort();
}

// Either sign passes, up to and including the limit; infinity and NaN fail.
void CheckMoney(double v) { Check(std::isfinite(v) && std::fabs(v) <= TABLE_MONEY_LIMIT); }
void CheckValue(double v) { Check(std::isfinite(v) && std::fabs(v) <= TABLE_VALUE_LIMIT); }

// The numbers the loaded definitions hold, each inside the range its reader gives it.
void CheckDefinitions()
{
    // All four lists are walked whatever the table is, and an empty list passes.
    for (const auto& d : LiftDefinitions()) {
        CheckValue(d->m_Speed);
        CheckValue(d->m_SecondsBetweenChairs);
        CheckMoney(d->m_BasicConstructionCost);
        CheckMoney(d->m_MaintenanceCost);
        CheckValue(d->m_RatingPoints);
    }
    for (const auto& d : JumpDefinitions()) {
        CheckMoney(d->m_BasicConstructionCost);
        CheckMoney(d->m_CostPerPiece);
        CheckValue(d->m_RatingsPoints);
        // Sizes must not be negative, while the money and value checks accept both signs.
        Check(d->m_Width >= 0 && d->m_Width <= TABLE_SIZE_LIMIT);
    }
    for (const auto& d : RunMarkerDefinitions()) {
        CheckMoney(d->m_Cost);
        Check(d->m_Size[0] >= 0 && d->m_Size[0] <= TABLE_SIZE_LIMIT);
    }
    for (const TStructureDefinition* d : AllStructureDefinitions()) {
        CheckMoney(d->m_StructureCost);
        CheckMoney(d->m_ItemCost);
        CheckValue(d->m_RatingsPoints);
        Check(d->m_SizeX >= 0 && d->m_SizeX <= TABLE_SIZE_LIMIT);
        Check(d->m_SizeY >= 0 && d->m_SizeY <= TABLE_SIZE_LIMIT);
    }
}

} // namespace

extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    // The default data set's own tables.
    for (const std::string& file : TableFiles()) {
        // Replaces the leading data/ with the source tree's assets folder, so
        // data/scenery/lifts.ini is taken from assets/scenery/lifts.ini.
        std::string source = std::string(VALMORA_SOURCE_DIR) + "/assets/" + file.substr(std::strlen("data/"));
        std::vector<uint8_t> bytes;
        // A file that cannot be read gives no seed, and the others are still added.
        if (ReadWholeFile(source, bytes))
            seeds.push_back(bytes);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TFuzzFolder& folder = Folder();
    for (const std::string& file : TableFiles()) {
        // Every file of the table gets the same bytes, so one structures input fills five files.
        // Truncation removes the tail of a longer earlier input, and the stream closes at the end
        // of each pass, before the loader opens the file.
        std::ofstream out(folder.dir / file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // The cache tells files apart by size and time; two inputs of one size within a tick would look the same.
    IniFlushCache();
    CResortModel& layer = *folder.layer;
    CResortStats& stats = *layer.GetStats();
    if (Is("skiers")) {
        ReadSkierSettings();
        const TSkierSettings& s = GetSkierSettings();
        Check(s.maxSkiersByRating >= 0 && s.maxSkiers >= 0);
        // A NaN fails here too, because a comparison with it is false.
        Check(std::fabs(s.normalVisitDays) <= 1000.0f && std::fabs(s.lodgingVisitDays) <= 1000.0f);
        stats.m_GuestCapacity = 50;
        for (int32_t i = 0; i < 3; ++i)
            SpawnArrivingSkier(&layer, 0.033f);
    } else if (Is("resort")) {
        // A separate stats object takes the input's settings, so the extreme clock value set below
        // does not reach the running layer.
        CResortStats tuned("\\data\\scenery\\resort.ini");
        Check(tuned.m_SecondsPerDay >= MIN_SECONDS_PER_DAY && tuned.m_SecondsPerDay <= MAX_SECONDS_PER_DAY);
        Check(tuned.m_WeeksPerSeason >= MIN_WEEKS_PER_SEASON && tuned.m_WeeksPerSeason <= MAX_WEEKS_PER_SEASON);
        tuned.LoadLevelSettings();
        // Starts the clock at its upper limit, so the five steps work on the largest values the
        // calendar has to convert.
        tuned.m_GameSeconds = MAX_GAME_SECONDS;
        for (int32_t i = 0; i < 5; ++i) {
            tuned.UpdateCalendar(0.033f);
            tuned.UpdateWeather(0.033f, nullptr, nullptr);
            tuned.UpdateGuestCapacity(TRatingInput{});
        }
        // An overflow in the conversion could show up as a negative hour, week or season.
        Check(tuned.m_Hour >= 0 && tuned.m_Week >= 0 && tuned.m_Season >= 0);
        // The text is thrown away; the calls are here to run the formatting on extreme values.
        NavDateText(tuned);
        NavCashText(tuned);
    } else if (Is("lifts")) {
        // The day length comes from the running layer, not from the input.
        LoadLiftDefinitionsFrom("\\data\\scenery\\lifts.ini", stats.m_SecondsPerDay, nullptr, nullptr);
    } else if (Is("structures")) {
        LoadStructureDefinitionsFrom("", stats.m_SecondsPerDay);
    } else if (Is("jumps")) {
        LoadJumpDefinitionsFrom("\\data\\scenery\\jumps.ini", stats.m_SecondsPerDay, nullptr);
    } else if (Is("run_markers")) {
        LoadRunMarkerDefinitionsFrom("\\data\\scenery\\runmarker.ini", nullptr);
    } else if (Is("objects")) {
        LoadSceneryObjectTypesFrom("\\data\\scenery\\objects.ini", nullptr);
        // Checked here because CheckDefinitions does not walk this list.
        for (const auto& type : SceneryObjectTypes()) {
            CheckMoney(type->m_Cost);
            Check(type->m_Size[0] >= 0 && type->m_Size[0] <= TABLE_SIZE_LIMIT);
        }
    } else if (Is("sounds")) {
        CResourceLibrary library;
        CSoundCueTable cues;
        cues.Load(library);
        // The library is empty, so no name in the table can resolve to a sound and each cue must
        // stay at -1.
        for (int32_t cue = 0; cue < SOUND_CUE_COUNT; ++cue)
            Check(cues.GetCue(cue) == -1);
    } else if (Is("music")) {
        CResourceLibrary library;
        CMusicPlayer music;
        music.Load(library);
        // With an empty library no track can be found either, so even the first one has no name.
        Check(music.GetTrackName(0) == nullptr);
    }
    CheckDefinitions();
    // Three ticks, about a tenth of a second, let the layer run with the definitions just loaded.
    for (int32_t i = 0; i < 3; ++i)
        folder.layer.Update(0.033f);
    NavDateText(stats);
    NavCashText(stats);
    return 0;
}
