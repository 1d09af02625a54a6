// Files and directories: Windows-style paths resolved on a case-sensitive file system, sorted listings,
// whole-file reads and crash-safe writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// "\" becomes "/"; a leading "\" (the program's way of saying "from the current directory") is dropped, so
// "\data\x.ini" and "data/x.ini" are the same file. A leading "/" stays an absolute path. Repeated separators and
// "./" components are folded.
std::string NormalizePath(std::string_view path);

// The path of the file or folder on disk whose components match the given ones without regard to letter case
// (an exact match is preferred). Components that do not exist are kept as written, so the result also serves as
// the name of a file about to be created.
std::string ResolvePath(std::string_view path);

bool FileExists(std::string_view path);
bool DirectoryExists(std::string_view path);
// Size in bytes, or -1 when the file cannot be examined.
int64_t GetFileSize(std::string_view path);

// Reads a whole file; false (and out emptied) when it cannot be opened or read.
bool ReadWholeFile(std::string_view path, std::vector<uint8_t>& out);
// The same for a file of at most maxBytes: a larger one is not read (false, out emptied) and nothing is allocated.
bool ReadWholeFile(std::string_view path, std::vector<uint8_t>& out, uint64_t maxBytes);
// Writes a whole file through a temporary file that is flushed to disk and renamed over the old one.
bool WriteFileAtomic(std::string_view path, const void* data, size_t size);

// Creates the folder and its parents; true when it exists afterwards.
bool CreateDirectoryPath(std::string_view path);
bool DeleteFilePath(std::string_view path);

// Case-insensitive wildcard match of a name ("*" any run, "?" one character).
bool WildcardMatch(std::string_view pattern, std::string_view name);

// One entry of a listing.
struct TDirEntry
{
    std::string path; // folder + "/" + name, as found on disk
    std::string name;
    bool isDirectory = false;
};

// Lists the entries of a folder whose names match the pattern, sorted without regard to case. With recursive,
// subfolders whose names do not begin with "." are walked too, in sorted order, each at its place in the parent's
// listing (depth first). Folders are returned only when includeDirectories is set (and they match the pattern).
std::vector<TDirEntry> ListDirectory(std::string_view folder, std::string_view pattern, bool recursive,
                                     bool includeDirectories = false);

std::string GetCurrentDir();
bool SetCurrentDir(std::string_view path);
// The folder that holds the running executable.
std::string GetExecutableDir();

// Whether a file name is one of CAtomicFileWriter's temporary files (".<name>.tmpXXXXXX").
bool IsAtomicWriterTempName(std::string_view name);
// Temporary files younger than this may belong to a save under way (another game in the same folder).
constexpr int64_t STALE_TEMP_FILE_SECONDS = 120;
// Deletes the temporary files that interrupted atomic writes left in a folder (not its subfolders) and that no
// write has touched for STALE_TEMP_FILE_SECONDS; returns how many.
int RemoveStaleTempFiles(std::string_view folder);

// The background flush: one thread, started by the first request and joined by PlatformStopFileFlusher (at the
// end of the run, or at exit), that syncs files to disk so that a save spread over frames never waits for the
// disk on the main thread. It only ever touches the file descriptors handed to it (duplicates it owns and closes).
enum class EFlushState { Pending, Done, Failed };
struct TFlushTicket;
// Waits for the flushes queued and running, then ends the thread (the next request starts it again).
void PlatformStopFileFlusher();
bool PlatformFileFlusherRunning();
// For tests: what the thread calls to flush a descriptor (true on success); empty restores fsync. A test makes it
// fail, or block until it lets it go.
void PlatformSetFlushFunction(std::function<bool(int)> flush);

// Writes a file through a temporary file: nothing replaces the old file until Commit succeeds, and a writer
// destroyed without Commit removes its temporary file. Every write is checked; the first failure sticks.
class CAtomicFileWriter
{
public:
    CAtomicFileWriter() = default;
    ~CAtomicFileWriter();
    CAtomicFileWriter(const CAtomicFileWriter&) = delete;
    CAtomicFileWriter& operator=(const CAtomicFileWriter&) = delete;

    bool Open(std::string_view path);
    bool Write(const void* data, size_t size);
    // Hands what was written so far to the kernel and has the flush thread start its write-back, without waiting
    // for the disk, so that a later sync has little left to wait for (a writer that spreads a large file over many
    // frames calls it after each piece).
    bool StartWriteBack();
    // Flushes and syncs the temporary file (the long wait of a commit); false if it or an earlier write failed.
    bool Sync();
    // Sync on the background flush: the written bytes go to the kernel now, the wait for the disk happens on the
    // flush thread; PollSync tells how it went (Done counts as Sync for the commit, Failed as a failed write).
    // False, with nothing started, if the bytes cannot be handed over or an earlier write failed.
    bool StartBackgroundSync();
    EFlushState PollSync();
    // The whole commit on the flush thread, so that the caller never waits for write, flush or rename: bytes (held
    // by the thread until it is done with them) go after what Write gave, the file is synced and renamed over the
    // target, the folder synced and the replaced file freed. PollCommit tells how it went (Done: the new file is in
    // place and durable). An Abort before then either finds the rename made or sees that it never happens, and
    // the temporary file goes. False, with nothing started, if an earlier write failed or the writer is not open.
    bool StartBackgroundCommit(std::shared_ptr<const std::vector<uint8_t>> bytes);
    EFlushState PollCommit();
    // Syncs (unless Sync already did), then renames the temporary file over the target and syncs the folder;
    // false if any step or earlier write failed.
    bool Commit();
    // Commit, but the file the rename replaces is set aside (under a temporary name) rather than freed inside the
    // rename, which for a file of megabytes takes milliseconds; DropReplaced frees it a piece per call. After a
    // background sync the folder is synced and the replaced file removed on the flush thread instead (the rename
    // is in place either way), and nothing is left to drop.
    bool CommitKeepingReplaced();
    // Frees up to bytes more of the file set aside by the last commit; true once nothing of it is left.
    bool DropReplaced(size_t bytes);
    bool HasReplaced() const { return !m_ReplacedPath.empty(); }
    // Drops the write in progress and anything set aside.
    void Abort();
    bool IsOk() const { return m_File != nullptr && m_Ok; }
    const std::string& GetPath() const { return m_Path; }

private:
    void* m_File = nullptr;
    std::string m_Path;
    std::string m_TempPath;
    std::string m_ReplacedPath;
    bool m_Ok = false;
    bool m_Synced = false;
    bool m_SyncedInBackground = false;
    bool m_Committing = false;
    // The state of the background sync in flight, shared with the flush thread (which may outlive the writer).
    std::shared_ptr<TFlushTicket> m_Flush;

    bool CommitFile(bool keepReplaced);
};
