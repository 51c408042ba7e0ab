#!/usr/bin/env bash
# Builds the load-path fuzzer (clang, libFuzzer, ASan+UBSan) and runs it for a bounded time
# from freshly generated seeds. FUZZ_SECONDS sets the time (default 60). Arguments, if any,
# are inputs to replay instead (for instance a crash file the fuzzer wrote).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${FUZZ_SECONDS:-60}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)" --target orvo_load_fuzzer orvo_fuzz_seeds
fuzzer=build/fuzz/tests/fuzz/orvo_load_fuzzer
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

if [ "$#" -gt 0 ]; then
  exec "$fuzzer" "$@"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/seeds" "$work/corpus" build/fuzz/artifacts
build/fuzz/tests/fuzz/orvo_fuzz_seeds "$work/seeds"
"$fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -dict=tests/fuzz/wav.dict -artifact_prefix=build/fuzz/artifacts/ -print_final_stats=1 "$work/corpus" "$work/seeds"
