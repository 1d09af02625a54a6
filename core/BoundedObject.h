// Interim: a flat list standing in for the spatial index until the octree lands.
#pragma once
#include "core/Box.h"
#include <cstdint>
class CBoundedObject { public: virtual ~CBoundedObject() = default; TBox m_Box; uint32_t m_Flags = 0; };
