// Read-only views of byte ranges of files. The file is open only while a view is made, so a program holding many
// views keeps no descriptors open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

class CMappedFileView
{
public:
    CMappedFileView() = default;
    ~CMappedFileView() { Unmap(); }
    CMappedFileView(const CMappedFileView&) = delete;
    CMappedFileView& operator=(const CMappedFileView&) = delete;

    // Maps [offset, offset + length) of the file; false (and nothing mapped) when the file cannot be opened, the range
    // runs past its end or the mapping fails. An earlier view is released first.
    bool Map(std::string_view path, uint64_t offset, uint64_t length);
    void Unmap();
    bool IsMapped() const { return m_Base != nullptr; }
    // The first byte of the asked range and its length.
    const uint8_t* Data() const { return m_Data; }
    uint64_t Size() const { return m_Size; }
    // The file's size when the view was made.
    uint64_t FileSize() const { return m_FileSize; }

private:
    void* m_Base = nullptr;
    size_t m_MappedLength = 0;
    const uint8_t* m_Data = nullptr;
    uint64_t m_Size = 0;
    uint64_t m_FileSize = 0;
};

// The alignment a view's file offset must have (the page size).
uint64_t GetMappingGranularity();
