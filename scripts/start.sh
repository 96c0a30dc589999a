#!/usr/bin/env bash
# start.sh EXECUTABLE [ARGS...]
# Starts a built Orvu against the local notes peer, as `scripts/run.sh` does after set-up and
# build: the peer in its demo configuration on 127.0.0.1:3000 (a peer already there is used),
# a settings.json naming it when the shell has none yet, the orvu:// scheme registered, then the
# app; the peer this script started stops when the app exits.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
exe=$1
shift
host=127.0.0.1
port=3000
data_dir="${XDG_DATA_HOME:-$HOME/.local/share}/app.orvunotes.desktop"
config_dir="${XDG_CONFIG_HOME:-$HOME/.config}/app.orvunotes.desktop"
peer_url="http://$host:$port"

listening() { (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null; }
# The peer answers an anonymous /me with its problem document; another server would not.
is_peer() {
  local answer
  answer=$(curl -s --max-time 5 -D - -o /dev/null "$peer_url/api/v1/me" | tr -d '\r') || return 1
  grep -q '^HTTP/[0-9.]* 401' <<<"$answer" && grep -qi '^content-type: application/problem+json' <<<"$answer"
}

peer=""
cleanup() { [[ -n $peer ]] && kill "$peer" 2>/dev/null && wait "$peer" 2>/dev/null || true; }
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if listening; then
  if ! is_peer; then
    echo "start: another program is listening on $host:$port; stop it, or free the port, and try again" >&2
    exit 1
  fi
  echo "start: using the notes peer already running on $peer_url"
else
  mkdir -p "$data_dir"
  (cd "$top/web" && exec node --import ../testing/peer/register.mjs ../testing/peer/main.ts \
    --host "$host" --port "$port" --data "$data_dir/demo-peer.json") &
  peer=$!
  for _ in $(seq 600); do
    kill -0 "$peer" 2>/dev/null || { echo "start: the notes peer did not start (is another program using $host:$port?)" >&2; peer=""; exit 1; }
    listening && is_peer && break
    sleep 0.1
  done
  is_peer || { echo "start: the notes peer did not start in time" >&2; exit 1; }
fi

# The shell's own format; an existing file is the user's and is left alone.
settings="$config_dir/settings.json"
if [[ ! -e $settings ]]; then
  mkdir -p "$config_dir"
  printf '{\n  "apiBaseUrl": "%s/"\n}' "$peer_url" >"$settings.tmp.$$"
  mv "$settings.tmp.$$" "$settings"
fi

"$top/scripts/register-scheme.sh" "$exe" || true
status=0
"$exe" "$@" || status=$?
exit $status
