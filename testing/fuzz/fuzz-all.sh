#!/usr/bin/env bash
# fuzz-all.sh MINUTES [OUT_DIR]
# Builds the fuzz executable and runs every target for MINUTES minutes each, one after the
# other, from the kept corpus. Prints each target's executions and findings (the inputs that
# failed are kept under OUT_DIR/runs/TARGET/findings) and fails when any target found one.
# New inputs found on the way stay in OUT_DIR; copy the useful ones to testing/fuzz/corpus.
set -euo pipefail
minutes=${1:?usage: fuzz-all.sh MINUTES [OUT_DIR]}
here=$(cd "$(dirname "$0")" && pwd)
out=${2:-$(mktemp -d "${TMPDIR:-/tmp}/orvu-fuzz.XXXXXX")}
"$here/build.sh" "$out"
failed=0
summary=()
for target in deep_link url settings_reader bridge_message menu_shortcuts window_state; do
  if line=$("$here/run.sh" "$out/orvu_fuzz" "$target" "$out/runs" -max_total_time=$((minutes * 60)) | tail -n 1); then
    summary+=("$line")
  else
    summary+=("$line")
    failed=1
  fi
done
printf '%s\n' "${summary[@]}"
echo "fuzz output in $out"
exit "$failed"
