// INI reader with private-profile semantics.
#include "platform/IniFile.h"

#include "platform/CaseFold.h"
#include "platform/DebugOutput.h"
#include "platform/Files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <time.h>

namespace {

// What identifies the file's content without reading it: a write changes the change time (and a copy that
// restores the modification time changes it too), a replacement the inode.
struct TIniStamp
{
    int64_t mtimeNs = -1;
    // Catches a rewrite of equal size whose modification time was set back.
    int64_t ctimeNs = -1;
    int64_t size = -1;
    uint64_t inode = 0;
    uint64_t device = 0;
    bool operator==(const TIniStamp&) const = default;
};

// A file changed less than this before it was read may change again with the same stamp: time stamps come
// from a clock that advances in ticks (coarse on many file systems), and two writes within one tick look alike.
constexpr int64_t RACY_STAMP_NS = 2'000'000'000;

// A cache entry. Its table is not changed once the entry is in the cache, so callers read it
// without the lock; racy and bytes may still change and are touched only under it.
struct TIniFile
{
    TIniStamp stamp;
    // Kept while the stamp cannot be trusted, to compare with the file's bytes on the next lookup.
    std::vector<uint8_t> bytes;
    // While set, a matching stamp is not enough and LoadIni compares the bytes as well.
    bool racy = false;
    CIniTable table;
};

// Guards the map and the racy and bytes members of its entries.
std::mutex g_IniLock;
// Keyed by the resolved path, so different spellings of one file share an entry. Shared pointers
// let a lookup finish on a table that has meanwhile been replaced or flushed.
std::map<std::string, std::shared_ptr<TIniFile>> g_IniCache;

// Sections and keys compare without case, folded as the platform folds names.
std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(FoldCase(c));
    return out;
}

// The result is a view into the argument and lives no longer than its text. Stripping '\r' is what
// makes CRLF files read like LF ones; a blank line comes out empty.
std::string_view Trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n'))
        --e;
    return s.substr(b, e - b);
}

int64_t NowNs()
{
    // The wall clock, because the result is compared with file change times.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Racy while the last change is too recent for the stamp to tell a later change apart.
bool IsRacy(const TIniStamp& stamp) { return NowNs() - stamp.ctimeNs < RACY_STAMP_NS; }

// Gives the parsed file from the cache or from disk, or null when it is absent, not a regular file
// or unreadable; the readers below then fall back to defaults or empty lists.
std::shared_ptr<TIniFile> LoadIni(std::string_view path)
{
    const std::string real = ResolvePath(path);
    struct stat st
    {};
    if (stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    // The stamp is taken before the bytes are read: a write in between gives the next lookup a
    // different stamp and so a fresh read. The reverse order could file old bytes under a new
    // stamp.
    TIniStamp stamp;
    stamp.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    stamp.ctimeNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    stamp.size = static_cast<int64_t>(st.st_size);
    stamp.inode = static_cast<uint64_t>(st.st_ino);
    stamp.device = static_cast<uint64_t>(st.st_dev);
    std::lock_guard<std::mutex> lock(g_IniLock);
    // A reference into the map, valid because the lock is held until return and IniFlushCache
    // needs the same lock. A new path starts with a null slot.
    std::shared_ptr<TIniFile>& slot = g_IniCache[real];
    if (slot && slot->stamp == stamp && !slot->racy)
        return slot;
    if (static_cast<uint64_t>(st.st_size) > INI_MAX_FILE_BYTES) {
        // Cached empty, so the line is written once per change of the file and not once per lookup.
        char line[512];
        snprintf(line, sizeof(line),
                 "IniFile: '%s' has %lld bytes, more than the %zu an INI file may have; it is not read\n", real.c_str(),
                 static_cast<long long>(st.st_size), INI_MAX_FILE_BYTES);
        PlatformDebugOutput(line);
        auto file = std::make_shared<TIniFile>();
        file->stamp = stamp;
        slot = file;
        return file;
    }
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(real, bytes))
        return nullptr;
    // A file changed 0.5 s ago is racy and will be read again on the next lookup; one changed 3 s
    // ago is served by its stamp alone.
    const bool racy = IsRacy(stamp);
    // The same stamp is reached here only for a racy entry, so the bytes decide. If they differ,
    // the file was rewritten within one clock tick and is parsed anew below.
    if (slot && slot->stamp == stamp && slot->bytes == bytes) {
        // Unchanged; once old enough its stamp alone will do.
        slot->racy = racy;
        // The copy served only the comparison, so its contents are dropped.
        if (!racy)
            slot->bytes.clear();
        return slot;
    }
    // A new object replaces the old one instead of parsing into it, since other callers may still
    // be reading the old table.
    auto file = std::make_shared<TIniFile>();
    file->stamp = stamp;
    file->racy = racy;
    file->table.Parse(bytes.data(), bytes.size());
    if (racy)
        file->bytes = std::move(bytes);
    slot = file;
    return file;
}

} // namespace

