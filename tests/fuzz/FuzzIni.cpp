// The INI reader: any bytes parse, and the map-based table answers exactly as a plain line-by-line reading of the
// private-profile rules does (sections and keys without case, repeated sections continue the first, the first of
// duplicate keys wins).
#include "platform/IniFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Reads each input twice, once with CIniTable and once with the plain parser here, and aborts at
// the first difference in sections, keys or values. Both sides are compared index by index, so
// file order and original spelling count as well as content. Case is folded only when names are
// compared, not when they are stored.
std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Returns a view into the caller's text, or an empty one for blank input. Stripping '\r' here is
// what makes CRLF files read like LF ones.
std::string_view Trim(std::string_view s)
{
    const char* space = " \t\r\n";
    const size_t b = s.find_first_not_of(space);
    if (b == std::string_view::npos)
        return {};
    return s.substr(b, s.find_last_not_of(space) - b + 1);
}

struct TRefSection
{
    std::string name;
    // A list rather than a map, so duplicates and file order survive for the comparison.
    std::vector<std::pair<std::string, std::string>> keys;
};

// The slow, obvious reading, kept here as the oracle.
std::vector<TRefSection> ReferenceParse(std::string_view text)
{
    std::vector<TRefSection> sections;
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    // -1 means no section is open yet, and keys found then are dropped.
    int current = -1;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = Trim(text.substr(pos, end - pos));
        // On a last line without a newline this steps past the end, which stops the loop.
        pos = end + 1;
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            // Without a closing bracket the rest of the line is the name, so "[b" gives "b"; text
            // after the bracket is ignored, so "[ C ] tail" gives "C".
            const std::string name(Trim(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1)));
            current = -1;
            for (size_t i = 0; i < sections.size(); ++i)
                if (Lower(sections[i].name) == Lower(name))
                    current = static_cast<int>(i);
            if (current < 0) {
                sections.push_back({name, {}});
                current = static_cast<int>(sections.size() - 1);
            }
            continue;
        }
        // The first '=' splits the line, so later ones belong to the value. "=novalue" is kept
        // with an empty key.
        const size_t eq = line.find('=');
        if (current < 0 || eq == std::string_view::npos)
            continue;
        std::string_view value = Trim(line.substr(eq + 1));
        // Removes one matching pair of quotes. The length test keeps a lone quote, which is its
        // own first and last character, from counting as a pair.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        sections[static_cast<size_t>(current)].keys.emplace_back(std::string(Trim(line.substr(0, eq))),
                                                                 std::string(value));
    }
    return sections;
}

} // namespace

extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    const char* texts[] = {
        "; comment\n[Weather]\nseconds = 120 \n Name = \"Fresh Powder\"\nempty=\ndup=1\ndup=2\n[weather]\nlate=x\n",
        "\xEF\xBB\xBF[A]\r\nk='q'\r\n[b\r\nx=1\n[ C ] tail\nK=v\nk=w\n=novalue\nnoequals\n",
        "[Sound1]\nfile=data\\sounds\\a.wav\nvolume=-300\n[Sound2]\nfile=b.wav\n",
    };
    for (const char* t : texts)
        seeds.emplace_back(reinterpret_cast<const uint8_t*>(t), reinterpret_cast<const uint8_t*>(t) + strlen(t));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CIniTable table;
    table.Parse(data, size);
    const std::vector<TRefSection> ref = ReferenceParse(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::vector<std::string> names = table.SectionNames();
    if (names.size() != ref.size())
        abort();
    for (size_t i = 0; i < ref.size(); ++i) {
        const TRefSection& s = ref[i];
        if (names[i] != s.name)
            abort();
        // Asks with the lower-case name, so the table's section lookup is tested without case too.
        const std::vector<std::string> keys = table.Keys(Lower(s.name));
        if (keys.size() != s.keys.size())
            abort();
        for (size_t k = 0; k < s.keys.size(); ++k) {
            if (keys[k] != s.keys[k].first)
                abort();
            // The first key of that name (without case) gives the value.
            const std::string* found = table.Find(s.name, s.keys[k].first);
            const std::string* expected = nullptr;
            // Searches from the start for each key, duplicates included: with dup=1 and dup=2,
            // both rounds expect "1".
            for (const auto& [key, value] : s.keys)
                if (Lower(key) == Lower(s.keys[k].first)) {
                    expected = &value;
                    break;
                }
            if (!found || !expected || *found != *expected)
                abort();
        }
    }
    return 0;
}
