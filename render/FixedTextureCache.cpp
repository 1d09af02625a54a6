// The texture cache: pools, format choice, per-frame level choice, downgrades and promotions.
#include "render/FixedTextureCache.h"

#include "core/DebugPrintf.h"
#include "render/Texture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Keeps textures in fixed pools of device surfaces, one level per power-of-two side, and hands out
// the device handle to draw with. GetHandle is the way in: it finds or makes a texture's record
// with its system copies, fixes the wanted side on the first use in a frame, then gives the record
// a slot or moves the slot it has. Each standard level is kept sorted by SlotPriority so that its
// first slot is the next to be taken, and a slot's owner mirrors its level and index. The pools
// are built on first use and dropped again by Configure.
int32_t Bits(uint32_t mask) { return std::popcount(mask); }

// Gives -1 for 0, which callers test as "no level"; 255 gives 7 and 256 gives 8.
int32_t FloorLog2(uint32_t v)
{
    int32_t n = -1;
    while (v) {
        v >>= 1;
        ++n;
    }
    return n;
}

// A masked channel moved so that its top bit is bit 7.
uint32_t ToByte(uint32_t pixel, uint32_t mask)
{
    if (!mask)
        return 0;
    // For mask 0xF800 the top bit is 15, so the pixel moves right by 8 and a full channel becomes
    // 0xF8: the missing low bits stay 0 and are not filled in.
    const int top = 31 - std::countl_zero(mask);
    const uint32_t v = pixel & mask;
    return (top >= 7 ? v >> (top - 7) : v << (7 - top)) & 0xFF;
}

// The reverse of ToByte. The final mask drops the bits a narrower channel cannot hold: 0xFF for
// mask 0x7E0 shifts to 0x7F8 and is cut to 0x7E0.
uint32_t FromByte(uint32_t byte, uint32_t mask)
{
    if (!mask)
        return 0;
    const int top = 31 - std::countl_zero(mask);
    return (top >= 7 ? byte << (top - 7) : byte >> (7 - top)) & mask;
}

} // namespace

CFixedTextureCache::~CFixedTextureCache()
{
    // ReleaseAll does nothing while the busy flag is set, which would leave the records undeleted.
    m_Busy = false;
    ReleaseAll();
}

// Gives null for a null texture, for one without a device texture and for one whose device texture
// is of another class.
CCachedTexture* CFixedTextureCache::RecordOf(CTexture* texture)
{
    return texture ? dynamic_cast<CCachedTexture*>(texture->GetDeviceTexture()) : nullptr;
}

void CFixedTextureCache::Init(ITextureSurfaceAllocator* allocator, bool hardware, uint32_t minTotal, uint32_t maxTotal,
                              const std::vector<float>& ratios, const std::vector<int32_t>& proceduralCounts,
                              bool alpha4444)
{
    // Surfaces go back through the current allocator, so this has to happen before m_Allocator is
    // replaced.
    if (!m_Busy)
        ReleaseAll();
    m_Allocator = allocator;
    m_Hardware = hardware;
    m_Frame = 0;
    m_StaleThreshold = -m_RecentWindow;
    m_LastTexture = nullptr;
    m_LastHandle = 0;
    m_FramesCounted = 0;
    m_UploadsThisFrame = 0;
    m_TotalUploads = 0;
    m_UpgradesThisFrame = 0;
    m_UpgradesPerFrame = 1;
    m_RecentWindow = 4;
    m_MinTotal = minTotal;
    m_MaxTotal = maxTotal;
    m_Ratios = ratios;
    m_ProceduralCounts = proceduralCounts;
    m_Alpha4444 = alpha4444;
    m_Formats.clear();
    if (!allocator)
        return;
    std::vector<TTexturePixelFormat> offered;
    allocator->EnumerateFormats(offered);
    // A negative depth is raised to 0 first; cast to unsigned as it stands it would become huge
    // and let every depth through.
    const uint32_t desktop = static_cast<uint32_t>(std::max(allocator->DesktopBitsPerPixel(), 0));
    for (const TTexturePixelFormat& f : offered) {
        if (f.bits < 16 || f.bits > desktop)
            continue;
        // In this mode only formats with the alpha in the top four bits of a 16-bit pixel are
        // kept, which the opaque fill in CopyToSurface relies on.
        if (alpha4444 && f.alphaMask != 0xF000)
            continue;
        m_Formats.push_back(f);
    }
}

void CFixedTextureCache::Configure(uint32_t minTotal, uint32_t maxTotal, const std::vector<float>& ratios,
                                   const std::vector<int32_t>& proceduralCounts)
{
    // Drops the slots but keeps the records and their system copies; the next use rebuilds the
    // pools from the values set here.
    ReleaseSurfaces();
    m_MinTotal = minTotal;
    m_MaxTotal = maxTotal;
    m_Ratios = ratios;
    m_ProceduralCounts = proceduralCounts;
}

