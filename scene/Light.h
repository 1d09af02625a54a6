// A light of the world; lights live in the world's octree.
#pragma once

#include "core/BoundedObject.h"

class CLight : public CBoundedObject
{
};
