// File references: whole files and members of packed files.
#include "core/FileRef.h"

#include "core/DebugPrintf.h"
#include "core/PackedFile.h"
#include "core/WholeFile.h"
#include "platform/Files.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Clamps rather than truncates, because the messages print with %d: 5000000000 shows as 2147483647
// instead of a wrapped number.
int ToPrintable(int64_t v)
{
    return static_cast<int>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

} // namespace

void CFileRef::Set(const char* name, int32_t index)
{
    // A null name is stored as an empty string, and the reference still counts as set.
    m_Name = name ? name : "";
    m_Index = index;
    m_IsSet = true;
}

std::unique_ptr<uint8_t[]> CFileRef::Load(size_t* size) const
{
    // The platform offers whole-file reads only, so a member is cut from the whole pack in memory.
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(m_Name, bytes)) {
        ReportFileNotFound(m_Name.c_str());
        return nullptr;
    }
    const uint8_t* data = bytes.data();
    size_t count = bytes.size();
    if (m_Index != FILE_REF_WHOLE_FILE) {
        TPackedMember member;
        int64_t bad = 0;
        switch (CPackedFile::ReadMember(bytes.data(), bytes.size(), bytes.size(), m_Index, member, bad)) {
        case CPackedFile::RESULT_OK: break;
        case CPackedFile::RESULT_BAD_SEEK:
            DebugPrintf("Bad Seek Position! %s, %d\n", m_Name.c_str(), ToPrintable(bad));
            return nullptr;
        case CPackedFile::RESULT_BAD_SIZE:
            DebugPrintf("Bad File Get Size! %s, %d\n", m_Name.c_str(), ToPrintable(bad));
            return nullptr;
        }
        // dataStart counts from the start of the pack. This pointer is valid only while bytes
        // lives, so the result has to be a copy.
        data = bytes.data() + member.dataStart;
        count = static_cast<size_t>(member.size);
    }
    // An empty file or member still gives a one-byte buffer, so null means failure only.
    std::unique_ptr<uint8_t[]> out(new uint8_t[count + 1]);
    if (count)
        memcpy(out.get(), data, count);
    out[count] = 0;
    // Reached only on success: after a failed load the caller's size keeps its old value.
    if (size)
        *size = count;
    return out;
}

int32_t CFileRef::GetMemberOffset() const
{
    if (m_Index == FILE_REF_WHOLE_FILE)
        return 0;
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(m_Name, bytes)) {
        ReportFileNotFound(m_Name.c_str());
        return 0;
    }
    TPackedMember member;
    int64_t bad = 0;
    // Unlike Load, a bad member is not reported here. The result is the entry's offset field, not
    // the dataStart that Load copies from.
    if (CPackedFile::ReadMember(bytes.data(), bytes.size(), bytes.size(), m_Index, member, bad) !=
        CPackedFile::RESULT_OK)
        return 0;
    return member.offset;
}
