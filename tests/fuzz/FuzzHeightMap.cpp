// A new resort from a height-map image: any bytes give either a clean refusal that leaves no terrain, or a
// square grid of the image's smaller side whose heights lie in the range the pixels can give.
#include "platform/DebugOutput.h"
#include "play/CorvaneLayer.h"
#include "render/Image.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PlatformSetDebugEcho(false);
    // The first byte splits the rest into the height map and its foliage map.
    const size_t split = size > 1 ? 1 + (size - 1) * data[0] / 255 : size;
    CImageRef image = CreateImageFromMemory(data + std::min<size_t>(1, size), split > 1 ? split - 1 : 0);
    CImageRef foliage = CreateImageFromMemory(data + split, size - split);
    CCorvaneLayer layer(nullptr);
    const bool started = layer.StartFromHeightMapImage(image, foliage, "fuzz.bmp");
    if (!started) {
        if (layer.HasTerrain() || layer.GetStartError().empty())
            std::abort();
        return 0;
    }
    const int32_t n = std::min(image->GetWidth(), image->GetHeight());
    if (layer.GetVertexColumns() != n || layer.GetVertexRows() != n || layer.GetColumns() != n - 1)
        std::abort();
    for (double h : layer.Heights())
        if (!(h >= 0.0 && h <= 127.0 * 2.0 * layer.GetHeightScale()))
            std::abort();
    return 0;
}
