// The hardware back end's device texture: the system-memory copies of a texture's mip levels and where the
// texture cache keeps it.
#pragma once

#include "render/DDTexture.h"
#include "render/TextureSurfaceAllocator.h"

#include <cstdint>
#include <memory>
#include <vector>

class CTexture;

class CCachedTexture : public CDDTexture
{
public:
    CTexture* m_Texture = nullptr;
    TTexturePixelFormat m_Format;
    // Largest first, each half the side of the one before; one surface: served from the procedural pools.
    std::vector<std::unique_ptr<CTextureSurface>> m_Surfaces;
    int32_t m_Level = -1;
    int32_t m_Index = -1;
    int32_t m_NaturalSide = 0;
    int64_t m_LastUse = -1000;
    float m_Importance = 1.0f;
    float m_Requested = -1.0f;      // the largest on-screen size ever reported
    float m_FrameRequested = -1.0f; // the requested size at the first use this frame
    float m_Wanted = 0.0f;

    bool IsProcedural() const { return m_Surfaces.size() < 2; }
    bool IsResident() const { return m_Level >= 0; }

    void GetTexelColor(uint8_t* outBgra, float u, float v) override;
    void SetImportance(float importance) override { m_Importance = importance; }
    void RequestScreenSize(float pixels) override;
};
