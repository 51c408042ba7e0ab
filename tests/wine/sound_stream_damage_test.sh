#!/usr/bin/env bash
# The native side of the damaged-stream test (sound_stream_damage_test.cpp): writes into DIR a
# 3-second 500 Hz mono tone at 44100 Hz as native FLAC (tone.flac, frames of 4096 samples), the
# same file without its frame 21 (holed.flac: the samples from 86016, 1.95 s, are missing), and
# a 10-second one as Ogg Vorbis (tone.ogg, about a page every 2 s), with Debian's sox, flac and
# oggenc.
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"
[[ -s holed.flac && -s tone.ogg ]] && exit 0
for tool in sox flac oggenc; do
    command -v $tool >/dev/null || { echo "$tool is missing: scripts/install-deps.sh installs it" >&2; exit 1; }
done
sox -V1 -D -n -r 44100 -b 16 -c 1 tone.wav synth 3 sine 500 gain -9
sox -V1 -D -n -r 44100 -b 16 -c 1 long.wav synth 10 sine 500 gain -9
flac -s -f -b 4096 -o tone.flac tone.wav
oggenc -Q -s 1 -o tone.ogg long.wav
# The frames' byte offsets from flac's analysis ("frame=N<TAB>offset=BYTES<TAB>...").
flac -s -f -a -o tone.ana tone.flac
offset() { sed -n "s/^frame=$1\toffset=\([0-9]*\).*/\1/p" tone.ana; }
from=$(offset 21) to=$(offset 22)
[[ -n $from && -n $to ]] || { echo "no frames 21 and 22 in flac's analysis" >&2; exit 1; }
{ head -c "$from" tone.flac; tail -c +$((to + 1)) tone.flac; } >holed.flac
rm -f tone.wav long.wav tone.ana
ls -l tone.flac holed.flac tone.ogg
