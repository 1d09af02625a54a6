// A decal: strips of points inside faces of one mesh instance, drawn over the faces by the render context; and the
// engine-wide decal records with their reference counter.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CMeshInstance;
class CTexture;

struct TDecalStrip
{
    int32_t m_Face = 0;
    int32_t m_First = 0;
    int32_t m_End = 0;
};

struct TDecalPoint
{
    float s = 0.0f; // position inside the face
    float t = 0.0f;
    float u = 0.0f; // texture coordinates
    float v = 0.0f;
    uint32_t m_Color = 0xFFFFFFFFu;
};

class CMeshDecal
{
public:
    CMeshInstance* m_Instance = nullptr;
    CTexture* m_Texture = nullptr;
    float m_Coverage = 1.0f;
    // 0: the face colour modulated by the points' colours; 1: the points' colours alone.
    float m_Blend = 0.0f;
    int32_t m_StartFrame = -1;
    bool m_OwnedByInstance = false;
    std::vector<TDecalStrip> m_Strips;
    std::vector<TDecalPoint> m_Points;
    // Counters of whoever grows the decal.
    int32_t m_FrameIndex = -1;
    int32_t m_StripPosition = 0;
    int32_t m_PointPosition = 0;
    int32_t m_StripStart = 0;
    int32_t m_PointStart = 0;
    uint32_t m_State[4] = {0, 0, 0, 0};
    int32_t m_Count = 0;

    CMeshDecal() = default;
    CMeshDecal(const CMeshDecal&) = delete;
    CMeshDecal& operator=(const CMeshDecal&) = delete;
    virtual ~CMeshDecal();

    // Links the decal to an instance (leaving any earlier one).
    void Attach(CMeshInstance* instance, bool ownedByInstance);
    void Detach();
    int GetFadeAlpha() const;
};

// A record kept alive until exit for the decals.
class CDecalRecord
{
public:
    virtual ~CDecalRecord() = default;
};

std::vector<std::unique_ptr<CDecalRecord>>& GetDecalRecords();
// Compared with a decal's start frame by the fade; starts at 0.
int32_t& DecalReferenceCounter();
