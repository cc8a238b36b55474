#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and the benchmarks need.
# Idempotent: packages already present are skipped, and the package lists are only
# refreshed when something is missing.
set -euo pipefail

packages=(
  # build tools
  cmake ninja-build g++ ccache pkg-config git
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev clang libclang-rt-14-dev clang-15
  # imaging and file formats
  libopencv-dev libopencv-contrib-dev libmagick++-6.q16-dev imagemagick libraw-dev
  libjpeg-dev libpng-dev libtiff-dev zlib1g-dev liblcms2-dev libpugixml-dev libexif-dev
  libexiv2-dev libexpat1-dev libopenjp2-7-dev liblzma-dev libjbig-dev libfreetype-dev
  libbz2-dev libminizip-dev libopenexr-dev libheif-dev libdeflate-dev
  # lensfun's lens database, converted into the lens database at build time
  liblensfun-data-v1
  # Boost: property_tree, format, circular_buffer and any are header-only
  libboost-dev libboost-filesystem-dev libboost-system-dev libboost-chrono-dev
  libboost-timer-dev libboost-locale-dev
  nlohmann-json3-dev libtbb-dev
  # user interface, GPU and network
  qt6-base-dev libqt6opengl6-dev libxkbcommon-dev xkb-data qt6-webengine-dev qt6-webchannel-dev ocl-icd-opencl-dev opencl-headers pocl-opencl-icd
  libgl-dev libegl-dev libcurl4-openssl-dev libssl-dev xvfb xauth xdotool
  # the face the platform's system fonts map to
  fonts-dejavu-core
  # the 500px sheet's description font ("Roboto-Light")
  fonts-roboto
  # desktop hand-offs: e-mail (xdg-email) and the applications that open a type (xdg-mime)
  xdg-utils
  # the GL renderer: libglvnd's headers and dispatch, Mesa's EGL and drivers (llvmpipe) for
  # headless contexts in the tests and the benchmark
  libopengl-dev libopengl0 libegl1 libegl-mesa0 libgl1-mesa-dri
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "install-deps: need root or sudo to install: ${missing[*]}" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
if ! "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"; then
  # Name the package that failed rather than leaving the reader with apt's summary.
  for p in "${missing[@]}"; do
    if ! "${sudo[@]}" apt-get install -y -q --no-install-recommends "$p" >/dev/null 2>&1; then
      echo "install-deps: could not install package '$p'" >&2
      exit 1
    fi
  done
fi
echo "install-deps: done"
