#!/usr/bin/env bash
# Runs one command as a fresh desktop session would see it: its own D-Bus session bus, its own
# X display (Xvfb, via testing/xvfb.sh), HOME and XDG_* folders in a new temporary directory,
# and an unlocked gnome-keyring Secret Service. The temporary directory is removed afterwards.
#
#   testing/shell/session.sh node --test testing/shell/start.test.mjs
#   testing/shell/session.sh --no-secret-service node --test …   (a bus that can activate nothing:
#                                                                   no Secret Service at all)
#
# Inside, ORVU_SESSION_DIR names the temporary directory. The bus comes first and the display
# second (dbus-run-session -- testing/xvfb.sh): the other way round an unlock prompt could open
# on the display and hang.
set -euo pipefail

if [[ ${1:-} != --inner ]]; then
  secrets=1
  if [[ ${1:-} == --no-secret-service ]]; then
    secrets=0
    shift
  fi
  dir=$(mktemp -d "${TMPDIR:-/tmp}/orvu-session.XXXXXX")
  # The web engine's helper processes can outlive the command by a moment and still write
  # their caches here: removal is tried again, and never changes the command's status.
  cleanup() {
    for _ in $(seq 50); do
      rm -rf "$dir" 2>/dev/null && return 0
      sleep 0.2
    done
    echo "session.sh: could not remove $dir" >&2
    return 0
  }
  trap cleanup EXIT
  mkdir -p "$dir/home" "$dir/data" "$dir/config" "$dir/cache" "$dir/state" "$dir/runtime"
  chmod 700 "$dir/runtime"
  bus=()
  if ((secrets == 0)); then
    # The session bus's own rules without its service folders: nothing can be activated.
    cat >"$dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$dir/runtime</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
    bus=(--config-file="$dir/bus.conf")
  fi
  status=0
  env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY -u WAYLAND_DISPLAY -u WEBKIT_INSPECTOR_SERVER \
    HOME="$dir/home" XDG_DATA_HOME="$dir/data" XDG_CONFIG_HOME="$dir/config" XDG_CACHE_HOME="$dir/cache" \
    XDG_STATE_HOME="$dir/state" XDG_RUNTIME_DIR="$dir/runtime" ORVU_SESSION_DIR="$dir" \
    GDK_BACKEND=x11 NO_AT_BRIDGE=1 \
    dbus-run-session "${bus[@]}" -- "$(dirname "$0")/../xvfb.sh" --screen 1600x1000x24 "$0" --inner "$secrets" "$@" || status=$?
  exit $status
fi

secrets=$2
shift 2
if ((secrets)); then
  # A non-empty password: an empty one leaves no usable collection.
  printf 'ci-pass' | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
fi
exec "$@"
