#!/usr/bin/env bash
# Sets up, builds and starts Orvu.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${ORVU_BUILD_DIR:-$top/build}"
"$top/scripts/setup.sh"
cmake --build "$build"
# orvu:// links from the browser reach this build.
"$top/scripts/register-scheme.sh" "$build/src/orvu" || true
exec "$build/src/orvu" "$@"
