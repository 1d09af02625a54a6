// A cell that reaches up into the guests, and into the model beside it (allowed: one open layer).
#include "terrain/Cell.h"
#include "people/Guest.h"
#include "world/Model.h"
