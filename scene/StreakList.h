// Streaks: textured bands that move and fade over their life, drawn beside the puffs.
#pragma once

#include "core/Vector3.h"

#include <cstdint>
#include <vector>

// Holds moving textured bands by value: Add stores a copy, Update ages it and Render draws it
// until its life runs out.
class CMeshRenderer;
class CTexture;

constexpr int32_t STREAK_MIN_CAPACITY = 20;
constexpr int32_t STREAK_MAX_CAPACITY = 200;

struct TStreak
{
    // Not owned: the list never releases it, so the texture must outlive the streak.
    CTexture* m_Texture = nullptr;
    TVector3 m_Position;
    TVector3 m_Velocity;
    TVector3 m_LengthAxis;
    TVector3 m_WidthAxis;
    float m_StartSize[2] = {}; // width, length
    float m_EndSize[2] = {};
    uint32_t m_StartColor = 0xFFFFFFFFu;
    uint32_t m_EndColor = 0xFFFFFFFFu;
    float m_Life = 0.0f;
    // Must be one over the starting m_Life. Left at 0, the streak is drawn with its end size and
    // colour throughout.
    float m_InvLife = 0.0f;
    bool m_ViewSpace = false;
};

class CStreakList
{
public:
    void SetDetail(float detail);
    // Does not test m_Capacity; a caller that wants the limit has to compare GetCount with
    // GetCapacity.
    void Add(const TStreak& streak) { m_Streaks.push_back(streak); }
    void Update(float dt);
    void Render(CMeshRenderer* context);
    size_t GetCount() const { return m_Streaks.size(); }
    int32_t GetCapacity() const { return m_Capacity; }

private:
    std::vector<TStreak> m_Streaks;
    int32_t m_Capacity = STREAK_MAX_CAPACITY;
};
