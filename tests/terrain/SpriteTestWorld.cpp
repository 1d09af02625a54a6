// The sprite test world's play layer: made and deleted here, so the sprite tests need the model's header alone.
#include "tests/terrain/SpriteTestWorld.h"

#include "play/CorvaneLayer.h"

// Sets up and takes down a ski world that works on its own scratch folder. The constructor saves
// the current directory and screen depth, fills the folder, makes it current, and then joins
// library, world and play layer. The destructor undoes this in reverse, so both process-wide
// settings come back. StartResort must run before a test relies on a resort's terrain.
CSpriteTestWorld::CSpriteTestWorld(bool makeSpriteFolder)
{
    m_PreviousDir = GetCurrentDir();
    m_PreviousDepth = g_ScreenDepth;
    namespace fs = std::filesystem;
    const fs::path meshes = fs::path(VALMORA_SPRITE_TEST_GAME_DIR) / "data" / "meshes";
    fs::create_directories(m_Folder / "data/scenery/test");
    // Both folders are flattened into one, so a structure mesh replaces an earlier one of the same
    // file name.
    for (const fs::path& folder : {meshes, fs::path(VALMORA_SPRITE_TEST_GAME_DIR) / "data/scenery/structures"})
        for (const auto& entry : fs::directory_iterator(folder))
            fs::copy_file(entry.path(), fs::path(m_Folder / "data/scenery/test") / entry.path().filename(),
                          fs::copy_options::overwrite_existing);
    fs::copy_file(meshes / "lodge.mesh", fs::path(m_Folder / "bare.mesh"));
    if (makeSpriteFolder)
        fs::create_directories(m_Folder / "generatedsprites");
    SetCurrentDir(m_Folder.Path());
    // The software back end's 5-5-5 frame.
    g_ScreenDepth = 15;
    m_Library.SetLoader(RESOURCE_MESH, &m_Loader);
    m_World = std::make_unique<CSkiWorld>(nullptr, nullptr);
    m_World->SetResourceLibrary(&m_Library);
    m_Layer = new CCorvaneLayer(m_World.get());
    m_World->SetLogicLayer(m_Layer);
    for (const char* name : {"lodge", "tree", "skier", "lifttower"})
        m_Library.Add(("data/scenery/test/" + std::string(name) + ".mesh").c_str());
    m_Library.Add("bare.mesh");
}

CSpriteTestWorld::~CSpriteTestWorld()
{
    // The world lets go of the layer before it is deleted, so it never holds a dangling pointer.
    m_World->SetLogicLayer(nullptr);
    delete m_Layer;
    m_World.reset();
    m_Library.UnloadAll();
    // The scratch folder is a member, destroyed after this body, when it is no longer the current
    // directory.
    SetCurrentDir(m_PreviousDir);
    g_ScreenDepth = m_PreviousDepth;
}

CResortModel& CSpriteTestWorld::Layer() { return *m_Layer; }

bool CSpriteTestWorld::StartResort(int32_t size, const std::vector<double>& heights)
{
    return m_Layer->StartNewResort(size, heights);
}
