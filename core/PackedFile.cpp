// The packed file's member directory.
#include "core/PackedFile.h"

#include "core/ByteReader.h"

// Turns a member index into a checked byte range inside the file. ReadMember uses the count from
// DirectoryBytes three times: as the least the head and the file must hold, to locate the entry,
// and as the lowest position where data may start. Index 0 needs 8 + 76 = 84 bytes.
uint64_t CPackedFile::DirectoryBytes(int32_t index)
{
    if (index < 0 || index >= MAX_PACKED_FILE_MEMBERS)
        return 0;
    return PACKED_FILE_HEADER_SIZE + PACKED_FILE_ENTRY_SIZE * (static_cast<uint64_t>(index) + 1);
}

CPackedFile::EResult CPackedFile::ReadMember(const uint8_t* head, size_t headSize, uint64_t fileSize, int32_t index,
                                             TPackedMember& out, int64_t& badValue)
{
    const uint64_t directory = DirectoryBytes(index);
    if (directory == 0 || headSize < directory || fileSize < directory) {
        badValue = static_cast<int64_t>(directory);
        return RESULT_BAD_SIZE;
    }
    CByteReader reader(head, headSize);
    // Index 1 has a directory of 160 bytes, so its fields are read at 160 - 76 + 68 = 152 and at
    // 156.
    reader.Seek(static_cast<size_t>(directory - PACKED_FILE_ENTRY_SIZE + PACKED_FILE_ENTRY_OFFSET_FIELD));
    const int32_t offset = reader.ReadI32();
    const int32_t size = reader.ReadI32();
    if (!reader.IsOk()) {
        badValue = static_cast<int64_t>(directory);
        return RESULT_BAD_SIZE;
    }
    // Offset 0 reads on from where the directory read stopped.
    const uint64_t start = offset == 0 ? directory : static_cast<uint64_t>(static_cast<int64_t>(offset));
    if (offset < 0 || start < directory || start > fileSize) {
        badValue = offset;
        return RESULT_BAD_SEEK;
    }
    // A negative size is refused first, since the cast would turn it into a huge count.
    if (size < 0 || start + static_cast<uint64_t>(size) > fileSize) {
        badValue = static_cast<int64_t>(start) + size;
        return RESULT_BAD_SIZE;
    }
    out.offset = offset;
    out.size = size;
    out.dataStart = start;
    return RESULT_OK;
}
