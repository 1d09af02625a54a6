// The tick list.
#include "core/TickList.h"

#include "core/GameObject.h"

// Updates each object in list order and deletes them all on destruction.
CTickList::~CTickList()
{
    for (CGameObject* object : m_Objects)
        delete object;
}

void CTickList::Tick(float dt)
{
    for (CGameObject* object : m_Objects)
        object->Update(dt);
}
