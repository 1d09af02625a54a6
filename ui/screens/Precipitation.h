// Falling snow, rain or hail tiled over the whole view while the resort's weather has precipitation, and the small
// pictures a guest's thoughts carry.
#pragma once

#include "world/UISkiActionLayer.h"

#include <cstdint>

class CSpriteAnim;
struct TSurfaceView;

constexpr const char* PRECIPITATION_PACK = "data/ui/global/snow.bin";
constexpr const char* THOUGHT_PACK = "data/ui/thoughts/thoughts.bin";
constexpr int32_t THOUGHT_ICON_COUNT = 8;

// The shared precipitation set, kept from the level start to the world's end.
void LoadPrecipitationSprites();
void UnloadPrecipitationSprites();
// The shared thought set: the pack and its eight icons ("hunger", "anger", "cold", "tired", "pee", "alert",
// "happiness", "thirsty"); an index outside 0..7 or icons not loaded give null.
void LoadThoughtIcons();
void UnloadThoughtIcons();
CSpriteAnim* GetThoughtIcon(int32_t index);

class CPrecipitation : public CUISkiActionLayer
{
public:
    // Kind 0 snow, 1 rain, 2 hail; the offset (x, y) in pixels and the updates it lasts.
    CPrecipitation(int32_t kind, float x, float y, int32_t updates);
    const char* GetName() override { return "CPrecipitation"; }
    void Update(float dt) override;
    void Draw(CMeshRenderer* renderContext, SurfaceInfo** view) override;
    // Tiles the sprite over the window from the offset.
    void DrawTiled(const TSurfaceView& view);

    int32_t GetKind() const { return m_Kind; }
    int32_t GetUpdatesLeft() const { return m_Updates; }
    float m_X = 0.0f, m_Y = 0.0f;

private:
    void TakeKind(int32_t kind);

    int32_t m_Kind = 0;
    int32_t m_Updates = 0;
    float m_Dx = 0.0f, m_Dy = 0.0f;
    CSpriteAnim* m_Sprite = nullptr;
};

// The overlay of a running level: while the resort stats have a precipitation it keeps a CPrecipitation of that
// kind and its remaining updates, moves it every tick and draws it over the view (under the interface).
class CPrecipitationKeeper : public CUISkiActionLayer
{
public:
    CPrecipitationKeeper() = default;
    ~CPrecipitationKeeper() override;
    const char* GetName() override { return "CPrecipitationKeeper"; }
    void Update(float dt) override;
    void Draw(CMeshRenderer* renderContext, SurfaceInfo** view) override;
    const CPrecipitation* GetOverlay() const { return m_Overlay; }

private:
    CPrecipitation* m_Overlay = nullptr;
};
