// A ski world with a resource library over a scratch folder that is the current directory while the test runs: the
// data set's meshes copied under data/scenery/test/, and generatedsprites/ for the sprite files the tests write.
#pragma once

#include "core/ResourceLibrary.h"
#include "physics/MeshResourceLoader.h"
#include "platform/Files.h"
#include "render/SurfaceInfo.h"
#include "tests/TestScratchDir.h"
#include "world/ResortModel.h"
#include "world/SkiWorld.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class CCorvaneLayer;

class CSpriteTestWorld
{
public:
    // The play layer is made and deleted in SpriteTestWorld.cpp; the tests see the resort as the model.
    explicit CSpriteTestWorld(bool makeSpriteFolder = true);
    ~CSpriteTestWorld();
    CSpriteTestWorld(const CSpriteTestWorld&) = delete;
    CSpriteTestWorld& operator=(const CSpriteTestWorld&) = delete;

    CSkiWorld& World() { return *m_World; }
    CResortModel& Layer();
    // A new resort of size x size with the heights H[column][row] started by the play layer.
    bool StartResort(int32_t size, const std::vector<double>& heights);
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
