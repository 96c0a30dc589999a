#!/usr/bin/env bash
# with-bus.sh keyring|alias-refused|no-service BINARY [ARGS...]
# Runs BINARY on a private D-Bus session bus: "keyring" with an unlocked gnome-keyring Secret
# Service, "alias-refused" with the same service behind a bus that refuses the service's
# ReadAlias method (a service that fails part-way), "no-service" with a bus that can activate
# nothing. There is no display, so an unlock prompt cannot open and a locked store stays locked.
set -euo pipefail
mode=$1; shift
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME=$tmp/home XDG_DATA_HOME=$tmp/data XDG_CONFIG_HOME=$tmp/config XDG_CACHE_HOME=$tmp/cache
export XDG_RUNTIME_DIR=$tmp/run
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL

with_keyring() {  # with_keyring GTEST_FILTER [dbus-run-session options] -- BINARY [ARGS...]
  local filter=$1; shift
  local options=()
  while [[ $1 != -- ]]; do options+=("$1"); shift; done
  shift
  dbus-run-session "${options[@]}" -- bash -c '
      # A non-empty password: an empty one leaves no usable collection.
      printf "ci-pass" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
      filter=$1; shift
      "$@" --gtest_filter="$filter"
      status=$?
      # The daemon leaves with the bus, but do not leave it to chance.
      pid=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
            --method org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.secrets 2>/dev/null \
            | sed -n "s/.*uint32 \([0-9]*\).*/\1/p") || true
      [[ -n $pid ]] && kill "$pid" 2>/dev/null
      exit $status' bash "$filter" "$@"
}

case $mode in
  keyring)
    with_keyring "Keyring*" -- "$@"
    ;;
  alias-refused)
    cat >"$tmp/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <include>/usr/share/dbus-1/session.conf</include>
  <policy context="default">
    <deny send_destination="org.freedesktop.secrets" send_interface="org.freedesktop.Secret.Service"
          send_member="ReadAlias"/>
  </policy>
</busconfig>
CONF
    with_keyring "AliasRefused*" --config-file="$tmp/bus.conf" -- "$@"
    ;;
  no-service)
    cat >"$tmp/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$tmp/run</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
    dbus-run-session --config-file="$tmp/bus.conf" -- "$@" --gtest_filter="NoService*"
    ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac
