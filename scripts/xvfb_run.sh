#!/usr/bin/env bash
# Runs a command on a virtual X server of its own, as xvfb-run does, but:
# - the server picks a free display number itself (-displayfd) and says which once it takes
#   connections, where `xvfb-run -a` looks for a free number first and then starts the server on
#   it, so two runs started at the same moment (ctest -j) could both pick one number;
# - the server does not reset when its last client leaves (-noreset): a test that closed its
#   connection found no display for the moment the reset took, when the next one connected.
#
#   scripts/xvfb_run.sh [-s "SERVER ARGS"] COMMAND [ARGS...]
set -uo pipefail

server_args="-screen 0 1280x1024x24"
if [ "${1:-}" = "-s" ]; then
  server_args=${2:?"xvfb_run.sh: -s needs the server's arguments"}
  shift 2
fi
if [ $# -eq 0 ]; then
  echo "usage: xvfb_run.sh [-s \"SERVER ARGS\"] COMMAND [ARGS...]" >&2
  exit 2
fi

errors=$(mktemp "${TMPDIR:-/tmp}/xvfb_run.XXXXXX") || exit 1
# shellcheck disable=SC2086  # the server's arguments are words
coproc XVFB { exec Xvfb -displayfd 1 -nolisten tcp -noreset $server_args 2>"$errors"; }
server=$XVFB_PID
display=""
read -r display <&"${XVFB[0]}"
if [ -z "$display" ]; then
  echo "xvfb_run.sh: the virtual X server (Xvfb) did not start:" >&2
  cat "$errors" >&2
  rm -f "$errors"
  exit 1
fi

DISPLAY=":$display" "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -f "$errors"
exit $status
