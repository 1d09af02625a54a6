// A ski world with a resource library over a scratch folder that is the current directory while the test runs: the
// data set's meshes copied under data/scenery/test/, and generatedsprites/ for the sprite files the tests write.
#pragma once

#include "core/ResourceLibrary.h"
#include "physics/MeshResourceLoader.h"
#include "platform/Files.h"
#include "play/CorvaneLayer.h"
#include "render/SurfaceInfo.h"
#include "tests/TestScratchDir.h"
#include "world/SkiWorld.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class CSpriteTestWorld
{
public:
    explicit CSpriteTestWorld(bool makeSpriteFolder = true)
    {
        m_PreviousDir = GetCurrentDir();
        m_PreviousDepth = g_ScreenDepth;
        namespace fs = std::filesystem;
        const fs::path meshes = fs::path(VALMORA_SPRITE_TEST_GAME_DIR) / "data" / "meshes";
        fs::create_directories(m_Folder / "data/scenery/test");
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
    ~CSpriteTestWorld()
    {
        m_World->SetLogicLayer(nullptr);
        delete m_Layer;
        m_World.reset();
        m_Library.UnloadAll();
        SetCurrentDir(m_PreviousDir);
        g_ScreenDepth = m_PreviousDepth;
    }
    CSpriteTestWorld(const CSpriteTestWorld&) = delete;
    CSpriteTestWorld& operator=(const CSpriteTestWorld&) = delete;

    CSkiWorld& World() { return *m_World; }
    CCorvaneLayer& Layer() { return *m_Layer; }
    CResourceLibrary& Library() { return m_Library; }
    const CScratchDir& Folder() const { return m_Folder; }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        WriteFileAtomic(m_Folder / name, bytes.data(), bytes.size());
    }

private:
    CScratchDir m_Folder{"sprites"};
    std::string m_PreviousDir;
    int32_t m_PreviousDepth = 15;
    CMeshResourceLoader m_Loader;
    CResourceLibrary m_Library;
    std::unique_ptr<CSkiWorld> m_World;
    CCorvaneLayer* m_Layer = nullptr;
};

// A 16-bit surface with its own depth buffer.
struct TSpriteTestSurface
{
    int32_t width, height;
    std::vector<uint16_t> pixels;
    std::vector<uint16_t> depth;
    SurfaceInfo info;

    TSpriteTestSurface(int32_t w, int32_t h, uint16_t fill = 0x7FFF)
        : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill), depth(static_cast<size_t>(w) * h, 0xFFFF)
    {
        info.pixels = pixels.data();
        info.width = static_cast<uint32_t>(w);
        info.height = static_cast<uint32_t>(h);
        info.pitch = w * 2;
        info.bytesPerPixel = 2;
        info.colorBits = 15;
    }
    uint16_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    int32_t CountNot(uint16_t fill) const
    {
        int32_t n = 0;
        for (uint16_t p : pixels)
            n += p != fill;
        return n;
    }
};
