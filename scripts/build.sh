#!/usr/bin/env bash
# Installs the dependencies and builds the VST3 bundle and the Standalone app (Release).
set -euo pipefail
cd "$(dirname "$0")/.."
# ccache sees paths relative to the checkout, so another clone reuses the same objects.
export CCACHE_BASEDIR="$PWD"

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DNIMB_BUILD_TESTS=OFF -DNIMB_BUILD_BENCH=OFF
cmake --build build --target QuorvantNimb_VST3 QuorvantNimb_Standalone -j"$(nproc)"

artefacts=build/QuorvantNimb_artefacts/Release
echo
echo "VST3 bundle: $artefacts/VST3/QuorvantNimb.vst3"
echo "Standalone:  $artefacts/Standalone/QuorvantNimb"
