// A default level started from the game folder finds every mesh its tables name: the resource library's walk of
// the data folders holds them all, and the buildings' looks have baked sprites for the map and the build menus.
#include "facilities/StructureDefinition.h"
#include "play/CorvaneLayer.h"
#include "terrain/SpriteCachedMesh.h"

#include "tests/e2e/GameFolderView.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class LevelResourcesTest : public e2e::TGameFolderViewTest
{};

TEST_F(LevelResourcesTest, EveryMeshTheTablesNameResolvesAndEveryBuildingLookHasSprites)
{
    auto* layer = new CCorvaneLayer(m_World);
    const std::string path = std::string(VALMORA_TEST_GAME_DIR) + "/data/levels/Gentle Valley.lev";
    ASSERT_TRUE(m_World->BeginLevel(layer, true, false, path, 0)) << m_World->GetLevelError();
    Frames(2);
    size_t at = 0;
    for (size_t end = m_Log.find('\n'); end != std::string::npos; at = end + 1, end = m_Log.find('\n', at)) {
        const std::string line = m_Log.substr(at, end - at);
        EXPECT_EQ(line.find("Is a bogus name"), std::string::npos) << line;
    }
    ASSERT_FALSE(AllStructureDefinitions().empty());
    for (const TStructureDefinition* d : AllStructureDefinitions())
        for (int32_t slot = 0; slot < STRUCTURE_MESH_COUNT; ++slot) {
            const CSpriteCachedMesh* mesh = d->m_SpriteMeshes[static_cast<size_t>(slot)];
            ASSERT_NE(mesh, nullptr) << d->m_Name << " " << STRUCTURE_MESH_KEYS[slot];
            EXPECT_TRUE(mesh->HasFrameIndex()) << d->m_Name << " " << STRUCTURE_MESH_KEYS[slot];
        }
    m_World->UnloadLogicLayer();
    Frames(1);
}

} // namespace
