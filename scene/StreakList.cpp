// The streak list.
#include "scene/StreakList.h"

#include "scene/MeshRenderer.h"

#include <algorithm>
#include <cmath>

// Moves and ages a list of streaks, drops those whose life has run out and draws the rest. Size
// and colour are not stored per step: Render derives them from the life that is left, so Update
// has only life and position to change.
void CStreakList::SetDetail(float detail)
{
    // The clamp keeps the result between the two limits: a detail of 0.5 gives 20 + 180 x 0.5 =
    // 110.
    m_Capacity =
        STREAK_MIN_CAPACITY + static_cast<int32_t>(static_cast<float>(STREAK_MAX_CAPACITY - STREAK_MIN_CAPACITY) *
                                                   std::clamp(detail, 0.0f, 1.0f));
}

void CStreakList::Update(float dt)
{
    for (TStreak& s : m_Streaks) {
        s.m_Life -= dt;
        s.m_Position += s.m_Velocity * dt;
    }
    // A life of exactly 0 is dropped too. Survivors keep their order, and so their drawing order.
    m_Streaks.erase(
        std::remove_if(m_Streaks.begin(), m_Streaks.end(), [](const TStreak& s) { return s.m_Life <= 0.0f; }),
        m_Streaks.end());
}

void CStreakList::Render(CMeshRenderer* context)
{
    for (const TStreak& s : m_Streaks) {
        // Age runs from 0 to 1: with 0.5 left of a life of 2, it is 1 - 0.5 x 0.5 = 0.75.
        const float age = 1.0f - s.m_Life * s.m_InvLife;
        const float width = s.m_StartSize[0] + (s.m_EndSize[0] - s.m_StartSize[0]) * age;
        const float length = s.m_StartSize[1] + (s.m_EndSize[1] - s.m_StartSize[1]) * age;
        uint32_t color = 0;
        // Blends the four colour bytes separately. From 255 to 0 at age 0.3 the step is -76.5, cut
        // to -76, which gives 179. The clamp comes before the cast because converting a negative
        // float to unsigned is undefined.
        for (int shift = 0; shift < 32; shift += 8) {
            const float a = static_cast<float>((s.m_StartColor >> shift) & 0xFF);
            const float b = static_cast<float>((s.m_EndColor >> shift) & 0xFF);
            const float v = a + std::trunc((b - a) * age);
            color |= (v > 0.0f ? (v < 255.0f ? static_cast<uint32_t>(v) : 255u) : 0u) << shift;
        }
        if (s.m_ViewSpace)
            context->DrawViewQuad(s.m_Position, s.m_WidthAxis * width, s.m_LengthAxis * length, s.m_Texture, color);
        else
            context->DrawBeam(s.m_Position + s.m_LengthAxis * length, s.m_WidthAxis * width, s.m_LengthAxis * length,
                              s.m_Texture, color);
    }
}
