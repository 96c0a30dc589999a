#!/usr/bin/env bash
# register-scheme.sh EXECUTABLE
# Installs Orvu's desktop entry for the current user, so that orvu:// links opened in the
# browser (the sign-in answer among them) start Orvu or reach the running one. Quiet; the
# desktop database and the default handler are updated only where their tools exist.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
id=app.orvunotes.desktop.desktop
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$apps"

# An Exec argument in double quotes: the quoting rule escapes ", `, $ and \ with a backslash,
# then the string rule of the entry format doubles every backslash.
quoted=$(printf '%s' "$exe" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g')
icon="$top/manifest/icons/128x128.png"
shopt -u patsub_replacement 2>/dev/null || true
: >"$apps/$id.tmp"
while IFS= read -r line; do
  line=${line//@EXEC@/"\"$quoted\""}
  line=${line//@ICON@/"$icon"}
  printf '%s\n' "$line" >>"$apps/$id.tmp"
done <"$top/manifest/desktop/$id.in"
mv "$apps/$id.tmp" "$apps/$id"

if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database -q "$apps" >/dev/null 2>&1 || true
fi
if command -v xdg-mime >/dev/null 2>&1; then
  xdg-mime default "$id" x-scheme-handler/orvu >/dev/null 2>&1 || true
fi
