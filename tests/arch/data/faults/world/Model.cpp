#include "world/Model.h"
#include "terrain/Cell.h"
