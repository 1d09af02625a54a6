// The precipitation overlay and the thought icons.
#include "ui/screens/Precipitation.h"

#include "core/DebugPrintf.h"
#include "hub/GameWorld.h"
#include "render/Image.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "world/ResortModel.h"
#include "world/ResortStats.h"
#include "world/SkiWorld.h"

#include <array>
#include <cmath>
#include <memory>

namespace {

// Draws precipitation by tiling one sprite over the window and shifting its offset on each update,
// and hands out thought icons from a second shared sprite set. CPrecipitationKeeper reads the
// resort stats and creates, replaces or deletes its CPrecipitation to match them. The overlay
// takes its sprite from the shared set in its constructor, so that set must be loaded before. The
// keeper then steps the overlay itself and draws it through DrawTiled. Once the level has ended,
// neither class moves anything.
std::unique_ptr<CSpriteSet> g_PrecipitationSet;
std::unique_ptr<CSpriteSet> g_ThoughtSet;
std::array<CSpriteAnim*, THOUGHT_ICON_COUNT> g_ThoughtIcons{};

struct TPrecipitationKind
{
    // The sprite's name in the pack and the pixels it moves per update; the position in KINDS is
    // the kind number.
    const char* sprite;
    float dx, dy;
};
constexpr TPrecipitationKind KINDS[] = {{"snow", 0.3f, 1.0f}, {"rain", 1.0f, 4.0f}, {"hail", 0.6f, 5.0f}};
constexpr const char* THOUGHT_SPRITES[THOUGHT_ICON_COUNT] = {"hunger", "anger", "cold",      "tired",
                                                             "pee",    "alert", "happiness", "thirsty"};

CResortModel* Logic()
{
    auto* world = dynamic_cast<CSkiWorld*>(GetGameWorld());
    return world ? world->GetResortModel() : nullptr;
}

} // namespace

void LoadPrecipitationSprites()
{
    if (g_PrecipitationSet)
        return;
    g_PrecipitationSet = std::make_unique<CSpriteSet>();
    if (!g_PrecipitationSet->Load(PRECIPITATION_PACK))
        DebugPrintf("LoadPrecipitationSprites: cannot load '%s'\n", PRECIPITATION_PACK);
}

void UnloadPrecipitationSprites() { g_PrecipitationSet.reset(); }

void LoadThoughtIcons()
{
    // Unloading first lets a repeated call start from an empty table instead of keeping icons of
    // the old set.
    UnloadThoughtIcons();
    g_ThoughtSet = std::make_unique<CSpriteSet>();
    if (!g_ThoughtSet->Load(THOUGHT_PACK))
        DebugPrintf("LoadThoughtIcons: cannot load '%s'\n", THOUGHT_PACK);
    for (int32_t i = 0; i < THOUGHT_ICON_COUNT; ++i)
        g_ThoughtIcons[static_cast<size_t>(i)] = g_ThoughtSet->CreateSprite(THOUGHT_SPRITES[i]);
}

void UnloadThoughtIcons()
{
    // The icon pointers are cleared along with the set, so GetThoughtIcon gives null afterwards.
    g_ThoughtIcons.fill(nullptr);
    g_ThoughtSet.reset();
}

CSpriteAnim* GetThoughtIcon(int32_t index)
{
    if (index < 0 || index >= THOUGHT_ICON_COUNT)
        return nullptr;
    return g_ThoughtIcons[static_cast<size_t>(index)];
}

CPrecipitation::CPrecipitation(int32_t kind, float x, float y, int32_t updates) : m_X(x), m_Y(y), m_Updates(updates)
{
    TakeKind(kind);
}

void CPrecipitation::TakeKind(int32_t kind)
{
    m_Kind = kind;
    // A kind outside the table leaves the sprite null, and the next Update then marks the overlay
    // for deletion.
    m_Sprite = nullptr;
    if (kind < 0 || kind >= static_cast<int32_t>(std::size(KINDS)))
        return;
    m_Dx = KINDS[kind].dx;
    m_Dy = KINDS[kind].dy;
    if (g_PrecipitationSet)
        m_Sprite = g_PrecipitationSet->CreateSprite(KINDS[kind].sprite);
}

