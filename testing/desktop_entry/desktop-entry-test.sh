#!/usr/bin/env bash
# The desktop entry that register-scheme.sh installs: valid, handling x-scheme-handler/orvu
# with the executable (a path with a space and a quote in it) and the link as %u, and chosen
# as the scheme's default handler where xdg-mime exists.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME=$tmp/home XDG_DATA_HOME=$tmp/data XDG_CONFIG_HOME=$tmp/config
mkdir -p "$HOME" "$tmp/my \"apps\""
printf '#!/bin/sh\n' >"$tmp/my \"apps\"/orvu"
chmod +x "$tmp/my \"apps\"/orvu"

out=$("$top/scripts/register-scheme.sh" "$tmp/my \"apps\"/orvu" 2>&1)
[[ -z $out ]] || { echo "not quiet: $out"; exit 1; }
entry=$XDG_DATA_HOME/applications/app.orvunotes.desktop.desktop
grep -qx 'MimeType=x-scheme-handler/orvu;' "$entry" || { echo "no scheme handler type"; cat "$entry"; exit 1; }
expected="Exec=\"$tmp/my \\\\\"apps\\\\\"/orvu\" %u"
grep -qxF "$expected" "$entry" || { echo "Exec line wrong; want $expected"; cat "$entry"; exit 1; }
if command -v desktop-file-validate >/dev/null 2>&1; then desktop-file-validate "$entry"; fi
if command -v xdg-mime >/dev/null 2>&1; then
  got=$(XDG_CURRENT_DESKTOP=X-Generic xdg-mime query default x-scheme-handler/orvu)
  [[ $got == app.orvunotes.desktop.desktop ]] || { echo "default handler is '$got'"; exit 1; }
fi
echo "desktop entry ok"
