#!/usr/bin/env bash
# The main job: installs what is missing, builds the launcher and the vexel tool, starts the demo
# operator site on 127.0.0.1 and runs the real launcher against it.
#
#   scripts/run.sh                 on your display ($DISPLAY set): the launcher opens, you play;
#                                  closing the launcher stops the site
#   scripts/run.sh --unattended    (the default without a display, under xvfb-run) logs the demo
#                                  player in by itself and saves screenshots of the login page, the
#                                  game and the change-server window
#
# Everything the run writes (the launcher's home, its logs, the site's log, the screenshots) goes to
# build-demo/demo-run/, emptied at each run; nothing is written into your own home. The demo build
# has a folder of its own (build-demo), so a later plain build in build/ never trusts the example
# key by accident.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-demo
run_dir=$build/demo-run
launcher=$build/tools/vexel-launcher
site_program=$build/examples/demo-site/vexel-demo-site
vexel=$build/tools/vexel

mode=attended
if [ "${1:-}" = "--unattended" ]; then
  mode=unattended
elif [ "${1:-}" = "--drive" ]; then
  mode=drive  # internal: the unattended run, already on a virtual display
fi

if [ "$mode" != drive ]; then
  scripts/setup.sh
  # The build type stays what an existing build directory has (RelWithDebInfo for a new one). The
  # demo launcher trusts this build directory's throw-away example key, which signs the sample
  # game loader: for demos only.
  cmake -S . -B "$build" -DVEXEL_TRUST_EXAMPLE_CA=ON -DVEXEL_TESTS=OFF -DVEXEL_BENCH=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target vexel vexel-launcher vexel-demo-site
  if [ -z "${DISPLAY:-}" ] || [ "$mode" = unattended ]; then
    if [ -z "${DISPLAY:-}" ]; then
      echo "run.sh: no display: running the launcher on a virtual one (xvfb-run)"
      exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" --drive
    fi
    exec "$0" --drive
  fi
fi

rm -rf "$run_dir"
mkdir -p "$run_dir/home" "$run_dir/launcher" "$run_dir/screenshots"
# The launcher's files stay in the run folder; X still finds its authority in the real home.
export XAUTHORITY="${XAUTHORITY:-$HOME/.Xauthority}"
export HOME="$run_dir/home" XDG_DATA_HOME="$run_dir/home/.local/share"
export XDG_CONFIG_HOME="$run_dir/home/.config" XDG_CACHE_HOME="$run_dir/home/.cache"

