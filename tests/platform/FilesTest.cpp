// Paths are written the Windows way throughout the game and its data; they must find the files on disk.
#include "platform/Files.h"
#include "tests/FlushGate.h"
#include "tests/TestScratchDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

TEST(Files, NormalizePath)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"\\data\\scenery\\resort.ini", "data/scenery/resort.ini"},
        {"data\\levels\\", "data/levels"},
        {"data//ui/./global/", "data/ui/global"},
        {"/tmp/x", "/tmp/x"},
        {"./settings.bin", "settings.bin"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizePath(c.in), c.out) << c.in;
}

TEST(Files, ResolvesAnyLetterCaseAndSeparator)
{
    CScratchDir folder;
    folder.Write("data/HEIGHT_MAPS/Alps.tga", "x");
    folder.Write("data/scenery/Lodges.ini", "y");
    const std::string base = folder.Path();
    const struct
    {
        std::string in;
        std::string out;
    } cases[] = {
        {base + "\\data\\height_maps\\ALPS.TGA", base + "/data/HEIGHT_MAPS/Alps.tga"},
        {base + "/DATA/Scenery/lodges.ini", base + "/data/scenery/Lodges.ini"},
        // A missing file keeps the rest of its name as written, in the folder found on disk.
        {base + "/Data/Scenery/New.INI", base + "/data/scenery/New.INI"},
        {base + "/nothere/Deeper/x", base + "/nothere/Deeper/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolvePath(c.in), c.out) << c.in;
    EXPECT_TRUE(FileExists(base + "\\DATA\\scenery\\LODGES.ini"));
    EXPECT_FALSE(FileExists(base + "/data/scenery"));
    EXPECT_TRUE(DirectoryExists(base + "/Data/Scenery"));
}

TEST(Files, ExactCaseWinsOverAnotherCase)
{
    CScratchDir folder;
    folder.Write("Music/a.wav", "upper");
    folder.Write("music/a.wav", "lower");
    EXPECT_EQ(ResolvePath(folder / "music/a.wav"), folder / "music/a.wav");
    EXPECT_EQ(ResolvePath(folder / "Music/A.wav"), folder / "Music/a.wav");
}

TEST(Files, ListingsAreSortedWithoutCaseAndPatternsMatchWithoutCase)
{
    CScratchDir folder;
    for (const char* name : {"b.wav", "A.WAV", "c.txt", "default.wav", "sub/z.wav", "sub/Y.wav", ".hidden/x.wav"})
        folder.Write(std::string("music/") + name, "");
    std::vector<std::string> names;
    for (const TDirEntry& e : ListDirectory(folder / "MUSIC", "*.wav", false))
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"A.WAV", "b.wav", "default.wav"}));

    std::vector<std::string> paths;
    for (const TDirEntry& e : ListDirectory(folder / "music", "*.WAV", true))
        paths.push_back(e.path.substr(folder.Path().size() + 1));
    EXPECT_EQ(paths, (std::vector<std::string>{"music/A.WAV", "music/b.wav", "music/default.wav", "music/sub/Y.wav",
                                               "music/sub/z.wav"}));
}

TEST(Files, WildcardTable)
{
    const struct
    {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {{"*.wav", "X.WAV", true},
                 {"font*.bin", "Font12.bin", true},
                 {"font*.bin", "font.bin", true},
                 {"font*.bin", "afont.bin", false},
                 {"*", "", true},
                 {"?.tga", "a.tga", true},
                 {"?.tga", "ab.tga", false},
                 {"*.mesh", "tree.mesh.bak", false},
                 {"*a*b*", "xxaxxbxx", true}};
    for (const auto& c : cases)
        EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(Files, AtomicWriteReplacesWholeAndLeavesNoTemporaryFiles)
{
    CScratchDir folder;
    const std::string path = folder / "settings.bin";
    ASSERT_TRUE(WriteFileAtomic(path, "old contents", 12));
    ASSERT_TRUE(WriteFileAtomic(path, "new", 3));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), std::filesystem::directory_iterator()),
              1);
}

