#!/usr/bin/env bash
# build.sh OUT_DIR
# Builds OUT_DIR/orvu_fuzz, the libFuzzer executable of every fuzz target, with clang under
# ASan and UBSan. Any undefined behaviour stops the run like a crash.
set -euo pipefail
out=$1
top=$(cd "$(dirname "$0")/../.." && pwd)
src=$top/src
mkdir -p "$out/objects"
sources=(
  "$top/testing/fuzz/fuzz_main.cpp"
  "$src"/deep_link/{parse_fuzz,parse,split_url,deep_link}.cpp
  "$src"/platform/{url_fuzz,url_host,url_parse,url_serialize,utf8}.cpp
  "$src"/config/{settings_reader_fuzz,settings_reader,api_base_url}.cpp
  "$src"/platform/{bridge_message_fuzz,bridge_message,event_name}.cpp
  "$src"/ipc/{menu_shortcuts_fuzz,args}.cpp "$src"/shortcuts/{menu_key,menu_shortcuts,menu_shortcuts_json}.cpp
  "$src"/platform/{window_state_fuzz,window_state,files}.cpp
)
# Line tables only: a finding's stack still names files and lines, and the compile is quicker.
flags=(-std=c++20 -gline-tables-only -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -I"$src")
read -r -a icu_cflags <<<"$(pkg-config --cflags icu-uc)"
read -r -a icu_libs <<<"$(pkg-config --libs icu-uc)"
objects=()
pids=()
for source in "${sources[@]}"; do
  name=${source#"$top/"}
  object="$out/objects/${name//\//_}.o"
  objects+=("$object")
  clang++ "${flags[@]}" "${icu_cflags[@]}" -c "$source" -o "$object" &
  pids+=($!)
  # At most two compilers at a time: CI machines have two cores.
  if ((${#pids[@]} >= 2)); then
    wait "${pids[0]}"
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid"; done
clang++ -fsanitize=fuzzer,address,undefined "${objects[@]}" "${icu_libs[@]}" -lfmt -o "$out/orvu_fuzz"
echo "built $out/orvu_fuzz"
