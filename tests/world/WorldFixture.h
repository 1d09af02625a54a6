// A headless resort for tests: a ski world and a play layer over a generated height grid, with a fake clock. The
// play layer is made and ticked in WorldFixture.cpp, so a test that sees the resort only as its elements do needs
// the model's header alone; one that runs the layer's own operations includes play/CorvaneLayer.h.
#pragma once

#include "core/InputMan.h"
#include "core/Random.h"
#include "platform/Clock.h"
#include "tests/TestScratchDir.h"
#include "world/ResortModel.h"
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

class CByteReader;
class CByteWriter;
class CCorvaneLayer;

class CTestResort
{
public:
    explicit CTestResort(int32_t size, const std::vector<double>* heights = nullptr,
                         const std::string& tuningFile = std::string(), uint32_t seed = 1);
    ~CTestResort();
    CTestResort(const CTestResort&) = delete;
    CTestResort& operator=(const CTestResort&) = delete;

    // The resort as the elements see it; PlayLayer() for the layer's own operations (tick, files, tools).
    CResortModel& Layer() { return *m_Model; }
    CCorvaneLayer& PlayLayer() { return *m_Layer; }
    CResortStats& Stats() { return *m_Model->GetStats(); }
    CSkiWorld& World() { return *m_World; }
    CFakeClock& Clock() { return m_Clock; }
    bool Started() const { return m_Started; }
    // Whole ticks of the play layer, the clock advanced with each.
    void Tick(int32_t ticks = 1);
    // The resort as a saved game, written out or read back in (false when the game could not be written or read);
    // and a level file loaded by the play layer.
    bool Save(CByteWriter& file);
    bool Load(CByteReader& file);
    std::vector<uint8_t> SaveBytes();
    bool LoadBytes(const std::vector<uint8_t>& bytes);
    bool LoadLevel(const std::string& path);

private:
    CFakeClock m_Clock;
    std::unique_ptr<CSkiWorld> m_World;
    CCorvaneLayer* m_Layer = nullptr;
    CResortModel* m_Model = nullptr;
    bool m_Started = false;
};