TEST(Files, AbandonedWriteKeepsThePreviousFile)
{
    CScratchDir folder;
    const std::string path = folder / "AutoSave.sav";
    ASSERT_TRUE(WriteFileAtomic(path, "previous", 8));
    {
        CAtomicFileWriter writer;
        ASSERT_TRUE(writer.Open(path));
        ASSERT_TRUE(writer.Write("partial", 7));
        // Destroyed without Commit, as when a save fails half way.
    }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "previous");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), std::filesystem::directory_iterator()),
              1);
}

namespace {

// The whole file as text (empty, and a failure, when it cannot be read).
std::string FileText(const std::string& path)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(ReadWholeFile(path, bytes));
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

// A file written in pieces over several frames: written back and synced on the way, the old file stays until the
// rename of Commit, and a writer abandoned after its sync still leaves it alone.
TEST(Files, AStagedWriteReplacesTheFileOnlyAtCommit)
{
    CScratchDir folder;
    const std::string path = folder / "AutoSave.sav";
    auto contents = [&path] { return FileText(path); };
    ASSERT_TRUE(WriteFileAtomic(path, "previous", 8));
    for (bool commit : {false, true}) {
        CAtomicFileWriter writer;
        ASSERT_TRUE(writer.Open(path));
        ASSERT_TRUE(writer.Write("new ", 4));
        ASSERT_TRUE(writer.StartWriteBack());
        ASSERT_TRUE(writer.Write("file", 4));
        ASSERT_TRUE(writer.StartWriteBack());
        ASSERT_TRUE(writer.Sync());
        EXPECT_EQ(contents(), "previous");
        if (commit) {
            EXPECT_TRUE(writer.Commit());
        }
    }
    EXPECT_EQ(contents(), "new file");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), std::filesystem::directory_iterator()),
              1);
    // Nothing open: every stage refuses.
    CAtomicFileWriter idle;
    EXPECT_FALSE(idle.StartWriteBack());
    EXPECT_FALSE(idle.Sync());
    EXPECT_FALSE(idle.Commit());
}

// A commit that sets the replaced file aside: the new file is in place at once, the old one stays whole under a
// temporary name (a crash leaves it to the stale-file cleanup) until it is freed from the end a piece per call,
// and a writer that goes or opens again frees what is left. Without an old file nothing is set aside.
TEST(Files, ACommitKeepingTheReplacedFileFreesItInPieces)
{
    CScratchDir folder;
    const std::string path = folder / "AutoSave.sav";
    auto files = [&folder] {
        std::vector<std::pair<std::string, uintmax_t>> list;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            list.emplace_back(entry.path().filename().string(), entry.file_size());
        std::sort(list.begin(), list.end());
        return list;
    };
    const std::vector<uint8_t> old(3 * 1000 * 1000 + 5, 0x5A);
    CAtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(path));
    ASSERT_TRUE(writer.Write(old.data(), old.size()));
    ASSERT_TRUE(writer.CommitKeepingReplaced());
    EXPECT_FALSE(writer.HasReplaced());
    EXPECT_TRUE(writer.DropReplaced(1));

    for (bool finishes : {true, false}) {
        ASSERT_TRUE(writer.Open(path));
        ASSERT_TRUE(writer.Write("new", 3));
        ASSERT_TRUE(writer.CommitKeepingReplaced());
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ReadWholeFile(path, bytes));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new");
        ASSERT_TRUE(writer.HasReplaced());
        auto list = files();
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0].first.rfind(".AutoSave.sav.tmp", 0), 0u) << list[0].first;
        EXPECT_EQ(list[0].second, old.size());
        if (!finishes) {
            ASSERT_TRUE(writer.Open(path)); // the next save drops what is left
            EXPECT_FALSE(writer.HasReplaced());
            writer.Abort();
            break;
        }
        EXPECT_FALSE(writer.DropReplaced(1000 * 1000));
        EXPECT_EQ(files()[0].second, old.size() - 1000 * 1000);
        EXPECT_FALSE(writer.DropReplaced(1000 * 1000));
        EXPECT_FALSE(writer.DropReplaced(1000 * 1000));
        EXPECT_EQ(files()[0].second, 5u);
        EXPECT_TRUE(writer.DropReplaced(1000 * 1000));
        EXPECT_FALSE(writer.HasReplaced());
        EXPECT_EQ(files().size(), 1u);
        // The old file again, for the round that stops half-way.
        ASSERT_TRUE(WriteFileAtomic(path, old.data(), old.size()));
    }
    EXPECT_EQ(files(), (std::vector<std::pair<std::string, uintmax_t>>{{"AutoSave.sav", 3}}));
}