// Higher is better. An opaque 565 texture scores 110 + 10 + 10 + 20 = 150 on a 565 format without
// alpha. On a 555 format with alpha it scores 105 + 5 + 10 = 120, as red and green differ and the
// bonus for having no alpha is missing.
int32_t CFixedTextureCache::ScoreFormat(const TTextureFormatQuery& t, const TTexturePixelFormat& f)
{
    const bool rgb = (f.flags & PIXEL_FORMAT_RGB) != 0;
    const bool formatAlpha = (f.flags & PIXEL_FORMAT_ALPHA_PIXELS) != 0;
    const bool transparent = (t.flags & TEXTURE_TRANSPARENT) != 0;
    const bool colour = (t.flags & TEXTURE_HAS_COLOR) != 0;
    const int32_t alphaScore =
        t.alphaMask == f.alphaMask ? 60 : 50 + 4 * std::min(Bits(t.alphaMask), Bits(f.alphaMask));
    if (rgb && colour) {
        int32_t s = t.redMask == f.redMask ? 110 : 100 + std::min(Bits(t.redMask), Bits(f.redMask));
        s += t.greenMask == f.greenMask ? 10 : std::min(Bits(t.greenMask), Bits(f.greenMask));
        s += t.blueMask == f.blueMask ? 10 : std::min(Bits(t.blueMask), Bits(f.blueMask));
        if (!formatAlpha) {
            if (!transparent)
                s += 20;
        } else if (transparent) {
            s += alphaScore;
        }
        return s;
    }
    // A texture without colour is judged on alpha alone here: both sides must have it or both lack
    // it, otherwise the score is 0.
    if (rgb) {
        if (!formatAlpha && !transparent)
            return 20;
        if (formatAlpha && transparent)
            return alphaScore;
        return 0;
    }
    if ((f.flags & PIXEL_FORMAT_ALPHA_ONLY) && !colour) {
        const int32_t a = Bits(t.alphaMask), d = static_cast<int32_t>(f.alphaDepth);
        // Shared bits add and the difference in depth subtracts: an 8-bit alpha texture scores 108
        // on an 8-bit format and 100 on a 4-bit one.
        return 100 + std::min(a, d) - std::abs(d - a);
    }
    return 0;
}

TTextureFormatQuery CFixedTextureCache::QueryOf(const CTexture& texture)
{
    TTextureFormatQuery q;
    q.bytesPerPixel = texture.GetBytesPerPixel();
    q.redMask = texture.GetRedMask();
    q.greenMask = texture.GetGreenMask();
    q.blueMask = texture.GetBlueMask();
    q.alphaMask = texture.GetAlphaMask();
    q.flags = texture.GetFlags();
    return q;
}

// Starting at -1 lets a format that scores 0 still be chosen, and the strict comparison gives a
// tie to the format offered first. Without formats the result is a default-constructed one.
TTexturePixelFormat CFixedTextureCache::ChooseFormat(const TTextureFormatQuery& query) const
{
    TTexturePixelFormat best;
    int32_t bestScore = -1;
    for (const TTexturePixelFormat& f : m_Formats) {
        const int32_t s = ScoreFormat(query, f);
        if (s > bestScore) {
            bestScore = s;
            best = f;
        }
    }
    return best;
}

// Level i holds surfaces of side 2^i, as many as m_ProceduralCounts[i] asks for. A failed creation
// ends that level early, and the next level is still tried.
void CFixedTextureCache::BuildProceduralPools()
{
    m_Procedural.clear();
    m_Procedural.resize(m_ProceduralCounts.size());
    for (size_t i = 0; i < m_ProceduralCounts.size(); ++i) {
        const int32_t side = 1 << i;
        for (int32_t c = 0; c < m_ProceduralCounts[i]; ++c) {
            auto surface = m_Allocator ? m_Allocator->CreateSurface(m_PoolFormat, side, false, true) : nullptr;
            if (!surface)
                break;
            auto slot = std::make_unique<TTextureSlot>();
            slot->m_Surface = std::move(surface);
            // The reciprocal is stored so that SlotPriority can multiply instead of divide.
            slot->m_InvSide = 1.0f / static_cast<float>(side);
            m_Procedural[i].push_back(std::move(slot));
        }
    }
}

