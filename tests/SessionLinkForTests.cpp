// Linked into the test binaries that make worlds: the session layer is installed before any test runs, as the
// start-up installs it before the first world, so every world registers its session manager as object 1.
#include "net/SessionLink.h"

namespace {

const bool g_SessionLinkInstalled = (InstallSessionLink(), true);

} // namespace