namespace {

// Asks until the background sync is over (at most a minute).
EFlushState PollUntilOver(CAtomicFileWriter& writer)
{
    EFlushState state = writer.PollSync();
    for (int i = 0; i < 60000 && state == EFlushState::Pending; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        state = writer.PollSync();
    }
    return state;
}

} // namespace

// The sync of a save spread over frames runs on the flush thread, started by the first request: the writer only
// asks how it went, and commits after it succeeded; a failed flush fails the commit and keeps the old file; a
// write after the sync needs another one (the commit syncs it itself); stopping ends the thread and the next
// request starts it again.
TEST(Files, TheBackgroundSyncRunsOnTheFlushThreadAndGatesTheCommit)
{
    CScratchDir folder;
    const std::string path = folder / "AutoSave.sav";
    auto contents = [&path] { return FileText(path); };
    ASSERT_TRUE(WriteFileAtomic(path, "previous", 8));
    PlatformStopFileFlusher();
    EXPECT_FALSE(PlatformFileFlusherRunning());
    {
        // fsync itself.
        CAtomicFileWriter writer;
        ASSERT_TRUE(writer.Open(path));
        ASSERT_TRUE(writer.Write("synced", 6));
        ASSERT_TRUE(writer.StartBackgroundSync());
        EXPECT_TRUE(PlatformFileFlusherRunning());
        EXPECT_FALSE(writer.StartBackgroundSync()); // one at a time
        ASSERT_EQ(PollUntilOver(writer), EFlushState::Done);
        EXPECT_EQ(contents(), "previous");
        ASSERT_TRUE(writer.CommitKeepingReplaced());
        EXPECT_EQ(contents(), "synced");
    }
    PlatformStopFileFlusher();
    EXPECT_FALSE(PlatformFileFlusherRunning());
    // A failed flush; a good one (then the folder is synced on the thread after the rename); a good one followed
    // by more bytes (the commit syncs the file and the folder itself).
    const struct
    {
        bool fail;
        bool writeAfter;
        const char* file;
        int flushes;
    } rounds[] = {{true, false, "synced", 1}, {false, false, "new ", 2}, {false, true, "new file", 1}};
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.file);
        CFlushGate gate(true);
        gate.SetFailing(round.fail);
        CAtomicFileWriter writer;
        ASSERT_TRUE(writer.Open(path));
        ASSERT_TRUE(writer.Write("new ", 4));
        ASSERT_TRUE(writer.StartBackgroundSync());
        ASSERT_EQ(PollUntilOver(writer), round.fail ? EFlushState::Failed : EFlushState::Done);
        if (round.writeAfter) {
            ASSERT_TRUE(writer.Write("file", 4));
        }
        EXPECT_EQ(writer.CommitKeepingReplaced(), !round.fail);
        EXPECT_EQ(contents(), round.file);
        // After a background sync the replaced file goes on the flush thread, not through the writer.
        EXPECT_EQ(writer.HasReplaced(), round.writeAfter);
        PlatformStopFileFlusher();
        EXPECT_EQ(gate.Finished(), round.flushes);
    }
    // Only the saved file is left (the replaced ones are set aside until dropped, with the writers gone).
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), std::filesystem::directory_iterator()),
              1);
    CAtomicFileWriter idle;
    EXPECT_FALSE(idle.StartBackgroundSync());
    EXPECT_EQ(idle.PollSync(), EFlushState::Failed);
}

