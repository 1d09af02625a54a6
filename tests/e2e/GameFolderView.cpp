// The game folder view's level start: the play layer is made here, so a view test needs the model's header alone.
#include "tests/e2e/GameFolderView.h"

#include "play/CorvaneLayer.h"

namespace e2e {

CResortModel* TGameFolderViewTest::StartPlayLevel(const std::string& levelName)
{
    m_StartedLayer = nullptr;
    for (CGameActionLayer* layer : m_World->GetLayers())
        layer->m_Flags |= OBJECT_PENDING_DELETE;
    auto* layer = new CCorvaneLayer(m_World);
    // The start screens seed the generator from the clock once the layer is made (the fake clock here).
    GameSeedRand(PlatformTimeMs());
    const std::string path = std::string(VALMORA_TEST_GAME_DIR) + "/data/levels/" + levelName;
    if (!m_World->BeginLevel(layer, true, false, path, 0)) {
        ADD_FAILURE() << path << ": " << m_World->GetLevelError();
        return nullptr;
    }
    // No heads-up display, but the level's cash signs float as in a game (the display's event keeper).
    m_World->InsertLayerAtBottom(new CLevelEventKeeper());
    m_StartedLayer = layer;
    return layer;
}

void TGameFolderViewTest::RunUntilPhase(CCorvaneLayer& layer, int32_t phase)
{
    for (int32_t tick = 0; tick < 20000 && layer.GetDayPhase() != phase; ++tick)
        layer.UpdateDayPhase();
    ASSERT_EQ(layer.GetDayPhase(), phase);
}

} // namespace e2e
