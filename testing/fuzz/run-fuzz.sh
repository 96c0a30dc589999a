#!/usr/bin/env bash
# run-fuzz.sh SECONDS OUT_DIR
# Builds the deep-link parser's libFuzzer target with clang (ASan + UBSan) and runs it for a
# bounded time from the seed corpus. Fails on any crash, leak or undefined behaviour.
set -euo pipefail
seconds=$1
out=$2
top=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$out/corpus"
cp "$top/testing/fuzz/deep_link_seeds/"* "$out/corpus/"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$top/src" \
  "$top/src/deep_link/parse_fuzz.cpp" "$top/src/deep_link/parse.cpp" "$top/src/deep_link/split_url.cpp" \
  "$top/src/deep_link/deep_link.cpp" "$top"/src/platform/url_{host,parse,serialize}.cpp "$top/src/platform/utf8.cpp" -lidn2 -lfmt \
  -o "$out/deep_link_fuzz"
cd "$out"
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ./deep_link_fuzz -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 corpus 2>&1 | tail -n 25
