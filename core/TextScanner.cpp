// The text scanner and the key readers.
#include "core/TextScanner.h"

#include "core/StringUtil.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <limits>

namespace {

// Splits text into tokens and looks up keys and their values on top of that. CTextScanner walks
// the caller's text without copying it and returns a delimiter as a one-character token, any other
// run as a word, and an empty token at the end. The key readers each start a new TKeyScan at the
// beginning of the text, move it to the key and read on from the same scanner. The delimiter set
// passed in decides which characters stand alone. A returned token lasts only until the next
// NextToken call.
constexpr const char* KEY_DELIMITERS = ",=";
constexpr const char* STRING_DELIMITERS = "=,";
constexpr const char* QUOTED_DELIMITERS = ",=\"";
constexpr const char* BLOCK_DELIMITERS = "={}";
constexpr const char* COMMENT_MARKER = "//";

char* CopyText(const char* text)
{
    // Null becomes an empty string, so strchr and strlen can use the copy without a test.
    const size_t n = text ? strlen(text) : 0;
    char* copy = new char[n + 1];
    if (n)
        memcpy(copy, text, n);
    copy[n] = '\0';
    return copy;
}

// The cast matters: isspace is undefined for negative values, which bytes above 127 can be in a
// signed char.
bool IsSpace(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

// A scanner over the text with the key readers' settings.
struct TKeyScan
{
    TKeyScan(const char* text, const char* delimiters)
        : scanner(text ? text : "", delimiters, COMMENT_MARKER, TEXT_SCANNER_KEY_TOKEN_SIZE)
    {}
    // Advances to the next token equal to the key; false at the end of the text.
    bool NextKey(const char* key)
    {
        for (;;) {
            const char* token = scanner.NextToken();
            if (!*token)
                return false;
            // The whole token must match, wherever it stands, so a word in value position counts
            // too.
            if (EqualsNoCase(token, key))
                return true;
        }
    }
    CTextScanner scanner;
};

// After the first key token: the next token must be a delimiter; the value is the one after it.
const char* FirstValue(TKeyScan& scan, const char* key)
{
    // Only the first match is tried. For "speed=12" the tokens are the key, "=" and "12". The
    // result points into the scanner's token buffer, so it must be used while scan lives; a text
    // ending after the delimiter gives an empty string, not null.
    if (!key || !scan.NextKey(key))
        return nullptr;
    scan.scanner.NextToken();
    if (!scan.scanner.WasDelimiter())
        return nullptr;
    return scan.scanner.NextToken();
}

} // namespace

CTextScanner::CTextScanner(const char* text, const char* delimiters, const char* commentMarker, size_t tokenSize)
    : m_Text(text ? text : ""), m_Delimiters(CopyText(delimiters)), m_Cursor(m_Text),
      // A buffer of one byte could hold no character and the cursor would never move.
      m_Token(nullptr), m_CommentMarker(CopyText(commentMarker)), m_TokenSize(tokenSize < 2 ? 2 : tokenSize)
{
    // Allocated here rather than in the initialiser list, so m_TokenSize is set whatever order the
    // members are declared in.
    m_Token = new char[m_TokenSize];
    m_Token[0] = '\0';
}

CTextScanner::~CTextScanner()
{
    delete[] m_Delimiters;
    delete[] m_Token;
    delete[] m_CommentMarker;
}

// strchr also finds the terminating zero; without the first test the end of the text would count
// as a delimiter and the cursor would run past it.
bool CTextScanner::IsDelimiter(char c) const { return c != '\0' && strchr(m_Delimiters, c) != nullptr; }

bool CTextScanner::AtComment(const char* p) const
{
    // An empty marker would match everywhere; it means no comments.
    return m_CommentMarker[0] != '\0' && strncmp(p, m_CommentMarker, strlen(m_CommentMarker)) == 0;
}

// Skips blanks and then at most one comment. True means a comment was passed and more may follow,
// so the caller repeats; blanks stay skipped when it returns false.
bool CTextScanner::SkipComment()
{
    while (*m_Cursor && IsSpace(*m_Cursor))
        ++m_Cursor;
    if (!*m_Cursor)
        return false;
    if (!AtComment(m_Cursor))
        return false;
    while (*m_Cursor && *m_Cursor != '\n')
        ++m_Cursor;
    return true;
}

const char* CTextScanner::NextToken()
{
    while (SkipComment()) {
    }
    m_WasDelimiter = false;
    if (!*m_Cursor) {
        m_Token[0] = '\0';
        return m_Token;
    }
    if (IsDelimiter(*m_Cursor)) {
        m_Token[0] = *m_Cursor++;
        m_Token[1] = '\0';
        m_WasDelimiter = true;
        return m_Token;
    }
    size_t n = 0;
    // A word longer than the buffer is split, not lost: with a size of 4, "abcdef" comes back as
    // "abc" and then "def". The checks above ensure that at least one character is taken, so the
    // cursor moves on.
    while (n < m_TokenSize - 1) {
        const char c = m_Cursor[n];
        if (!c || IsSpace(c) || IsDelimiter(c) || AtComment(m_Cursor + n))
            break;
        m_Token[n] = c;
        ++n;
    }
    m_Token[n] = '\0';
    m_Cursor += n;
    return m_Token;
}

double ParseFloatPrefix(const char* text)
{
    if (!text)
        return 0.0;
    while (IsSpace(*text))
        ++text;
    // from_chars refuses a leading plus, so the sign is read here and applied at the end. Text
    // after the number is ignored: "-2.5x" gives -2.5.
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    // from_chars would take a second sign; atof does not.
    if (*text == '+' || *text == '-')
        return 0.0;
    double value = 0.0;
    const char* end = text + strlen(text);
    const auto result = std::from_chars(text, end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Like strtod: the magnitude saturates (huge) or vanishes (tiny); the text tells which.
        bool tiny = false;
        // On a range error result.ptr is the end of the number, so only its own exponent is
        // examined: "1e-999" gives 0 and "1e999" infinity.
        for (const char* p = text; p < result.ptr; ++p)
            if (*p == 'e' || *p == 'E') {
                tiny = p[1] == '-';
                break;
            }
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (result.ec != std::errc()) {
        return 0.0;
    }
    return negative ? -value : value;
}

int64_t ParseIntPrefix(const char* text)
{
    if (!text)
        return 0;
    while (IsSpace(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    constexpr int64_t LIMIT = std::numeric_limits<int32_t>::max();
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Capping at every digit keeps long input from overflowing. The one extra above LIMIT lets
        // "-2147483648" through exactly, while "2147483648" is lowered to 2147483647 below.
        if (value > LIMIT + 1)
            value = LIMIT + 1;
    }
    if (!negative && value > LIMIT)
        value = LIMIT;
    return negative ? -value : value;
}

bool HasKey(const char* text, const char* key)
{
    if (!key)
        return false;
    TKeyScan scan(text, KEY_DELIMITERS);
    return scan.NextKey(key);
}

float ReadKeyFloat(const char* text, const char* key)
{
    TKeyScan scan(text, KEY_DELIMITERS);
    const char* value = FirstValue(scan, key);
    // A missing key and a value that is no number both give 0.
    return value ? static_cast<float>(ParseFloatPrefix(value)) : 0.0f;
}

bool ReadKeyBool(const char* text, const char* key)
{
    TKeyScan scan(text, KEY_DELIMITERS);
    const char* value = FirstValue(scan, key);
    // Only the start is compared, so "TRUE" and "trueish" both count as true.
    return value && StartsWithNoCase(value, "true");
}

const char* ReadKeyString(const char* text, const char* key)
{
    // The token dies with scan, so the value is copied here. The next call that finds a value
    // overwrites it, so callers must copy what they want to keep.
    static char s_Value[READ_KEY_STRING_BUFFER_SIZE];
    TKeyScan scan(text, STRING_DELIMITERS);
    const char* value = FirstValue(scan, key);
    if (!value || !*value)
        return nullptr;
    // Tokens are at most 255 characters, well inside the buffer.
    strncpy(s_Value, value, sizeof(s_Value) - 1);
    s_Value[sizeof(s_Value) - 1] = '\0';
    return s_Value;
}

void ReadKeyVector(TVector3& out, const char* text, const char* key)
{
    float values[3] = {0.0f, 0.0f, 0.0f};
    TKeyScan scan(text, KEY_DELIMITERS);
    int read = 0;
    if (key && scan.NextKey(key)) {
        // Each component needs a delimiter before it. "pos=1,2" stops after two and ends as 1, 2,
        // 2; "pos=5" gives 5, 5, 5; a missing key leaves zeros.
        while (read < 3) {
            scan.scanner.NextToken();
            if (!scan.scanner.WasDelimiter())
                break;
            values[read++] = static_cast<float>(ParseFloatPrefix(scan.scanner.NextToken()));
        }
    }
    // Components not given repeat the last one read.
    for (int i = read; i < 3 && read > 0; ++i)
        values[i] = values[read - 1];
    out.x = values[0];
    out.y = values[1];
    out.z = values[2];
}

void ReadKeyColorBytes(uint8_t rgba[4], const char* text, const char* key)
{
    // Components not given stay 255: "tint=10,20" gives 10, 20, 255, 255.
    for (int i = 0; i < 4; ++i)
        rgba[i] = 255;
    TKeyScan scan(text, KEY_DELIMITERS);
    if (!key || !scan.NextKey(key))
        return;
    for (int i = 0; i < 4; ++i) {
        scan.scanner.NextToken();
        if (!scan.scanner.WasDelimiter())
            break;
        // The low 8 bits of the integer, as the colour bytes hold them.
        rgba[i] = static_cast<uint8_t>(static_cast<uint64_t>(ParseIntPrefix(scan.scanner.NextToken())) & 0xFF);
    }
}

bool ReadKeyQuotedString(const char* text, const char* key, std::vector<char>& out)
{
    if (!text || !key)
        return false;
    TKeyScan scan(text, QUOTED_DELIMITERS);
    // A match without a delimiter and an opening quote is passed over and the search goes on,
    // unlike FirstValue.
    while (scan.NextKey(key)) {
        scan.scanner.NextToken();
        if (!scan.scanner.WasDelimiter())
            continue;
        const char* quote = scan.scanner.NextToken();
        if (!scan.scanner.WasDelimiter() || quote[0] != '"')
            continue;
        // Copied from the raw text, so blanks, commas and comment markers inside the quotes
        // survive. The characters are appended to out without a terminating zero, and a missing
        // closing quote takes everything to the end.
        for (const char* p = text + scan.scanner.GetPosition(); *p && *p != '"'; ++p) {
            // A backslash before a CR LF line end joins the lines; the 2 added here and the loop's
            // own step drop all three characters.
            if (p[0] == '\\' && p[1] == '\r' && p[2] == '\n') {
                p += 2;
                continue;
            }
            out.push_back(*p);
        }
        return true;
    }
    return false;
}

bool ReadKeyBlock(const char* text, const char* key, std::vector<char>& out, int32_t n)
{
    if (!text || !key)
        return false;
    TKeyScan scan(text, BLOCK_DELIMITERS);
    int32_t found = 0;
    // Passing over a block resumes just inside its opening brace, so matching blocks nested in it
    // are counted as well.
    while (scan.NextKey(key)) {
        scan.scanner.NextToken();
        if (!scan.scanner.WasDelimiter())
            continue;
        const char* brace = scan.scanner.NextToken();
        if (!scan.scanner.WasDelimiter() || brace[0] != '{')
            continue;
        // Blocks are counted from 0; earlier ones are passed over.
        if (found++ < n)
            continue;
        // Starts at 1 for the brace already read. The closing brace is copied but the opening one
        // is not: "a={b{c}}" gives "b{c}}".
        int depth = 1;
        for (const char* p = text + scan.scanner.GetPosition(); *p; ++p) {
            out.push_back(*p);
            if (*p == '{')
                ++depth;
            else if (*p == '}' && --depth == 0)
                break;
        }
        return true;
    }
    return false;
}

int32_t FindAllKeys(const char* text, const char* key, std::vector<size_t>* out)
{
    if (!key)
        return 0;
    TKeyScan scan(text, KEY_DELIMITERS);
    int32_t count = 0;
    while (scan.NextKey(key)) {
        ++count;
        // The position is just past the key, and a match has the key's length, so this is where it
        // starts: in "x=1,key=2" it is 7 - 3 = 4.
        if (out)
            out->push_back(scan.scanner.GetPosition() - strlen(key));
    }
    return count;
}