void CIniTable::Parse(const uint8_t* data, size_t size)
{
    // Parsing replaces the former content, so pointers obtained from Find before this call become
    // invalid.
    m_Sections.clear();
    m_SectionIndex.clear();
    m_KeyIndex.clear();
    std::string_view text(reinterpret_cast<const char*>(data), data ? size : 0);
    // Room for the maps at once (an upper bound, cheap to count) rather than rehashing as they grow.
    size_t brackets = 0, equals = 0;
    for (const char c : text) {
        brackets += c == '[';
        equals += c == '=';
    }
    m_Sections.reserve(brackets);
    m_SectionIndex.reserve(brackets);
    m_KeyIndex.reserve(equals);
    std::string lowerSection;
    std::string lookup;
    // A UTF-8 byte-order mark is not part of the first line.
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        text.remove_prefix(3);
    // Null until the first section header; entries above it belong to no section and are dropped.
    TSection* current = nullptr;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        // Only a ';' that starts the line makes a comment; one after a value stays part of the
        // value.
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            // Without a closing bracket the rest of the line is the name; text after the bracket
            // is ignored. "[ Video ] x" gives "Video".
            const size_t close = line.find(']');
            const std::string_view name =
                Trim(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1));
            lowerSection = Lower(name);
            // A repeated header finds the first section again, so its keys are appended there and
            // the name keeps its first spelling.
            const auto [it, added] = m_SectionIndex.try_emplace(lowerSection, m_Sections.size());
            if (added)
                m_Sections.push_back(TSection{std::string(name), {}});
            // Taken after any push_back, and sections are added nowhere else, so the pointer holds
            // until the next header.
            current = &m_Sections[it->second];
            continue;
        }
        if (!current)
            continue;
        // The first '=' splits the line, so "a=b=c" has key "a" and value "b=c". A line without
        // one is ignored.
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string_view key = Trim(line.substr(0, eq));
        std::string_view value = Trim(line.substr(eq + 1));
        // One pair of matching quotes is removed after trimming, so blanks inside them survive.
        // The length test keeps a lone quote from counting as both ends.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // The line feed keeps section "ab" with key "c" apart from section "a" with key "bc". Find
        // must build its lookup text the same way.
        lookup.assign(lowerSection).push_back('\n');
        lookup += Lower(key);
        // The first of duplicates stays.
        m_KeyIndex.try_emplace(lookup, static_cast<size_t>(current - m_Sections.data()), current->keys.size());
        // Must follow the index entry above, which uses the size before this push as the position
        // of the new key. Duplicates are kept for Keys, though Find sees only the first.
        current->keys.emplace_back(std::string(key), std::string(value));
    }
}

// The pointer is valid until the next Parse.
const CIniTable::TSection* CIniTable::FindSection(std::string_view section) const
{
    const auto it = m_SectionIndex.find(Lower(section));
    return it == m_SectionIndex.end() ? nullptr : &m_Sections[it->second];
}

const std::string* CIniTable::Find(std::string_view section, std::string_view key) const
{
    std::string lookup = Lower(section);
    lookup.push_back('\n');
    lookup += Lower(key);
    const auto it = m_KeyIndex.find(lookup);
    // The index holds the section's position and the key's position within it; both remain right
    // when the vectors grow.
    return it == m_KeyIndex.end() ? nullptr : &m_Sections[it->second.first].keys[it->second.second].second;
}

std::vector<std::string> CIniTable::SectionNames() const
{
    std::vector<std::string> names;
    names.reserve(m_Sections.size());
    for (const TSection& s : m_Sections)
        names.push_back(s.name);
    return names;
}

