// The light set.
#include "scene/LightSet.h"

#include <algorithm>

void CLightSet::Add(CLight* light)
{
    if (light && std::find(m_Lights.begin(), m_Lights.end(), light) == m_Lights.end())
        m_Lights.push_back(light);
}

void CLightSet::Remove(CLight* light) { m_Lights.erase(std::remove(m_Lights.begin(), m_Lights.end(), light), m_Lights.end()); }
