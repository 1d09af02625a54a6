// The tick list.
#include "hub/TickList.h"

#include "hub/GameObject.h"

CTickList::~CTickList()
{
    for (CGameObject* object : m_Objects)
        delete object;
}

void CTickList::Tick(float dt)
{
    // An object added during this loop is still updated in this pass.
    for (CGameObject* object : m_Objects)
        object->Update(dt);
}
