// Art packs: any bytes must load or fail cleanly; what loads must draw, animate and hit-test within bounds.
#include "platform/DebugOutput.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"

#include <cstdint>
#include <cstring>
#include <vector>

// Loads the bytes as a sprite set and, if that works, creates each sprite of the pack by name and
// runs it through four rounds of animating, drawing, hit-testing and measuring on a 64 x 48
// surface. The seed is a minimal pack laid out by hand.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        PlatformSetDebugEcho(false);
        return true;
    }();
    (void)quiet;
    std::vector<uint8_t> file(data, data + size);
    CSpriteSet set;
    if (!set.LoadFromMemory(file))
        return 0;
    std::vector<uint16_t> pixels(64 * 48);
    TSurfaceView view;
    view.bits = reinterpret_cast<uint8_t*>(pixels.data());
    view.width = 64;
    view.height = 48;
    // 64 pixels of two bytes each, with no padding between rows.
    view.pitch = 128;
    view.bitsPerPixel = 16;
    for (const TArtSprite& sprite : set.GetPack().GetSprites()) {
        CSpriteAnim* anim = set.CreateSprite(sprite.name.c_str());
        if (!anim)
            continue;
        anim->m_X = -3.5f;
        anim->m_Y = 2.0f;
        for (int i = 0; i < 4; ++i) {
            anim->Animate(37.0f);
            // The last argument alternates, so both ways of drawing are used on each sprite.
            anim->Draw(view, 1, 1, (i & 1) != 0);
            anim->HitTest(5, 5);
            anim->GetRect();
        }
    }
    return 0;
}

extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    // A pack of one sprite with one frame whose part names the one Q2 image (4 x 1, raw rows).
    std::vector<uint8_t> pack(80, 0);
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            pack.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // The records follow one another at 96, 168, 200 and 228. The writes below must add up to
    // these offsets, because the pack stores them as links: the frame, for instance, takes eight
    // 32-bit values, 168 + 32 = 200.
    const uint32_t sprite = 96, frame = sprite + 72, part = frame + 32, image = part + 28;
    u32(1);
    u32(1);
    u32(sprite);
    u32(image);
    pack.resize(sprite, 0);
    const char name[] = "s";
    pack.insert(pack.end(), name, name + 2);
    pack.resize(sprite + 64, 0);
    u32(1);
    u32(frame);
    for (uint32_t v : {0u, 0u, 3u, 0u})
        u32(v);
    float duration = 100;
    uint32_t bits = 0;
    memcpy(&bits, &duration, 4);
    u32(bits);
    u32(1);
    u32(0);
    u32(part);
    for (uint32_t v : {0u, 0u, 4u, 1u, 0u, 0u, image})
        u32(v);
    pack.resize(image + 64, 0);
    const uint8_t q2[] = {'Q', '2', 100, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 16, 0, 0, 0, 0};
    pack.insert(pack.end(), q2, q2 + sizeof(q2));
    pack.resize(image + 64 + 55 + 8, 0x1F);
    seeds.push_back(pack);
}
