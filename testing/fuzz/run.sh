#!/usr/bin/env bash
# run.sh FUZZER TARGET OUT_DIR LIBFUZZER_FLAG...
# Runs one target of the fuzz executable FUZZER (built by build.sh) from its corpus kept in
# testing/fuzz/corpus/TARGET, copied to OUT_DIR so the kept corpus only changes on purpose.
# The flags bound the run, e.g. -runs=20000 -seed=1 (CI) or -max_total_time=600. Prints the
# executions and any finding; fails on a finding (a crash, a leak, undefined behaviour or a
# broken check).
set -euo pipefail
fuzzer=$1
target=$2
out=$3
shift 3
top=$(cd "$(dirname "$0")/../.." && pwd)
corpus=$out/$target/corpus
rm -rf "$out/$target"
mkdir -p "$corpus" "$out/$target/findings"
cp "$top/testing/fuzz/corpus/$target/"* "$corpus/"
max_len=4096
if [[ $target == bridge_message ]]; then
  # Messages large enough to nest 100,000 levels deep (200 KB), as a hostile page posts them.
  max_len=262144
  { printf '{"token":"x","cmd":"app_info","args":'; head -c 100000 /dev/zero | tr '\0' '['
    head -c 100000 /dev/zero | tr '\0' ']'; printf '}'; } >"$corpus/deep-200k"
fi
# A target's dictionary of the tokens and names its input is made of, when it has one.
dict=()
[[ -f $top/testing/fuzz/$target.dict ]] && dict=(-dict="$top/testing/fuzz/$target.dict")
log=$out/$target/log
status=0
ORVU_FUZZ_TARGET=$target UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$fuzzer" -max_len="$max_len" "${dict[@]}" -print_final_stats=1 -artifact_prefix="$out/$target/findings/" "$@" "$corpus" \
  >"$log" 2>&1 || status=$?
executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
findings=$(find "$out/$target/findings" -type f | wc -l)
if ((status != 0)); then
  tail -n 40 "$log"
  ((findings > 0)) || findings=1
fi
echo "fuzz $target: ${executions:-0} executions, $findings findings"
exit "$status"
