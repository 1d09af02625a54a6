// A headless resort for tests: a ski world and a play layer over a generated height grid, with a fake clock.
#pragma once

#include "core/InputMan.h"
#include "core/Random.h"
#include "platform/Clock.h"
#include "play/CorvaneLayer.h"
#include "tests/TestScratchDir.h"
#include "world/ResortStats.h"
#include "world/SkiWorld.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Heights H[column][row] of a size x size grid from a function of (column, row).
inline std::vector<double> MakeHeights(int32_t size, const std::function<double(int32_t, int32_t)>& height)
{
    std::vector<double> heights(static_cast<size_t>(size) * size);
    for (int32_t c = 0; c < size; ++c)
        for (int32_t r = 0; r < size; ++r)
            heights[static_cast<size_t>(c) * size + r] = height(c, r);
    return heights;
}

inline std::vector<double> FlatHeights(int32_t size, double h = 50.0)
{
    return MakeHeights(size, [h](int32_t, int32_t) { return h; });
}

// A scratch file for a test, in a folder of its own that goes with the object.
class CScratchFile
{
public:
    CScratchFile(const std::string& name, const std::string& text) : m_Dir("file"), m_Path(m_Dir.Write(name, text)) {}
    const std::string& Path() const { return m_Path; }

private:
    CScratchDir m_Dir;
    std::string m_Path;
};

class CTestResort
{
public:
    explicit CTestResort(int32_t size, const std::vector<double>* heights = nullptr,
                         const std::string& tuningFile = std::string(), uint32_t seed = 1)
        : m_Clock(500000)
    {
        PlatformSetClock(&m_Clock);
        m_World = std::make_unique<CSkiWorld>(nullptr, nullptr);
        m_Layer = new CCorvaneLayer(m_World.get());
        m_World->SetLogicLayer(m_Layer);
        if (!tuningFile.empty())
            m_Layer->GetStats()->m_TuningFile = tuningFile;
        GameSeedRand(seed);
        SetSimulationTickCounter(0);
        SetLastAutosaveTick(0);
        // The model reads keys from the program's input manager (the world has none of its own here).
        GetInputMan()->ResetKeys();
        m_Started = m_Layer->StartNewResort(size, heights ? *heights : FlatHeights(size));
    }
    ~CTestResort()
    {
        delete m_Layer;
        m_World.reset();
        GetInputMan()->ResetKeys();
        PlatformSetClock(nullptr);
    }
    CTestResort(const CTestResort&) = delete;
    CTestResort& operator=(const CTestResort&) = delete;

    CCorvaneLayer& Layer() { return *m_Layer; }
    CResortStats& Stats() { return *m_Layer->GetStats(); }
    CSkiWorld& World() { return *m_World; }
    CFakeClock& Clock() { return m_Clock; }
    bool Started() const { return m_Started; }
    void Tick(int32_t ticks = 1)
    {
        for (int32_t i = 0; i < ticks; ++i) {
            m_Clock.Advance(33);
            m_Layer->Update(0.033f);
        }
    }

private:
    CFakeClock m_Clock;
    std::unique_ptr<CSkiWorld> m_World;
    CCorvaneLayer* m_Layer = nullptr;
    bool m_Started = false;
};
