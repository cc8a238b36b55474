#!/usr/bin/env bash
# Fails when an include runs against the library's floor plan: a library file including an
# area on its own floor or above (other than its own area), the library including Qt, the
# framework or an upper stand-in, a stand-in crossing its tier (below), the framework
# including the library past its public face, the application including the library, the
# shared classes or the helpers including the application, the application's document
# including its views, or a controller including the document's class or a concrete engine.
# Run by ctest; also by hand:
#   scripts/check-layering.sh [repository root]
#   scripts/check-layering.sh --self-test   (the check catches planted includes)
set -euo pipefail

if [ "${1:-}" = --self-test ]; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  mkdir -p "$tmp/vexa/vexa/core/inside" "$tmp/Platform" "$tmp/VXCore" "$tmp/VXSharedClasses" \
    "$tmp/HelperProjects/Helper/tests" "$tmp/Classes/Application/Document/Inner"
  printf '#pragma once\n' >"$tmp/vexa/vexa/core/Face.h"
  printf '#pragma once\n' >"$tmp/vexa/vexa/core/inside/Deep.h"
  printf 'vexa/core/Face.h boost-free\n' >"$tmp/vexa/public-headers.txt"
  printf '#include <vexa/core/Face.h>\n' >"$tmp/VXCore/Good.cpp"
  printf '#include "Classes/Common/VXBuildVariant.h"\n#include "Classes/Common/VXPlatformAdditions.h"\n' \
    >"$tmp/VXSharedClasses/Good.cpp"
  printf '#include "Classes/Common/VXUIReactionProtocol.h"\n' >"$tmp/HelperProjects/Helper/Good.cpp"
  printf '#include "Classes/Service/Services/VXUIConst.h"\n' >"$tmp/HelperProjects/Helper/tests/Test.cpp"
  printf '#include "Classes/Application/Document/VXDocumentViews.h"\n#include "Classes/Common/VXMainModelProtocol.h"\n' \
    >"$tmp/Classes/Application/Document/Good.cpp"
  mkdir -p "$tmp/Classes/Application/UserStories/Listed" "$tmp/scripts"
  printf '#include "Classes/Application/Document/VXEditorContext.h"\n#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"\n' \
    >"$tmp/Classes/Application/UserStories/Good.cpp"
  printf '#include "VXCore/ImageProcessing/VXVexaProcessor.h"\n' >"$tmp/Classes/Application/Document/Engine.cpp"
  printf '#include "Classes/Application/Document/VXDocument.h"\n' >"$tmp/Classes/Application/UserStories/Listed/Old.cpp"
  printf '# listed\nClasses/Application/UserStories/Listed/Old.cpp\n' >"$tmp/scripts/document-includes.txt"
  "$0" "$tmp" >/dev/null 2>&1 || { echo "self-test: the clean tree was refused" >&2; exit 1; }
  for planted in 'Classes/Application/UserStories/Planted.cpp:#include "Classes/Application/Document/VXDocument.h"' \
                 'Classes/Application/Window/Planted.h:#include "Classes/Application/Document/VXCorDocument.h"' \
                 'KalvikExtension/Planted.cpp:#include <Classes/Application/Document/VXDocument.h>' \
                 'Classes/Application/UserStories/Planted.cpp:#include "VXCore/ImageProcessing/VXVexaProcessor.h"' \
                 'Classes/Common/Planted.cpp:  # include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRProcessor.h"' \
                 'VXCore/Planted.cpp:#include <vexa/core/inside/Deep.h>' \
                 'VXCore/Planted.h:#include "vexa/core/inside/Deep.h"' \
                 'HelperProjects/Helper/Planted.cpp:#include "Classes/Service/Services/VXUIConst.h"' \
                 'HelperProjects/Helper/Planted.h:#include "Classes/Common/VXBuildVariant.h"' \
                 'VXSharedClasses/Planted.cpp:#include "Classes/Application/Window/VXMenu.h"' \
                 'Classes/Application/Document/Planted.h:#include "Classes/Application/UserStories/VXProgress.h"' \
                 'Classes/Application/Document/Inner/Planted.cpp:  #  include <Classes/Application/UserStories/Layers/VXLayerMenuController.h>'; do
    file=${planted%%:*}
    mkdir -p "$(dirname "$tmp/$file")"
    printf '%s\n' "${planted#*:}" >"$tmp/$file"
    if "$0" "$tmp" >/dev/null 2>&1; then echo "self-test: missed $planted" >&2; exit 1; fi
    rm "$tmp/$file"
  done
  # An include running up a floor is refused and named with both floors.
  mkdir -p "$tmp/vexa/vexa/processor"
  printf '#pragma once\n' >"$tmp/vexa/vexa/processor/ImageProcessor.h"
  printf '#pragma once\n#include <vexa/processor/ImageProcessor.h>\n' >"$tmp/vexa/vexa/core/Up.h"
  if out=$("$0" "$tmp" 2>&1); then echo "self-test: missed an include running up" >&2; exit 1; fi
  expected="core/Up.h:2 (core, floor 1) includes vexa/processor/ImageProcessor.h (processor, floor 14)"
  grep -qF "$expected" <<<"$out" || { echo "self-test: the refusal did not name the include: $out" >&2; exit 1; }
  rm "$tmp/vexa/vexa/core/Up.h"
  # A listed controller that no longer includes the document must leave the list.
  printf '#include "Classes/Application/Document/VXEditorContext.h"\n' >"$tmp/Classes/Application/UserStories/Listed/Old.cpp"
  if "$0" "$tmp" >/dev/null 2>&1; then echo "self-test: missed a stale entry of the document list" >&2; exit 1; fi
  printf '#include "Classes/Application/Document/VXDocument.h"\n' >"$tmp/Classes/Application/UserStories/Listed/Old.cpp"
  "$0" "$tmp" >/dev/null 2>&1 || { echo "self-test: the clean tree was refused after the planted ones" >&2; exit 1; }
  echo "layering: self-test ok"
  exit 0
