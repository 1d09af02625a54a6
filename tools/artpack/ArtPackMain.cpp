// artpack: compiles pack sources into ".bin" art packs.
#include "platform/Files.h"
#include "tools/artpack/ArtPackCompiler.h"

#include <cstdio>
#include <string>

// Reads the source whole, compiles it in memory and opens the output only once that succeeded, so
// a faulty source leaves an existing pack alone. The exit code is 2 for wrong arguments, 1 for a
// failed read, compile or write, and 0 for success.
int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: artpack <source.pack> <out.bin>\n");
        return 2;
    }
    std::vector<uint8_t> source;
    if (!ReadWholeFile(argv[1], source)) {
        fprintf(stderr, "artpack: cannot read '%s'\n", argv[1]);
        return 1;
    }
    std::string folder = argv[1];
    const size_t slash = folder.rfind('/');
    // Bitmaps are looked up beside the source: "art/ui.pack" gives "art", a bare "ui.pack" gives
    // ".".
    folder = slash == std::string::npos ? "." : folder.substr(0, slash);
    CArtPackCompiler compiler(TArtPackOptions{folder});
    if (!compiler.Compile(std::string(source.begin(), source.end()))) {
        fprintf(stderr, "artpack: %s: %s\n", argv[1], compiler.GetError().c_str());
        return 1;
    }
    const std::vector<uint8_t> pack = compiler.Build();
    const std::string out = argv[2];
    const size_t outSlash = out.rfind('/');
    if (outSlash != std::string::npos)
        CreateDirectoryPath(out.substr(0, outSlash));
    if (!WriteFileAtomic(out, pack.data(), pack.size())) {
        fprintf(stderr, "artpack: cannot write '%s'\n", argv[2]);
        return 1;
    }
    return 0;
}
