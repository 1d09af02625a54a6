// Interim: a flat list standing in for the spatial index until the octree lands.
#pragma once
#include "core/BoundedObject.h"
#include <algorithm>
#include <vector>
class COctree { public:
 void Init(const TBox&) { m_Objects.clear(); }
 void InsertObject(CBoundedObject* o, int, int) { o->m_Flags |= 1; m_Objects.push_back(o); }
 void RemoveObject(CBoundedObject* o) { o->m_Flags &= ~1u; m_Objects.erase(std::remove(m_Objects.begin(), m_Objects.end(), o), m_Objects.end()); }
 void QueryAll(std::vector<CBoundedObject*>* l, uint32_t) { l->insert(l->end(), m_Objects.begin(), m_Objects.end()); }
 void QueryBox(const TBox&, std::vector<CBoundedObject*>* l, uint32_t) { QueryAll(l, 0); }
 std::vector<CBoundedObject*> m_Objects; };
