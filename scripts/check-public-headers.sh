#!/usr/bin/env bash
# The public face of libvexa (README, Layout): each header compiles on its own, and those
# marked below pull in no Boost header. Run by ctest; also by hand:
#   scripts/check-public-headers.sh C++-compiler [repository root]
set -euo pipefail
cxx=${1:-c++}
root=${2:-$(cd "$(dirname "$0")/.." && pwd)}

# "header<TAB>boost-free|boost-allowed"
headers=(
  $'vexa/processor/ImageProcessor.h\tboost-allowed'  # the image model's metadata record carries a property tree
  $'vexa/processor/ImageProcessorSettings.h\tboost-free'
  $'vexa/layers/BaseLayer.h\tboost-allowed'        # the same metadata record, through the layer's image
  $'vexa/layers/AdjustmentLayer.h\tboost-allowed'
  $'vexa/layers/ImageLayer.h\tboost-allowed'
  $'vexa/layers/BlendModes.h\tboost-free'
  $'vexa/effects/Effect.h\tboost-free'
  $'vexa/effects/EffectContext.h\tboost-free'
  $'vexa/effects/EffectFactory.h\tboost-free'
  $'vexa/effects/Parameter.h\tboost-free'
  $'vexa/hdr/HDRMerge.h\tboost-free'
  $'vexa/hdr/HDRTypes.h\tboost-free'
  $'vexa/inpainting/ImageInpainting.h\tboost-free'
  $'vexa/superpixels/SuperpixelExports.h\tboost-free'
  $'vexa/superpixels/SLIC.h\tboost-free'
)

status=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for entry in "${headers[@]}"; do
  header=${entry%%$'\t'*}
  rule=${entry#*$'\t'}
  printf '#include <%s>\n' "$header" >"$tmp/one.cpp"
  if ! "$cxx" -std=c++20 -fsyntax-only -H -I"$root/vexa" -I"$root" "$tmp/one.cpp" 2>"$tmp/log"; then
    echo "public headers: $header does not compile on its own:" >&2
    grep -v '^\.' "$tmp/log" | head -20 >&2
    status=1
    continue
  fi
  if [ "$rule" = boost-free ] && grep -q '/boost/' "$tmp/log"; then
    echo "public headers: $header pulls in Boost: $(grep -m1 '/boost/' "$tmp/log" | sed 's/^\.* //')" >&2
    status=1
  fi
done
[ $status -eq 0 ] && echo "public headers: ok"
exit $status
