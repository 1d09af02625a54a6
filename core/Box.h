// Interim: the smallest point and box records the world needs until the math library lands.
#pragma once
#include "core/Vector3.h"
struct TBox { float minX=0,minY=0,minZ=0,maxX=0,maxY=0,maxZ=0; void FromPoints(const TVector3& a, const TVector3& b){minX=a.x;minY=a.y;minZ=a.z;maxX=b.x;maxY=b.y;maxZ=b.z;} };
