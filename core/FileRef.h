// A file on disk, or one member of a packed file, loaded whole into memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

constexpr int32_t FILE_REF_WHOLE_FILE = -1;

class CFileRef
{
public:
    // Index -1 names the whole file, 0 or more a member of a packed file.
    void Set(const char* name, int32_t index);
    // The file or member followed by one zero byte; size (without the zero byte) when asked. Null on failure, with
    // the reason in the debug output.
    std::unique_ptr<uint8_t[]> Load(size_t* size = nullptr) const;
    // The member's offset as its entry stores it; 0 for the whole file and on failure.
    int32_t GetMemberOffset() const;

    const std::string& GetName() const { return m_Name; }
    int32_t GetIndex() const { return m_Index; }
    bool IsSet() const { return m_IsSet; }

private:
    std::string m_Name;
    int32_t m_Index = FILE_REF_WHOLE_FILE;
    bool m_IsSet = false;
};
