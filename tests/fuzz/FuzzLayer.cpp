// The record harnesses' play layer.
#include "tests/fuzz/FuzzLayer.h"

#include "play/CorvaneLayer.h"

// Both pointers name one object, so just m_Layer is deleted, here where its full type is known;
// null is harmless.
CFuzzLayer::~CFuzzLayer() { delete m_Layer; }

bool CFuzzLayer::Start(CSkiWorld* world, int32_t size, const std::vector<double>& heights)
{
    delete m_Layer;
    m_Layer = new CCorvaneLayer(world);
    m_Model = m_Layer;
    return m_Layer->StartNewResort(size, heights);
}

void CFuzzLayer::Update(float dt) { m_Layer->Update(dt); }
