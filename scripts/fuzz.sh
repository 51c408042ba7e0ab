#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan+UBSan) and runs each for a bounded time from
# freshly generated seeds: "load" (the WAV reader and trimming) and "calls" (every export in
# random order, with loop threads, reloads and device faults). FUZZ_SECONDS sets the time per
# target (default 60), FUZZ_TARGETS which targets run (default "load calls"). libFuzzer's log
# goes to build/fuzz/TARGET.log; one line per target is printed, and the log's tail when it
# fails. Arguments replay inputs instead (for instance a crash file the fuzzer wrote): a first
# argument "load" or "calls" names the target, which is "load" otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${FUZZ_SECONDS:-60}"
targets="${FUZZ_TARGETS:-load calls}"
cmake --preset fuzz >/dev/null
jobs=$(nproc); [ "$jobs" -le 6 ] || jobs=6
cmake --build --preset fuzz -j"$jobs" \
  --target orvo_load_fuzzer orvo_fuzz_seeds orvo_calls_fuzzer orvo_calls_seeds >build/fuzz/build.log 2>&1 \
  || { tail -n 40 build/fuzz/build.log; echo "building the fuzz targets failed"; exit 1; }
bin=build/fuzz/tests/fuzz
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

if [ "$#" -gt 0 ]; then
  target=load
  case "$1" in load | calls) target=$1; shift ;; esac
  exec "$bin/orvo_${target}_fuzzer" "$@"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p build/fuzz/artifacts
status=0
for target in $targets; do
  case "$target" in
    load) seeds=orvo_fuzz_seeds; options=(-max_len=4096 -dict=tests/fuzz/wav.dict) ;;
    # Its inputs are slow (loop threads poll every 10 ms): long sequences from the start.
    calls) seeds=orvo_calls_seeds; options=(-max_len=512 -len_control=0) ;;
    *) echo "unknown fuzz target: $target"; exit 2 ;;
  esac
  mkdir -p "$work/$target/seeds" "$work/$target/corpus"
  "$bin/$seeds" "$work/$target/seeds"
  log="build/fuzz/$target.log"
  rc=0
  "$bin/orvo_${target}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "${options[@]}" \
    -artifact_prefix="build/fuzz/artifacts/$target-" -print_final_stats=1 \
    "$work/$target/corpus" "$work/$target/seeds" >"$log" 2>&1 || rc=$?
  stat() { sed -n "s/^stat::$1: *//p" "$log" | tail -n 1; }
  coverage=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+' "$log" | tail -n 1 || true)
  if [ "$rc" -eq 0 ]; then
    echo "fuzz $target: ok, $(stat number_of_executed_units) inputs, $(stat average_exec_per_sec) exec/s, $coverage"
  else
    echo "fuzz $target: FAILED (exit $rc), log in $log; its end:"
    tail -n 30 "$log"
    status=1
  fi
done
exit $status
