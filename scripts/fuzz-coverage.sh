#!/usr/bin/env bash
# Checks that the load fuzzer's kept inputs (tests/fuzz/corpus/load) reach every call that the
# compressed decoders make into the codec libraries (vorbisfile ov_*, opusfile op_*, libFLAC
# FLAC__*, libogg ogg_*): the codec libraries themselves are not instrumented, so the calls are
# counted on our side. Builds the load replay with gcov line counts (preset fuzz-coverage), runs
# the corpus through it, and prints per library the call sites reached; any call site never
# reached is listed and fails the check. Extra arguments are more inputs to replay.
set -euo pipefail
cd "$(dirname "$0")/.."

source=src/loading/compressed_decoders.cpp
dir=build/fuzz-coverage
jobs=${ORVO_JOBS:-$(nproc)}
mkdir -p "$dir"
{ cmake --preset fuzz-coverage && cmake --build --preset fuzz-coverage -j"$jobs"; } >"$dir/build.log" 2>&1 \
  || { tail -n 40 "$dir/build.log"; echo "building the coverage replay failed"; exit 1; }
find "$dir" -name '*.gcda' -delete
"$dir/tests/fuzz/orvo_load_replay" tests/fuzz/corpus/load "$@" >/dev/null
counts=$(find "$dir" -name "$(basename "$source").gcda" | head -n 1)
[ -n "$counts" ] || { echo "no line counts for $source"; exit 1; }
report="$dir/$(basename "$source").gcov.txt"
gcov -t -o "$(dirname "$counts")" "$counts" 2>/dev/null >"$report"

# gcov's lines: "COUNT:LINE:TEXT", COUNT "#####" where never run and "-" where no code; a
# file's lines follow its "-:0:Source:" line, and a line of several functions (a constructor's
# variants) is repeated for each: it is reached when any of them ran.
awk -F: -v source="$source" '
  function library(text) {
    if (text ~ /(^|[^A-Za-z0-9_])ov_[a-z0-9_]+\(/) return "vorbisfile"
    if (text ~ /(^|[^A-Za-z0-9_])op_[a-z0-9_]+\(/) return "opusfile"
    if (text ~ /FLAC__[a-z0-9_]+\(/) return "libFLAC"
    if (text ~ /(^|[^A-Za-z0-9_])ogg_[a-z0-9_]+\(/) return "libogg"
    return ""
  }
  $2 + 0 == 0 && $3 == "Source" { inside = index($0, source) > 0; next }
  !inside || NF < 3 { next }
  {
    count = $1; gsub(/ /, "", count); line = $2 + 0
    text = $0; sub(/^[^:]*:[^:]*:/, "", text)
    if (text ~ /^[ \t]*\/\//) next
    lib = library(text)
    if (lib == "") next
    if (!(line in owner)) { owner[line] = lib; code[line] = text; total[lib]++ }
    if (count ~ /^[0-9]+\*?$/ && !(line in ran)) { ran[line] = 1; reached[lib]++ }
  }
  END {
    n = split("vorbisfile opusfile libFLAC libogg", order, " ")
    for (i = 1; i <= n; i++)
      printf "%s: %d of %d call sites reached\n", order[i], reached[order[i]] + 0, total[order[i]] + 0
    for (line in owner) if (!(line in ran)) missed = missed sprintf("  %s:%d:%s\n", source, line, code[line])
    if (missed != "") { printf "never reached by the load corpus:\n%s", missed; exit 1 }
  }' "$report"
