// Files and directories on POSIX.
#include "platform/Files.h"

#include "platform/CaseFold.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

bool LessNoCase(const std::string& a, const std::string& b)
{
    const int c = CompareFolded(a, b);
    return c != 0 ? c < 0 : a < b;
}

// Folder listings, cached and refreshed when the folder's modification time changes.
struct TFolderCache
{
    int64_t mtimeNs = -1;
    std::vector<std::string> names;
};
std::mutex g_CacheLock;
std::map<std::string, TFolderCache> g_FolderCache;

int64_t ModTimeNs(const struct stat& st)
{
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

bool ReadFolderNames(const std::string& folder, std::vector<std::string>& names)
{
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return false;
    names.clear();
    while (dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        names.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end(), LessNoCase);
    return true;
}

// The name in folder matching component without case; exact matches win. Empty when none.
std::string FindInFolder(const std::string& folder, const std::string& component)
{
    struct stat st
    {};
    const std::string key = folder.empty() ? "." : folder;
    if (stat(key.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    std::lock_guard<std::mutex> lock(g_CacheLock);
    TFolderCache& cache = g_FolderCache[key];
    if (cache.mtimeNs != ModTimeNs(st)) {
        if (!ReadFolderNames(key, cache.names))
            return {};
        cache.mtimeNs = ModTimeNs(st);
    }
    std::string found;
    for (const std::string& name : cache.names) {
        if (name == component)
            return name;
        if (found.empty() && CompareFolded(name, component) == 0)
            found = name;
    }
    return found;
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    if (folder == "/")
        return "/" + name;
    return folder + "/" + name;
}

std::string ParentOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool SyncFolder(const std::string& folder)
{
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    const bool ok = fsync(fd) == 0 || errno == EINVAL;
    close(fd);
    return ok;
}

void WalkFolder(const std::string& folder, std::string_view pattern, bool recursive, bool includeDirectories,
                std::vector<TDirEntry>& out)
{
    std::vector<std::string> names;
    if (!ReadFolderNames(folder, names))
        return;
    for (const std::string& name : names) {
        const std::string path = JoinPath(folder, name);
        struct stat st
        {};
        if (stat(path.c_str(), &st) != 0)
            continue;
        const bool isDir = S_ISDIR(st.st_mode);
        if (WildcardMatch(pattern, name) && (!isDir || includeDirectories))
            out.push_back(TDirEntry{path, name, isDir});
        if (isDir && recursive && name[0] != '.')
            WalkFolder(path, pattern, recursive, includeDirectories, out);
    }
}

} // namespace

std::string NormalizePath(std::string_view path)
{
    std::string p(path);
    bool absolute = !p.empty() && p[0] == '/';
    for (char& c : p)
        if (c == '\\')
            c = '/';
    std::string out;
    out.reserve(p.size());
    if (absolute)
        out.push_back('/');
    size_t i = 0;
    while (i < p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string::npos)
            j = p.size();
        const std::string_view comp(p.data() + i, j - i);
        if (!comp.empty() && comp != ".") {
            if (!out.empty() && out.back() != '/')
                out.push_back('/');
            out.append(comp);
        }
        i = j + 1;
    }
    if (out.empty() && !p.empty() && !absolute)
        out = ".";
    return out;
}

std::string ResolvePath(std::string_view path)
{
    const std::string norm = NormalizePath(path);
    if (norm.empty())
        return norm;
    struct stat st
    {};
    if (stat(norm.c_str(), &st) == 0)
        return norm;
    std::string current = norm[0] == '/' ? "/" : "";
    size_t i = norm[0] == '/' ? 1 : 0;
    bool missing = false;
    while (i <= norm.size()) {
        size_t j = norm.find('/', i);
        if (j == std::string::npos)
            j = norm.size();
        const std::string comp = norm.substr(i, j - i);
        i = j + 1;
        if (comp.empty())
            continue;
        std::string name = comp;
        if (!missing && comp != "..") {
            const std::string found = FindInFolder(current, comp);
            if (found.empty())
                missing = true;
            else
                name = found;
        }
        current = JoinPath(current, name);
    }
    return current;
}

bool FileExists(std::string_view path)
{
    struct stat st
    {};
    return stat(ResolvePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(std::string_view path)
{
    struct stat st
    {};
    return stat(ResolvePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t GetFileSize(std::string_view path)
{
    struct stat st
    {};
    if (stat(ResolvePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<int64_t>(st.st_size);
}

bool ReadWholeFile(std::string_view path, std::vector<uint8_t>& out) { return ReadWholeFile(path, out, UINT64_MAX); }

bool ReadWholeFile(std::string_view path, std::vector<uint8_t>& out, uint64_t maxBytes)
{
    out.clear();
    const std::string real = ResolvePath(path);
    FILE* f = fopen(real.c_str(), "rb");
    if (!f)
        return false;
    struct stat st
    {};
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > maxBytes) {
        fclose(f);
        return false;
    }
    out.resize(static_cast<size_t>(st.st_size));
    const size_t got = out.empty() ? 0 : fread(out.data(), 1, out.size(), f);
    const bool ok = got == out.size() && !ferror(f);
    fclose(f);
    if (!ok)
        out.clear();
    return ok;
}

bool WriteFileAtomic(std::string_view path, const void* data, size_t size)
{
    CAtomicFileWriter writer;
    if (!writer.Open(path))
        return false;
    if (!writer.Write(data, size))
        return false;
    return writer.Commit();
}

bool CreateDirectoryPath(std::string_view path)
{
    const std::string real = ResolvePath(path);
    if (real.empty())
        return false;
    std::string current;
    size_t i = 0;
    if (real[0] == '/') {
        current = "/";
        i = 1;
    }
    while (i <= real.size()) {
        size_t j = real.find('/', i);
        if (j == std::string::npos)
            j = real.size();
        const std::string comp = real.substr(i, j - i);
        i = j + 1;
        if (comp.empty())
            continue;
        current = JoinPath(current, comp);
        if (mkdir(current.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st
    {};
    return stat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFilePath(std::string_view path) { return unlink(ResolvePath(path).c_str()) == 0; }

bool WildcardMatch(std::string_view pattern, std::string_view name)
{
    // Iterative matcher with backtracking to the last "*".
    size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::vector<TDirEntry> ListDirectory(std::string_view folder, std::string_view pattern, bool recursive,
                                     bool includeDirectories)
{
    std::vector<TDirEntry> out;
    std::string real = ResolvePath(folder);
    if (real == ".")
        real.clear();
    WalkFolder(real, pattern.empty() ? std::string_view("*") : pattern, recursive, includeDirectories, out);
    return out;
}

std::string GetCurrentDir()
{
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof(buf)))
        return {};
    return buf;
}

bool SetCurrentDir(std::string_view path) { return chdir(ResolvePath(path).c_str()) == 0; }

std::string GetExecutableDir()
{
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0)
        return GetCurrentDir();
    buf[n] = 0;
    return ParentOf(buf);
}

bool IsAtomicWriterTempName(std::string_view name)
{
    // "." + target name + ".tmp" + the six characters mkstemp puts in place of "XXXXXX".
    constexpr std::string_view TAG = ".tmp";
    if (name.size() < 1 + 1 + TAG.size() + 6 || name[0] != '.')
        return false;
    const std::string_view tail = name.substr(name.size() - 6);
    for (char c : tail)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return name.substr(name.size() - 6 - TAG.size(), TAG.size()) == TAG;
}

int RemoveStaleTempFiles(std::string_view folder)
{
    const std::string real = ResolvePath(folder);
    DIR* dir = opendir(real.empty() ? "." : real.c_str());
    if (!dir)
        return 0;
    int removed = 0;
    const time_t now = time(nullptr);
    while (const dirent* entry = readdir(dir)) {
        if (!IsAtomicWriterTempName(entry->d_name))
            continue;
        const std::string path = JoinPath(real, entry->d_name);
        struct stat st
        {};
        // Only plain files (a folder or link of that name is not one of the writer's), and only those no write has
        // touched for a while: another game in the same folder may be saving through this one right now.
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            now - st.st_mtim.tv_sec >= STALE_TEMP_FILE_SECONDS && unlink(path.c_str()) == 0)
            ++removed;
    }
    closedir(dir);
    return removed;
}

struct TFlushTicket
{
    std::atomic<EFlushState> state{EFlushState::Pending};
    // A commit made on the flush thread: the bytes still to write, the temporary file and the target. The lock
    // orders the rename against an abort: once settled the thread has renamed or removed the temporary file; an
    // abort before that cancels, removes it itself, and the rename never comes.
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    std::string tempPath;
    std::string path;
    std::mutex lock;
    bool cancelled = false;
    bool settled = false;
};

namespace {

// The flush thread and its queue of descriptors (each a duplicate the thread closes once flushed) and of files to
// remove after them (a replaced save's blocks are freed there, not in a frame). Everything here is under the lock
// but the flush and the removal themselves.
class CFileFlusher
{
public:
    ~CFileFlusher() { Stop(); }

    // Flushes fd (a duplicate the thread closes) and reports to the ticket, or with writeBackOnly only starts the
    // write-back of what the kernel holds of it; then removes removeAfter. With commit the ticket's bytes are
    // written to fd first and the file is renamed over the ticket's target after the flush.
    void Post(int fd, std::shared_ptr<TFlushTicket> ticket, std::string removeAfter = {}, bool writeBackOnly = false,
              bool commit = false)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (!m_Thread.joinable()) {
            m_Stopping = false;
            m_Thread = std::thread([this] { Run(); });
        }
        m_Queue.push_back({fd, std::move(ticket), std::move(removeAfter), writeBackOnly, commit});
        m_Wake.notify_one();
    }

    void Stop()
    {
        std::thread thread;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Stopping = true;
            m_Wake.notify_one();
            thread = std::move(m_Thread);
        }
        if (thread.joinable())
            thread.join();
    }

    bool Running()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Thread.joinable();
    }

    void SetFunction(std::function<bool(int)> flush)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Function = std::move(flush);
    }

private:
    struct TRequest
    {
        int fd;
        std::shared_ptr<TFlushTicket> ticket;
        std::string removeAfter;
        bool writeBackOnly;
        bool commit;
    };

    // Writes the ticket's bytes, flushes, and renames unless the commit was cancelled; true once the file is in
    // place and its folder synced.
    static bool RunCommit(int fd, TFlushTicket& ticket, const std::function<bool(int)>& flush)
    {
        bool ok = fd >= 0;
        const std::vector<uint8_t>* bytes = ticket.bytes.get();
        for (size_t at = 0; ok && bytes && at < bytes->size();) {
            const ssize_t n = write(fd, bytes->data() + at, bytes->size() - at);
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            at += ok ? static_cast<size_t>(n) : 0;
        }
        ok = ok && (flush ? flush(fd) : fsync(fd) == 0 || errno == EINVAL);
        if (fd >= 0)
            close(fd);
        ticket.bytes.reset();
        std::string kept;
        {
            std::lock_guard<std::mutex> lock(ticket.lock);
            if (ticket.cancelled)
                return false;
            if (ok) {
                // A second link keeps freeing the old file's blocks out of the rename, which an abort may be
                // waiting on; its name is a temporary file's, so one a crash leaves goes with the stale ones.
                kept = ticket.tempPath;
                kept.back() = kept.back() == 'k' ? 'j' : 'k';
                if (link(ticket.path.c_str(), kept.c_str()) != 0)
                    kept.clear();
                ok = rename(ticket.tempPath.c_str(), ticket.path.c_str()) == 0;
            }
            if (!ok) {
                unlink(ticket.tempPath.c_str());
                if (!kept.empty())
                    unlink(kept.c_str());
                kept.clear();
            }
            ticket.settled = true;
        }
        if (ok)
            ok = SyncFolder(ParentOf(ticket.path));
        if (!kept.empty())
            unlink(kept.c_str());
        return ok;
    }

    void Run()
    {
        // The lowest share of the processor: the thread writes megabytes while the game's main thread runs its
        // ticks, and at the main thread's own priority the scheduler gave it the main thread's core for
        // milliseconds at a time (a hand-over tick of a fraction of a millisecond's work took over 4 ms). At the
        // lowest it runs while the main thread waits for its next frame, or beside it on another core; it gives
        // the core back at once, since a new thread starts by taking its creator's. Failing to lower it changes
        // nothing else.
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
        sched_yield();
        std::unique_lock<std::mutex> lock(m_Lock);
        for (;;) {
            m_Wake.wait(lock, [this] { return m_Stopping || !m_Queue.empty(); });
            // Stopping still flushes what was queued: each request holds a descriptor only this thread closes.
            if (m_Queue.empty())
                return;
            TRequest request = std::move(m_Queue.front());
            m_Queue.pop_front();
            const std::function<bool(int)> flush = m_Function;
            lock.unlock();
            bool ok = true;
            if (request.commit && request.ticket) {
                ok = RunCommit(request.fd, *request.ticket, flush);
            } else if (request.fd >= 0 && request.writeBackOnly) {
#ifdef SYNC_FILE_RANGE_WRITE
                // Only a hint: a file system without it still has everything synced by the flush.
                sync_file_range(request.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
                close(request.fd);
            } else if (request.fd >= 0) {
                ok = flush ? flush(request.fd) : fsync(request.fd) == 0 || errno == EINVAL;
                close(request.fd);
            }
            if (!request.removeAfter.empty())
                unlink(request.removeAfter.c_str());
            if (request.ticket)
                request.ticket->state.store(ok ? EFlushState::Done : EFlushState::Failed);
            request.ticket.reset();
            lock.lock();
        }
    }

    std::mutex m_Lock;
    std::condition_variable m_Wake;
    std::deque<TRequest> m_Queue;
    std::function<bool(int)> m_Function;
    std::thread m_Thread;
    bool m_Stopping = false;
};

CFileFlusher& Flusher()
{
    static CFileFlusher flusher;
    return flusher;
}

} // namespace

void PlatformStopFileFlusher() { Flusher().Stop(); }
bool PlatformFileFlusherRunning() { return Flusher().Running(); }
void PlatformSetFlushFunction(std::function<bool(int)> flush) { Flusher().SetFunction(std::move(flush)); }

CAtomicFileWriter::~CAtomicFileWriter() { Abort(); }

bool CAtomicFileWriter::Open(std::string_view path)
{
    Abort();
    m_Path = ResolvePath(path);
    if (m_Path.empty())
        return false;
    const std::string folder = ParentOf(m_Path);
    std::string name = m_Path.substr(folder.empty() ? 0 : folder.size() + (folder == "/" ? 0 : 1));
    m_TempPath = JoinPath(folder, "." + name + ".tmpXXXXXX");
    std::vector<char> templ(m_TempPath.begin(), m_TempPath.end());
    templ.push_back(0);
    const int fd = mkstemp(templ.data());
    if (fd < 0) {
        m_TempPath.clear();
        return false;
    }
    fchmod(fd, 0644);
    m_TempPath = templ.data();
    m_File = fdopen(fd, "wb");
    if (!m_File) {
        close(fd);
        unlink(m_TempPath.c_str());
        m_TempPath.clear();
        return false;
    }
    m_Ok = true;
    return true;
}

bool CAtomicFileWriter::Write(const void* data, size_t size)
{
    if (!m_File || !m_Ok)
        return false;
    if (size > 0 && fwrite(data, 1, size, static_cast<FILE*>(m_File)) != size)
        m_Ok = false;
    // A sync made or started before these bytes does not cover them.
    if (size > 0) {
        m_Synced = false;
        m_SyncedInBackground = false;
        m_Flush.reset();
    }
    return m_Ok;
}

namespace {

// Hands what the stream buffers to the kernel and gives the flush thread a descriptor of its own for the file (-1:
// none left); a failed hand-over clears ok.
int FlushedDuplicate(void* file, bool& ok)
{
    FILE* f = static_cast<FILE*>(file);
    if (fflush(f) != 0) {
        ok = false;
        return -1;
    }
    return fcntl(fileno(f), F_DUPFD_CLOEXEC, 0);
}

} // namespace

bool CAtomicFileWriter::StartWriteBack()
{
    if (!m_File || !m_Ok)
        return false;
    // Starting the write-back waits whenever the disk's queue is full: the flush thread starts it, on its own
    // descriptor. Without one (no descriptor left) the later sync simply has more to do.
    const int fd = FlushedDuplicate(m_File, m_Ok);
    if (!m_Ok)
        return false;
    if (fd >= 0)
        Flusher().Post(fd, nullptr, {}, true);
    return true;
}

bool CAtomicFileWriter::Sync()
{
    if (!m_File || !m_Ok)
        return false;
    FILE* f = static_cast<FILE*>(m_File);
    if (fflush(f) != 0 || fsync(fileno(f)) != 0)
        m_Ok = false;
    m_Synced = m_Ok;
    return m_Ok;
}

bool CAtomicFileWriter::StartBackgroundSync()
{
    if (!m_File || !m_Ok || m_Flush)
        return false;
    // The thread gets its own descriptor: the writer may close or drop the file while the flush runs.
    const int fd = FlushedDuplicate(m_File, m_Ok);
    if (fd < 0)
        return false;
    m_Flush = std::make_shared<TFlushTicket>();
    Flusher().Post(fd, m_Flush);
    return true;
}

EFlushState CAtomicFileWriter::PollSync()
{
    if (!m_Flush)
        return m_Synced ? EFlushState::Done : EFlushState::Failed;
    const EFlushState state = m_Flush->state.load();
    if (state == EFlushState::Pending)
        return state;
    m_Flush.reset();
    if (state == EFlushState::Done && m_Ok) {
        m_Synced = true;
        m_SyncedInBackground = true;
        return state;
    }
    m_Ok = false;
    return EFlushState::Failed;
}

bool CAtomicFileWriter::StartBackgroundCommit(std::shared_ptr<const std::vector<uint8_t>> bytes)
{
    if (!m_File || !m_Ok || m_Flush)
        return false;
    // The thread gets its own descriptor and the temporary file: the writer is done with both.
    const int fd = FlushedDuplicate(m_File, m_Ok);
    if (fd < 0) {
        m_Ok = false;
        return false;
    }
    fclose(static_cast<FILE*>(m_File));
    m_File = nullptr;
    DropReplaced(SIZE_MAX);
    auto ticket = std::make_shared<TFlushTicket>();
    ticket->bytes = std::move(bytes);
    ticket->tempPath = std::move(m_TempPath);
    ticket->path = m_Path;
    m_TempPath.clear();
    m_Flush = ticket;
    m_Committing = true;
    Flusher().Post(fd, std::move(ticket), {}, false, true);
    return true;
}

EFlushState CAtomicFileWriter::PollCommit()
{
    if (!m_Flush || !m_Committing)
        return EFlushState::Failed;
    const EFlushState state = m_Flush->state.load();
    if (state == EFlushState::Pending)
        return state;
    m_Flush.reset();
    m_Committing = false;
    m_Ok = false;
    return state;
}

bool CAtomicFileWriter::Commit() { return CommitFile(false); }

bool CAtomicFileWriter::CommitKeepingReplaced() { return CommitFile(true); }

bool CAtomicFileWriter::CommitFile(bool keepReplaced)
{
    if (!m_File)
        return false;
    FILE* f = static_cast<FILE*>(m_File);
    // A background sync not yet reported done counts for nothing: the file is synced here.
    m_Flush.reset();
    bool ok = m_Ok && (m_Synced || (fflush(f) == 0 && fsync(fileno(f)) == 0));
    ok = (fclose(f) == 0) && ok;
    m_File = nullptr;
    if (ok && keepReplaced) {
        // A second link keeps the old file's blocks out of the rename. Its name is a temporary file's, so that
        // one a crash leaves behind goes with the stale temporary files.
        DropReplaced(SIZE_MAX);
        std::string kept = m_TempPath;
        if (!kept.empty()) {
            kept.back() = kept.back() == 'k' ? 'j' : 'k';
            if (link(m_Path.c_str(), kept.c_str()) == 0)
                m_ReplacedPath = kept;
        }
    }
    if (ok)
        ok = rename(m_TempPath.c_str(), m_Path.c_str()) == 0;
    if (!ok) {
        unlink(m_TempPath.c_str());
        if (!m_ReplacedPath.empty())
            DropReplaced(SIZE_MAX);
    } else if (keepReplaced && m_SyncedInBackground) {
        // The rename is in place; making it durable is a wait for the disk like the file's own flush, and freeing
        // the replaced file's blocks waits for the disk's journal: both are the flush thread's.
        const std::string folder = ParentOf(m_Path);
        const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        Flusher().Post(fd, nullptr, std::move(m_ReplacedPath));
        m_ReplacedPath.clear();
    } else {
        SyncFolder(ParentOf(m_Path));
    }
    m_TempPath.clear();
    m_Ok = false;
    m_Synced = false;
    m_SyncedInBackground = false;
    return ok;
}

bool CAtomicFileWriter::DropReplaced(size_t bytes)
{
    if (m_ReplacedPath.empty())
        return true;
    struct stat st = {};
    if (bytes != SIZE_MAX && stat(m_ReplacedPath.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) > bytes) {
        // Cut from the end: each cut frees only its own pages and blocks.
        if (truncate(m_ReplacedPath.c_str(), static_cast<off_t>(static_cast<uint64_t>(st.st_size) - bytes)) == 0)
            return false;
    }
    unlink(m_ReplacedPath.c_str());
    m_ReplacedPath.clear();
    return true;
}

void CAtomicFileWriter::Abort()
{
    if (m_File) {
        fclose(static_cast<FILE*>(m_File));
        m_File = nullptr;
    }
    if (!m_TempPath.empty()) {
        unlink(m_TempPath.c_str());
        m_TempPath.clear();
    }
    DropReplaced(SIZE_MAX);
    if (m_Flush && m_Committing) {
        // The rename is either made already or never will be; the temporary file is the thread's until then.
        std::lock_guard<std::mutex> lock(m_Flush->lock);
        if (!m_Flush->settled) {
            m_Flush->cancelled = true;
            unlink(m_Flush->tempPath.c_str());
        }
    }
    m_Committing = false;
    // A flush still running finishes on its own descriptor; its result no longer matters.
    m_Flush.reset();
    m_Ok = false;
    m_Synced = false;
    m_SyncedInBackground = false;
}
