// The host side of the session transport.
#pragma once

#include "net/NetTransport.h"

class CNetServer : public CNetTransport
{};