fi

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}

# Floors of libvexa, lowest first. Areas on one floor are peers and do not include each other.
# A new area is added here (and in docs/layout.md) before it can include anything.
floors=(
  "core"
  "utils"
  "imaging denoise"
  "color superpixels denoise_kernels"
  "image"
  "effects gpu inpainting glrenderer"
  "camera_profiles"
  "noise lens"
  "demosaic"
  "raw"
  "io tone_effects"
  "colour_effects"
  "layers hdr blur_detail_effects denoise_effects libraw composite_effects creative_effects"
  "processor brush lens_effects raw_effects"
)

status=0
fail() { echo "layering: $*" >&2; status=1; }

# One pass over every include line of the library (a process per line would take minutes on a
# loaded machine). The area of a path below vexa/vexa/ is its first folder; files directly in
# vexa/vexa/ (the main header, the effect catalogue) sit above every floor.
lib=$root/vexa/vexa
floor_list=$(printf '%s\n' "${floors[@]}")
while IFS= read -r message; do
  fail "$message"
done < <(cd "$lib" && find . -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.c' \) -print0 |
  sed -z 's|^\./||' | sort -z |
  awk -v floor_list="$floor_list" '
    function area_of(p,    n) {
      n = index(p, "/")
      return n ? substr(p, 1, n - 1) : "top"
    }
    BEGIN {
      RS = "\0"
      n_floors = split(floor_list, rows, "\n")
      for (i = 1; i <= n_floors; i++) {
        k = split(rows[i], names, " ")
        for (j = 1; j <= k; j++) floor_of[names[j]] = i
      }
    }
    {
      rel = $0
      from = area_of(rel)
      if (from != "top" && !(from in floor_of)) {
        print rel ": area \047" from "\047 has no floor (add it to scripts/check-layering.sh)"
        next
      }
      line_no = 0
      saved_rs = RS; RS = "\n"
      while ((getline line < rel) > 0) {
        line_no++
        if (line !~ /^[ \t]*#[ \t]*include[ \t]*[<"]/) continue
        inc = line
        sub(/^[ \t]*#[ \t]*include[ \t]*[<"]/, "", inc)
        sub(/[>"].*$/, "", inc)
        if (inc ~ /^Q/) { print rel ":" line_no " includes Qt (" inc ")"; continue }
        if (inc !~ /^vexa\// || from == "top") continue
        to = area_of(substr(inc, 6))
        if (to == from) continue
        if (to == "top" || !(to in floor_of))
          print rel ":" line_no " includes " inc ", outside every floor"
        else if (floor_of[to] >= floor_of[from])
          print rel ":" line_no " (" from ", floor " floor_of[from] ") includes " inc " (" to ", floor " floor_of[to] ")"
      }
      close(rel)
      RS = saved_rs
    }')

# Stand-ins come in two tiers. The lower one sits below the library and knows nothing of it; the
# upper one (for the framework and the application) may use the library's utilities (its lowest
# floors, core and utils) but never the framework, the application or anything else of the
# library. The library includes neither the framework nor an upper stand-in.
lower_standins="IPP Accelerate DNG ImageIO Parallel Text"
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

# The fuzz targets in vexa/fuzz are programs of their own, not the library: they may drive the
# readers of any tier.
while IFS= read -r hit; do
  fail "the library includes the framework or an upper stand-in: $hit"
done < <(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"](VXCore/|${upper_re})" "$root/vexa" \
           --exclude-dir=fuzz --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.c' | sed "s|^$root/||" || true)

# The framework reaches the library only through its public face (vexa/public-headers.txt); its
# tests may reach further.
public_headers=" $(sed -e 's/#.*//' "$root/vexa/public-headers.txt" | awk 'NF { printf "%s ", $1 }')"
while IFS=: read -r file num line; do
  case $file in VXCore/tests/*) continue ;; esac
  inc=$(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"].*/\1/p' <<<"$line")
  case $public_headers in *" $inc "*) ;; *) fail "$file:$num: the framework includes a library header past its public face ($inc; vexa/public-headers.txt)" ;; esac
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]vexa/' "$root/VXCore" \
           --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.c' | sed "s|^$root/||" || true)

# The application reaches the image library only through the framework.
for dir in Classes VXSharedClasses KalvikExtension HelperProjects; do
  [ -d "$root/$dir" ] || continue
  while IFS= read -r hit; do
    fail "the application includes the image library: $hit"
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]vexa/' "$root/$dir" \
             --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.c' | sed "s|^$root/||" || true)
done

# The shared classes and the helpers are targets of their own: of the application they include
# only the small library they link (vx_app_support, Classes/CMakeLists.txt) and, the shared
# classes, the build-variant switch. The helpers' tests may drive the application's side.
app_support_re='KLCommon\+UIProperties|VXPlatformAdditions|VXUIReactionProtocol'
check_own_target() {
  local dir=$1 what=$2 allowed_re=$3 file num line inc
  [ -d "$root/$dir" ] || return 0
  while IFS=: read -r file num line; do
    case $file in */tests/*) continue ;; esac
    inc=$(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"].*/\1/p' <<<"$line")
    [[ $inc =~ $allowed_re ]] || fail "$file:$num: $what include an application header ($inc)"
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]Classes/' "$root/$dir" \
             --include='*.h' --include='*.cpp' | sed "s|^$root/||" || true)
}
check_own_target VXSharedClasses "the shared classes" "^Classes/Common/(${app_support_re}|VXBuildVariant)\.h$"
check_own_target HelperProjects "the helpers" "^Classes/Common/(${app_support_re})\.h$"