// Sizes the standard levels from the free memory in proportion to m_Ratios. It needs m_PoolFormat
// to be set and more than four ratios; with fewer the loop is skipped, scale stays 0 and the
// levels come out empty.
void CFixedTextureCache::BuildPools()
{
    uint32_t total = 0, freeBytes = 0;
    if (m_Allocator)
        m_Allocator->GetTextureMemory(total, freeBytes);
    DebugPrintf("Texture Memory Report: Total - %d bytes, Free - %d bytes.\n", static_cast<int>(total),
                static_cast<int>(freeBytes));
    const uint32_t bytes = m_PoolFormat.bits / 8;
    DebugPrintf("Texture Pixel Size: %d bytes.\n", static_cast<int>(bytes));
    size_t n = m_Ratios.size();
    float scale = 0.0f;
    while (n > 4) {
        // The sum is the byte cost of one unit of every ratio. With five ratios of 1 at 2 bytes it
        // is (1 + 4 + 16 + 64 + 256) * 2 = 682, so 1,000,000 free bytes give a scale of about
        // 989.7 and 989 slots per level.
        double sum = 0.0;
        for (size_t i = 0; i < n; ++i)
            sum += double(uint64_t(1) << (2 * i)) * bytes * m_Ratios[i];
        // The two factors are the stored single-precision constants.
        scale = sum > 0.0 ? static_cast<float>(double(freeBytes) / sum) * 0.75000018f * 0.9f : 0.0f;
        uint32_t running = 0;
        for (size_t i = 0; i < n; ++i)
            running = static_cast<uint32_t>(scale * m_Ratios[i] + static_cast<float>(running));
        // A total above the maximum shrinks the scale in proportion: 2000 slots against a maximum
        // of 1000 halves it. A total below the minimum drops the largest side instead, which frees
        // memory for more small slots on the next round.
        if (running >= m_MinTotal) {
            if (running > m_MaxTotal && running > 0)
                scale = scale * static_cast<float>(m_MaxTotal) / static_cast<float>(running);
            break;
        }
        --n;
    }
    m_Standard.clear();
    m_Standard.resize(n);
    // Largest sides first, so they get memory before the small ones. The count is truncated per
    // level, so the levels can add up to fewer slots than the total computed above.
    for (size_t i = n; i-- > 0;) {
        const int32_t side = 1 << i;
        const auto count = static_cast<int32_t>(scale * m_Ratios[i]);
        for (int32_t c = 0; c < count; ++c) {
            auto surface = m_Allocator ? m_Allocator->CreateSurface(m_PoolFormat, side, true, true) : nullptr;
            if (!surface)
                break;
            auto slot = std::make_unique<TTextureSlot>();
            slot->m_Surface = std::move(surface);
            slot->m_InvSide = 1.0f / static_cast<float>(side);
            m_Standard[i].push_back(std::move(slot));
        }
    }
}

void CFixedTextureCache::BuildAll()
{
    // An opaque 24-bit RGB texture stands for the typical case when the common pool format is
    // picked. Assign swaps a slot's surface later when a record needs another format.
    TTextureFormatQuery reference;
    reference.bytesPerPixel = 3;
    reference.redMask = 0xFF0000;
    reference.greenMask = 0xFF00;
    reference.blueMask = 0xFF;
    reference.flags = TEXTURE_HAS_COLOR;
    m_PoolFormat = ChooseFormat(reference);
    // The format must be known before either kind of pool is made. The procedural pools come
    // first, so the free memory that BuildPools asks for is read after they exist.
    BuildProceduralPools();
    BuildPools();
    // Set even when the pools came out empty, so that a failed build is not repeated on every
    // request.
    m_Built = true;
    std::string report =
        "CFixedTextureCache - Cache Ratio Report:\n----------------------------------------\nStandard Ratio: ( ";
    char number[32];
    int32_t standard = 0;
    double memory = 0.0;
    for (size_t i = 0; i < m_Standard.size(); ++i) {
        const auto count = static_cast<int32_t>(m_Standard[i].size());
        snprintf(number, sizeof(number), "%d ", count);
        report += number;
        standard += count;
        // An estimate for the report alone: it counts 2 bytes per texel whatever the format, and a
        // third more for the smaller mip levels. Ten slots of side 256 give about 1.75 million
        // bytes.
        memory += double(uint64_t(1) << (2 * i)) * count * 2 * 1.333;
    }
    snprintf(number, sizeof(number), "%d", standard);
    report += std::string(")\nTotal Standard Textures: ") + number;
    snprintf(number, sizeof(number), "%d", static_cast<int>(memory));
    report += std::string("\nEstimated texture memory used: ") + number + "\nProceedural Ratio: ( ";
    int32_t procedural = 0;
    for (const TLevel& level : m_Procedural) {
        snprintf(number, sizeof(number), "%d ", static_cast<int>(level.size()));
        report += number;
        procedural += static_cast<int32_t>(level.size());
    }
    snprintf(number, sizeof(number), "%d", procedural);
    report += std::string(")\nTotal Proceedural Textures: ") + number + "\n\n";
    DebugPrintf("%s", report.c_str());
}

void CFixedTextureCache::BeginFrame(uint32_t frame)
{
    m_Frame = frame;
    // The remembered handle must not outlive the frame: a hit in GetHandle returns at once and
    // would skip marking the texture as used in the new frame.
    m_LastTexture = nullptr;
    m_LastHandle = 0;
    // With a window of 4, frame 100 gives 96: an owner last used in frame 95 is stale, one used in
    // frame 96 is not.
    m_StaleThreshold = m_Frame - m_RecentWindow;
    // Stale owners now count 0: keep every level sorted so that its first slot is the cheapest to take.
    for (size_t level = 0; level < m_Standard.size(); ++level) {
        TLevel& v = m_Standard[level];
        std::stable_sort(v.begin(), v.end(),
                         [this](const std::unique_ptr<TTextureSlot>& a, const std::unique_ptr<TTextureSlot>& b) {
                             return SlotPriority(*a) < SlotPriority(*b);
                         });
        // Sorting moves slots without telling their owners, and GetSlot finds a slot by the
        // owner's index, so the indices are written again.
        for (size_t i = 0; i < v.size(); ++i)
            if (v[i]->m_Owner)
                v[i]->m_Owner->m_Index = static_cast<int32_t>(i);
    }
    m_UpgradesThisFrame = 0;
    m_TotalUploads += m_UploadsThisFrame;
    m_UploadsThisFrame = 0;
    ++m_FramesCounted;
}

