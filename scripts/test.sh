#!/usr/bin/env bash
# Builds and runs the tests. With no argument, every test: the native unit tests and fuzz
# corpus replays under ASan+UBSan and under ThreadSanitizer, the two fuzz targets for a bounded
# time each, and the real DLLs' tests under Wine: the 32-bit DLL's in a 32-bit prefix, the
# 64-bit DLL's in a 64-bit one. Arguments narrow it down, and may be combined:
#   quick                       the native unit tests and fuzz corpus replays (host-asan), in seconds
#   host host-asan host-tsan win32 win64
#                               every test of that preset
#   unit fuzz wine sound ship stress
#                               the tests of that kind (their CTest label), in each preset that has
#                               them; fuzz also runs the two fuzz targets for a bounded time and
#                               checks that the load corpus reaches every codec library call
# e.g. `scripts/test.sh win64 sound` runs the sound tests of the 64-bit DLL.
# Ends with one summary line: "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
root=$PWD

usage() {
  sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
}

all_presets=(host-asan host-tsan win32 win64)
presets=()
labels=()
fuzz_runs=0
add_preset() {
  local p
  for p in "${presets[@]}"; do [ "$p" = "$1" ] && return; done
  presets+=("$1")
}
# The presets whose tests carry a label.
label_presets() {
  case $1 in
    unit | fuzz) echo host-asan host-tsan ;;
    stress) echo host-asan host-tsan win32 win64 ;;
    *) echo win32 win64 ;;
  esac
}

if [ "$#" -eq 0 ]; then
  presets=("${all_presets[@]}")
  fuzz_runs=1
fi
explicit_presets=0
for arg in "$@"; do
  case $arg in
    quick) labels+=(unit fuzz) ;;
    host | host-asan | host-tsan | win32 | win64) explicit_presets=1; add_preset "$arg" ;;
    unit | fuzz | wine | sound | ship | stress)
      labels+=("$arg")
      [ "$arg" = fuzz ] && fuzz_runs=1
      ;;
    -h | --help) usage; exit 0 ;;
    *) echo "scripts/test.sh: unknown argument '$arg'"; usage; exit 2 ;;
  esac
done
if [ "$explicit_presets" -eq 0 ] && [ "${#labels[@]}" -gt 0 ]; then
  for arg in "$@"; do
    case $arg in
      quick) add_preset host-asan ;;
      unit | fuzz | wine | sound | ship | stress) for p in $(label_presets "$arg"); do add_preset "$p"; done ;;
    esac
  done
fi
label_filter=()
if [ "${#labels[@]}" -gt 0 ]; then
  label_filter=(-L "^($(IFS='|'; echo "${labels[*]}"))\$")
fi

if [ -x scripts/install-deps.sh ]; then
  scripts/install-deps.sh || { echo "installing the build dependencies failed"; exit 1; }
fi

# ORVO_JOBS caps the parallel builds and tests (a shared machine); default all cores.
jobs=${ORVO_JOBS:-$(nproc 2>/dev/null || echo 2)}
passed=0
failed=0

# Adds one ctest run's results to the totals, from its JUnit report. A test passed when it ran
# and passed, or when it skipped itself (SKIP_RETURN_CODE, SKIP_REGULAR_EXPRESSION); it failed
# when it failed, timed out or could not run (a failed fixture, a missing program). Disabled
# tests count neither way. No report at all counts as one failure.
count_junit() {
  local report=$1 total ran skipped disabled
  if [ ! -s "$report" ]; then
    failed=$((failed + 1))
    return
  fi
  total=$(grep -c '<testcase ' "$report")
  ran=$(grep -c '<testcase [^>]*status="run"' "$report")
  disabled=$(grep -c '<testcase [^>]*status="disabled"' "$report")
  skipped=$(grep -c '<skipped message="SKIP_' "$report")
  passed=$((passed + ran + skipped))
  failed=$((failed + total - disabled - ran - skipped))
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
  local report="$root/build/$preset-junit.xml"
  rm -f "$report"
  if build "$preset"; then
    echo "== tests: $preset${labels:+ (${labels[*]})}"
    ctest --preset "$preset" -j "$jobs" "${label_filter[@]}" --output-junit "$report"
    count_junit "$report"
  else
    failed=$((failed + 1))
  fi
}

for preset in "${presets[@]}"; do
  case $preset in
    host-tsan) TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" run_suite "$preset" ;;
    *) run_suite "$preset" ;;
  esac
done

if [ "$fuzz_runs" -eq 1 ] && [ -x scripts/fuzz.sh ]; then
  echo "== fuzz: the load path and the calls, each for a bounded time"
  for target in load calls; do
    if FUZZ_TARGETS=$target scripts/fuzz.sh; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
  done
  echo "== fuzz: the load corpus reaches every call into the codec libraries"
  if ORVO_JOBS=$jobs scripts/fuzz-coverage.sh; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
fi

cd "$root" || exit 1
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
