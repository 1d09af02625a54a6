// An unstarted play layer over a world the test owns: no terrain until BuildGrid gives it one, no resort around
// it. Made in BareLayer.cpp, so a test of the model's look-ups, cell records or dialogs needs the model's header
// alone.
#pragma once

#include "world/ResortModel.h"

#include <cstdint>
#include <vector>

class CCorvaneLayer;
class CSkiWorld;

class CBareLayer
{
public:
    // With worldsLogicLayer the layer is the world's logic layer while it lives (the dialogs find it there).
    explicit CBareLayer(CSkiWorld& world, bool worldsLogicLayer = false);
    ~CBareLayer();
    CBareLayer(const CBareLayer&) = delete;
    CBareLayer& operator=(const CBareLayer&) = delete;

    CResortModel& Model() { return *m_Model; }
    // The height grid H[column][row] of vertexColumns x vertexRows, then the vertex and cell arrays and the quad
    // tree built from it; false when the grid's size is refused.
    bool BuildGrid(int32_t vertexColumns, int32_t vertexRows, const std::vector<double>& heights);

private:
    CSkiWorld& m_World;
    CCorvaneLayer* m_Layer = nullptr;
    CResortModel* m_Model = nullptr;
    bool m_WorldsLogicLayer = false;
};
