#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
build=${VX_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVX_BUILD_TESTS=ON -DVX_BUILD_BENCH=ON
cmake --build "$build"
# The fuzz targets are built (not run, in build-fuzz) so that none can stop building unnoticed.
bash scripts/fuzz.sh --build-only "$(nproc)"
# The last line says how many tests skipped and why (most for want of the sample photographs).
status=0
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --output-junit ctest-results.xml || status=$?
python3 scripts/summarise-skips.py "$build/ctest-results.xml"
exit "$status"