# The document sits below its views: what it asks of them goes through the interface it declares
# (Document/VXDocumentViews.h), which the window controller implements.
if [ -d "$root/Classes/Application/Document" ]; then
  while IFS= read -r hit; do
    fail "the document includes a view of the user stories: $hit"
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]Classes/Application/UserStories/' \
             "$root/Classes/Application/Document" --include='*.h' --include='*.cpp' | sed "s|^$root/||" || true)
fi

# Controllers reach the shown document and its processor through the editor context
# (Document/VXEditorContext.h) and the processor's interface (VXImageProcessorProtocol.h). No
# application file outside the document's folder includes a concrete engine; none includes the
# document's classes unless scripts/document-includes.txt names it, and that list only shrinks:
# a file on it that no longer includes them must leave it.
engine_re='VXCore/ImageProcessing/(VXVexaProcessor|VXHDRProcessing/VXHDRProcessor|VXTarsel18Processor/VXTarsel18Processor|VXVel17Processor/VXVel17Processor)\.h'
document_re='Classes/Application/Document/(VXDocument|VXCorDocument)\.h'
document_list=$root/scripts/document-includes.txt
allowed_document=" "
[ -f "$document_list" ] && allowed_document=" $(sed -e 's/#.*//' "$document_list" | awk 'NF { printf "%s ", $1 }')"
for dir in Classes KalvikExtension; do
  [ -d "$root/$dir" ] || continue
  while IFS=: read -r file num line; do
    case $file in Classes/Application/Document/*|Classes/tests/*|*/tests/*) continue ;; esac
    inc=$(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"].*/\1/p' <<<"$line")
    if [[ $inc =~ ^${engine_re}$ ]]; then
      fail "$file:$num: a controller includes a concrete engine ($inc); use the processor's interface"
    elif [[ $inc =~ ^${document_re}$ ]]; then
      case $allowed_document in *" $file "*) ;; *) fail "$file:$num: a controller includes the document's class ($inc); use the editor context" ;; esac
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](VXCore/ImageProcessing|Classes/Application/Document)/' \
             "$root/$dir" --include='*.h' --include='*.hpp' --include='*.cpp' | sed "s|^$root/||" || true)
done
for file in $allowed_document; do
  grep -qE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]${document_re}[>\"]" "$root/$file" 2>/dev/null ||
    fail "$file no longer includes the document's class: take it off scripts/document-includes.txt"
done

[ $status -eq 0 ] && echo "layering: ok"
exit $status
