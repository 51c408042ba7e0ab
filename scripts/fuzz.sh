#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan+UBSan) and runs each for a bounded time:
# "load" (every loader's decoders and trimming) and "calls" (every export in random order,
# with loops polled for real, reloads and device faults). Each target starts from freshly generated
# seeds, the inputs kept in tests/fuzz/corpus/TARGET (every input that ever failed, and small
# seed shapes), and its own working corpus from earlier runs, which stays in build/fuzz/corpus/.
# FUZZ_SECONDS sets the time per target (default 60), FUZZ_TARGETS which targets run (default
# "load calls"). libFuzzer's log goes to build/fuzz/TARGET.log; one line per target is
# printed (executions, executions per second, coverage, crashes), and the log's end when it
# fails. A crashing input is written to build/fuzz/artifacts/; copy it into
# tests/fuzz/corpus/TARGET so that the tests replay it from then on. Arguments replay inputs
# instead: a first argument "load" or "calls" names the target, which is "load" otherwise.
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
    # Room for the kept compressed inputs: a Vorbis file's headers alone are 2-4 KB.
    load) seeds=orvo_fuzz_seeds; options=(-max_len=8192 -dict=tests/fuzz/wav.dict) ;;
    # Its inputs are slow (loop threads poll every 10 ms): long sequences from the start.
    calls) seeds=orvo_calls_seeds; options=(-max_len=512 -len_control=0) ;;
    *) echo "unknown fuzz target: $target"; exit 2 ;;
  esac
  corpus="build/fuzz/corpus/$target"
  mkdir -p "$work/$target/seeds" "$corpus"
  "$bin/$seeds" "$work/$target/seeds"
  log="build/fuzz/$target.log"
  before=$(find build/fuzz/artifacts -name "$target-*" | wc -l)
  rc=0
  # New inputs go to the first folder, the working corpus; the others are read only.
  "$bin/orvo_${target}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "${options[@]}" \
    -artifact_prefix="build/fuzz/artifacts/$target-" -print_final_stats=1 \
    "$corpus" "$work/$target/seeds" "tests/fuzz/corpus/$target" >"$log" 2>&1 || rc=$?
  stat() { sed -n "s/^stat::$1: *//p" "$log" | tail -n 1; }
  coverage=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+' "$log" | tail -n 1 || true)
  crashes=$(($(find build/fuzz/artifacts -name "$target-*" | wc -l) - before))
  summary="$(stat number_of_executed_units) executions, $(stat average_exec_per_sec) exec/s, $coverage, $crashes crashes"
  if [ "$rc" -eq 0 ]; then
    echo "fuzz $target: ok, $summary"
  else
    echo "fuzz $target: FAILED (exit $rc), $summary; log in $log, its end:"
    tail -n 30 "$log"
    status=1
  fi
done
exit $status
