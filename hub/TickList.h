// Objects updated once per world tick; owns them.
#pragma once

#include <list>
#include <vector>

class CGameObject;

class CTickList
{
public:
    CTickList() = default;
    ~CTickList();
    // A copy would hold the same pointers, and both destructors would delete them.
    CTickList(const CTickList&) = delete;
    CTickList& operator=(const CTickList&) = delete;

    // The object must come from new, as the destructor deletes it.
    void Add(CGameObject* object) { m_Objects.push_back(object); }
    void Tick(float dt);

    std::vector<CGameObject*> m_Pending;
    std::list<CGameObject*> m_Objects;
};
