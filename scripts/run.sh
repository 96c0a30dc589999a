#!/usr/bin/env bash
# Sets up, builds and starts Orvu with the local notes peer as its server (scripts/start.sh).
#
#   scripts/run.sh [ARGS...]        the release build, with the web app embedded
#   scripts/run.sh --dev [ARGS...]  the development build: Vite's dev server on the manifest's
#                                   address (http://localhost:1420/) and the shell that loads
#                                   its pages from there; edits to web/ show at once
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${ORVU_BUILD_DIR:-$top/build}"
dev=0
if [[ ${1:-} == --dev ]]; then
  dev=1
  shift
fi
"$top/scripts/setup.sh"

if ((dev)); then
  cmake --build "$build" --target orvu-dev
  # The same server as `npm run dev` in web/, started directly so its PID is the server's.
  (cd "$top/web" && exec node node_modules/vite/bin/vite.js --mode shell) &
  vite=$!
  shell=""
  # Whichever way this script ends, the server and the shell end with it.
  trap 'kill $shell "$vite" 2>/dev/null || true' EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  for _ in $(seq 300); do
    curl -s -o /dev/null http://localhost:1420/ && break
    kill -0 "$vite" 2>/dev/null || { echo "run: the development server did not start" >&2; exit 1; }
    sleep 0.1
  done
  "$top/scripts/start.sh" "$build/src/orvu-dev" "$@" &
  shell=$!
  status=0
  wait "$shell" || status=$?
  shell=""
  exit $status
fi

cmake --build "$build"
exec "$top/scripts/start.sh" "$build/src/orvu" "$@"