void CPrecipitation::Update(float dt)
{
    if (m_Flags & OBJECT_PENDING_DELETE)
        return;
    if (CResortModel* layer = Logic(); layer && layer->IsLevelEnded())
        return;
    --m_Updates;
    if (m_Updates > 0 && m_Sprite) {
        m_Sprite->SetFrame(0);
        m_X += m_Dx;
        m_Y += m_Dy;
        // Wraps back by one whole tile, which looks the same on screen. With rain and a tile 64
        // high, the offset goes from -64 to 0 in 16 updates of 4 and returns to -64. Staying at or
        // below zero keeps the top and left edges covered.
        if (m_Y >= 0.0f)
            m_Y = -static_cast<float>(m_Sprite->GetHeight());
        if (m_X >= 0.0f)
            m_X = -static_cast<float>(m_Sprite->GetWidth());
        return;
    }
    // Over: the simulation has made its avalanche check (it runs headless too).
    m_Flags |= OBJECT_PENDING_DELETE;
}

void CPrecipitation::DrawTiled(const TSurfaceView& view)
{
    if (!m_Sprite)
        return;
    m_Sprite->SetFrame(0);
    const int32_t w = m_Sprite->GetWidth(), h = m_Sprite->GetHeight();
    // An empty sprite would make the loops below step by zero and never end.
    if (w <= 0 || h <= 0)
        return;
    CGameWorld* world = GetGameWorld();
    const int32_t width = world ? world->GetClientWidth() : view.width;
    const int32_t height = world ? world->GetClientHeight() : view.height;
    // Starts at the offset, usually off screen: from -30 with a tile 64 wide, a window of 100 gets
    // columns at -30, 34 and 98.
    for (int32_t x = static_cast<int32_t>(m_X); x < width; x += w)
        for (int32_t y = static_cast<int32_t>(m_Y); y < height; y += h)
            m_Sprite->Draw(view, x, y, false);
}

void CPrecipitation::Draw(CMeshRenderer* renderContext, SurfaceInfo** view)
{
    TSurfaceView surface;
    if (BeginDraw(renderContext, view, surface))
        DrawTiled(surface);
}

CPrecipitationKeeper::~CPrecipitationKeeper() { delete m_Overlay; }

void CPrecipitationKeeper::Update(float dt)
{
    CResortModel* layer = Logic();
    if (!layer || layer->IsLevelEnded())
        return;
    const CResortStats* stats = layer->GetStats();
    const bool running = stats && stats->m_PrecipitationRunning && stats->m_PrecipitationKind != PRECIPITATION_NONE;
    if (!running) {
        delete m_Overlay;
        m_Overlay = nullptr;
        return;
    }
    if (!m_Overlay || m_Overlay->GetKind() != stats->m_PrecipitationKind ||
        (m_Overlay->m_Flags & OBJECT_PENDING_DELETE)) {
        LoadPrecipitationSprites();
        delete m_Overlay;
        // The extra update makes up for the Update call just below, which counts down at once:
        // with 50 left in the stats the overlay starts at 51 and stands at 50 after this tick.
        m_Overlay = new CPrecipitation(stats->m_PrecipitationKind, 0.0f, 0.0f, stats->m_PrecipitationUpdates + 1);
    }
    m_Overlay->Update(dt);
}

void CPrecipitationKeeper::Draw(CMeshRenderer* renderContext, SurfaceInfo** view)
{
    if (!m_Overlay || (m_Overlay->m_Flags & OBJECT_PENDING_DELETE))
        return;
    TSurfaceView surface;
    if (BeginDraw(renderContext, view, surface))
        m_Overlay->DrawTiled(surface);
}
