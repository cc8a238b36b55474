#!/usr/bin/env bash
# The public face of libvexa (vexa/public-headers.txt; docs/layout.md): each header compiles on
# its own, and those marked boost-free pull in no Boost header. Run by ctest; also by hand:
#   scripts/check-public-headers.sh C++-compiler [repository root]
set -euo pipefail
cxx=${1:-c++}
root=${2:-$(cd "$(dirname "$0")/.." && pwd)}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# One header: "<header> <rule>"; the verdict goes to standard error, the status says pass.
check_one() {
  local header=$1 rule=$2 dir
  dir=$(mktemp -d "$tmp/h.XXXXXX")
  printf '#include <%s>\n' "$header" >"$dir/one.cpp"
  if ! "$cxx" -std=c++20 -fsyntax-only -H -I"$root/vexa" -I"$root" "$dir/one.cpp" 2>"$dir/log"; then
    { echo "public headers: $header does not compile on its own:"; grep -v '^\.' "$dir/log" | head -20; } >&2
    return 1
  fi
  if [ "$rule" = boost-free ] && grep -q '/boost/' "$dir/log"; then
    echo "public headers: $header pulls in Boost: $(grep -m1 '/boost/' "$dir/log" | sed 's/^\.* //')" >&2
    return 1
  fi
  case $rule in boost-free|boost-allowed) ;; *) echo "public headers: $header has no rule ($rule)" >&2; return 1 ;; esac
}
export -f check_one
export cxx root tmp

# A few compilers at a time: the machine is shared.
if sed -e 's/#.*//' "$root/vexa/public-headers.txt" | awk 'NF { print $1, $2 }' |
     xargs -P 4 -L 1 bash -c 'check_one "$0" "$1"'; then
  echo "public headers: ok"
else
  exit 1
fi
