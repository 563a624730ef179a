#!/usr/bin/env bash
# Installs the demo launcher's .deb into a fresh Debian 12 made with debootstrap (apt resolves its
# dependencies from Debian's mirror) and starts it there as a player: its --check, then a headless
# start that installs the launcher into the player's data folder. Needs root and the mirror; not part
# of CTest, whose tests stay on 127.0.0.1.
#   tests/package/debian_install_test.sh BUILD_DIR [ROOT_DIR]
set -euo pipefail
build=$(realpath "${1:?usage: $0 BUILD_DIR [ROOT_DIR]}")
root=${2:-$build/debian-root}
mirror=${VEXEL_DEBIAN_MIRROR:-http://deb.debian.org/debian}
[ "$(id -u)" -eq 0 ] || { echo "$0: needs root (debootstrap, chroot)"; exit 2; }
out=$build/package-install
rm -rf "$out" && mkdir -p "$out"
"$build/tools/vexel" bundle "$build/tools/vexel-launcher" --deb "$out" --maintainer "Vexel Tests <tests@example.org>" 2>/dev/null
deb=$(ls "$out"/*.deb)
if [ ! -x "$root/usr/bin/apt-get" ]; then
  echo "== debootstrap bookworm into $root"
  debootstrap --variant=minbase bookworm "$root" "$mirror" >"$out/debootstrap.log"
fi
cleanup() { umount "$root/proc" 2>/dev/null || true; }
trap cleanup EXIT
mount -t proc proc "$root/proc"
cp "$deb" "$root/tmp/"
echo "== apt-get install $(basename "$deb")"
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "/tmp/$(basename "$deb")" \
  >"$out/apt.log"
chroot "$root" dpkg -L vexeldemo
chroot "$root" id player >/dev/null 2>&1 || chroot "$root" useradd -m player
echo "== --check as the player"
chroot "$root" su player -c "/usr/lib/vexeldemo/vexeldemo --check" >"$out/check.json" 2>"$out/check.err"
grep -q '"appName": *"vexeldemo"' "$out/check.json"
echo "== a headless start as the player: the bootstrap installs the launcher into the data folder"
chroot "$root" su player -c "timeout 10 /usr/lib/vexeldemo/vexeldemo --headless" >"$out/start.log" 2>&1 || true
test -x "$root/home/player/.local/share/vexel/vexeldemo/vexeldemo"
grep -q "Installed the launcher into" "$out/start.log"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/lib/vexeldemo/vexeldemo | cmp - "$root/usr/lib/vexeldemo/vexeldemo"
echo "== removal leaves the player's home alone"
chroot "$root" apt-get remove -y -qq vexeldemo >>"$out/apt.log"
test -d "$root/home/player/.local/share/vexel/vexeldemo"
chroot "$root" su player -c "rm -rf ~/.local/share/vexel"
echo "debian_install_test: passed"
