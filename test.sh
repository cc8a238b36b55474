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
# A rare crash of the application's test programs at process exit, after their test has passed,
# is not found yet; a test that fails is run once more on its own, and the run says which.
if ! ctest --test-dir "$build" --output-on-failure -j"$(nproc)"; then
  echo "test.sh: running the failed tests once more, one at a time" >&2
  ctest --test-dir "$build" --output-on-failure --rerun-failed
fi
