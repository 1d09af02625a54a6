// The UI text table: longer texts of the dialogs keyed by field identifier, loaded from one UTF-16LE file.
//
// The file is UTF-16 little-endian without a byte-order mark, lines ending with a line feed (a line is read as at
// most 2047 characters; a longer one continues as the next line). A line KEY="value" defines something when KEY
// (without regard to case) is FIELD_ID, which starts a new field, or TEXT, the text of the current field; "<BR>" in
// a text becomes a line feed. Everything after the closing quote is ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t UI_TEXT_MAX_LINE_CHARS = 2047;
// Files larger than this are not UI text tables; nothing is read from them.
constexpr size_t UI_TEXT_MAX_FILE_BYTES = 16u * 1024 * 1024;

// Adds or replaces the entries of the file; nothing happens (but a debug line) when it cannot be read, is too large
// or gives no text.
void LoadUITextFile(const char* fileName);
// The same from the file's bytes; returns the number of texts the file gave.
size_t LoadUITextFromMemory(const uint8_t* data, size_t size);
// The entry of the field identifier (compared exactly), or the identifier itself when there is none.
const char* GetUIText(const char* fieldId);
// Empties the table.
void ClearUIText();
size_t GetUITextCount();
