// The play layer.
#include "play/CorvaneLayer.h"

#include "terrain/SpriteMeshRegistry.h"

#include "core/ByteReader.h"
#include "core/DebugPrintf.h"
#include "core/InputMan.h"
#include "facilities/FacilityFactory.h"
#include "facilities/JumpDefinition.h"
#include "facilities/LiftDefinition.h"
#include "facilities/LiftMeshShapes.h"
#include "facilities/RunMarker.h"
#include "facilities/Structure.h"
#include "facilities/StructureDefinition.h"
#include "people/Skier.h"
#include "platform/Files.h"
#include "platform/Keyboard.h"
#include "terrain/SpriteMeshRegistry.h"
#include "terrain/TerrainEquipment.h"
#include "world/LevelFile.h"
#include "world/ResortStats.h"
#include "world/SaveGame.h"
#include "world/SkiObject.h"
#include "world/SkiWorld.h"

TPlayerSkierCommand ReadPlayerSkierKeys(const CInputMan& keys)
{
    TPlayerSkierCommand command;
    command.steer = (keys.IsKeyDown(VK_LEFT) ? -1.0f : 0.0f) + (keys.IsKeyDown(VK_RIGHT) ? 1.0f : 0.0f);
    command.push = (keys.IsKeyDown(VK_UP) ? 1.0f : 0.0f) + (keys.IsKeyDown(VK_DOWN) ? -1.0f : 0.0f);
    command.trick = keys.IsKeyDown(VK_CONTROL);
    return command;
}

void CCorvaneLayer::Update(float dt)
{
    if (Play().GetControlledGuest() != 0)
        if (CSkier* guest = FindAnySkier(Play().GetControlledGuest()))
            guest->SetPlayerCommand(ReadPlayerSkierKeys(InputOf(GetSkiWorld())));
    CSkiLogicLayer::Update(dt);
}

bool CCorvaneLayer::StartNewResort(int32_t size, const std::vector<double>& heights)
{
    SetFreeEditing(false);
    GetStats()->LoadLevelSettings();
    if (!SetHeightGrid(size, size, heights))
        return false;
    BuildTerrain(false);
    RebuildCellMarks();
    BuildQuadTree();
    Play().m_View.m_ShowGrid = false;
    SetMode(MODE_DEFAULT);
    return true;
}

bool CCorvaneLayer::StartLevel(bool fromFile, bool challenge, const std::string& name, int32_t size)
{
    PrepareLevelStart(false);
    GetStats()->LoadLevelSettings();
    // The definition loaders register their meshes with the level's fresh sprite mesh registry, whose sprite files
    // the level load then reads at once.
    SetSpriteMeshRegistry(std::make_unique<CSpriteMeshRegistry>());
    // The lift types of the level (their per-day rates need the tuning just read) and their saved-game records.
    LoadLiftDefinitions(this, GetSkiWorld() ? GetSkiWorld()->GetResourceLibrary() : nullptr);
    LoadStructureDefinitions(this);
    CTerrainEquipment::LoadMeshes(this);
    LoadRunMarkerDefinitions(this);
    LoadJumpDefinitions(this);
    // Before the level is read: saved objects find their types, and the level load reads the types' sprites.
    LoadSceneryObjectTypes(this);
    InstallFacilityFactory();
    SetLiftShapeSource(MakeMeshFileShapeSource("data/scenery/lifts"));
    // The people meshes and the guest tuning, read again at every level start.
    LoadSkierMeshes(this);
    const bool loaded = challenge || fromFile ? LoadLevelFromFile(name) : StartFromHeightMap(name);
    if (!loaded)
        return false;
    Play().m_ViewDirection &= 3;
    RebuildCellMarks();
    BuildQuadTree();
    SizeOctreeToTerrain();
    if (GetSkiWorld())
        GetSkiWorld()->RefreshCamera();
    Play().m_View.m_ShowGrid = false;
    CreateHUD();
    SetMode(MODE_DEFAULT);
    if (LevelScreens().createMinimap)
        LevelScreens().createMinimap(*this);
    if (!challenge) {
        for (int32_t i = 0; i < FREE_PLAY_SASQUATCHES; ++i)
            SpawnSasquatch();
        for (int32_t i = 0; i < FREE_PLAY_RAMS; ++i)
            SpawnRam();
    }
    // A level starts with no menu open, whatever the menus before it left behind.
    MenuOpenFlag = 0;
    SetLevelStarted(true);
    return true;
}

bool CCorvaneLayer::LoadFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes, MAX_GAME_FILE_BYTES)) {
        DebugPrintf("Error Loading File: '%s' - Check Path and File Exists!\n", path.c_str());
        return false;
    }
    CByteReader header(bytes);
    TFileHeader fields;
    bool loaded = false;
    if (CLevelFile::ReadHeader(header, fields)) {
        CByteReader file(bytes);
        loaded = fields.kind == FILE_KIND_SAVED_GAME ? CSaveGame::Read(*this, file)
                                                     : CLevelFile::Read(*this, file, MAX_PLAY_LEVEL_VERSION, true);
    }
    if (!loaded)
        DebugPrintf("CCorvaneLayer::LoadFile: '%s' could not be loaded; the resort is unchanged\n", path.c_str());
    return loaded;
}

bool CCorvaneLayer::SaveFile(const std::string& name) { return CSaveGame::SaveFile(*this, name); }

int32_t CCorvaneLayer::CountMarketingStructures() const
{
    int32_t count = 0;
    for (const CStructure* s : AllStructures())
        // Only this resort's: while a saved game loads, the one it replaces still exists.
        if (s->m_Layer == this && s->m_Definition.m_Type == STRUCTURE_MARKETING && !s->IsRemoved() &&
            FindElement(s->GetElementId()) == s)
            ++count;
    return count;
}
