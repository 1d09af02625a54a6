// A playing instance of one sprite of an art pack: position and motion, frame and frame time, clip rectangle.
#pragma once

#include "render/Image.h"

#include <cstdint>
#include <string>

class CSpriteSet;
struct TArtFrame;
struct TArtSprite;

// left, top inclusive; right, bottom exclusive.
struct TSpriteRect
{
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The default clip rectangle: everything.
constexpr int32_t SPRITE_CLIP_UNLIMITED = 1000000;

class CSpriteAnim
{
public:
    CSpriteAnim(CSpriteSet* set, int32_t spriteIndex);

    // n at or above the frame count becomes 0 when looping, else the last frame; below 0 the last frame when
    // looping, else 0.
    void SetFrame(int32_t n);
    void NextFrame() { SetFrame(m_FrameIndex + 1); }
    void PrevFrame() { SetFrame(m_FrameIndex - 1); }
    // Advances the frame time by dt x speed over the frame durations, then the motion.
    void Animate(float dt);
    // Size of the image of the current frame's first part (the whole image); 0 without parts.
    int32_t GetWidth() const;
    int32_t GetHeight() const;
    // The first part's offsets when the current frame has exactly one part, else 0.
    int32_t GetOffsetX() const;
    int32_t GetOffsetY() const;
    TSpriteRect GetRect() const;
    // Draws the current frame at the sprite position + (ox, oy), doubled when asked; false when invisible or
    // without a frame.
    bool Draw(const TSurfaceView& view, int32_t ox, int32_t oy, bool doubleSize);
    bool DrawAtPosition(const TSurfaceView& view) { return Draw(view, 0, 0, false); }
    // Draws every part into another image; no clip rectangle applies.
    void DrawToImage(CImageRef target, bool doubleSize);
    bool HitTest(float px, float py) const;

    int32_t GetFrameCount() const;
    const TArtFrame* GetCurrentFrame() const;
    const std::string& GetName() const;
    CSpriteSet* GetSet() const { return m_Set; }
    // Called by the set after it swapped in a re-read pack: finds the sprite again and keeps the frame in range.
    void Repoint();

    int32_t m_FrameIndex = 0;
    float m_FrameTime = 0.0f;
    float m_Speed = 1.0f;
    float m_X = 0.0f, m_Y = 0.0f;
    float m_XVelocity = 0.0f, m_YVelocity = 0.0f;
    float m_XAcceleration = 0.0f, m_YAcceleration = 0.0f;
    bool m_Loop = true;
    bool m_Visible = true;
    bool m_Animating = true;
    TSpriteRect m_Clip{0, 0, SPRITE_CLIP_UNLIMITED, SPRITE_CLIP_UNLIMITED};

private:
    const TArtSprite* GetSprite() const;
    float FrameDuration(int32_t index) const;

    CSpriteSet* m_Set;
    int32_t m_SpriteIndex;
    std::string m_Name;
};
