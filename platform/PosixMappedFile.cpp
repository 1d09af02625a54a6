// File views through mmap; the descriptor is closed as soon as the view exists.
#include "platform/MappedFile.h"

#include "platform/Files.h"

#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// Maps a read-only part of a file into memory. Map rounds the offset down to a page boundary and
// points the view past the extra bytes, while Unmap releases the base and length that were really
// mapped. Map starts by unmapping, so a failed call leaves the view empty.
uint64_t GetMappingGranularity()
{
    const long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<uint64_t>(page) : 4096u;
}

bool CMappedFileView::Map(std::string_view path, uint64_t offset, uint64_t length)
{
    Unmap();
    const std::string real = ResolvePath(path);
    const int fd = open(real.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        close(fd);
        return false;
    }
    const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    // Subtracting from the file size avoids the overflow that offset + length could cause.
    if (offset > fileSize || length > fileSize - offset || length == 0) {
        close(fd);
        return false;
    }
    // mmap needs a page-aligned offset: with 4096-byte pages, offset 5000 gives shift 904 and a
    // mapping that starts at 4096.
    const uint64_t shift = offset % GetMappingGranularity();
    const size_t mapped = static_cast<size_t>(length + shift);
    void* base = mmap(nullptr, mapped, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(offset - shift));
    close(fd);
    if (base == MAP_FAILED)
        return false;
    m_Base = base;
    m_MappedLength = mapped;
    m_Data = static_cast<const uint8_t*>(base) + shift;
    m_Size = length;
    m_FileSize = fileSize;
    return true;
}

void CMappedFileView::Unmap()
{
    if (m_Base)
        munmap(m_Base, m_MappedLength);
    m_Base = nullptr;
    m_MappedLength = 0;
    m_Data = nullptr;
    m_Size = 0;
    m_FileSize = 0;
}
