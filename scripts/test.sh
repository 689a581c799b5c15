#!/usr/bin/env bash
# Installs the dependencies, builds everything (plug-in, tests, VST3 host test, benchmarks)
# and runs the whole test suite. Editor and OpenGL tests get a virtual X display.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
xvfb-run -a ctest --test-dir build --output-on-failure -j"$(nproc)"