// A flush still running when its writer goes, when the writer starts another file, or when the flush thread is
// stopped: the writer drops it without waiting (its temporary file goes, the old file stays), the thread finishes
// it on its own descriptor, and stopping waits for it.
TEST(Files, AFlushStillRunningOutlivesItsWriterAndStoppingWaitsForIt)
{
    CScratchDir folder;
    const std::string path = folder / "AutoSave.sav";
    ASSERT_TRUE(WriteFileAtomic(path, "previous", 8));
    auto entries = [&folder] {
        return std::distance(std::filesystem::directory_iterator(folder.Path()), std::filesystem::directory_iterator());
    };
    CFlushGate gate;
    {
        CAtomicFileWriter writer;
        ASSERT_TRUE(writer.Open(path));
        ASSERT_TRUE(writer.Write("dropped", 7));
        ASSERT_TRUE(writer.StartBackgroundSync());
        ASSERT_TRUE(gate.WaitForFlushes(1));
        EXPECT_EQ(writer.PollSync(), EFlushState::Pending);
        EXPECT_EQ(entries(), 2);
    }
    EXPECT_EQ(entries(), 1);
    CAtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(path));
    ASSERT_TRUE(writer.Write("second", 6));
    ASSERT_TRUE(writer.StartBackgroundSync());
    // The second file's flush waits behind the first, which is still held.
    ASSERT_TRUE(writer.Open(path));
    ASSERT_TRUE(writer.Write("third", 5));
    ASSERT_TRUE(writer.StartBackgroundSync());
    EXPECT_EQ(writer.PollSync(), EFlushState::Pending);
    EXPECT_EQ(entries(), 2);
    EXPECT_EQ(gate.Finished(), 0);
    // Stopping waits for every flush queued.
    std::thread stopper([] { PlatformStopFileFlusher(); });
    gate.Open();
    stopper.join();
    EXPECT_EQ(gate.Finished(), 3);
    EXPECT_FALSE(PlatformFileFlusherRunning());
    EXPECT_EQ(writer.PollSync(), EFlushState::Done);
    ASSERT_TRUE(writer.Commit());
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "third");
    EXPECT_EQ(entries(), 1);
}

