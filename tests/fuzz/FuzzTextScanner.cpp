// The text scanner and the key readers over any text: every scan ends, tokens fit their buffer.
#include "core/TextScanner.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Scans the text token by token, then runs every key reader over it with six fixed keys. Aborts
// guard the limits: token length and count, the size of extracted text, and key positions inside
// the text.
extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    const char* texts[] = {
        "speed=2.5 // fast\nsize , 3",
        "m = { a = { b } e } m = { d }",
        "pos = 1, 2\ncol = 300, 10\nname = \"a \\\r\nb\"",
        "a//b",
    };
    for (const char* t : texts)
        seeds.emplace_back(t, t + strlen(t));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The scanner works on zero-terminated text; the first byte picks the token buffer size.
    std::string text(reinterpret_cast<const char*>(data), size);
    // Sizes run from 2, room for one character and the terminator, to 41. The byte also stays in
    // the text: 's' is 115, so 115 % 40 + 2 = 37.
    const size_t tokenSize = size ? 2 + data[0] % 40 : 256;
    {
        CTextScanner scanner(text.c_str(), ",={}\"", "//", tokenSize);
        size_t tokens = 0;
        // An empty token marks the end. More than size + 1 tokens would mean the scanner has
        // stopped moving forward.
        for (const char* t = scanner.NextToken(); *t; t = scanner.NextToken()) {
            if (strlen(t) > tokenSize - 1 || ++tokens > size + 1)
                abort();
        }
    }
    const char* keys[] = {"speed", "m", "pos", "col", "name", "="};
    for (const char* key : keys) {
        HasKey(text.c_str(), key);
        ReadKeyFloat(text.c_str(), key);
        ReadKeyBool(text.c_str(), key);
        ReadKeyString(text.c_str(), key);
        TVector3 v;
        ReadKeyVector(v, text.c_str(), key);
        uint8_t rgba[4];
        ReadKeyColorBytes(rgba, text.c_str(), key);
        std::vector<char> out;
        ReadKeyQuotedString(text.c_str(), key, out);
        // The value is cut from the text, so it cannot be longer than the input.
        if (out.size() > size)
            abort();
        out.clear();
        ReadKeyBlock(text.c_str(), key, out, 1);
        if (out.size() > size)
            abort();
        std::vector<size_t> at;
        const int32_t n = FindAllKeys(text.c_str(), key, &at);
        if (static_cast<size_t>(n) != at.size())
            abort();
        for (size_t p : at)
            if (p + strlen(key) > text.size())
                abort();
    }
    return 0;
}
