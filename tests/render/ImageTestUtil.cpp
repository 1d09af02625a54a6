// Builders of small image files for the image tests.
#include "ImageTestUtil.h"

#include "core/ByteWriter.h"
#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"

namespace {
// Writes small image files byte by byte through CByteWriter and gathers debug text and message
// boxes for the tests. The file builders leave the total size as zero where the format is patched
// later, append palette, row table and pixels in file order, then fill the size in. Log capturing
// hangs on this one pointer: the installed hooks look it up at each call and append to the capture
// it names, or drop the text when it is null.
CLogCapture* g_Capture = nullptr;
}

void PushU16(std::vector<uint8_t>& v, uint16_t x)
{
    // The low byte goes first, so 300 becomes 0x2C, 0x01.
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}

// The header is 33 bytes long: total size at offset 2, width at 6, height at 8, coding at 10,
// colour count at 11, format at 13 and the packed flag at 14. The broken-file tests patch these
// offsets directly, so moving a field here breaks them.
static void WriteRleHeader(CByteWriter& w, int32_t width, int32_t height, int coding, size_t colours, int32_t format)
{
    w.WriteU8('Q');
    w.WriteU8('Z');
    w.WriteU32(0);
    w.WriteI16(static_cast<int16_t>(width));
    w.WriteI16(static_cast<int16_t>(height));
    w.WriteU8(static_cast<uint8_t>(coding));
    w.WriteI16(static_cast<int16_t>(colours));
    w.WriteU8(static_cast<uint8_t>(format));
    w.WriteU8(0);
    w.WriteU8(0);
    w.WriteU8(3);
    for (int i = 0; i < 16; ++i)
        w.WriteU8(0);
}

std::vector<uint8_t> MakeRleFile(int32_t width, int32_t height, const std::vector<uint16_t>& palette,
                                 const std::vector<std::vector<uint8_t>>& codedRows, int32_t format)
{
    CByteWriter w;
    WriteRleHeader(w, width, height, 1, palette.size(), format);
    for (uint16_t c : palette)
        w.WriteU16(c);
    // Row offsets count from the start of the file, so the first row lies behind the table itself.
    // With five colours and two rows that is 33 + 10 + 8 = 51, and a first row of 4 bytes puts the
    // second at 55.
    size_t at = w.Size() + 4 * codedRows.size();
    for (const auto& row : codedRows) {
        w.WriteU32(static_cast<uint32_t>(at));
        at += row.size();
    }
    for (const auto& row : codedRows)
        w.WriteBytes(row.data(), row.size());
    w.PatchU32(2, static_cast<uint32_t>(w.Size()));
    return w.Bytes();
}

std::vector<uint8_t> MakeRawRleFile(int32_t width, int32_t height, const std::vector<uint16_t>& palette,
                                    const std::vector<uint8_t>& indices, int32_t format)
{
    CByteWriter w;
    WriteRleHeader(w, width, height, 0, palette.size(), format);
    for (uint16_t c : palette)
        w.WriteU16(c);
    // Raw rows have no offset table. The index count is not compared with width times height,
    // which lets a test build a file that is too short.
    w.WriteBytes(indices.data(), indices.size());
    w.PatchU32(2, static_cast<uint32_t>(w.Size()));
    return w.Bytes();
}

std::vector<uint8_t> MakeHiColorFile(int32_t width, int32_t height, const std::vector<std::vector<uint8_t>>& codedRows,
                                     int32_t format)
{
    CByteWriter w;
    w.WriteU8('Q');
    w.WriteU8('2');
    w.WriteU32(100);
    w.WriteU32(0);
    w.WriteI32(width);
    w.WriteI32(height);
    w.WriteI32(format);
    w.WriteU8(1);
    for (int i = 0; i < 32; ++i)
        w.WriteU8(0);
    // This header is 55 bytes and no palette follows, so a single row starts at 55 + 4 = 59.
    size_t at = w.Size() + 4 * codedRows.size();
    for (const auto& row : codedRows) {
        w.WriteU32(static_cast<uint32_t>(at));
        at += row.size();
    }
    for (const auto& row : codedRows)
        w.WriteBytes(row.data(), row.size());
    w.PatchU32(6, static_cast<uint32_t>(w.Size()));
    return w.Bytes();
}

