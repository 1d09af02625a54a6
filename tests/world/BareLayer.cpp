// The bare test layer: made, built and deleted here.
#include "tests/world/BareLayer.h"

#include "play/CorvaneLayer.h"
#include "world/SkiWorld.h"

// m_Model is initialised from m_Layer, so the header must go on declaring m_Layer first.
CBareLayer::CBareLayer(CSkiWorld& world, bool worldsLogicLayer)
    : m_World(world), m_Layer(new CCorvaneLayer(&world)), m_Model(m_Layer), m_WorldsLogicLayer(worldsLogicLayer)
{
    if (m_WorldsLogicLayer)
        m_World.SetLogicLayer(m_Layer);
}

CBareLayer::~CBareLayer()
{
    // Comes before the delete, so that the world is not left pointing at a freed layer.
    if (m_WorldsLogicLayer)
        m_World.ReleaseLogicLayer();
    delete m_Layer;
}

bool CBareLayer::BuildGrid(int32_t vertexColumns, int32_t vertexRows, const std::vector<double>& heights)
{
    if (!m_Layer->SetHeightGrid(vertexColumns, vertexRows, heights))
        return false;
    m_Layer->BuildTerrain(false);
    m_Layer->BuildQuadTree();
    return true;
}
