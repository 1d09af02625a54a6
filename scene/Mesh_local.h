// Helpers shared by the mesh files of the scene library; nobody outside scene/ should call them.
#pragma once

#include <cctype>
#include <cstddef>
#include <string_view>

// Letter case is ignored the way the data's names are compared (ASCII only).
inline bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
