// Splits a zero-terminated text into words and single delimiter characters, skipping comment lines, and the key
// readers that pick 'key = value' settings out of a whole text.
#pragma once

#include "core/Vector3.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The buffer size every key reader scans with: tokens of at most 255 characters.
constexpr size_t TEXT_SCANNER_KEY_TOKEN_SIZE = 256;
constexpr size_t READ_KEY_STRING_BUFFER_SIZE = 2048;

class CTextScanner
{
public:
    // The text is not copied and must outlive the scanner; a token holds at most tokenSize - 1 characters.
    CTextScanner(const char* text, const char* delimiters, const char* commentMarker, size_t tokenSize);
    ~CTextScanner();
    CTextScanner(const CTextScanner&) = delete;
    CTextScanner& operator=(const CTextScanner&) = delete;

    // Skips white space and, when the comment marker follows, the rest of that line; true when a comment was skipped.
    bool SkipComment();
    // The next token, valid until the next call; an empty token means the end of the text.
    const char* NextToken();
    bool WasDelimiter() const { return m_WasDelimiter; }
    // Offset of the cursor from the start of the text.
    size_t GetPosition() const { return static_cast<size_t>(m_Cursor - m_Text); }

private:
    bool IsDelimiter(char c) const;
    bool AtComment(const char* p) const;

    const char* m_Text;
    char* m_Delimiters;
    const char* m_Cursor;
    char* m_Token;
    char* m_CommentMarker;
    size_t m_TokenSize;
    bool m_WasDelimiter = false;
};

// Key readers: each scans the whole text from its start; keys compare without case.
bool HasKey(const char* text, const char* key);
float ReadKeyFloat(const char* text, const char* key);
bool ReadKeyBool(const char* text, const char* key);
// The value token, in one static buffer that the next call overwrites; null when the key or its value is missing.
const char* ReadKeyString(const char* text, const char* key);
void ReadKeyVector(TVector3& out, const char* text, const char* key);
// Red, green, blue and alpha, 255 each unless given.
void ReadKeyColorBytes(uint8_t rgba[4], const char* text, const char* key);
// Any colour record with r, g, b and a bytes.
template <class TColorRecord>
void ReadKeyColor(TColorRecord& out, const char* text, const char* key)
{
    uint8_t rgba[4];
    ReadKeyColorBytes(rgba, text, key);
    out.r = rgba[0];
    out.g = rgba[1];
    out.b = rgba[2];
    out.a = rgba[3];
}
bool ReadKeyQuotedString(const char* text, const char* key, std::vector<char>& out);
bool ReadKeyBlock(const char* text, const char* key, std::vector<char>& out, int32_t n);
// The number of key tokens; with out, the offset in the text where each begins is appended.
int32_t FindAllKeys(const char* text, const char* key, std::vector<size_t>* out);

// atof without the locale: optional white space and sign, then the longest number prefix; 0 when there is none.
double ParseFloatPrefix(const char* text);
// atoi likewise: optional white space and sign, then decimal digits (saturating); 0 when there are none.
int64_t ParseIntPrefix(const char* text);
