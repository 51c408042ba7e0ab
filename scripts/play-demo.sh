#!/usr/bin/env bash
# The main job: installs what is missing, builds the DLL and its tools, generates the bundled
# sounds into out/ and plays them through the real OrvoSoundDx.dll under Wine with orvo-play,
# in positional and voice mode, with a pan, a pitch change, and a loop played twice: polled,
# then seamless; then encodes the chime with Debian's encoders as Ogg Vorbis, Ogg Opus and
# FLAC into out/ and plays each of those through the loader that reads them; and streams a
# music track with its intro and loop region.
#
# With a sound card the sound goes to the speakers. Without one, Wine's output is captured
# and written to out/orvo-demo.wav, whose path and length are printed at the end.
# ORVO_DEMO_OUTPUT=speakers or ORVO_DEMO_OUTPUT=file overrides the choice.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [[ -x scripts/install-deps.sh ]]; then
    scripts/install-deps.sh || { echo "play-demo: installing the dependencies failed" >&2; exit 1; }
fi

echo "== building the DLL and its tools (win32 preset; log in build/play-demo.log)"
mkdir -p build out
if ! { cmake --preset win32 && cmake --build --preset win32 -j "$(nproc 2>/dev/null || echo 2)" \
        --target OrvoSoundDx orvo-play orvo-sounds; } >build/play-demo.log 2>&1; then
    tail -n 40 build/play-demo.log
    echo "play-demo: the build failed (see build/play-demo.log)" >&2
    exit 1
fi

bin=build/win32
wine_env=scripts/wine-env.sh
state=${ORVO_WINE_DIR:-$root/build/win32/wine}
export ORVO_WINE_DIR=$state

# A card counts when ALSA lists one and a playback device node exists for it (a container
# may see the host's card list without its devices).
has_sound_card() {
    [[ -r /proc/asound/cards ]] && grep -qE '^ *[0-9]+ \[' /proc/asound/cards \
        && compgen -G '/dev/snd/pcmC*D*p' >/dev/null
}
output=${ORVO_DEMO_OUTPUT:-}
if [[ -z $output ]]; then
    if has_sound_card; then output=speakers; else output=file; fi
fi
case $output in
    speakers)
        # Without a card, Wine's ALSA output fails with a screen of errors and every load
        # with E_FAIL: say so once instead.
        if ! has_sound_card; then
            echo "play-demo: ORVO_DEMO_OUTPUT=speakers, but this machine has no sound card to play to (none in /proc/asound/cards with a device in /dev/snd); leave ORVO_DEMO_OUTPUT unset to capture the demo into a WAV file" >&2
            exit 1
        fi
        export ORVO_WINE_SOUND=system; echo "== a sound card is present: playing to the speakers" ;;
    file) echo "== no sound card: capturing Wine's output into a WAV file" ;;
    *) echo "play-demo: ORVO_DEMO_OUTPUT must be 'speakers' or 'file'" >&2; exit 2 ;;
esac

# Without a display of our own, every Wine run shares one Xvfb (a Wine session must keep
# its display); it is stopped at the end unless it was already running.
if [[ -z ${DISPLAY:-} ]]; then
    started_display=yes
    [[ -f $state/display ]] && kill -0 "$(awk '{print $2}' "$state/display")" 2>/dev/null && started_display=no
    echo "== preparing Wine (the first time creates its prefix, about half a minute)"
    "$wine_env" --start >/dev/null
    [[ $started_display == yes ]] && trap '"$wine_env" --stop' EXIT
fi

echo "== generating the bundled sounds"
"$wine_env" wine "$bin/orvo-sounds.exe" make out
# The music track as Ogg Vorbis, its loop region (2 s to 6 s) in its loop tags.
oggenc -Q -c LOOPSTART=88200 -c LOOPLENGTH=176400 -o out/music.ogg out/music.wav
echo "== encoding the chime as Ogg Vorbis, Ogg Opus and FLAC"
oggenc -Q -o out/chime.ogg out/chime.wav
opusenc --quiet out/chime.wav out/chime.opus
flac -s -f -o out/chime.flac out/chime.wav
for file in out/chime.ogg out/chime.opus out/chime.flac; do
    echo "$file: $(stat -c %s "$file") bytes (out/chime.wav: $(stat -c %s out/chime.wav))"
done

if [[ $output == file ]]; then
    echo
    echo "(Wine's captured output runs faster than real time, so the wall-clock times that orvo-play"
    echo " prints are shorter than the sounds; each WAV file's own length is printed beside them.)"
fi

captures=()
run=0
# Plays one part of the demo: a heading, then orvo-play with the given arguments.
part() {
    local heading=$1
    shift
    echo
    echo "== $heading"
    run=$((run + 1))
    local capture=$root/out/capture-$run.raw
    captures+=("$capture")
    rm -f "$capture"
    ORVO_CAPTURE=$capture "$wine_env" wine "$bin/orvo-play.exe" "$@"
}

part "positional mode: the chime, then the 8-bit arpeggio" out/chime.wav out/blip8.wav
part "voice mode: the voice sample, its near-silence trimmed away" --voice out/voice.wav
part "voice mode with pan: hard left, then hard right" --voice --pan -10000 out/voice.wav --pan 10000 out/voice.wav
part "pitch: the chime as it is, at 1.1 x its own frequency, then at 1.1 x 48510 Hz" \
    out/chime.wav --frequency 0 out/chime.wav --frequency 48510 out/chime.wav
part "a polled loop (PlaySoundLoopDx): the 0.48 s arpeggio over and over, until PlayStopLoopDx.
   Listen for the short break where each pass ends, before a thread polling every 10 ms starts the next" \
    --loop 1 out/blip8.wav
part "the same loop, seamless (PlaySoundLoopSeamlessDx): the last note of each pass runs straight into
   the first note of the next, with no break at all" --seamless 1 out/blip8.wav
part "compressed sounds (LoadSoundFileDx): the chime as Ogg Vorbis, as Ogg Opus (decoded at 48000 Hz), then as FLAC" \
    --utf8 out/chime.ogg out/chime.opus out/chime.flac
# The music track streams (LoadStreamDx) and loops seamlessly with its loop points: the intro
# once, then the loop region for ever.
part "music, streamed (LoadStreamDx) with its loop points: the two-second intro once, then the
   four-second loop region over and over without a break (PlaySoundLoopSeamlessDx)" \
    --stream --voice --seamless 12 out/music.ogg

echo
if [[ $output == file ]]; then
    "$wine_env" wine "$bin/orvo-sounds.exe" wav out/orvo-demo.wav "${captures[@]}"
    rm -f "${captures[@]}"
    echo "Listen to it: $root/out/orvo-demo.wav (quiet stretches longer than 0.4 s are shortened)"
else
    rm -f "${captures[@]}"
    echo "Done: every part above played through the speakers."
fi
