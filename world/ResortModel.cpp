// The resort model's construction; its operations are defined with the layer's in world/SkiLogicLayer*.cpp, next
// to the code that shares their records.
#include "world/ResortModel.h"

#include "terrain/SpriteMeshRegistry.h"
#include "world/AvalancheManager.h"
#include "world/ResortStats.h"

CResortModel::CResortModel(CSkiWorld* world) : m_World(world)
{
    m_Registries.ReserveRegistries();
    m_Stats = std::make_unique<CResortStats>();
    m_Stats->SetEvents(&m_Events);
    m_AvalancheManager = std::make_unique<CAvalancheManager>();
}

CResortModel::~CResortModel() = default;
