// A guest that goes through the facilities' door (allowed), around it, and up into the play layer.
#include "people/Guest.h"
#include "facilities/FacilityHooks.h"
#include "facilities/Lift.h"
#include "play/Level.h"