std::vector<uint8_t> MakeTga(int32_t width, int32_t height, int32_t bits, const std::vector<uint8_t>& pixels,
                             uint8_t idLength, uint8_t descriptor)
{
    CByteWriter w;
    w.WriteU8(idLength);
    w.WriteU8(0);
    w.WriteU8(2);
    for (int i = 0; i < 5; ++i)
        w.WriteU8(0);
    w.WriteU16(0);
    w.WriteU16(0);
    w.WriteU16(static_cast<uint16_t>(width));
    w.WriteU16(static_cast<uint16_t>(height));
    w.WriteU8(static_cast<uint8_t>(bits));
    w.WriteU8(descriptor);
    // The identification bytes sit between the 18-byte header and the pixels, so a reader must
    // skip idLength bytes.
    for (int i = 0; i < idLength; ++i)
        w.WriteU8('x');
    w.WriteBytes(pixels.data(), pixels.size());
    return w.Bytes();
}

std::vector<uint8_t> MakeBmp(int32_t width, int32_t height, int32_t bits, const std::vector<uint8_t>& topDownPixels)
{
    const size_t rowBytes = static_cast<size_t>(width) * bits / 8;
    // Rows are padded to a multiple of four bytes: 3 pixels at 24 bits are 9 bytes, and (72 + 31)
    // / 32 * 4 gives a stride of 12.
    const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    const uint32_t table = bits == 8 ? 1024 : 0;
    CByteWriter w;
    w.WriteU8('B');
    w.WriteU8('M');
    w.WriteU32(static_cast<uint32_t>(54 + table + stride * height));
    w.WriteU32(0);
    w.WriteU32(54 + table);
    w.WriteU32(40);
    w.WriteI32(width);
    w.WriteI32(height);
    w.WriteU16(1);
    w.WriteU16(static_cast<uint16_t>(bits));
    for (int i = 0; i < 6; ++i)
        w.WriteU32(0);
    // The 256 entries form a grey ramp, with i as blue, green and red, so an index equals its grey
    // level.
    for (uint32_t i = 0; i < table / 4; ++i)
        w.WriteU32(i * 0x010101u);
    // A positive height means the bottom row is stored first, so the rows given top first are
    // written backwards.
    for (int32_t y = height - 1; y >= 0; --y) {
        w.WriteBytes(topDownPixels.data() + static_cast<size_t>(y) * rowBytes, rowBytes);
        for (size_t p = rowBytes; p < stride; ++p)
            w.WriteU8(0);
    }
    return w.Bytes();
}

CLogCapture::CLogCapture()
{
    // The pointer is set before the hooks so that they find their target from the first call. One
    // capture may live at a time, because the destructor clears the pointer and does not restore
    // an earlier one.
    g_Capture = this;
    PlatformSetDebugSink([](const char* text) {
        if (g_Capture)
            g_Capture->log += text;
    });
    PlatformSetDebugEcho(false);
    PlatformSetMessageBoxHook([](const char* title, const char* text) {
        if (g_Capture)
            g_Capture->boxes.push_back(std::string(title) + "|" + text);
    });
}

CLogCapture::~CLogCapture()
{
    PlatformSetDebugSink({});
    PlatformSetDebugEcho(true);
    PlatformSetMessageBoxHook(nullptr);
    g_Capture = nullptr;
}

// Texts are joined without separators, so a phrase logged in several pieces is still found.
bool CLogCapture::Contains(const std::string& text) const { return log.find(text) != std::string::npos; }
