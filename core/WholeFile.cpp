// Whole-file reading with the shared small-file buffer.
#include "core/WholeFile.h"

#include "core/DebugPrintf.h"
#include "platform/Files.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Allocated by the first load and then kept: FreeWholeFile just clears the in-use flag below, so
// later small files need no allocation.
uint8_t* g_SharedBuffer = nullptr;
bool g_SharedInUse = false;

} // namespace

void ReportFileNotFound(const char* path)
{
    DebugPrintf("Error Loading File: '%s' - Check Path and File Exists!\n", path ? path : "");
    DebugPrintf("Current Working Directory: %s\n", GetCurrentDir().c_str());
}

uint8_t* LoadWholeFile(const char* path, size_t* size)
{
    if (!g_SharedBuffer)
        g_SharedBuffer = new uint8_t[WHOLE_FILE_SHARED_BUFFER_SIZE];
    std::vector<uint8_t> bytes;
    // A failed read returns before the size is stored, so the caller's size variable keeps its old
    // value.
    if (!path || !ReadWholeFile(path, bytes)) {
        ReportFileNotFound(path);
        return nullptr;
    }
    uint8_t* out = nullptr;
    // A caller that still holds the shared buffer gets a buffer of its own instead of losing its file.
    if (bytes.size() <= WHOLE_FILE_SHARED_MAX_SIZE && !g_SharedInUse) {
        out = g_SharedBuffer;
        g_SharedInUse = true;
    } else {
        out = new uint8_t[bytes.size() + 1];
    }
    // An empty file has no bytes to copy, and its vector may hand out a null pointer, which memcpy
    // must not be given.
    if (!bytes.empty())
        memcpy(out, bytes.data(), bytes.size());
    out[bytes.size()] = 0;
    if (size)
        *size = bytes.size();
    return out;
}

void FreeWholeFile(uint8_t* bytes)
{
    if (!bytes)
        return;
    // The address decides how the bytes are released: the shared buffer stays allocated, while a
    // private one came from new[] and needs delete[].
    if (bytes == g_SharedBuffer)
        g_SharedInUse = false;
    else
        delete[] bytes;
}

bool IsSharedWholeFileBuffer(const uint8_t* bytes) { return bytes && bytes == g_SharedBuffer; }
