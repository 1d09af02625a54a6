// Particle tests: a world with a resource library whose textures are blank records made per file, installed as
// the current world for the test's life, and helpers that compile definitions from text.
#pragma once

#include "core/Orientation.h"
#include "core/ResourceLibrary.h"
#include "core/WorldServices.h"
#include "render/Texture.h"
#include "scene/ParticleSystem.h"
#include "scene/ParticleSystemDef.h"
#include "scene/ParticleSystemLoader.h"
#include "scene/ParticleSystemManager.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

class CBlankTextureLoader : public IResourceLoader
{
public:
    void* Load(const char*, int32_t&, const TResourceLoadContext&) override { return new CTexture(); }
    void Unload(void* object, int32_t) override { delete static_cast<CTexture*>(object); }
};

class CParticleTestWorld : public IWorldServices
{
public:
    CParticleTestWorld()
    {
        // A folder of this world's own: tests run in parallel processes, where the same address (a sanitizer's
        // heap is laid out alike in every process) would name the same folder.
        m_Folder = std::filesystem::temp_directory_path() /
                   ("particles_" + std::to_string(std::random_device{}()) + "_" +
                    std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "_" +
                    std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(m_Folder / "data" / "textures");
        std::filesystem::create_directories(m_Folder / "data" / "particles");
        m_Library.SetLoader(RESOURCE_TGA, &m_Textures);
        m_Library.SetLoader(RESOURCE_PARTICLES, &m_Particles);
        m_Library.SetWorld(this);
        m_Previous = GetWorldServices();
        SetWorldServices(this);
    }
    ~CParticleTestWorld() override
    {
        m_Library.UnloadAll();
        SetWorldServices(m_Previous);
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }
    int32_t GetViewWidth() const override { return 640; }
    int32_t GetViewHeight() const override { return 480; }
    CResourceLibrary* GetResourceLibrary() const override { return const_cast<CResourceLibrary*>(&m_Library); }
    const std::string& GetBaseDirectory() const override { return m_Base; }

    // Writes the file under the test folder and registers it; the registered name is the full path.
    int32_t AddFile(const std::string& relative, const std::string& content)
    {
        const std::filesystem::path path = m_Folder / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return m_Library.Add(path.string().c_str());
    }
    // Frames data/textures/<stem>1.tga .. <stem>n.tga, found as data/textures/<stem>*.tga.
    void AddFrames(const std::string& stem, int n)
    {
        for (int i = 1; i <= n; ++i) {
            const std::filesystem::path path = m_Folder / "data" / "textures" / (stem + std::to_string(i) + ".tga");
            std::ofstream(path, std::ios::binary) << "x";
        }
        m_Library.Add((m_Folder / "data" / "textures" / (stem + "1.tga")).string().c_str());
    }

    CResourceLibrary m_Library;
    CBlankTextureLoader m_Textures;
    CParticleSystemLoader m_Particles;
    std::filesystem::path m_Folder;
    std::string m_Base;
    IWorldServices* m_Previous = nullptr;
};

inline std::unique_ptr<CParticleSystemDef> CompileDef(const std::string& text)
{
    return std::unique_ptr<CParticleSystemDef>(ParseParticleSystemDef(text.c_str()));
}