// A free slot gives -1 and a stale one 0, so both are taken before a slot in use. Otherwise it is
// the wanted side over the slot's side: 128 wanted in a slot of 64 gives 2, meaning too small, and
// in a slot of 256 gives 0.5.
float CFixedTextureCache::SlotPriority(const TTextureSlot& slot) const
{
    if (!slot.m_Owner)
        return -1.0f;
    if (slot.m_Owner->m_LastUse < m_StaleThreshold)
        return 0.0f;
    return slot.m_Owner->m_Wanted * slot.m_InvSide;
}

// True for the slot whose handle GetHandle gave out last. ChooseLevel and Reposition avoid taking
// that slot, since its surface would get another texture's pixels while the handle is still
// remembered.
bool CFixedTextureCache::IsMemoHandle(const TTextureSlot& slot) const
{
    return m_LastHandle != 0 && slot.m_Surface && slot.m_Surface->m_Device == m_LastHandle;
}

std::vector<CFixedTextureCache::TLevel>& CFixedTextureCache::PoolsOf(const CCachedTexture* record)
{
    return record->IsProcedural() ? m_Procedural : m_Standard;
}

// The stored position is checked against the pool sizes, so a place beyond the current pools gives
// null.
TTextureSlot* CFixedTextureCache::GetSlot(CCachedTexture* record)
{
    if (!record || !record->IsResident())
        return nullptr;
    std::vector<TLevel>& pools = PoolsOf(record);
    if (record->m_Level >= static_cast<int32_t>(pools.size()) ||
        record->m_Index >= static_cast<int32_t>(pools[static_cast<size_t>(record->m_Level)].size()))
        return nullptr;
    return pools[static_cast<size_t>(record->m_Level)][static_cast<size_t>(record->m_Index)].get();
}

int32_t CFixedTextureCache::GetSlotCount(int32_t level) const
{
    return level >= 0 && level < static_cast<int32_t>(m_Standard.size())
               ? static_cast<int32_t>(m_Standard[static_cast<size_t>(level)].size())
               : 0;
}

int32_t CFixedTextureCache::GetProceduralSlotCount(int32_t level) const
{
    return level >= 0 && level < static_cast<int32_t>(m_Procedural.size())
               ? static_cast<int32_t>(m_Procedural[static_cast<size_t>(level)].size())
               : 0;
}

const TTextureSlot* CFixedTextureCache::GetStandardSlot(int32_t level, int32_t index) const
{
    // GetSlotCount gives 0 for a level out of range, so this test covers the level as well.
    if (index < 0 || index >= GetSlotCount(level))
        return nullptr;
    return m_Standard[static_cast<size_t>(level)][static_cast<size_t>(index)].get();
}

// Copies the mip level whose size equals the surface's side, converting pixels where the formats
// differ. False means the surface was left as it was. The surface must have room for side * side
// pixels of the given format.
bool CFixedTextureCache::CopyToSurface(CTextureSurface& surface, const CTexture& texture,
                                       const TTexturePixelFormat& format)
{
    const uint32_t w = texture.GetWidth(), h = texture.GetHeight();
    const auto side = static_cast<uint32_t>(surface.m_Side);
    if (side == 0 || w < side || h < side || surface.m_Pixels.empty())
        return false;
    const int32_t levelW = FloorLog2(w / side), levelH = FloorLog2(h / side);
    // The size must match exactly in both directions at the same level. For side 64, 256 x 256
    // uses level 2, while 300 gives 300 >> 2 = 75 and is refused.
    if ((w >> levelW) != side || (h >> levelH) != side || levelW != levelH ||
        levelW >= static_cast<int32_t>(texture.GetMipCount()))
        return false;
    const uint8_t* src = texture.GetLevelPixels(static_cast<uint32_t>(levelW));
    if (!src)
        return false;
    const uint32_t srcBytes = texture.GetBytesPerPixel();
    const uint32_t dstBytes = format.bits / 8;
    // A pixel is gathered in a 32-bit value, so more than 4 bytes would not fit.
    if (srcBytes < 1 || srcBytes > 4 || dstBytes < 1 || dstBytes > 4)
        return false;
    const bool same = srcBytes == dstBytes && texture.GetRedMask() == format.redMask &&
                      texture.GetGreenMask() == format.greenMask && texture.GetBlueMask() == format.blueMask &&
                      texture.GetAlphaMask() == format.alphaMask;
    const size_t texels = static_cast<size_t>(side) * side;
    if (same) {
        memcpy(surface.m_Pixels.data(), src, texels * dstBytes);
    } else {
        for (size_t i = 0; i < texels; ++i) {
            uint32_t pixel = 0;
            // Bytes are joined lowest first, so the masks apply the same way on any host byte
            // order.
            for (uint32_t b = 0; b < srcBytes; ++b)
                pixel |= static_cast<uint32_t>(src[i * srcBytes + b]) << (8 * b);
            // A texture without an alpha mask counts as opaque.
            const uint32_t alpha = texture.GetAlphaMask() ? ToByte(pixel, texture.GetAlphaMask()) : 255;
            const uint32_t out = FromByte(ToByte(pixel, texture.GetRedMask()), format.redMask) |
                                 FromByte(ToByte(pixel, texture.GetGreenMask()), format.greenMask) |
                                 FromByte(ToByte(pixel, texture.GetBlueMask()), format.blueMask) |
                                 FromByte(alpha, format.alphaMask);
            for (uint32_t b = 0; b < dstBytes; ++b)
                surface.m_Pixels[i * dstBytes + b] = static_cast<uint8_t>(out >> (8 * b));
        }
    }
    // Alpha lies in the top four bits of the second byte in this mode, so setting them makes every
    // texel of a texture not marked transparent fully opaque, whatever its source alpha was.
    if (m_Alpha4444 && !texture.IsTransparent() && format.alphaMask && dstBytes == 2)
        for (size_t i = 0; i < texels; ++i)
            surface.m_Pixels[i * 2 + 1] |= 0xF0;
    return true;
}

