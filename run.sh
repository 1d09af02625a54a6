#!/usr/bin/env bash
# Installs what is missing, builds the game and its default data set, and starts it.
# Usage: ./run.sh [-- game arguments]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
./deps/install.sh
cmake --preset release >/dev/null
cmake --build --preset release
[ "${1:-}" = "--" ] && shift
exec ./build/release/game/valmora2 "$@"
