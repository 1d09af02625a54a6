// spriteview FILE.spr OUT.bmp: draws every frame of a sprite file through the game's copier into one contact sheet
// (a row per zoom level and direction, a column per animation frame; the anchor of each frame in red).
#include "platform/Files.h"
#include "tools/spriteview/ContactSheet.h"

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: spriteview FILE.spr OUT.bmp\n");
        return 2;
    }
    std::vector<uint8_t> file;
    if (!ReadWholeFile(argv[1], file)) {
        std::fprintf(stderr, "spriteview: cannot read '%s'\n", argv[1]);
        return 1;
    }
    TContactSheet sheet;
    std::string error;
    if (!BuildContactSheet(file.data(), file.size(), sheet, error)) {
        std::fprintf(stderr, "spriteview: '%s': %s\n", argv[1], error.c_str());
        return 1;
    }
    if (!SaveContactSheet(sheet, argv[2])) {
        std::fprintf(stderr, "spriteview: cannot write '%s'\n", argv[2]);
        return 1;
    }
    std::printf("spriteview: %d directions x %d frames x 3 zoom levels, %d x %d pixels\n", sheet.directions,
                sheet.framesPerDirection, sheet.width, sheet.height);
    return 0;
}
