// The software mouse cursor: drawn by the game into the back buffer every frame, and between slow frames over the
// last presented frame, composed off screen so that it never flickers.
#pragma once

#include "render/Image.h"
#include "scene/MeshRenderer.h"

#include <cstdint>

class CSpriteSet;
class CSpriteAnim;

// Between frames the cursor is redrawn when the pointer moved and no draw happened for longer than this.
constexpr uint32_t CURSOR_REDRAW_MS = 30;
// The frame the frame loop selects before the ticks of every frame.
constexpr int32_t CURSOR_SHAPE_DEFAULT = 1;
// The cursor art.
constexpr const char* CURSOR_PACK_PATH = "data/ui/global/mousecursor.bin";
constexpr const char* CURSOR_SPRITE_NAME = "mousecursor";

// left, top, right, bottom, all inclusive, in screen-buffer coordinates.
struct TCursorRect
{
    int32_t left = 0, top = 0, right = -1, bottom = -1;
};

class CMouseCursor : public ICursorRedraw
{
public:
    // Creates the pack, loads it and takes the sprite (none when the pack did not load).
    CMouseCursor();
    CMouseCursor(const CMouseCursor&) = delete;
    CMouseCursor& operator=(const CMouseCursor&) = delete;
    ~CMouseCursor();

    // Selects frame n of the cursor sprite (wraps for looping sprites, else clamps).
    void SetShape(int32_t n);
    // Called at the start of every world tick: redraws the cursor between frames when it is due.
    void Update() override;
    // The frame was redrawn, so there is nothing under the old cursor to restore.
    void ClearSaved() { m_SavedBackground = 0; }
    // Draws the cursor into the back buffer (toBackBuffer) or over the presented frame; the draw time, or 0 when
    // nothing could be drawn.
    uint32_t Draw(CMeshRenderer* renderContext, bool toBackBuffer);
    uint32_t TimeSinceDraw() const;

    CSpriteAnim* GetSprite() const { return m_Sprite; }
    CSpriteSet* GetPack() const { return m_Pack; }
    const TCursorRect& GetSavedRect() const { return m_SavedRect; }
    bool HasSavedBackground() const { return m_SavedBackground != 0; }
    // How often the two images were (re)created.
    int32_t GetImageCreations() const { return m_ImageCreations; }

private:
    CSpriteSet* m_Pack = nullptr;
    CSpriteAnim* m_Sprite = nullptr;
    uint8_t m_SavedBackground = 0;
    TCursorRect m_SavedRect;
    uint32_t m_LastDrawTime = 0;
    CImageRef m_SaveUnder;
    CImageRef m_Composite;
    int32_t m_ImageCreations = 0;
};
