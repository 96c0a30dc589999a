#!/usr/bin/env bash
# Runs one command on an X display of its own (Xvfb) and ends the display afterwards.
#
#   testing/xvfb.sh [--screen WIDTHxHEIGHTxDEPTH] command args…
#
# The server picks its display number itself (-displayfd), which is safe when many tests start
# at once. `xvfb-run -a` guesses a free number from the lock files instead; concurrent starts
# then lose races, and after ten lost ones it runs the command on a display it never started
# (another test's, whose key it lacks).
#
# -noreset: Xvfb otherwise resets whenever its last client leaves (each xwininfo call of a
# test), and a client that connects in that moment cannot open the display.
set -euo pipefail

screen=1280x1024x24
if [[ ${1:-} == --screen ]]; then
  screen=$2
  shift 2
fi
[[ $# -gt 0 ]] || { echo "usage: $0 [--screen WxHxD] command args…" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/orvu-xvfb.XXXXXX")
xvfb=""
cleanup() {
  if [[ -n $xvfb ]]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  # Never changes the command's status.
  rm -rf "$work" 2>/dev/null || true
}
trap cleanup EXIT

# The server accepts every cookie in its file, whatever display an entry names; a client looks
# for its own display's entry, added once the number is known.
auth="$work/Xauthority"
cookie=$(mcookie)
xauth -q -f "$auth" add :0 . "$cookie" 2>/dev/null

for _ in $(seq 10); do
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset -auth "$auth" \
    3>"$work/display" 2>>"$work/xvfb.log" </dev/null &
  xvfb=$!
  # The number is written once the server accepts connections.
  until grep -q . "$work/display" 2>/dev/null || ! kill -0 "$xvfb" 2>/dev/null; do sleep 0.05; done
  grep -q . "$work/display" && break
  wait "$xvfb" 2>/dev/null || true
  xvfb=""
done
if [[ -z $xvfb ]]; then
  echo "xvfb.sh: Xvfb did not start:" >&2
  tail -n 20 "$work/xvfb.log" >&2
  exit 1
fi
number=$(head -n 1 "$work/display")
xauth -q -f "$auth" add ":$number" . "$cookie"

status=0
DISPLAY=":$number" XAUTHORITY="$auth" "$@" || status=$?
exit $status
