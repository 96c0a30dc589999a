#!/usr/bin/env bash
# sign-release.sh VERSION SECRET_KEY BASE_URL NOTES_FILE PACKAGE...
#
# Signs the release packages with minisign and writes the update feed "latest.json" to
# standard output. Each PACKAGE is an .AppImage, .deb or .rpm file; it must be uploaded under
# BASE_URL with the same file name, and the feed published as <update origin>/desktop/latest.json.
# The trusted comment of every signature names VERSION ("version:<VERSION>"), which the
# application requires before it installs a package. minisign asks for the key's password
# unless the key has none.
set -euo pipefail
if (($# < 5)); then
  sed -n '2,9p' "$0" >&2
  exit 2
fi
version=$1 secret=$2 base=${3%/} notes=$4
shift 4
entries=()
for package in "$@"; do
  name=$(basename "$package")
  case $name in
    *.AppImage) kind=appimage ;;
    *.deb) kind=deb ;;
    *.rpm) kind=rpm ;;
    *) echo "sign-release: $name is not an .AppImage, .deb or .rpm file" >&2; exit 2 ;;
  esac
  minisign -S -s "$secret" -m "$package" -x "$package.minisig" \
    -t "$(printf 'timestamp:%s\tfile:%s\tversion:%s' "$(date +%s)" "$name" "$version")" >&2
  entries+=("$kind" "$base/$name" "$(base64 -w0 "$package.minisig")")
done
node -e '
  const [version, notesFile, ...rest] = process.argv.slice(1);
  const packages = {};
  for (let i = 0; i < rest.length; i += 3) packages[rest[i]] = { url: rest[i + 1], signature: rest[i + 2] };
  const notes = require("fs").readFileSync(notesFile, "utf8");
  const feed = { version, notes, pub_date: new Date().toISOString().replace(/\.\d+Z$/, "Z"), packages };
  process.stdout.write(JSON.stringify(feed, null, 2) + "\n");
' "$version" "$notes" "${entries[@]}"
