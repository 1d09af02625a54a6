// The packed file's member directory: a member that is accepted lies wholly inside the file.
#include "core/ByteWriter.h"
#include "core/PackedFile.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    // Packs of two members the reader accepts (member 0 following the directory, member 1 at its own offset), then
    // one whose member lies past the end and one whose offset points into the directory.
    const struct
    {
        uint16_t index;
        int32_t offsets[2];
        int32_t sizes[2];
    } packs[] = {{0, {0, 164}, {4, 4}}, {1, {0, 164}, {4, 4}}, {1, {0, 170}, {4, 4}}, {1, {0, 40}, {4, 4}}};
    for (const auto& pack : packs) {
        CByteWriter w;
        w.WriteU16(pack.index); // the member index the harness asks for
        w.WriteBytes("PACKHDR!", 8);
        for (int i = 0; i < 2; ++i) {
            w.WriteFixedString("member", 68);
            w.WriteI32(pack.offsets[i]);
            w.WriteI32(pack.sizes[i]);
        }
        w.WriteBytes("abcdefgh", 8);
        seeds.push_back(w.Bytes());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int32_t index = static_cast<int16_t>(data[0] | (data[1] << 8));
    const uint8_t* file = data + 2;
    const size_t fileSize = size - 2;
    TPackedMember member;
    int64_t bad = 0;
    if (CPackedFile::ReadMember(file, fileSize, fileSize, index, member, bad) != CPackedFile::RESULT_OK)
        return 0;
    if (member.size < 0 || member.dataStart < CPackedFile::DirectoryBytes(index) ||
        member.dataStart + static_cast<uint64_t>(member.size) > fileSize)
        abort();
    // Touch every byte of the member, so the sanitizer sees any read outside the input.
    volatile uint8_t sum = 0;
    for (int32_t i = 0; i < member.size; ++i)
        sum = static_cast<uint8_t>(sum + file[member.dataStart + static_cast<size_t>(i)]);
    return 0;
}
