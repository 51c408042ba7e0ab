#!/usr/bin/env bash
# Loading a 60 s file of each compressed format through the DLL against the format's reference
# decoder decoding the same file natively to nothing, in one run:
#   Ogg Vorbis  LoadSoundFileDx    against  oggdec -Q -R -o /dev/null
#   Ogg Opus    LoadSoundFileDx    against  opusdec --quiet --no-dither --rate 48000 FILE /dev/null
#   FLAC        LoadSoundFileDx    against  flac -s -d -c >/dev/null
# The files are made here by Debian's encoders (default settings) from a generated stereo
# signal with some of music's density (two chords' worth of tones and sweeps over pink noise,
# with tremolo), 44100 Hz for Vorbis and FLAC and 48000 Hz for Opus, so that no side
# resamples. One Wine process, orvo_wine_codecs_bench.exe, stays up and loads a file whenever
# it is told to; each round takes the formats in turn, and each load through the DLL is
# followed at once by a run of the reference decoder on the same file, timed by wall clock
# from its start to its exit, so that both sides of a ratio see the same machine. After one
# round of warming up, the medians of ROUNDS rounds and the ratios DLL / reference are
# printed, with the median load of the same sound as a WAV file beside them.
#
#   bench/wine/codecs_bench.sh [BUILD_DIR [ROUNDS]]
# BUILD_DIR is build/win32 (the default) or build/win64, with the benchmark built
# (cmake --build --preset win32, or --target orvo_wine_codecs_bench); ROUNDS 15.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/win32}" && pwd)
rounds=${2:-15}
exe=$build/orvo_wine_codecs_bench.exe
[[ -f $exe ]] || {
    echo "codecs_bench: no $exe; build it first (cmake --build --preset win32 --target orvo_wine_codecs_bench)" >&2
    exit 1
}
for tool in sox oggenc oggdec opusenc opusdec flac; do
    command -v $tool >/dev/null || { echo "codecs_bench: $tool is missing: scripts/install-deps.sh installs it" >&2; exit 1; }
done
# The Wine prefix of the build's own architecture, as the build's tests use it.
if [[ $(file -b "$exe") == PE32+* ]]; then arch=win64; else arch=win32; fi
export ORVO_WINE_DIR=${ORVO_WINE_DIR:-$build/wine} ORVO_WINE_ARCH=$arch
wine_env=$root/scripts/wine-env.sh

work=$(mktemp -d)
stop_wine=no
cleanup() {
    [[ $stop_wine == yes ]] && "$wine_env" --stop
    rm -rf "$work"
}
trap cleanup EXIT

cd "$work"
sox -V1 -n -r 44100 -c 2 -b 16 music44.wav synth 60 sine 220 sine 330 synth 60 sine mix 277-554 sine mix 415-207 \
    synth 60 pinknoise mix pinknoise mix tremolo 3 60 gain -n -3
sox -V1 music44.wav -r 48000 music48.wav
oggenc -Q -o music.ogg music44.wav
opusenc --quiet music48.wav music.opus
flac -s -o music.flac music44.wav
codecs=(vorbis opus flac)
files=(music.ogg music.opus music.flac)
reference() {
    case $1 in
        vorbis) oggdec -Q -R -o /dev/null music.ogg ;;
        opus) opusdec --quiet --no-dither --rate 48000 music.opus /dev/null ;;
        flac) flac -s -d -c music.flac >/dev/null ;;
    esac
}

# One Xvfb and wineserver for every pass, so that no pass waits for Wine to start its session.
if [[ -z ${DISPLAY:-} ]]; then
    if ! [[ -f $ORVO_WINE_DIR/display ]] || ! kill -0 "$(awk '{print $2}' "$ORVO_WINE_DIR/display")" 2>/dev/null; then
        stop_wine=yes
    fi
    "$wine_env" --start >/dev/null
fi

coproc bench { "$wine_env" wine "$exe"; }
# Sets ms to the milliseconds of one load of the file through the DLL (the coprocess's
# descriptors are not there in a subshell, so no command substitution).
dll_load() {
    echo "Z:${work//\//\\}\\$1" >&"${bench[1]}"
    read -r -t 60 ms <&"${bench[0]}" || { echo "codecs_bench: no answer from the Wine benchmark" >&2; exit 1; }
    ms=${ms%$'\r'}
    [[ $ms != failed ]] || { echo "codecs_bench: the DLL did not load $1" >&2; exit 1; }
}
: >dll.txt
: >reference.txt
for ((round = -1; round < rounds; ++round)); do # one round of warming up
    for i in "${!codecs[@]}"; do
        codec=${codecs[$i]}
        dll_load "${files[$i]}"
        start=$EPOCHREALTIME
        reference "$codec"
        end=$EPOCHREALTIME
        ((round >= 0)) || continue
        echo "$codec $ms" >>dll.txt
        awk -v codec="$codec" -v start="$start" -v end="$end" 'BEGIN { printf "%s %.3f\n", codec, (end - start) * 1e3 }' \
            >>reference.txt
    done
    # The same sound as a WAV file: what a load costs beyond decoding (the working copy, the
    # buffer and the copy into it), which the reference decoders, writing to nothing, never pay.
    dll_load music44.wav
    if ((round >= 0)); then echo "wav $ms" >>dll.txt; fi
done
bench_pid=$bench_PID
eval "exec ${bench[1]}>&-"
wait "$bench_pid" || true

# The median as the Wine programs take it: the middle value, the upper one of an even count.
median() { awk -v codec="$1" '$1 == codec { print $2 }' "$2" | sort -g | awk '{ v[NR] = $1 } END { print v[int(NR / 2) + 1] }'; }
echo "$arch DLL ($(basename "$build")), medians of $rounds loads and decodes of a 60 s stereo file, wall clock:"
printf '%-8s %12s %16s %18s\n' codec "DLL (ms)" "reference (ms)" "DLL / reference"
for codec in "${codecs[@]}"; do
    dll=$(median "$codec" dll.txt) ref=$(median "$codec" reference.txt)
    awk -v c="$codec" -v d="$dll" -v r="$ref" 'BEGIN { printf "%-8s %12.1f %16.1f %18.2f\n", c, d, r, d / r }'
done
printf '%-8s %12.1f   (the same sound as 16-bit WAV: the part of a load that is not decoding)\n' wav "$(median wav dll.txt)"