// Makes the record and its system copies but takes no slot. Null means that there were no pixels,
// no allocator or no surface, and the texture then stays without a record.
CCachedTexture* CFixedTextureCache::CreateRecord(CTexture* texture)
{
    // The pools have to exist first, because the number of copies and the natural side depend on
    // how many levels they have.
    if (!m_Built)
        BuildAll();
    if (!texture->HasPixels() && texture->GetFileRef().valid)
        texture->Load(&texture->GetFileRef(), true);
    if (!texture->HasPixels() || !m_Allocator)
        return nullptr;
    auto record = std::make_unique<CCachedTexture>();
    record->m_Texture = texture;
    record->m_Format = ChooseFormat(QueryOf(*texture));
    const auto levels = static_cast<int32_t>(m_Standard.size());
    const int32_t count = std::max(1, std::min(levels, static_cast<int32_t>(texture->GetMipCount())));
    int32_t natural = static_cast<int32_t>(std::min(texture->GetWidth(), texture->GetHeight()));
    if (count > 1) {
        // No copy is larger than the largest pool side: with 9 levels a 512 texture gets a natural
        // side of 256.
        natural = std::min(natural, 1 << (levels - 1));
    } else {
        const int32_t level = FloorLog2(static_cast<uint32_t>(natural));
        // A texture with a single copy needs a procedural level of exactly its side that has
        // slots; otherwise the largest procedural side is used, such as 16 for five levels.
        const bool exists = level >= 0 && level < static_cast<int32_t>(m_Procedural.size()) &&
                            (1 << level) == natural && !m_Procedural[static_cast<size_t>(level)].empty();
        if (!exists && !m_Procedural.empty()) {
            DebugPrintf("Error generating Proceedural Texture. %d res not available.\n", natural);
            natural = 1 << (m_Procedural.size() - 1);
        }
    }
    record->m_NaturalSide = natural;
    // Copies run from the natural side down by halves and stop at side 1, even when more levels
    // were counted.
    for (int32_t i = 0; i < count && (natural >> i) > 0; ++i) {
        auto surface = m_Allocator->CreateSurface(record->m_Format, natural >> i, false, false);
        if (!surface)
            return nullptr;
        CopyToSurface(*surface, *texture, record->m_Format);
        record->m_Surfaces.push_back(std::move(surface));
    }
    // From here the list holds the record as a raw pointer and Evict deletes it.
    CCachedTexture* result = record.release();
    m_TextureList.push_back(result);
    texture->SetDeviceTexture(result);
    return result;
}

// Makes a record with one system copy and leaves its pixels unwritten, unlike CreateRecord;
// Reupload later passes the contents on to a slot. The texture should not have a record yet, as
// the new one takes its place as device texture.
CCachedTexture* CFixedTextureCache::CreateProceduralRecord(CTexture* texture)
{
    if (!texture || !m_Allocator)
        return nullptr;
    if (!m_Built)
        BuildAll();
    auto record = std::make_unique<CCachedTexture>();
    record->m_Texture = texture;
    record->m_Format = ChooseFormat(QueryOf(*texture));
    record->m_NaturalSide = static_cast<int32_t>(std::min(texture->GetWidth(), texture->GetHeight()));
    auto surface = m_Allocator->CreateSurface(record->m_Format, record->m_NaturalSide, false, false);
    if (!surface)
        return nullptr;
    record->m_Surfaces.push_back(std::move(surface));
    CCachedTexture* result = record.release();
    m_TextureList.push_back(result);
    texture->SetDeviceTexture(result);
    return result;
}

// Prepares the system copies ahead of drawing without claiming a slot.
CCachedTexture* CFixedTextureCache::EnsureRecord(CTexture* texture)
{
    if (!texture)
        return nullptr;
    if (CCachedTexture* record = RecordOf(texture))
        return record;
    return CreateRecord(texture);
}

