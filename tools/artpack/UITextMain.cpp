// uitext: writes the UI text table source (UTF-8) as the UTF-16 little-endian file the game reads, without a
// byte-order mark (the reader would take one as part of the first key).
#include "core/ByteWriter.h"
#include "platform/Files.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: uitext <source.txt> <out.eng>\n");
        return 2;
    }
    std::vector<uint8_t> source;
    if (!ReadWholeFile(argv[1], source)) {
        fprintf(stderr, "uitext: cannot read '%s'\n", argv[1]);
        return 1;
    }
    CByteWriter out;
    size_t i = 0;
    while (i < source.size()) {
        const uint8_t c = source[i];
        uint32_t code = 0;
        size_t length = 1;
        if (c < 0x80) {
            code = c;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < source.size()) {
            code = ((c & 0x1Fu) << 6) | (source[i + 1] & 0x3Fu);
            length = 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < source.size()) {
            code = ((c & 0x0Fu) << 12) | ((source[i + 1] & 0x3Fu) << 6) | (source[i + 2] & 0x3Fu);
            length = 3;
        } else {
            fprintf(stderr, "uitext: '%s': unsupported character at byte %zu\n", argv[1], i);
            return 1;
        }
        i += length;
        if (code == '\r')
            continue;
        out.WriteU16(static_cast<uint16_t>(code));
    }
    if (!WriteFileAtomic(argv[2], out.Bytes().data(), out.Size())) {
        fprintf(stderr, "uitext: cannot write '%s'\n", argv[2]);
        return 1;
    }
    return 0;
}
