#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the project and runs its main job.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
build=${VX_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build"
# The desktop application is not there yet: report what was built.
echo "Built:"
find "$build" -maxdepth 3 -type f \( -name '*.so' -o -name '*.a' -o -perm -u+x -name 'vx*' \) \
  ! -path '*/CMakeFiles/*' -printf '  %P\n' | sort
