// A model file whose include of a guest is on the pending list.
#include "people/Guest.h"
