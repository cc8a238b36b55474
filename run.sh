#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the application and runs its main job.
#   ./run.sh              the sample bracket, as a Lightroom host hands it over (see below); the
#                         shipped "Resources/Sample Image" when ../shared/testdata is absent
#   ./run.sh ARGS...      CorvaneHDR with these arguments (files, plug-in options)
# Under a display the application opens its window; without one it runs on Qt's offscreen
# platform; a host's automatic run (the default) ends by itself once Apply has written the result
# over the first file, any other run is asked to quit (SIGTERM) at the end of the road built so far.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
build=${VX_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target CorvaneHDR
app="$build/CorvaneHDR"

args=("$@")
if [ ${#args[@]} -eq 0 ]; then
  # The sample bracket, copied (plug-in mode writes the result over the first file), started as
  # the Lightroom plug-in starts the application.
  data=${VX_TESTDATA:-../shared/testdata}
  job="$build/main-job"
  rm -rf "$job"
  mkdir -p "$job"
  files=()
  # The shipped sample brackets stand in when the sample photographs are not beside us.
  source_dir="$data/brackets-ghost-people"
  if [ ! -d "$source_dir" ]; then
    echo "run.sh: no sample bracket in $source_dir; taking the shipped Resources/Sample Image" >&2
    source_dir="Resources/Sample Image"
  fi
  if [ -d "$source_dir" ]; then
    for f in "$source_dir"/*; do
      case "${f,,}" in *.md|*.txt) continue ;; esac
      cp "$f" "$job/"
      chmod u+w "$job/$(basename "$f")"
      files+=("$job/$(basename "$f")")
    done
  else
    echo "run.sh: no sample bracket at all; starting without files" >&2
  fi
  args=("${files[@]}" -VXPresetPath "$job/preset.vkp" -VXShouldProcessAutomatically
        -VXLightroomPluginOwner -VXPluginMode)
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  exec "$app" "${args[@]}"
fi

# Headless: the line that ends the road built so far: the merged document has loaded, or, when
# no picture was given, the start view is up. A host's automatic run goes further: Apply writes
# the result over the first file and the application quits by itself (status 0 only then).
done_line="VXStartView: start view shown"
first_file=
automatic=0
plugin=0
for a in "${args[@]}"; do
  case "$a" in -VXShouldProcessAutomatically) automatic=1 ;; -VXPluginMode) plugin=1 ;; esac
  case "${a,,}" in *.jpg|*.jpeg|*.tif|*.tiff|*.png|*.dng|*.nef|*.cr2|*.arw|*.heic) ;; *) continue ;; esac
  if [ -f "$a" ] && [ -z "$first_file" ]; then done_line="kVXDocumentDidLoad"; first_file=$a; fi
done
applies=0
if [ "$automatic" = 1 ] && [ "$plugin" = 1 ] && [ -n "$first_file" ]; then applies=1; fi
before=
if [ "$applies" = 1 ]; then before=$(md5sum "$first_file" | cut -d' ' -f1); fi
log="$build/main-job.log"
mkdir -p "$(dirname "$log")"
: > "$log"
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$app" "${args[@]}" > >(tee -a "$log") 2> >(tee -a "$log" >&2) &
pid=$!
status=
# 120 s for the road, 300 s when the result is rendered at full size and written back.
steps=1200
if [ "$applies" = 1 ]; then steps=3000; fi
for _ in $(seq 1 "$steps"); do
  if [ "$applies" = 0 ] && grep -qF "$done_line" "$log"; then break; fi
  if ! kill -0 "$pid" 2>/dev/null; then break; fi
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  if [ "$applies" = 1 ]; then
    echo "run.sh: CorvaneHDR did not apply the edit and quit within $((steps / 10)) s" >&2
  else
    grep -qF "$done_line" "$log" || echo "run.sh: no \"$done_line\" within $((steps / 10)) s" >&2
  fi
  kill -TERM "$pid"
fi
set +e
wait "$pid"
status=$?
set -e
if [ "$status" -ne 0 ]; then
  echo "run.sh: CorvaneHDR ended with status $status" >&2
  exit 1
fi
if ! grep -qF "$done_line" "$log"; then
  echo "run.sh: CorvaneHDR ended before \"$done_line\"" >&2
  exit 1
fi
if [ "$applies" = 1 ]; then
  if [ "$(md5sum "$first_file" | cut -d' ' -f1)" = "$before" ]; then
    echo "run.sh: CorvaneHDR quit with status 0 but $first_file was not rewritten" >&2
    exit 1
  fi
  echo "run.sh: CorvaneHDR applied the edit, rewrote $first_file and quit with status 0 (log: $log)"
  exit 0
fi
echo "run.sh: CorvaneHDR ran headless and quit with status 0 (log: $log)"