site_pid=""
launcher_pid=""
stop_all() {
  [ -n "$launcher_pid" ] && kill "$launcher_pid" 2>/dev/null || true
  [ -n "$site_pid" ] && kill "$site_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap stop_all EXIT INT TERM

# The run's launcher is a branded copy (below) in the run folder; the site offers that very
# program for self-update, so no update is due.
run_launcher=$run_dir/launcher/vexel-launcher
cp "$launcher" "$run_launcher"

# The site listens on 127.0.0.1:8765; when that port is taken, on a free one, which config.lua
# then gives the launcher.
start_site() {
  : >"$run_dir/site.log"
  "$site_program" --port "$1" --launcher "$run_launcher" >"$run_dir/site.log" 2>&1 &
  site_pid=$!
  for _ in $(seq 100); do
    grep -q "on http://127.0.0.1:" "$run_dir/site.log" && return 0
    kill -0 "$site_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
start_site 8765 || start_site 0 || { cat "$run_dir/site.log"; echo "run.sh: the demo site did not start"; exit 1; }
port=$(sed -n 's|.*on http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$run_dir/site.log" | head -n1)
site="http://127.0.0.1:$port"
echo "run.sh: demo site at $site/ (log: $run_dir/site.log)"
printf 'operator = { site = "%s" }\n' "$site" >"$run_dir/launcher/config.lua"
# The launcher asks this site for the loaders' revocation list: it carries the address in its
# trust settings, as an operator's branded program does.
"$vexel" fuse "$build/tools/vexel-launcher-program" "$build/tools/launcher-resources" "$run_launcher" \
  --revocation-url "$site/loader/revoked.lst" >/dev/null

trace=$run_dir/launcher-trace.log
start_launcher() {
  (cd "$run_dir/launcher" && exec "$run_launcher" "$@" /noshortcut) >"$run_dir/launcher.out" 2>"$trace" &
  launcher_pid=$!
}
wait_trace() {  # text [seconds]
  for _ in $(seq $((${2:-60} * 10))); do
    grep -qF -- "$1" "$trace" && return 0
    kill -0 "$launcher_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

start_launcher
sleep 1
if ! kill -0 "$launcher_pid" 2>/dev/null; then
  echo "run.sh: the launcher ended at once:"
  cat "$trace"
  exit 1
fi

if [ "$mode" = attended ]; then
  echo "run.sh: the launcher runs on your display; the demo player's password is on its login page."
  echo "run.sh: closing the launcher stops the site."
  wait "$launcher_pid" || true
  launcher_pid=""
  exit 0
fi

# Unattended: drive the launcher as a player would, with XTest clicks and keys.
shots=$run_dir/screenshots
snap() { import -window root "$shots/$1.png" && echo "run.sh: screenshot $shots/$1.png"; }
fail() { echo "run.sh: $1 (trace: $trace)"; tail -n 30 "$trace"; exit 1; }
wait_site() {  # text [seconds]
  for _ in $(seq $((${2:-60} * 10))); do
    grep -qF -- "$1" "$run_dir/site.log" && return 0
    sleep 0.1
  done
  return 1
}
# The geometry (X, Y, WIDTH, HEIGHT) of the launcher's visible window of the given size.
find_window() {  # width height
  local window
  for window in $(xdotool search --onlyvisible --pid "$launcher_pid" 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)" || continue
    [ "${WIDTH:-}" = "$1" ] && [ "${HEIGHT:-}" = "$2" ] && return 0
  done
  return 1
}

for _ in $(seq 300); do find_window 1242 782 && break; sleep 0.2; done
find_window 1242 782 || fail "the login window did not open"
login_x=$X login_y=$Y
wait_site "GET /site.js" 60 || fail "the login page did not load"
# The page is painted once its dark panel shows where the empty view was white.
for _ in $(seq 60); do
  import -window root "$shots/.probe.png"
  case "$(convert "$shots/.probe.png" -format "%[pixel:p{$((login_x + 439 + 20)),$((login_y + 138 + 20))}]" info:)" in
    white|"srgb(24"*|"srgb(25"*) sleep 0.5 ;;
    *) break ;;
  esac
done
rm -f "$shots/.probe.png"
snap 1-login
# The page's name field holds the demo player and its password field the demo password: a click
# into the name field and Enter log in.
xdotool mousemove --sync $((login_x + 439 + 300)) $((login_y + 138 + 133)) click 1
xdotool key Return
wait_trace "[MC] Found game url" 60 || fail "the login did not lead to the game page"
wait_trace "[MC] Download loader" 60 || fail "the game page gave no loader"
wait_trace "[MC] Server data done" 60 || fail "no server information came"
sleep 3  # the sample game draws a few frames
snap 2-game

# The change-server window hangs under the title bar's server item, right of the player's name.
main=$(xdotool search --onlyvisible --pid "$launcher_pid" --name "Vexel Demo" | tail -n1)
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove --sync $((X + 300)) $((Y + 33)) click 1
for _ in $(seq 20); do find_window 299 66 && break; sleep 0.2; done
if find_window 299 66; then
  snap 3-change-server
else
  echo "run.sh: the change-server window did not open (its title-bar item was not where it was looked for)"
fi
echo "run.sh: screenshots are in $shots; the launcher's trace is $trace"
