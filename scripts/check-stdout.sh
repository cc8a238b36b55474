#!/usr/bin/env bash
# Fails when a library source writes to standard output outside the allow-list below. The
# library reports through core/Diagnostics (standard error); standard output belongs to the
# host. Run by ctest; also by hand:
#   scripts/check-stdout.sh [repository root]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
lib=$root/vexa/vexa

# Writes to standard output: the C++ streams, the C stdio calls that take no stream or take
# stdout, and raw writes to descriptor 1. zaze::cout is matched only through its definition.
pattern='std::w?cout|(^|[^:A-Za-z0-9_])w?cout[[:space:]]*<<|(^|[^A-Za-z0-9_])(v?printf|puts|putchar|putc_unlocked)[[:space:]]*\(|\bstdout\b|STDOUT_FILENO|(^|[^A-Za-z0-9_])write[[:space:]]*\([[:space:]]*1[[:space:]]*,'

# Allowed hits: a line that carries "// stdout: <reason>", or "path below vexa/vexa/<TAB>extended
# regex of the line" here. Keep the list short; every entry says why the text belongs on
# standard output.
allowed=(
  # The muted console stream: prints only when a debugging session clears its mute flag.
  $'imaging/ZazeCout.h\tstd::cout'
  # Power-table lines, printed only when the tuning key "verbose_lut" asks for them.
  $'imaging/PowFunc.cpp\tstd::cout << boost::format'
  # The log's console stream, created only when the host asks for it.
  $'utils/Log/LogStreams.cpp\tstdout'
  # printExiv2ExifData is a dump of a tag set to standard output, called only by whoever wants it.
  $'io/ExifReader.cpp\tstd::cout << std::setw\\(44\\)'
  # The camera-table tool prints the table it exists for; nothing in the system calls it.
  $'io/imageio/CameraParameterCollection.cpp\tstd::cout'
  # An OpenCL device's full description, printed only when a developer calls printAllInfo.
  $'gpu/CLDevice.cpp\tstd::ostream& out = std::cout'
  # The OpenCL kernel stopwatch overload of enqueueKernel, a developer's timing tool.
  $'gpu/CLContext.cpp\tstd::printf\\("\\\\nExecution time'

)

is_allowed() {
  local rel=$1 text=$2 entry path re
  for entry in "${allowed[@]}"; do
    path=${entry%%$'\t'*}
    re=${entry#*$'\t'}
    [ "$rel" = "$path" ] && grep -qE -- "$re" <<<"$text" && return 0
  done
  return 1
}

status=0
while IFS= read -r -d '' file; do
  rel=${file#"$lib"/}
  while IFS= read -r hit; do
    num=${hit%%:*}
    text=${hit#*:}
    # Comment lines name these calls without making them.
    case $(sed -E 's/^[[:space:]]*//' <<<"$text") in //*|\**) continue ;; esac
    # A write that must stay says why on its own line: "// stdout: <reason>".
    [[ $text =~ //[[:space:]]stdout:[[:space:]]+[^[:space:]] ]] && continue
    if ! is_allowed "$rel" "$text"; then
      echo "stdout: $rel:$num writes to standard output: $(sed -E 's/^[[:space:]]+//' <<<"$text")" >&2
      status=1
    fi
  done < <(grep -nE -- "$pattern" "$file" || true)
done < <(find "$lib" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.c' \) -print0)

[ $status -eq 0 ] && echo "stdout: ok"
exit $status
