// The UI text table.
#include "ui/kit/UIText.h"

#include "core/DebugPrintf.h"
#include "platform/Files.h"

#include <string>
#include <unordered_map>

namespace {

// Fills one process-wide table from UTF-16LE bytes and looks texts up in it. The bytes are cut
// into lines, and each line is parsed on its own; only the current field identifier carries over
// from line to line, so an identifier must come before its text. Loading adds to what is there,
// and a lookup that fails hands back the identifier.
std::unordered_map<std::string, std::string>& GetTable()
{
    // Built at the first call, so it is ready even for code that runs during static
    // initialization.
    static std::unordered_map<std::string, std::string> table;
    return table;
}

// Unicode to the Windows-1252 code page; characters it lacks become '?'.
char ToAnsi(uint16_t c)
{
    // These two ranges have the same values in both encodings.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    static const uint16_t HIGH[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    // Entry i stands for the byte 0x80 + i; a 0 marks a byte without a character.
    for (int i = 0; i < 32; ++i) {
        if (HIGH[i] != 0 && HIGH[i] == c)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

std::string ToAnsi(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text)
        out.push_back(ToAnsi(static_cast<uint16_t>(c)));
    return out;
}

std::string ToUpper(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// True when the line gave a text.
bool ParseLine(const std::u16string& line, std::string& currentField)
{
    // The key ends at the first '=' that is directly followed by a double quote.
    size_t equals = std::u16string::npos;
    // Written as i + 1 < size because size - 1 would wrap around on an empty line.
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        if (line[i] == u'=' && line[i + 1] == u'"') {
            equals = i;
            break;
        }
    }
    if (equals == std::u16string::npos)
        return false;
    const size_t start = equals + 2;
    const size_t close = line.find(u'"', start);
    if (close == std::u16string::npos)
        return false;
    // The key is everything before the equals sign, untrimmed, so a leading space makes it an
    // unknown key.
    const std::string key = ToUpper(ToAnsi(line.substr(0, equals)));
    std::u16string value = line.substr(start, close - start);
    if (key == "FIELD_ID") {
        currentField = ToAnsi(value);
    } else if (key == "TEXT") {
        // The search resumes one past the line feed just written, so each pass works on the rest
        // of the text.
        for (size_t at = value.find(u"<BR>"); at != std::u16string::npos; at = value.find(u"<BR>", at + 1))
            value.replace(at, 4, u"\n");
        // A second text for the same field replaces the first, and a text before any identifier is
        // stored under the empty one.
        GetTable()[currentField] = ToAnsi(value);
        return true;
    }
    return false;
}

} // namespace

size_t LoadUITextFromMemory(const uint8_t* data, size_t size)
{
    if (!data || size > UI_TEXT_MAX_FILE_BYTES)
        return 0;
    size_t texts = 0;
    // A trailing odd byte is half a character: it is not read.
    const size_t units = size / 2;
    std::string currentField;
    std::u16string line;
    size_t i = 0;
    while (i < units) {
        line.clear();
        // One line: up to and including its line feed, at most the line limit.
        while (i < units && line.size() < UI_TEXT_MAX_LINE_CHARS) {
            // Low byte first: the bytes 0x41 0x00 give 0x0041.
            const char16_t c = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
            ++i;
            line.push_back(c);
            if (c == u'\n')
                break;
        }
        // The line is a C string to the parser: a NUL character ends it.
        const size_t nul = line.find(u'\0');
        // The characters after the NUL are already consumed, so parsing goes on with the next
        // line, not behind the NUL.
        if (nul != std::u16string::npos)
            line.resize(nul);
        if (ParseLine(line, currentField))
            ++texts;
    }
    return texts;
}

void LoadUITextFile(const char* fileName)
{
    if (!fileName)
        return;
    const std::string path = ResolvePath(fileName);
    const int64_t size = GetFileSize(path);
    if (size < 0) {
        DebugPrintf("LoadUITextFile: cannot read '%s'\n", fileName);
        return;
    }
    // Checked before reading, so that an oversized file is never loaded into memory.
    if (static_cast<uint64_t>(size) > UI_TEXT_MAX_FILE_BYTES) {
        DebugPrintf("LoadUITextFile: '%s' has %lld bytes, more than the %zu a UI text file may have; it is not read\n",
                    fileName, static_cast<long long>(size), UI_TEXT_MAX_FILE_BYTES);
        return;
    }
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) {
        DebugPrintf("LoadUITextFile: cannot read '%s'\n", fileName);
        return;
    }
    if (LoadUITextFromMemory(bytes.data(), bytes.size()) == 0 && !bytes.empty())
        DebugPrintf(
            "LoadUITextFile: '%s' defines no texts (it must be UTF-16LE lines of FIELD_ID=\"...\" and TEXT=\"...\")\n",
            fileName);
}

const char* GetUIText(const char* fieldId)
{
    if (!fieldId)
        return fieldId;
    auto& table = GetTable();
    auto found = table.find(fieldId);
    // The pointer belongs to the table entry, or is the caller's own when nothing is found; an
    // entry's pointer must not be kept across ClearUIText or a load that replaces the text.
    return found == table.end() ? fieldId : found->second.c_str();
}

void ClearUIText() { GetTable().clear(); }

size_t GetUITextCount() { return GetTable().size(); }
