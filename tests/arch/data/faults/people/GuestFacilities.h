// The guests' door, which must include nothing of the facilities.
#pragma once
#include "facilities/Lift.h"
