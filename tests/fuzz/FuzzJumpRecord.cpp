// The ski jump, half-pipe and race course record reader (the first byte picks the kind): any bytes give a clean
// refusal or a facility that writes and reads back to the same bytes.
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "facilities/Jump.h"
#include "platform/DebugOutput.h"
#include "tests/fuzz/FuzzLayer.h"
#include "world/ResortModel.h"
#include "world/SkiWorld.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

struct TFuzzResort
{
    TFuzzResort() : world(nullptr, nullptr)
    {
        PlatformSetDebugEcho(false);
        std::vector<double> heights(40 * 40, 20.0);
        layer.Start(&world, 40, heights);
        // Two of the three kinds are loaded, so records of the third are refused as of an unknown type.
        for (int32_t index = 0; index < 2; ++index) {
            auto d = std::make_unique<TJumpDefinition>();
            d->m_Index = index;
            d->m_Name = index == 0 ? "Hop" : "Pipe";
            d->m_BasicConstructionCost = 1000.0;
            d->m_CostPerPiece = 100.0;
            JumpDefinitions().push_back(std::move(d));
        }
    }
    CSkiWorld world;
    CFuzzLayer layer;
};

TFuzzResort& Resort()
{
    static TFuzzResort fuzz;
    return fuzz;
}

std::unique_ptr<CJump> ReadOne(int32_t kind, const uint8_t* data, size_t size, size_t* left)
{
    // Each read names its facility "<type> 1", so the two writes compare byte for byte.
    for (auto& d : JumpDefinitions())
        d->m_Count = 0;
    std::unique_ptr<CJump> jump(CreateJumpForIndex(kind));
    CByteReader reader(data, size);
    if (!jump->Read(reader, Resort().layer.get()))
        return nullptr;
    if (left)
        *left = reader.Remaining();
    return jump;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int32_t kind = data[0] % 3;
    CResortModel* layer = Resort().layer.get();
    std::unique_ptr<CJump> jump = ReadOne(kind, data + 1, size - 1, nullptr);
    if (!jump)
        return 0;
    CByteWriter first;
    jump->Write(first, layer);
    jump.reset();
    size_t left = 1;
    std::unique_ptr<CJump> again = ReadOne(kind, first.Bytes().data(), first.Bytes().size(), &left);
    if (!again || left != 0)
        std::abort();
    CByteWriter second;
    again->Write(second, layer);
    if (second.Bytes() != first.Bytes())
        std::abort();
    return 0;
}

// Well-formed records of a ski jump and a half-pipe of several lengths, each facing both ways.
extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    CResortModel* layer = Resort().layer.get();
    for (int32_t kind = 0; kind < 2; ++kind)
        for (int32_t cells : {0, 9})
            for (bool flipped : {false, true}) {
                std::unique_ptr<CJump> jump(CreateJumpForIndex(kind));
                jump->InitFromDefinition(layer, kind, 10.0f, 10.0f);
                if (flipped)
                    jump->Rotate();
                jump->PlaceAt(layer, 300.0f, 300.0f);
                jump->PlaceAt(layer, flipped ? 300.0f - 10.0f * cells : 300.0f,
                              flipped ? 300.0f : 300.0f - 10.0f * cells);
                jump->m_Line.AddWaypoint(TVector3{1300.0f, 1310.0f, 20.0f});
                CByteWriter writer;
                jump->Write(writer, layer);
                std::vector<uint8_t> seed{static_cast<uint8_t>(kind)};
                seed.insert(seed.end(), writer.Bytes().begin(), writer.Bytes().end());
                seeds.push_back(std::move(seed));
            }
}
