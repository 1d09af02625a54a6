// Whole-file reading for the loaders: small files share one buffer, so a caller frees a file's bytes before it
// reads the next file.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t WHOLE_FILE_SHARED_BUFFER_SIZE = 400000;
// The largest file that goes into the shared buffer (its data, the zero byte and one spare byte).
constexpr size_t WHOLE_FILE_SHARED_MAX_SIZE = 399998;

// The file's bytes followed by one zero byte, or null (with the not-found lines in the debug output).
uint8_t* LoadWholeFile(const char* path, size_t* size);
// Releases what LoadWholeFile returned; null is ignored.
void FreeWholeFile(uint8_t* bytes);
// Whether the bytes live in the shared buffer (tests and statistics).
bool IsSharedWholeFileBuffer(const uint8_t* bytes);

// The two lines every loader writes for a file it cannot open.
void ReportFileNotFound(const char* path);
