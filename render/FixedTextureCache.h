// The hardware back end's texture cache: fixed pools of square device textures per power-of-two side, carved once
// from the texture memory, and per frame the choice of which textures occupy them at which mip level, from their
// size on screen and how recently they were used.
#pragma once

#include "render/CachedTexture.h"
#include "render/TextureSurfaceAllocator.h"

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

class CTexture;

// One pool entry.
struct TTextureSlot
{
    std::unique_ptr<CTextureSurface> m_Surface;
    CCachedTexture* m_Owner = nullptr;
    float m_InvSide = 1.0f;
};

// What format scoring reads of a texture.
struct TTextureFormatQuery
{
    uint32_t bytesPerPixel = 0;
    uint32_t redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;
    uint32_t flags = 0;
};

class CFixedTextureCache
{
public:
    CFixedTextureCache() = default;
    ~CFixedTextureCache();
    CFixedTextureCache(const CFixedTextureCache&) = delete;
    CFixedTextureCache& operator=(const CFixedTextureCache&) = delete;

    void Init(ITextureSurfaceAllocator* allocator, bool hardware, uint32_t minTotal, uint32_t maxTotal,
              const std::vector<float>& ratios, const std::vector<int32_t>& proceduralCounts, bool alpha4444);
    void Configure(uint32_t minTotal, uint32_t maxTotal, const std::vector<float>& ratios,
                   const std::vector<int32_t>& proceduralCounts);
    void BuildAll();
    void BeginFrame(uint32_t frame);
    // The device texture to draw the texture with this time; 0 draws untextured.
    uint32_t GetHandle(CTexture* texture);
    CCachedTexture* EnsureRecord(CTexture* texture);
    CCachedTexture* CreateProceduralRecord(CTexture* texture);
    TTextureSlot* MakeResident(CCachedTexture* record);
    TTextureSlot* GetSlot(CCachedTexture* record);
    void Evict(CCachedTexture* record);
    void ReleaseAll();
    void ReleaseSurfaces();
    void Reupload(CTexture* texture);

    static int32_t ScoreFormat(const TTextureFormatQuery& texture, const TTexturePixelFormat& format);
    static TTextureFormatQuery QueryOf(const CTexture& texture);

    // Inspection (tests, the cache report).
    bool IsBuilt() const { return m_Built; }
    int32_t GetLevelCount() const { return static_cast<int32_t>(m_Standard.size()); }
    int32_t GetSlotCount(int32_t level) const;
    int32_t GetProceduralSlotCount(int32_t level) const;
    const TTextureSlot* GetStandardSlot(int32_t level, int32_t index) const;
    float SlotPriority(const TTextureSlot& slot) const;
    const std::list<CCachedTexture*>& GetTextureList() const { return m_TextureList; }
    const TTexturePixelFormat& GetPoolFormat() const { return m_PoolFormat; }
    uint32_t GetUploadsThisFrame() const { return m_UploadsThisFrame; }
    uint32_t GetUpgradesThisFrame() const { return m_UpgradesThisFrame; }
    static CCachedTexture* RecordOf(CTexture* texture);

private:
    using TLevel = std::vector<std::unique_ptr<TTextureSlot>>;

    TTexturePixelFormat ChooseFormat(const TTextureFormatQuery& query) const;
    void BuildPools();
    void BuildProceduralPools();
    CCachedTexture* CreateRecord(CTexture* texture);
    bool CopyToSurface(CTextureSurface& surface, const CTexture& texture, const TTexturePixelFormat& format);
    int32_t ChooseLevel(CCachedTexture* record);
    bool Assign(CCachedTexture* record, std::vector<TLevel>& pools, int32_t level, int32_t index);
    void Detach(CCachedTexture* record);
    bool Upload(TTextureSlot& slot);
    // Returns the slot's index after moving; -1 when a promotion failed.
    int32_t Reposition(int32_t level, int32_t index, bool promotionAllowed);
    std::vector<TLevel>& PoolsOf(const CCachedTexture* record);
    bool IsMemoHandle(const TTextureSlot& slot) const;

    ITextureSurfaceAllocator* m_Allocator = nullptr;
    bool m_Hardware = true;
    std::vector<TTexturePixelFormat> m_Formats;
    TTexturePixelFormat m_PoolFormat;
    std::vector<TLevel> m_Standard;
    std::vector<TLevel> m_Procedural;
    bool m_Built = false;
    uint32_t m_MinTotal = 0;
    uint32_t m_MaxTotal = 0;
    std::vector<float> m_Ratios;
    std::vector<int32_t> m_ProceduralCounts;
    std::list<CCachedTexture*> m_TextureList;
    int64_t m_Frame = 0;
    int64_t m_StaleThreshold = -4;
    CTexture* m_LastTexture = nullptr;
    uint32_t m_LastHandle = 0;
    int64_t m_RecentWindow = 4;
    uint32_t m_FramesCounted = 0;
    uint32_t m_UploadsThisFrame = 0;
    uint64_t m_TotalUploads = 0;
    uint32_t m_UpgradesThisFrame = 0;
    uint32_t m_UpgradesPerFrame = 1;
    bool m_Busy = false;
    bool m_Alpha4444 = false;
};