// Returns 0 when the texture cannot be drawn with. Repeated requests for the same texture return
// the remembered handle without touching the pools.
uint32_t CFixedTextureCache::GetHandle(CTexture* texture)
{
    if (texture && texture == m_LastTexture)
        return m_LastHandle;
    if (!texture || (texture->GetFlags() & TEXTURE_EMPTY))
        return 0;
    // While this is set, ReleaseSurfaces and ReleaseAll do nothing, so a nested call cannot drop
    // the slots being worked on.
    m_Busy = true;
    CCachedTexture* record = RecordOf(texture);
    if (!record)
        record = CreateRecord(texture);
    TTextureSlot* slot = nullptr;
    if (record) {
        // The wanted side is fixed on the first use in a frame. Changing it later would alter the
        // slot's priority without moving the slot, and the level would no longer be sorted.
        const bool first = record->m_LastUse != m_Frame;
        if (first) {
            record->m_FrameRequested = record->m_Requested;
            record->m_LastUse = m_Frame;
            const auto natural = static_cast<float>(record->m_NaturalSide);
            // A negative request means no preference and gives the natural side; others are held
            // between 1 and that side, so 300 for a natural side of 256 becomes 256.
            record->m_Wanted =
                record->m_FrameRequested < 0.0f ? natural : std::min(std::max(record->m_FrameRequested, 1.0f), natural);
        }
        if (record->IsResident()) {
            slot = GetSlot(record);
            if (slot && !record->IsProcedural() && first) {
                // Repositioning may move or promote the slot, so it is looked up again; a negative
                // result means the pools were rebuilt and the old slot is gone.
                slot = Reposition(record->m_Level, record->m_Index, true) < 0 ? nullptr : GetSlot(record);
            }
        } else {
            slot = MakeResident(record);
        }
    }
    m_Busy = false;
    if (slot && slot->m_Surface) {
        m_LastTexture = texture;
        m_LastHandle = slot->m_Surface->m_Device;
        return m_LastHandle;
    }
    m_LastTexture = nullptr;
    m_LastHandle = 0;
    return 0;
}

// Picks the standard level whose first slot the record should take, or -1 when there is none. It
// starts at the smallest side that covers the wanted one and steps down while the slots there
// matter more.
int32_t CFixedTextureCache::ChooseLevel(CCachedTexture* record)
{
    const auto levels = static_cast<int32_t>(m_Standard.size());
    if (levels == 0)
        return -1;
    const float wanted = std::max(record->m_Wanted, 1.0f);
    int32_t level = FloorLog2(static_cast<uint32_t>(wanted));
    // Rounds up to a covering side: 100 gives level 6 with side 64, which is too small, so level 7
    // with side 128 is used.
    if (static_cast<float>(1 << level) < wanted)
        ++level;
    level = std::min(level, levels - 1);
    if (m_Standard[static_cast<size_t>(level)].empty()) {
        // An empty level is replaced by the next larger one with slots, searched no further than
        // the natural side.
        while ((1 << level) < record->m_NaturalSide && level < levels - 1) {
            ++level;
            if (!m_Standard[static_cast<size_t>(level)].empty())
                break;
        }
        if (m_Standard[static_cast<size_t>(level)].empty())
            return -1;
    }
    // The priority the record would have at this level. For 100 wanted it is 0.78 at side 128 and
    // doubles to 1.56 at side 64, so it gains weight with each step down.
    float a = wanted / static_cast<float>(1 << level);
    for (;;) {
        const TTextureSlot& first = *m_Standard[static_cast<size_t>(level)][0];
        // Twice the record's own value always beats it, so the slot of the last handle is passed
        // over while a smaller level remains.
        const float p = IsMemoHandle(first) ? 2.0f * a : SlotPriority(first);
        if (a > p)
            return level;
        if (level == 0 || m_Standard[static_cast<size_t>(level - 1)].empty()) {
            DebugPrintf("CFixedTextureCache: Warning - lowest level in cache is full!\n");
            return level;
        }
        --level;
        a *= 2.0f;
    }
}

void CFixedTextureCache::Detach(CCachedTexture* record)
{
    // The slot is found through the level and index, so it must be released before they are
    // cleared. It keeps its surface for the next owner.
    if (TTextureSlot* slot = GetSlot(record))
        slot->m_Owner = nullptr;
    record->m_Level = -1;
    record->m_Index = -1;
}

// Gives the slot to the record and fills it. A previous owner just loses its place, and finding it
// a new one is up to the caller. True means that the slot was taken; a failed blit is logged by
// Upload and does not change the result.
bool CFixedTextureCache::Assign(CCachedTexture* record, std::vector<TLevel>& pools, int32_t level, int32_t index)
{
    TTextureSlot& slot = *pools[static_cast<size_t>(level)][static_cast<size_t>(index)];
    if (slot.m_Owner) {
        slot.m_Owner->m_Level = -1;
        slot.m_Owner->m_Index = -1;
        slot.m_Owner = nullptr;
    }
    if (!slot.m_Surface || !(slot.m_Surface->m_Format == record->m_Format)) {
        if (slot.m_Surface)
            m_Allocator->ReleaseSurface(std::move(slot.m_Surface));
        slot.m_Surface = m_Allocator->CreateSurface(record->m_Format, 1 << level, record->m_Surfaces.size() > 1, true);
        if (!slot.m_Surface) {
            // The rebuild destroys every slot, so after false the caller must not use a slot
            // pointer or reference it still holds. The busy flag is lifted because ReleaseSurfaces
            // would otherwise return at once.
            DebugPrintf("Unexpexted error in Surface Recreation! Rebuilding Hardware Cache List!\n");
            m_Busy = false;
            ReleaseSurfaces();
            BuildAll();
            m_Busy = true;
            return false;
        }
    }
    slot.m_Owner = record;
    // The level must be set before the upload, which uses it to choose the first system copy.
    record->m_Level = level;
    record->m_Index = index;
    Upload(slot);
    return true;
}

