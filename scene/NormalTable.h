// The fixed table of 5120 unit normals that meshes store their smooth normals as indices into.
#pragma once

#include "core/Vector3.h"

#include <cstdint>

constexpr int NORMAL_TABLE_SIZE = 5120;

// The table vector; an index at or past the table's end gives entry 0.
const TVector3& NormalTableEntry(uint32_t index);
// The index of the entry with the smallest squared distance to v; the lower index wins on equal distances.
uint16_t NearestNormalIndex(const TVector3& v);
// The same answer found by scanning the whole table (the reference the fast lookup is held to).
uint16_t NearestNormalIndexBruteForce(const TVector3& v);
// The entry at the next game random number modulo the table size.
const TVector3& RandomUnitVector();
