// The world's lights.
#pragma once

#include <vector>

class CLight;
class COctree;

class CLightSet
{
public:
    void Add(CLight* light);
    void Remove(CLight* light);
    void Clear() { m_Lights.clear(); }
    const std::vector<CLight*>& GetLights() const { return m_Lights; }

    COctree* m_Octree = nullptr;
    float m_Ambient[3] = {0.0f, 0.0f, 0.0f};

private:
    std::vector<CLight*> m_Lights;
};
