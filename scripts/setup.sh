#!/usr/bin/env bash
# Installs the Debian packages the launcher, the vexel tool and the demo site build and run with;
# with --tests also those only the tests, the benchmarks and the packaging checks use. Uses sudo
# (unless run as root) only when a package is missing.
#   scripts/setup.sh [--tests]
set -euo pipefail
packages=(
  cmake g++ make pkg-config
  libluajit-5.1-dev zlib1g-dev liblzma-dev libcurl4-openssl-dev nlohmann-json3-dev libpcre2-dev libssl-dev
  libcairo2-dev libpango1.0-dev libgdk-pixbuf-2.0-dev libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev libxtst-dev
  libsqlite3-dev libcpp-httplib-dev fonts-wqy-microhei xvfb xauth dbus dbus-x11 libglib2.0-bin
  zip unzip ccache openssl python3
  # The browser engine's sandbox for its web processes.
  bubblewrap xdg-dbus-proxy
)
if [ "${1:-}" = "--tests" ]; then
  packages+=(
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    clang-14 clang-tidy-14 libfuzzer-14-dev libclang-rt-14-dev
    desktop-file-utils xdotool x11-utils imagemagick openbox
    # The operator's path end to end serves the site through nginx.
    nginx
    # vexel bundle's tools and the checks of its packages.
    dpkg-dev lintian rpm debootstrap
  )
elif [ -n "${1:-}" ]; then
  echo "usage: scripts/setup.sh [--tests]" >&2
  exit 2
fi
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  echo "setup.sh: installing ${missing[*]}"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
