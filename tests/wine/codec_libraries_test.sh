#!/usr/bin/env bash
# The native side of the codec libraries' test (codec_libraries_test.cpp):
#   codec_libraries_test.sh fixtures DIR    a stereo tone encoded by Debian's encoders (Ogg
#       Vorbis, Ogg Opus, FLAC, Ogg FLAC) and each file decoded by its reference decoder into
#       16-bit little-endian raw PCM beside it (tone.ogg and tone-ogg.raw, ...)
#   codec_libraries_test.sh imports OBJDUMP EXE    EXE, linked with all five libraries,
#       imports KERNEL32 and msvcrt and nothing else
set -euo pipefail

fixtures() {
    local dir=$1
    rm -rf "$dir"
    mkdir -p "$dir"
    cd "$dir"
    # Two sweeps, one per channel, up and down: every band of the codecs gets work.
    sox -q -n -r 44100 -b 16 -c 2 tone.wav synth 2 sine 150-6000 sine 9000-300 gain -6
    oggenc -Q -q 4 -o tone.ogg tone.wav
    opusenc --quiet --bitrate 96 tone.wav tone.opus
    flac -s -o tone.flac tone.wav
    flac -s --ogg -o tone.oga tone.wav
    local raw=(--force-raw-format --endian=little --sign=signed)
    oggdec -Q -R -o tone-ogg.raw tone.ogg
    opusdec --quiet --no-dither --rate 48000 tone.opus tone-opus.raw
    flac -s -d "${raw[@]}" -o tone-flac.raw tone.flac
    flac -s -d --ogg "${raw[@]}" -o tone-oga.raw tone.oga
    ls -l
}

imports() {
    local objdump=$1 exe=$2 dlls
    dlls=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '[:upper:]' '[:lower:]' | sort -u |
        tr '\n' ' ')
    echo "$(basename "$exe") imports: $dlls"
    [[ $dlls == "kernel32.dll msvcrt.dll " ]] || {
        echo "FAILED: $exe must import kernel32.dll and msvcrt.dll only"
        exit 1
    }
}

case ${1:-} in
    fixtures) fixtures "$2" ;;
    imports) imports "$2" "$3" ;;
    *)
        echo "usage: $0 fixtures DIR | imports OBJDUMP EXE" >&2
        exit 2
        ;;
esac
