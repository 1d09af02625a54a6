// The transports' process-wide starting settings.
#include "net/NetTransport.h"

namespace {
TTransportSettings g_TransportSettings;
}

const TTransportSettings& GetTransportSettings() { return g_TransportSettings; }

// CNetTransport copies the settings in its constructor, so a change here reaches only transports
// made afterwards.
void SetTransportSettings(const TTransportSettings& settings) { g_TransportSettings = settings; }
