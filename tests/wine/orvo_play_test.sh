#!/usr/bin/env bash
# orvo-play as a user meets it: --help names every option, usage errors exit with 2 and say
# what is wrong, and a run loads and plays the bundled sounds with one line per call.
set -u
play=$1 sounds=$2
run=$(dirname "$0")/../../scripts/wine-run.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0
fail() { echo "FAILED: $*"; failed=1; }

out=$("$run" "$play" --help 2>&1) && rc=0 || rc=$?
[[ $rc == 0 ]] || fail "--help exits with $rc"
for option in --positional --voice --mode --slot --pan --volume --frequency --cut --loop --once --help; do
    grep -q -- "^  $option" <<<"$out" || fail "--help does not document $option"
done

# Each case: the arguments and what the error must say.
printf 'RIFF' >short.wav
usage_case() {
    local expect=$1
    shift
    out=$("$run" "$play" "$@" 2>&1) && rc=0 || rc=$?
    [[ $rc == 2 ]] || fail "orvo-play $* exits with $rc, not 2"
    grep -q -- "$expect" <<<"$out" || fail "orvo-play $*: no '$expect' in: $out"
}
usage_case "unknown option '--bogus'" --bogus short.wav
usage_case "cannot read 'missing.wav'" missing.wav
usage_case "bad value 'loud' for --volume" --volume loud short.wav
usage_case "bad value '1000' for --slot" --slot 1000 short.wav
usage_case "option '--pan' needs a value" short.wav --pan
usage_case "no FILE given" --voice

"$run" "$sounds" make . >/dev/null || fail "orvo-sounds make failed"
out=$("$run" "$play" chime.wav --voice --pan -5000 --volume -600 --frequency 0 voice.wav --loop 0.3 blip8.wav 2>&1) \
    && rc=0 || rc=$?
[[ $rc == 0 ]] || fail "playing the bundled sounds exits with $rc"
for line in 'LoadSoundDx("chime.wav", 0, 0) = 0 (S_OK)' 'PlaySoundDx(0) = 1 (playing)' \
            'LoadSoundDx("voice.wav", 1, 1) = 0 (S_OK)' 'PlayPanDx(1, -5000)' 'PlayVolumeDx(1, -600)' \
            'PlayPitchDx(1, 0)' 'PlaySoundLoopDx(2) = 1' 'PlayStopLoopDx(2)' 'PlayClearDx()'; do
    grep -qF -- "$line" <<<"$out" || fail "no line '$line' in: $out"
done
exit $failed
