// The kinds of lift. The lift record saves the kind, and a saved game keeps its lifts in one group per kind, each
// read back with the kind's class.
#pragma once

#include <cstdint>

enum ELiftKind : int32_t { LIFT_KIND_CHAIR = 1, LIFT_KIND_ROPE_TOW = 2, LIFT_KIND_GONDOLA = 3 };