bool CFixedTextureCache::Upload(TTextureSlot& slot)
{
    CCachedTexture* record = slot.m_Owner;
    if (!record || !slot.m_Surface || record->m_Surfaces.empty())
        return false;
    bool ok = true;
    if (record->IsProcedural()) {
        ok = m_Allocator->Blt(*record->m_Surfaces[0], *slot.m_Surface, 0);
    } else {
        // The system copies run from the natural side down; start at the one of the slot's side.
        const int32_t start = FloorLog2(static_cast<uint32_t>(record->m_NaturalSide)) - record->m_Level;
        const auto count = static_cast<int32_t>(record->m_Surfaces.size());
        // A natural side of 256 in a slot of side 64 starts at copy 8 - 6 = 2, and copy 3 fills
        // surface level 1. It stops at the end of the shorter chain.
        for (int32_t level = 0; ok && level < slot.m_Surface->m_Levels && start >= 0 && start + level < count; ++level)
            ok = m_Allocator->Blt(*record->m_Surfaces[static_cast<size_t>(start + level)], *slot.m_Surface, level);
        ++m_UploadsThisFrame;
    }
    if (!ok)
        DebugPrintf("CFixedTextureCache: Error in surface blt!\n");
    return ok;
}

// Restores the order of a level after one slot's priority changed, and may promote the owner to
// the next larger side. The result is the slot's index in the level where it ended, or -1 when the
// pools were rebuilt.
int32_t CFixedTextureCache::Reposition(int32_t level, int32_t index, bool promotionAllowed)
{
    TLevel& v = m_Standard[static_cast<size_t>(level)];
    auto swapSlots = [&v](size_t a, size_t b) {
        std::swap(v[a], v[b]);
        if (v[a]->m_Owner)
            v[a]->m_Owner->m_Index = static_cast<int32_t>(a);
        if (v[b]->m_Owner)
            v[b]->m_Owner->m_Index = static_cast<int32_t>(b);
    };
    auto i = static_cast<size_t>(index);
    while (i + 1 < v.size() && SlotPriority(*v[i]) > SlotPriority(*v[i + 1])) {
        swapSlots(i, i + 1);
        ++i;
    }
    while (i > 0 && SlotPriority(*v[i]) < SlotPriority(*v[i - 1])) {
        swapSlots(i, i - 1);
        --i;
    }
    // The last slot has the highest priority of its level, so it alone is considered for
    // promotion.
    if (!promotionAllowed || i + 1 != v.size())
        return static_cast<int32_t>(i);
    const float p = SlotPriority(*v[i]);
    // Above 1 means the slot is smaller than the wanted side. Init allows one upgrade per frame,
    // which limits the uploads that promotion causes.
    if (!(p > 1.0f) || m_UpgradesThisFrame >= m_UpgradesPerFrame ||
        level + 1 >= static_cast<int32_t>(m_Standard.size()) || m_Standard[static_cast<size_t>(level + 1)].empty())
        return static_cast<int32_t>(i);
    TTextureSlot& target = *m_Standard[static_cast<size_t>(level + 1)][0];
    // One level up the priority halves, and it must still beat the slot to be taken: 1.6 here
    // becomes 0.8 there, so the target must be below 0.8.
    if (!(2.0f * SlotPriority(target) < p) || IsMemoHandle(target))
        return static_cast<int32_t>(i);
    ++m_UpgradesThisFrame;
    CCachedTexture* promoted = v[i]->m_Owner;
    Detach(promoted);
    CCachedTexture* displaced = target.m_Owner;
    if (displaced && displaced->m_LastUse + m_RecentWindow >= m_Frame) {
        // Detached first so that the target no longer names it as owner; the later Assign to the
        // target would otherwise wipe the place it is given here. The two textures thus trade
        // slots.
        Detach(displaced);
        if (!Assign(displaced, m_Standard, level, static_cast<int32_t>(i)))
            return -1;
    }
    if (!Assign(promoted, m_Standard, level + 1, 0))
        return -1;
    // The vacated slot has a new owner or none, so its place in the order must be found again
    // before the promoted one is handled.
    Reposition(level, static_cast<int32_t>(i), false);
    return Reposition(level + 1, promoted->m_Index, true);
}

