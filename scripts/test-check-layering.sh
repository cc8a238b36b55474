#!/usr/bin/env bash
# The floor plan's check still refuses an include that runs up a floor, with its message: a
# copy of the checker runs over a small tree in which the core includes the processor.
set -euo pipefail
root=${1:?repository root}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/vexa/vexa/core" "$tree/vexa/vexa/processor" "$tree/Platform" "$tree/VXSharedClasses"
printf '#pragma once\n' >"$tree/vexa/vexa/processor/ImageProcessor.h"
printf '#pragma once\n#include <vexa/processor/ImageProcessor.h>\n' >"$tree/vexa/vexa/core/Up.h"
if out=$(bash "$root/scripts/check-layering.sh" "$tree" 2>&1); then
  echo "the check passed an include running up:" >&2
  echo "$out" >&2
  exit 1
fi
expected="core/Up.h:2 (core, floor 1) includes vexa/processor/ImageProcessor.h (processor, floor 14)"
if ! grep -qF "$expected" <<<"$out"; then
  echo "the check failed without naming the include; it said:" >&2
  echo "$out" >&2
  exit 1
fi
# The same tree without the offending line passes.
printf '#pragma once\n' >"$tree/vexa/vexa/core/Up.h"
bash "$root/scripts/check-layering.sh" "$tree"
