// The client side of the session transport.
#pragma once

#include "net/NetTransport.h"

class CNetClient : public CNetTransport
{};
