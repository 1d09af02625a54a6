// The test resort's play layer: made, ticked and deleted here, out of the tests that need only the model.
#include "tests/world/WorldFixture.h"

#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/InputMan.h"
#include "core/Random.h"
#include "play/CorvaneLayer.h"
#include "world/SaveGame.h"

CTestResort::CTestResort(int32_t size, const std::vector<double>* heights, const std::string& tuningFile, uint32_t seed)
    : m_Clock(500000)
{
    PlatformSetClock(&m_Clock);
    m_World = std::make_unique<CSkiWorld>(nullptr, nullptr);
    m_Layer = new CCorvaneLayer(m_World.get());
    m_Model = m_Layer;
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

CTestResort::~CTestResort()
{
    delete m_Layer;
    m_World.reset();
    GetInputMan()->ResetKeys();
    PlatformSetClock(nullptr);
}

void CTestResort::Tick(int32_t ticks)
{
    for (int32_t i = 0; i < ticks; ++i) {
        m_Clock.Advance(33);
        m_Layer->Update(0.033f);
    }
}

bool CTestResort::Save(CByteWriter& file) { return CSaveGame::Write(*m_Layer, file); }

bool CTestResort::Load(CByteReader& file) { return CSaveGame::Read(*m_Layer, file); }

std::vector<uint8_t> CTestResort::SaveBytes()
{
    CByteWriter file;
    if (!Save(file))
        return {};
    return file.Bytes();
}

bool CTestResort::LoadBytes(const std::vector<uint8_t>& bytes)
{
    CByteReader file(bytes);
    return Load(file);
}

bool CTestResort::LoadLevel(const std::string& path) { return m_Layer->LoadFile(path); }
