#!/usr/bin/env bash
# Writes the WAV variants with sox and sox's own 16-bit (or native-depth) decode of each, then
# runs sources_test.exe on them under Wine with a locale whose ANSI code page is not 932; the
# compressed files also with 2.2 GB of zeros after them.
set -eu
program=$1
run=$(dirname "$0")/../../scripts/wine-run.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v sox >/dev/null || { echo "sox is missing: scripts/install-deps.sh installs it" >&2; exit 1; }
sox -V1 -n -r 22050 -c 2 -b 32 -e floating-point "$work/tone2.wav" synth 0.2 sine 440 sine 620 gain -0.5
sox -V1 -n -r 22050 -c 6 -b 32 -e floating-point "$work/tone6.wav" synth 0.2 sine 300 sine 400 sine 500 sine 600 \
    sine 700 sine 800 gain -0.5
args=()
variant() { # name channels bits encoding...
    local name=$1 channels=$2 bits=$3
    shift 3
    sox -V1 -D "$work/tone$channels.wav" "$@" "$work/$name.wav"
    local encoding=-e\ signed
    [[ $bits == 8 ]] && encoding=-e\ unsigned
    sox -V1 -D "$work/$name.wav" -t raw $encoding -b "$bits" "$work/$name.raw"
    args+=("$name:$channels")
}
variant pcm16 2 16 -e signed -b 16
variant pcm8 2 8 -e unsigned -b 8
variant pcm24 2 24 -e signed -b 24
variant float32 2 16 -e floating-point -b 32
variant float64 2 16 -e floating-point -b 64
variant ulaw 2 16 -e u-law
variant alaw 2 16 -e a-law
variant ima 2 16 -e ima-adpcm
variant msadpcm 2 16 -e ms-adpcm
variant six 6 16 -e signed -b 16
variant sixfloat 6 16 -e floating-point -b 32
# One file of each compressed format, with its reference decoder's output (16-bit, little-endian);
# each carries loop tags, which change nothing of what loads.
for tool in oggenc oggdec opusenc opusdec flac; do
    command -v $tool >/dev/null || { echo "$tool is missing: scripts/install-deps.sh installs it" >&2; exit 1; }
done
sox -V1 -D "$work/tone2.wav" -b 16 "$work/tone44.wav" rate 44100
sox -V1 -D "$work/tone2.wav" -b 16 "$work/tone48.wav" rate 48000
oggenc -Q -c LOOPSTART=100 -c LOOPLENGTH=2000 -o "$work/vorbis.ogg" "$work/tone44.wav"
oggdec -Q -R -o "$work/vorbis.raw" "$work/vorbis.ogg"
opusenc --quiet --comment LOOPSTART=100 --comment LOOPEND=2000 "$work/tone48.wav" "$work/opus.opus"
opusdec --quiet --no-dither --rate 48000 "$work/opus.opus" "$work/opus.raw"
flac -s -T loopstart=100 -T looplength=2000 -o "$work/flac.flac" "$work/tone44.wav"
flac -s -d --force-raw-format --endian=little --sign=signed -o "$work/flac.raw" "$work/flac.flac"
flac -s --ogg -T LOOPSTART=100 -o "$work/oggflac.oga" "$work/tone44.wav"
flac -s -d --force-raw-format --endian=little --sign=signed -o "$work/oggflac.raw" "$work/oggflac.oga"
args+=(vorbis.ogg:2:1 opus.opus:2:0 flac.flac:2:0 oggflac.oga:2:0)
# Each followed by 2.2 GB of zeros, sparse: nothing on the disk.
for file in vorbis.ogg opus.opus flac.flac oggflac.oga; do
    cp "$work/$file" "$work/${file%.*}-tail.${file#*.}"
    truncate -s +2200M "$work/${file%.*}-tail.${file#*.}"
    args+=("tail:$file")
done
cd "$work"
ORVO_WINE_LANG=C.UTF-8 "$run" "$program" "Z:${work//\//\\}" "${args[@]}"
