// Checked-in golden bytes: what a writer makes of a fixed fixture, byte for byte. A writer that drifts (a field
// moved, resized or swapped) fails here before any saved file in the field would load wrongly.
#pragma once

#include "platform/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace golden {

inline std::vector<uint8_t> Load(const std::string& path)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(ReadWholeFile(path, bytes)) << "missing golden file " << path;
    return bytes;
}

// Compares written bytes with the checked-in file. On a difference the written bytes are left in the test's
// working folder as <file name>.written: to see what changed or, when a format changes on purpose (with a new
// record version), to check in.
inline void ExpectSame(const std::vector<uint8_t>& written, const std::string& path)
{
    const std::vector<uint8_t> expected = Load(path);
    if (written == expected)
        return;
    const std::string name = path.substr(path.find_last_of('/') + 1) + ".written";
    WriteFileAtomic(name, written.data(), written.size());
    const size_t common = std::min(written.size(), expected.size());
    const size_t at = static_cast<size_t>(
        std::mismatch(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(common), expected.begin()).first -
        written.begin());
    ADD_FAILURE() << path << ": " << written.size() << " bytes written, " << expected.size()
                  << " expected; first difference at byte " << at << " (written bytes kept in " << name << ")";
}

} // namespace golden
