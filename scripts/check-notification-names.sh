#!/usr/bin/env bash
# Fails when a "kVX…" name (a notification name, a user-info or user-defaults key) is typed as a
# string literal outside the one file that declares it as a constant, or is declared in two
# files: every other use includes the declaring header, so a misspelt name cannot compile.
# Run by ctest; also by hand:
#   scripts/check-notification-names.sh [repository root]
#   scripts/check-notification-names.sh --self-test   (the check catches a planted literal)
set -euo pipefail

if [ "${1:-}" = --self-test ]; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  mkdir -p "$tmp/VXCore" "$tmp/Classes"
  printf 'inline constexpr const char* kVXThingDidChange = "kVXThingDidChange";\n' >"$tmp/VXCore/Thing.h"
  printf '#define VX_NAME(n) inline constexpr const char* n = #n;\nVX_NAME(kVXOtherDidChange)\n' >"$tmp/Classes/Names.h"
  printf '#include "VXCore/Thing.h"\nvoid f() { post(kVXThingDidChange); }\n' >"$tmp/Classes/Good.cpp"
  "$0" "$tmp" >/dev/null 2>&1 || { echo "self-test: the clean tree was refused" >&2; exit 1; }
  for planted in 'post("kVXThingDidChange");' 'post("kVXOtherDidChange");' 'post("kVXNeverDeclared");' \
                 'const char* const kAgain = "kVXThingDidChange";'; do
    printf '%s\n' "$planted" >"$tmp/Classes/Planted.cpp"
    if "$0" "$tmp" >/dev/null 2>&1; then echo "self-test: missed $planted" >&2; exit 1; fi
  done
  echo "notification names: self-test ok"
  exit 0
fi

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
# Our sources, not the library (which names none of these) nor build folders.
mapfile -t files < <(find . \( -path './vexa' -o -path './build*' -o -path './.git' \) -prune -o \
                          -type f \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||' | sort)
[ ${#files[@]} -gt 0 ] || { echo "notification names: no sources under $root" >&2; exit 1; }

# Declarations: `kName = "kVXName"` (any constant name, the value being the literal) and
# VX_NAME(kVXName), which spells the name once without a literal.
{
  grep -HoE '\bk[A-Za-z0-9_]*[[:space:]]*(\[\])?[[:space:]]*=[[:space:]]*"kVX[A-Za-z0-9_]*"' "${files[@]}" |
    sed -E 's/^([^:]*):.*"(kVX[A-Za-z0-9_]*)"$/D \1 \2/' || true
  grep -HoE '\bVX_NAME\((kVX[A-Za-z0-9_]*)\)' "${files[@]}" | sed -E 's/^([^:]*):VX_NAME\((.*)\)$/D \1 \2/' || true
  grep -HnoE '"kVX[A-Za-z0-9_]*"' "${files[@]}" | sed -E 's/^([^:]*):([0-9]*):"(.*)"$/U \1:\2 \3/' || true
} | awk '
  $1 == "D" { if (!(($3, $2) in seen)) { seen[$3, $2] = 1; files[$3] = files[$3] " " $2; n[$3]++; home[$3] = $2 } next }
  $1 == "U" { split($2, at, ":"); uses[++u] = $3 " " at[1] " " $2 }
  END {
    bad = 0
    for (name in n) if (n[name] > 1) { print "notification names: " name " is declared in" files[name] > "/dev/stderr"; bad = 1 }
    for (i = 1; i <= u; i++) {
      split(uses[i], f, " ")
      if (!(f[1] in home)) { print "notification names: " f[3] ": \"" f[1] "\" is typed but declared nowhere" > "/dev/stderr"; bad = 1 }
      else if (home[f[1]] != f[2]) { print "notification names: " f[3] ": \"" f[1] "\" is typed here; use the constant declared in " home[f[1]] > "/dev/stderr"; bad = 1 }
    }
    if (!bad) print "notification names: ok"
    exit bad
  }'
