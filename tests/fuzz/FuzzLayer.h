// The play layer of a record harness, made and started out of line: a harness that reads element records sees the
// resort only as its elements do, through the model.
#pragma once

#include <cstdint>
#include <vector>

class CCorvaneLayer;
class CResortModel;
class CSkiWorld;

class CFuzzLayer
{
public:
    CFuzzLayer() = default;
    ~CFuzzLayer();
    CFuzzLayer(const CFuzzLayer&) = delete;
    CFuzzLayer& operator=(const CFuzzLayer&) = delete;

    // A play layer over world (the one before deleted), started as a new resort of size x size with the heights.
    bool Start(CSkiWorld* world, int32_t size, const std::vector<double>& heights);
    // One tick of the play layer.
    void Update(float dt);

    CResortModel* get() const { return m_Model; }
    CResortModel* operator->() const { return m_Model; }
    CResortModel& operator*() const { return *m_Model; }

private:
    CCorvaneLayer* m_Layer = nullptr;
    CResortModel* m_Model = nullptr;
};