TEST(Files, WriteIntoMissingFolderFailsAndReadOfMissingFileFails)
{
    CScratchDir folder;
    EXPECT_FALSE(WriteFileAtomic(folder / "no/such/folder/x.bin", "x", 1));
    std::vector<uint8_t> bytes{1, 2, 3};
    EXPECT_FALSE(ReadWholeFile(folder / "missing.bin", bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(CreateDirectoryPath(folder / "data\\saved_games\\"));
    EXPECT_TRUE(DirectoryExists(folder / "data/saved_games"));
    EXPECT_TRUE(WriteFileAtomic(folder / "DATA/Saved_Games/x.sav", "x", 1));
    EXPECT_TRUE(FileExists(folder / "data/saved_games/x.sav"));
}

// Start-up removes what interrupted writes left: only names of the writer's own pattern, only plain files, only in
// the folder named.
TEST(Files, StaleTemporaryFilesOfTheAtomicWriterAreRemoved)
{
    CScratchDir folder;
    {
        // The writer's real temporary name matches the pattern.
        CAtomicFileWriter writer;
        ASSERT_TRUE(writer.Open(folder / "game.sav"));
        ASSERT_TRUE(writer.Write("abc", 3));
        int temps = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            if (IsAtomicWriterTempName(entry.path().filename().string()))
                ++temps;
        EXPECT_EQ(temps, 1);
        writer.Abort();
    }
    const struct
    {
        const char* name;
        bool removed;
    } cases[] = {
        {".game.sav.tmpAb12Z9", true},
        {".settings.bin.tmp000000", true},
        {".x.tmpabcdef", true},
        {"game.sav.tmpAb12Z9", false},   // not hidden: not the writer's
        {".game.sav.tmpAb12Z", false},   // five characters
        {".game.sav.tmpAb12Z99", false}, // seven
        {".game.sav.tmpAb-2Z9", false},  // not mkstemp's characters
        {".game.sav.tnpAb12Z9", false},
        {".tmpAb12Z9", false}, // no target name
        {"game.sav", false},
        {"sub/.game.sav.tmpAb12Z9", false}, // subfolders are not walked
    };
    // Left by a game killed an hour ago.
    const auto anHourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& c : cases) {
        folder.Write(c.name, "left over");
        std::filesystem::last_write_time(folder / c.name, anHourAgo);
    }
    std::filesystem::create_directories(folder / ".folder.tmpAAAAAA"); // a folder of that name stays
    // Another game saving in the same folder: its temporary file is recent and stays.
    folder.Write(".other.sav.tmpQwErTy", "being written");
    std::filesystem::last_write_time(folder / ".other.sav.tmpQwErTy",
                                     std::filesystem::file_time_type::clock::now() -
                                         std::chrono::seconds(STALE_TEMP_FILE_SECONDS - 30));
    EXPECT_EQ(RemoveStaleTempFiles(folder.Path()), 3);
    EXPECT_TRUE(FileExists(folder / ".other.sav.tmpQwErTy"));
    for (const auto& c : cases)
        EXPECT_EQ(FileExists(folder / c.name), !c.removed) << c.name;
    EXPECT_TRUE(DirectoryExists(folder / ".folder.tmpAAAAAA"));
    EXPECT_EQ(RemoveStaleTempFiles(folder / "missing"), 0);
}

// The whole commit on the flush thread: the bytes written after what the writer had, synced, renamed over the old
// file and the folder synced there; a failed sync or a rename that cannot be made keeps the old file and no
// temporary one; an abort while the thread is held keeps the old file even once the thread goes on.
TEST(Files, ABackgroundCommitWritesSyncsAndRenamesOnTheFlushThread)
{
    CScratchDir folder;
    const std::string path = folder / "AutoSave.sav";
    ASSERT_TRUE(WriteFileAtomic(path, "previous", 8));
    auto entries = [&folder] {
        return std::distance(std::filesystem::directory_iterator(folder.Path()), std::filesystem::directory_iterator());
    };
    auto pollUntilOver = [](CAtomicFileWriter& writer) {
        EFlushState state = writer.PollCommit();
        for (int32_t i = 0; i < 60000 && state == EFlushState::Pending; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            state = writer.PollCommit();
        }
        return state;
    };
    const auto bytes = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{'f', 'i', 'l', 'e'});
    const struct
    {
        const char* name;
        bool failFlush;
        bool folderInTheWay;
        EFlushState result;
    } rounds[] = {{"good", false, false, EFlushState::Done},
                  {"flush fails", true, false, EFlushState::Failed},
                  {"rename fails", false, true, EFlushState::Failed}};
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.name);
        CFlushGate gate;
        gate.SetFailing(round.failFlush);
        const std::string before = round.folderInTheWay ? "" : FileText(path);
        CAtomicFileWriter writer;
        ASSERT_TRUE(writer.Open(path));
        ASSERT_TRUE(writer.Write("new ", 4));
        if (round.folderInTheWay) {
            std::filesystem::remove(path);
            std::filesystem::create_directories(path + "/in-the-way");
        }
        ASSERT_TRUE(writer.StartBackgroundCommit(bytes));
        EXPECT_FALSE(writer.StartBackgroundCommit(bytes)); // one at a time
        ASSERT_TRUE(gate.WaitForFlushes(1));
        // Held in the sync: every byte is in the temporary file, the old file untouched.
        EXPECT_EQ(writer.PollCommit(), EFlushState::Pending);
        EXPECT_EQ(entries(), 2);
        if (!round.folderInTheWay) {
            EXPECT_EQ(FileText(path), before);
        }
        gate.Open();
        EXPECT_EQ(pollUntilOver(writer), round.result);
        EXPECT_EQ(writer.PollCommit(), EFlushState::Failed); // over: nothing in flight
        PlatformStopFileFlusher();
        EXPECT_EQ(entries(), 1);
        if (round.folderInTheWay) {
            EXPECT_TRUE(std::filesystem::is_directory(path + "/in-the-way"));
        } else {
            EXPECT_EQ(FileText(path), round.result == EFlushState::Done ? std::string("new file") : before);
        }
    }
    std::filesystem::remove_all(path);
    ASSERT_TRUE(WriteFileAtomic(path, "previous", 8));
    {
        // Aborted while held (the writer reused for another file, then destroyed): no rename ever comes.
        CFlushGate gate;
        CAtomicFileWriter writer;
        ASSERT_TRUE(writer.Open(path));
        ASSERT_TRUE(writer.StartBackgroundCommit(bytes));
        ASSERT_TRUE(gate.WaitForFlushes(1));
        writer.Abort();
        EXPECT_EQ(entries(), 1);
        EXPECT_EQ(writer.PollCommit(), EFlushState::Failed);
        gate.Open();
        PlatformStopFileFlusher();
        EXPECT_EQ(FileText(path), "previous");
        EXPECT_EQ(entries(), 1);
    }
    CAtomicFileWriter idle;
    EXPECT_FALSE(idle.StartBackgroundCommit(bytes));
    EXPECT_EQ(idle.PollCommit(), EFlushState::Failed);
}
