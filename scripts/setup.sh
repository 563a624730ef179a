#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and runs with.
set -euo pipefail
packages=(
  cmake g++ make pkg-config googletest libgtest-dev libgmock-dev libbenchmark-dev
  libluajit-5.1-dev zlib1g-dev liblzma-dev libcurl4-openssl-dev nlohmann-json3-dev libpcre2-dev libssl-dev
  libcairo2-dev libpango1.0-dev libgdk-pixbuf-2.0-dev libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev
  fonts-wqy-microhei xvfb xauth clang-14 clang-tidy-14 libfuzzer-14-dev libclang-rt-14-dev libsqlite3-dev
  libcpp-httplib-dev zip unzip ccache dbus dbus-x11 desktop-file-utils libglib2.0-bin libxtst-dev
  xdotool x11-utils imagemagick openssl nginx python3 openbox
)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
