#!/usr/bin/env bash
# Sets up, builds, and runs every test: the shell's ctest suite (unit and end-to-end tests of
# the real executable) and the web app's Vitest suite. Exits non-zero if anything failed.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${ORVU_BUILD_DIR:-$top/build}"
"$top/scripts/setup.sh" --test-build || exit 1
cmake --build "$build" || exit 1

status=0
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300 || status=1
(cd "$top/web" && npm test --silent) || status=1
# The screenshot walk runs once so it cannot rot; nothing is compared.
(cd "$top/web" && npm run screenshots --silent >/dev/null) || { echo "screenshots: failed"; status=1; }
exit $status