// Finds a slot for a record that has none and returns it filled. Procedural records need the level
// of exactly their side, while standard ones may end up at a smaller side.
TTextureSlot* CFixedTextureCache::MakeResident(CCachedTexture* record)
{
    if (!record)
        return nullptr;
    if (!m_Built)
        BuildAll();
    if (record->IsProcedural()) {
        const int32_t level = FloorLog2(static_cast<uint32_t>(std::max(record->m_NaturalSide, 1)));
        if (level >= static_cast<int32_t>(m_Procedural.size()) || m_Procedural[static_cast<size_t>(level)].empty()) {
            DebugPrintf("CFixedTextureCache: Cannot Load Proceedural Texture!\n");
            return nullptr;
        }
        TLevel& v = m_Procedural[static_cast<size_t>(level)];
        size_t pick = v.size();
        // A free slot is preferred. Without one, the owner with the oldest last use loses its slot
        // and is not moved elsewhere.
        for (size_t i = 0; i < v.size() && pick == v.size(); ++i)
            if (!v[i]->m_Owner)
                pick = i;
        if (pick == v.size()) {
            pick = 0;
            for (size_t i = 1; i < v.size(); ++i)
                if (v[i]->m_Owner->m_LastUse < v[pick]->m_Owner->m_LastUse)
                    pick = i;
        }
        TTextureSlot* slot = v[pick].get();
        if (!Assign(record, m_Procedural, level, static_cast<int32_t>(pick)))
            return nullptr;
        return slot;
    }
    int32_t level = ChooseLevel(record);
    if (level < 0)
        return nullptr;
    TTextureSlot* taken = nullptr;
    CCachedTexture* current = record;
    for (;;) {
        // Reordering swaps the owning pointers and not the slots themselves, so this pointer stays
        // valid until the pools are rebuilt.
        TTextureSlot* slot = m_Standard[static_cast<size_t>(level)][0].get();
        CCachedTexture* displaced = slot->m_Owner;
        // Read before Assign clears the owner. With a window of 4, a texture last used in frame 96
        // still counts in frame 100 and is moved down a level instead of dropped.
        const bool counted = displaced && displaced->m_LastUse + m_RecentWindow >= m_Frame;
        if (!Assign(current, m_Standard, level, 0))
            return nullptr;
        Reposition(level, current->m_Index, false);
        // The first slot belongs to the requested record; later rounds only place the textures it
        // pushed down.
        if (!taken)
            taken = slot;
        if (!counted)
            break;
        if (level > 0 && !m_Standard[static_cast<size_t>(level - 1)].empty()) {
            DebugPrintf("Downgrading Texture...");
            current = displaced;
            --level;
            continue;
        }
        // With no smaller level to go to, the displaced texture stays without a slot until it is
        // requested again.
        DebugPrintf("CFixedTextureCache: Not enough small textures!\n");
        break;
    }
    return taken;
}

// Deletes the record, so the caller's pointer is invalid afterwards. The texture itself stays and
// can get a new record later.
void CFixedTextureCache::Evict(CCachedTexture* record)
{
    if (!record)
        return;
    if (m_LastTexture == record->m_Texture) {
        m_LastTexture = nullptr;
        m_LastHandle = 0;
    }
    if (record->IsResident()) {
        const bool standard = !record->IsProcedural();
        // Saved because Detach sets both to -1. The freed slot has priority -1 and is moved to the
        // front, where it is taken next.
        const int32_t level = record->m_Level, index = record->m_Index;
        Detach(record);
        if (standard && level < static_cast<int32_t>(m_Standard.size()) && index < GetSlotCount(level))
            Reposition(level, index, false);
    }
    if (m_Allocator)
        for (auto& s : record->m_Surfaces)
            m_Allocator->ReleaseSurface(std::move(s));
    record->m_Surfaces.clear();
    // The texture may already point to another device texture, which must then be left alone.
    if (record->m_Texture && record->m_Texture->GetDeviceTexture() == record)
        record->m_Texture->SetDeviceTexture(nullptr);
    m_TextureList.remove(record);
    delete record;
}

// Empties the pools but keeps the records, whose places are reset so that they count as not
// resident. Clearing m_Built makes the next request build the pools again.
void CFixedTextureCache::ReleaseSurfaces()
{
    if (m_Busy)
        return;
    m_LastTexture = nullptr;
    m_LastHandle = 0;
    for (std::vector<TLevel>* pools : {&m_Standard, &m_Procedural}) {
        for (TLevel& level : *pools)
            for (auto& slot : level) {
                if (slot->m_Owner) {
                    slot->m_Owner->m_Level = -1;
                    slot->m_Owner->m_Index = -1;
                }
                if (slot->m_Surface && m_Allocator)
                    m_Allocator->ReleaseSurface(std::move(slot->m_Surface));
            }
        pools->clear();
    }
    m_Built = false;
}

void CFixedTextureCache::ReleaseAll()
{
    if (m_Busy)
        return;
    // Dropping the slots first leaves no record resident, so evicting them needs no reordering.
    // Evict removes the record from the list, which is what ends the loop.
    ReleaseSurfaces();
    while (!m_TextureList.empty())
        Evict(m_TextureList.front());
}

// Sends the system copies to the slot again after they changed. A texture without a slot needs
// nothing here, as Assign uploads when it gets one.
void CFixedTextureCache::Reupload(CTexture* texture)
{
    CCachedTexture* record = RecordOf(texture);
    if (TTextureSlot* slot = GetSlot(record))
        Upload(*slot);
}
