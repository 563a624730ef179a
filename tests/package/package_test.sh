#!/usr/bin/env bash
# The demo launcher's packages: built with 'vexel bundle', the .deb passes lintian, both hold only
# their own names and no maintainer scripts, apt resolves the .deb's dependencies, and the .deb
# installed with dpkg into a throw-away root gives a program whose --check runs and whose first
# start as a player installs the launcher into the player's data folder, leaving the package's
# file as installed. Offline: the install into a fresh Debian is tests/package/debian_install_test.sh.
#   package_test.sh VEXEL LAUNCHER WORK_DIR
set -euo pipefail
vexel=$1 launcher=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
fail() { echo "package_test: $*" >&2; exit 1; }
maintainer="Vexel Tests <tests@example.org>"

"$vexel" bundle "$launcher" --deb "$work" --maintainer "$maintainer" 2>"$work/bundle.err" || { cat "$work/bundle.err"; fail "no .deb"; }
deb=$(ls "$work"/*.deb)
lintian --fail-on error "$deb" 2>&1 | grep -v "root privileges" || true
lintian --fail-on error "$deb" >/dev/null 2>&1 || fail "lintian reports an error"

own='^(/usr/lib/vexeldemo(/vexeldemo)?|/usr/share/applications/vexeldemo\.desktop|/usr/share/icons/hicolor(/128x128(/apps(/vexeldemo\.png)?)?)?|/usr/share/doc/vexeldemo(/copyright|/changelog\.gz)?|/usr/share/lintian/overrides/vexeldemo|/usr(/lib|/share(/applications|/icons|/doc|/lintian(/overrides)?)?)?|/)$'
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|; s|/$||; s|^$|/|' | grep -Ev "$own" && fail ".deb holds files outside its own names"
mkdir "$work/control" && dpkg-deb -e "$deb" "$work/control"
ls "$work/control" | grep -E 'inst|rm' && fail ".deb has maintainer scripts"
grep -q '^Depends: .*libwebkit2gtk-4.1-0' "$work/control/control" || fail "no computed dependencies: $(cat "$work/control/control")"

mkdir "$work/files" && dpkg-deb -x "$deb" "$work/files"
entry=$work/files/usr/share/applications/vexeldemo.desktop
desktop-file-validate "$entry" || fail "the menu entry is not valid"
grep -q '^Categories=Game;$' "$entry" || fail "the menu entry has no Game category"

apt-get install --simulate -qq "$deb" >"$work/apt-simulate.log" 2>&1 || { cat "$work/apt-simulate.log"; fail "apt cannot resolve the .deb's dependencies"; }

if command -v rpmbuild >/dev/null; then
  "$vexel" bundle "$launcher" --rpm "$work" --maintainer "$maintainer" 2>>"$work/bundle.err" || fail "no .rpm"
  rpm=$(ls "$work"/*.rpm)
  rpm -qpl "$rpm" 2>/dev/null | grep -Ev "$own" && fail ".rpm holds files outside its own names"
  [ -z "$(rpm -qp --scripts "$rpm" 2>/dev/null)" ] || fail ".rpm has scripts"
  rpm -qpR "$rpm" 2>/dev/null | grep -q '^libwebkit2gtk-4.1.so.0' || fail ".rpm names no library dependencies"
else
  echo "package_test: rpmbuild missing (scripts/test_setup.sh installs it): .rpm not checked"
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "package_test: not root: the dpkg --root install is not checked"
  exit 77
fi
root=$work/root
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info" && touch "$root/var/lib/dpkg/status"
# The throw-away root has none of the libraries: the host's, which apt found above, stand in.
dpkg --root="$root" --force-depends --log=/dev/null -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg cannot install the .deb"; }
program=$root/usr/lib/vexeldemo/vexeldemo
"$program" --check >"$work/check.json" 2>"$work/check.err" || fail "the installed --check failed: $(cat "$work/check.err")"
grep -q '"appName": *"vexeldemo"' "$work/check.json" || fail "the installed --check names no appName"

# A player's first start: the bootstrap copies the launcher into the data folder and runs the copy.
home=$work/home
mkdir -p "$home/run" && chmod 700 "$home/run" && chown -R 65534:65534 "$home"
chmod 755 "$work"
copy=$home/.local/share/vexel/vexeldemo/vexeldemo
env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$home/run" \
  setpriv --reuid=65534 --regid=65534 --clear-groups "$program" --headless >"$work/start.log" 2>&1 &
player=$!
# The copy is written, then the process becomes it: wait for the second, which the kernel shows.
running=""
for _ in $(seq 200); do
  running=$(readlink "/proc/$player/exe" || true)
  [ "$running" = "$copy" ] && break
  kill -0 $player 2>/dev/null || break
  sleep 0.05
done
kill $player 2>/dev/null || true
wait $player || true
[ -x "$copy" ] || { cat "$work/start.log"; fail "the first start made no copy in the data folder"; }
[ "$running" = "$copy" ] || fail "the start did not go on as the installed copy (it runs $running)"
cmp -s "$copy" "$program" || fail "the copy differs from the package's program"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/lib/vexeldemo/vexeldemo | cmp -s - "$program" || fail "the package's file was written"
[ -z "$(find "$root/usr" -newer "$deb" -type f -not -path '*/var/*')" ] || fail "files changed below the package's root"
echo "package_test: passed"
