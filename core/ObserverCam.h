// A camera object that looks at the world from a free position; the world's stand-in when no camera is current.
#pragma once

#include "core/GenericCam.h"

class CObserverCam : public CGenericCam
{
};
