#!/usr/bin/env bash
# Fails when an include runs against the library's floor plan: a library file including an
# area on its own floor or above (other than its own area), a stand-in under Platform/
# including the library, or the library including Qt. Run by ctest; also by hand:
#   scripts/check-layering.sh [repository root]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}

# Floors of libvexa, lowest first. Areas on one floor are peers and do not include each other.
# A new area is added here (and in the README's Layout section) before it can include anything.
floors=(
  "core"
  "utils"
  "imaging denoise"
  "color brush/superpixels"
  "image"
  "effects gpu brush/inpainting glrenderer"
  "raw"
  "image/io noise tone_effects"
  "layers hdr"
  "processor brush"
)

declare -A floor_of
for i in "${!floors[@]}"; do
  for a in ${floors[$i]}; do floor_of[$a]=$i; done
done

# Folders that are areas of their own although they sit inside another area's folder.
nested=(image/io brush/inpainting brush/superpixels)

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

while IFS= read -r hit; do
  fail "stand-in includes the library: $hit"
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]vexa/' "$root/Platform" --include='*.h' --include='*.cpp' --include='*.c' | sed "s|^$root/||" || true)

[ $status -eq 0 ] && echo "layering: ok"
exit $status
