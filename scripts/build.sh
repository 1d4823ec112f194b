#!/usr/bin/env bash
# Configures and builds into build/ (Release with debug info). Extra arguments go to CMake;
# IMQ_JOBS sets how many jobs build at once (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build build --parallel "${IMQ_JOBS:-$(nproc)}"
