// The packed file: an 8-byte header, then one 76-byte entry per member whose last two int32 give the member data's
// offset from the start of the file and its size.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t PACKED_FILE_HEADER_SIZE = 8;
constexpr size_t PACKED_FILE_ENTRY_SIZE = 76;
constexpr size_t PACKED_FILE_ENTRY_OFFSET_FIELD = 68;
constexpr size_t PACKED_FILE_ENTRY_SIZE_FIELD = 72;
// Far beyond any pack the tools write; keeps the directory read of a damaged index small.
constexpr int32_t MAX_PACKED_FILE_MEMBERS = 65536;

// Where a member's data lies in its packed file.
struct TPackedMember
{
    int32_t offset = 0; // as stored: 0 means the data follows the entries up to this member's
    int32_t size = 0;
    uint64_t dataStart = 0; // where the data really begins
};

class CPackedFile
{
public:
    enum EResult {
        RESULT_OK,
        RESULT_BAD_SIZE, // the directory or the member's data reaches past the end of the file
        RESULT_BAD_SEEK, // the member's offset lies outside the file or inside its directory
    };

    // The bytes the entries up to member index take from the start of the file; 0 for an index out of range.
    static uint64_t DirectoryBytes(int32_t index);
    // Reads member index's entry from the first bytes of a file of fileSize bytes and checks that its data lies
    // inside the file. On RESULT_BAD_SIZE / RESULT_BAD_SEEK, badValue holds the byte count or offset to report.
    static EResult ReadMember(const uint8_t* head, size_t headSize, uint64_t fileSize, int32_t index,
                              TPackedMember& out, int64_t& badValue);
};
