#!/usr/bin/env bash
# Installs whatever the build and the tests need and is missing, then configures the build.
# Safe to run again: quiet when nothing is missing. With --test-build a new build tree keeps
# only line tables for debug info (stack traces still name files and lines): the tests' build
# compiles and links a third faster, at RelWithDebInfo's optimisation.
set -euo pipefail
test_build=false
[[ ${1:-} == --test-build ]] && test_build=true
top=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  g++ cmake ninja-build pkgconf
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libsecret-1-dev libbrotli-dev
  libsodium-dev libarchive-dev libcurl4-openssl-dev nlohmann-json3-dev libspdlog-dev
  libasio-dev libgtest-dev libgmock-dev libicu-dev libxtst-dev
  xvfb xauth x11-utils x11-xkb-utils xkb-data xclip dbus libglib2.0-bin gnome-keyring libsecret-tools webkit2gtk-driver chromium minisign unzip python3
  python3-gi gir1.2-atspi-2.0 at-spi2-core
  clang
  nodejs npm
)
missing=()
for p in "${packages[@]}"; do
  # node and npm may come from elsewhere than Debian; what counts is that they run.
  if [[ $p == nodejs || $p == npm ]]; then command -v "${p/nodejs/node}" >/dev/null && continue; fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=""; [[ $(id -u) -ne 0 ]] && sudo="sudo"
  $sudo apt-get update -q >/dev/null
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
fi

# The locked web tools (vite, jsdom, the React plugin) run on Node 20.19+, 22.13+ or 24 and
# later; Debian 12's own nodejs is Node 18. Say so plainly rather than fail inside npm ci.
node_version=$(node -p 'process.versions.node' 2>/dev/null || true)
IFS=. read -r node_major node_minor _ <<<"${node_version:-x.x}"
node_ok=false
if [[ $node_major =~ ^[0-9]+$ && $node_minor =~ ^[0-9]+$ ]]; then
  if ((node_major == 20 && node_minor >= 19 || node_major == 22 && node_minor >= 13 || node_major >= 24)); then node_ok=true; fi
fi
if ! $node_ok; then
  echo "setup: Node.js 20.19 or newer is needed (20.19+, 22.13+ or 24+); found ${node_version:-no working node} at $(command -v node || echo 'nowhere on PATH')." >&2
  echo "setup: install such a Node.js, put it first on PATH and run this again." >&2
  exit 1
fi

# npm ci only when the lock file changed since the last install.
stamp="$top/web/node_modules/.orvu-lock"
if [[ ! -f $stamp ]] || ! cmp -s "$top/web/package-lock.json" "$stamp"; then
  echo "setup: npm ci"
  (cd "$top/web" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  cp "$top/web/package-lock.json" "$stamp"
fi

build="${ORVU_BUILD_DIR:-$top/build}"
if [[ ! -f $build/build.ninja ]]; then
  flags=()
  $test_build && flags=("-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}" >/dev/null
fi