// An unknown section gives an empty list, just like one without keys.
std::vector<std::string> CIniTable::Keys(std::string_view section) const
{
    std::vector<std::string> keys;
    if (const TSection* s = FindSection(section))
        for (const auto& kv : s->keys)
            keys.push_back(kv.first);
    return keys;
}

uint32_t IniReadString(const char* section, const char* key, const char* defaultText, char* buffer, uint32_t size,
                       const char* file)
{
    if (!buffer || size == 0)
        return 0;
    // Null arguments become empty strings, as a string_view must not be built from null.
    const std::string value =
        IniReadString(section ? section : "", key ? key : "", defaultText ? defaultText : "", file ? file : "");
    // One byte is reserved for the terminator: with size 4, "hello" is stored as "hel" and 3 is
    // returned.
    const size_t n = std::min<size_t>(value.size(), size - 1);
    memcpy(buffer, value.data(), n);
    buffer[n] = 0;
    return static_cast<uint32_t>(n);
}

std::string IniReadString(std::string_view section, std::string_view key, std::string_view defaultText,
                          std::string_view file)
{
    // Holding the pointer keeps the table alive while v points into it; the value is returned as a
    // copy for the same reason.
    const std::shared_ptr<TIniFile> ini = LoadIni(file);
    if (ini)
        if (const std::string* v = ini->table.Find(section, key))
            return *v;
    return std::string(defaultText);
}

int32_t IniReadInt(const char* section, const char* key, int32_t defaultValue, const char* file)
{
    const std::shared_ptr<TIniFile> ini = LoadIni(file ? file : "");
    const std::string* v = ini ? ini->table.Find(section ? section : "", key ? key : "") : nullptr;
    if (!v)
        return defaultValue;
    const std::string& s = *v;
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    int64_t value = 0;
    // Stops at the first character that is not a digit, so "12px" gives 12.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        value = value * 10 + (s[i] - '0');
        // Capping at 2147483648 after each digit keeps any number of digits from overflowing. The
        // cap is one above the largest int32_t so that "-2147483648" still comes out exactly.
        if (value > 0x7FFFFFFFLL + 1)
            value = 0x7FFFFFFFLL + 1;
    }
    if (negative)
        value = -value;
    // Only a positive value can still be too large: "3000000000" was capped at 2147483648 and
    // becomes 2147483647.
    if (value > 0x7FFFFFFFLL)
        value = 0x7FFFFFFFLL;
    return static_cast<int32_t>(value);
}

int32_t IniReadInt(const char* section, const char* key, int32_t defaultValue, const char* file, int32_t lo, int32_t hi)
{
    // The default is clamped too: a default of 500 with hi = 100 gives 100. lo must not exceed hi.
    return std::clamp(IniReadInt(section, key, defaultValue, file), lo, hi);
}

float IniCheckedReal(double value, float lo, float hi, float fallback)
{
    // NaN must be caught first, since std::clamp would pass it through. The fallback itself is not
    // clamped.
    if (!std::isfinite(value))
        return fallback;
    // Clamped as a double before narrowing, so a value such as 1e300 never reaches the conversion
    // to float.
    return static_cast<float>(std::clamp(value, static_cast<double>(lo), static_cast<double>(hi)));
}

int32_t IniCheckedInt(double value, int32_t lo, int32_t hi, int32_t fallback)
{
    if (!std::isfinite(value))
        return fallback;
    // Both bounds are exact as doubles, so the conversion cannot leave the int32_t range. A
    // fraction is cut toward zero: 2.9 gives 2.
    return static_cast<int32_t>(std::clamp(value, static_cast<double>(lo), static_cast<double>(hi)));
}

std::vector<std::string> IniReadSectionNames(std::string_view file)
{
    const std::shared_ptr<TIniFile> ini = LoadIni(file);
    return ini ? ini->table.SectionNames() : std::vector<std::string>{};
}

std::vector<std::string> IniReadKeys(std::string_view section, std::string_view file)
{
    const std::shared_ptr<TIniFile> ini = LoadIni(file);
    return ini ? ini->table.Keys(section) : std::vector<std::string>{};
}

// Lookups under way keep their own reference to a table; later ones read the file again.
void IniFlushCache()
{
    std::lock_guard<std::mutex> lock(g_IniLock);
    g_IniCache.clear();
}
