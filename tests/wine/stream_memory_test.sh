#!/usr/bin/env bash
# The native side of the stream memory test (stream_memory_test.cpp): encodes its 10-minute
# Ogg Vorbis file, long.ogg, into DIR with Debian's sox and oggenc (about ten seconds).
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"
[[ -s long.ogg ]] && exit 0
sox -q -n -r 44100 -b 16 -c 2 long.wav synth 600 sine 440 sine 660 gain -6
oggenc -Q -o long.ogg long.wav
rm -f long.wav
ls -l long.ogg
