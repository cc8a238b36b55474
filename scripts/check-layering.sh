#!/usr/bin/env bash
# Fails when an include runs against the library's floor plan: a library file including an
# area on its own floor or above (other than its own area), the library including Qt, the
# framework or an upper stand-in, or a stand-in crossing its tier (below). Run by ctest; also by hand:
#   scripts/check-layering.sh [repository root]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}

# Floors of libvexa, lowest first. Areas on one floor are peers and do not include each other.
# A new area is added here (and in the README's Layout section) before it can include anything.
floors=(
  "core"
  "utils"
  "imaging denoise"
  "color brush/superpixels denoise/kernels colour_effects/lut"
  "image"
  "effects gpu brush/inpainting glrenderer"
  "raw/profiles"
  "noise lens"
  "demosaic"
  "raw"
  "image/io tone_effects colour_effects"
  "layers hdr blur_detail_effects denoise/effects raw/libraw"
  "processor brush"
)

declare -A floor_of
for i in "${!floors[@]}"; do
  for a in ${floors[$i]}; do floor_of[$a]=$i; done
done

# Folders that are areas of their own although they sit inside another area's folder.
nested=(image/io raw/profiles raw/libraw brush/inpainting brush/superpixels denoise/kernels denoise/effects colour_effects/lut)

# Files that sit above every floor although they live in an area's folder: the factory's table
# names the class of every effect identifier, whichever area the class lives in.
above_all=(effects/EffectFactory.cpp)

# The area of a path below vexa/vexa/: the nested area it lies in, else its first folder.
# Files directly in vexa/vexa/ (the main header) sit above every floor.
area_of() {
  local p=$1 n
  for n in "${nested[@]}"; do
    case $p in "$n"/*) echo "$n"; return ;; esac
  done
  case $p in
    */*) echo "${p%%/*}" ;;
    *) echo top ;;
  esac
}

status=0
fail() { echo "layering: $*" >&2; status=1; }

lib=$root/vexa/vexa
while IFS= read -r -d '' file; do
  rel=${file#"$lib"/}
  from=$(area_of "$rel")
  for f in "${above_all[@]}"; do [ "$rel" = "$f" ] && from=top; done
  if [ "$from" != top ] && [ -z "${floor_of[$from]+x}" ]; then
    fail "$rel: area '$from' has no floor (add it to scripts/check-layering.sh)"
    continue
  fi
  while IFS= read -r line; do
    num=${line%%:*}
    inc=$(sed -E 's/^[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"].*/\1/' <<<"$line")
    case $inc in
      Q*|Qt*/*) fail "$rel:$num includes Qt ($inc)"; continue ;;
      vexa/*) ;;
      *) continue ;;
    esac
    [ "$from" = top ] && continue
    to=$(area_of "${inc#vexa/}")
    [ "$to" = "$from" ] && continue
    if [ "$to" = top ] || [ -z "${floor_of[$to]+x}" ]; then
      fail "$rel:$num includes $inc, outside every floor"
    elif [ "${floor_of[$to]}" -ge "${floor_of[$from]}" ]; then
      fail "$rel:$num ($from, floor $((floor_of[$from] + 1))) includes $inc ($to, floor $((floor_of[$to] + 1)))"
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done < <(find "$lib" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.c' \) -print0)

# Stand-ins come in two tiers. The lower one sits below the library and knows nothing of it; the
# upper one (for the framework and the application) may use the library's utilities (its lowest
# floors, core and utils) but never the framework, the application or anything else of the
# library. The library includes neither the framework nor an upper stand-in.
lower_standins="IPP Accelerate DNG ImageIO"
upper_standins="Foundation VXClasses VXServices AppKit Photos PhotoshopSDK DistributedObjects"
upper_re="Platform/(${upper_standins// /|})/"
app_re="^(VXCore|Classes|VXSharedClasses|KalvikExtension|HelperProjects|VX500px|PhotoshopFilter|LightroomBridge)/"

# The tier of a file below Platform/ (tests/<Name> counts as <Name>, tests/support as upper).
tier_of() {
  local rel=$1 name
  rel=${rel#tests/}
  name=${rel%%/*}
  case " $lower_standins " in *" $name "*) echo lower; return ;; esac
  case " $upper_standins support " in *" $name "*) echo upper; return ;; esac
  echo unknown
}

while IFS= read -r -d '' file; do
  rel=${file#"$root/Platform/"}
  tier=$(tier_of "$rel")
  while IFS= read -r line; do
    num=${line%%:*}
    inc=$(sed -E 's/^[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"].*/\1/' <<<"$line")
    case $tier in
      lower)
        case $inc in
          vexa/*) fail "Platform/$rel:$num: a stand-in below the library includes the library ($inc)" ;;
        esac
        [[ $inc =~ $upper_re ]] && fail "Platform/$rel:$num: a stand-in below the library includes an upper stand-in ($inc)"
        ;;
      upper)
        case $inc in
          vexa/core/*|vexa/utils/*) ;;
          vexa/*) fail "Platform/$rel:$num: a stand-in includes the library beyond its utilities ($inc)" ;;
        esac
        ;;
      *)
        case $inc in
          vexa/*) fail "Platform/$rel:$num: a stand-in of no tier includes the library ($inc) (add it to scripts/check-layering.sh)" ;;
        esac
        ;;
    esac
    [[ $inc =~ $app_re ]] && fail "Platform/$rel:$num: a stand-in includes the framework or the application ($inc)"
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done < <(find "$root/Platform" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.c' \) -print0)

while IFS= read -r hit; do
  fail "the library includes the framework or an upper stand-in: $hit"
done < <(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"](VXCore/|${upper_re})" "$root/vexa" \
           --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.c' | sed "s|^$root/||" || true)

[ $status -eq 0 ] && echo "layering: ok"
exit $status
