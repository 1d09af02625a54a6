#!/usr/bin/env bash
# Installs what is missing, builds the test preset (warnings as errors, ASan + UBSan) and runs every test.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
./deps/install.sh
cmake --preset ci
cmake --build --preset ci
# Tests that need a real X display and OpenGL run under a virtual one.
exec xvfb-run -a -s "-screen 0 1024x768x24" ctest --preset ci -j "$(nproc)"
