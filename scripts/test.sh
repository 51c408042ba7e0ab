#!/usr/bin/env bash
# Builds every target and runs every test: the native unit tests under ASan+UBSan and under
# ThreadSanitizer, the two fuzz targets for a bounded time each, and the real DLLs' tests under
# Wine: the 32-bit DLL's in a 32-bit prefix, the 64-bit DLL's in a 64-bit one.
# Ends with one summary line: "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
root=$PWD

if [ -x scripts/install-deps.sh ]; then
  scripts/install-deps.sh || { echo "installing the build dependencies failed"; exit 1; }
fi

# ORVO_JOBS caps the parallel builds and tests (a shared machine); default all cores.
jobs=${ORVO_JOBS:-$(nproc 2>/dev/null || echo 2)}
passed=0
failed=0

# Adds one ctest run's counts to the totals, from its closing line.
count_ctest() {
  local log=$1 line total bad
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [ -z "$line" ]; then
    failed=$((failed + 1))
    return
  fi
  bad=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
  passed=$((passed + total - bad))
  failed=$((failed + bad))
}

build() {
  local preset=$1
  echo "== configure and build: $preset"
  mkdir -p build
  cmake --preset "$preset" >"build/$preset.log" 2>&1 \
    && cmake --build --preset "$preset" -j "$jobs" >>"build/$preset.log" 2>&1
  local rc=$?
  if [ $rc -ne 0 ]; then
    tail -n 60 "build/$preset.log"
    echo "build of $preset failed"
  fi
  return $rc
}

run_suite() {
  local preset=$1
  shift
  local log
  log=$(mktemp)
  if build "$preset"; then
    echo "== tests: $preset"
    ctest --preset "$preset" -j "$jobs" "$@" 2>&1 | tee "$log"
    count_ctest "$log"
  else
    failed=$((failed + 1))
  fi
  rm -f "$log"
}

run_suite host-asan
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" run_suite host-tsan
run_suite win32
run_suite win64

if [ -x scripts/fuzz.sh ]; then
  echo "== fuzz: the load path and the calls, each for a bounded time"
  for target in load calls; do
    if FUZZ_TARGETS=$target scripts/fuzz.sh; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
  done
fi

cd "$root" || exit 1
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
