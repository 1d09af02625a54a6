// A facility that implements the guests' door and reads the model (both allowed).
#include "facilities/Lift.h"
#include "people/GuestFacilities.h"
#include "world/Model.h"
