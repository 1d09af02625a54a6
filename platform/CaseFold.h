// Letter case as the platform code ignores it in file and section names: ASCII only, the same folding as
// core/StringUtil.h (which sits above this library, so it cannot be used here).
#pragma once

#include <cstddef>
#include <string_view>

inline unsigned char FoldCase(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

// <0, 0 or >0 as a sorts before, with or after b once folded (a shorter prefix first).
inline int CompareFolded(std::string_view a, std::string_view b)
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const unsigned char ca = FoldCase(a[i]), cb = FoldCase(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}
