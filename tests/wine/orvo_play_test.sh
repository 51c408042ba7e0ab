#!/usr/bin/env bash
# orvo-play as a user meets it: --help names every option, usage errors exit with 2 and say
# what is wrong, a run loads and plays the bundled sounds with one line per call, a bad file
# prints the library's message and the run goes on (nobody is there to close a box: a box
# would hang the run until its timeout), a load that fails without a message says why in
# words and exits with 1, a path is printed in UTF-8, and a run without a display says it has
# no device; and a sound of each compressed format plays through the later loaders.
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
for option in --positional --voice --mode --slot --pan --volume --frequency --cut --loop --seamless --once --fade-in --fade-out \
              --ansi --utf8 --memory --stream --boxes --help; do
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
usage_case "bad value 'loud' for --volume" --volume loud short.wav
usage_case "bad value '1000' for --slot" --slot 1000 short.wav
usage_case "option '--pan' needs a value" short.wav --pan
usage_case "no FILE given" --voice
usage_case "bad value '-5' for --fade-in" --fade-in -5 short.wav

"$run" "$sounds" make . >/dev/null || fail "orvo-sounds make failed"
out=$("$run" "$play" chime.wav --voice --pan -5000 --volume -600 --frequency 0 voice.wav --loop 0.3 blip8.wav 2>&1) \
    && rc=0 || rc=$?
[[ $rc == 0 ]] || fail "playing the bundled sounds exits with $rc"
for line in 'LoadSoundDx("chime.wav", 0, 0) = 0 (S_OK)' 'PlaySoundDx(0) = 1 (playing)' \
            'LoadSoundDx("voice.wav", 1, 1) = 0 (S_OK)' 'PlayPanDx(1, -5000)' 'PlayVolumeDx(1, -600)' \
            'PlayPitchDx(1, 0)' 'PlaySoundLoopDx(2) = 1' 'PlayStopLoopDx(2)' 'PlayClearDx()'; do
    grep -qF -- "$line" <<<"$out" || fail "no line '$line' in: $out"
done

# Fades in and out, on a sound played once and on a loop, and the position line while it plays.
out=$("$run" "$play" --fade-in 100 --fade-out 200 chime.wav --volume -600 --loop 1 blip8.wav 2>&1) && rc=0 || rc=$?
[[ $rc == 0 ]] || fail "fading the bundled sounds exits with $rc"
for line in 'PlayVolumeDx(0, -10000)' 'PlayFadeDx(0, 0, 100, 0) = 1' 'PlayFadeDx(0, -10000, 200, 1) = 1' \
            'PlayFadeDx(1, -600, 100, 0) = 1' 'PlayFadeDx(1, -10000, 200, 1) = 1'; do
    grep -qF -- "$line" <<<"$out" || fail "no line '$line' in: $out"
done
for slot_length in '0 at [0-9]+ ms of 1000' '1 at [0-9]+ ms of 480'; do
    grep -qE -- "slot $slot_length ms \(GetPositionDx, GetLengthDx\)" <<<"$out" || fail "no position line of slot $slot_length in: $out"
done

# Bad files, one per message of the file reader, each built here byte by byte.
bytes() { local format=""; for b in "$@"; do format+=$(printf '\\x%02x' "$b"); done; printf "$format"; }
le16() { bytes $(($1 & 255)) $(($1 >> 8 & 255)); }
le32() { bytes $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
# A 16-byte fmt chunk: tag, channels; 22050 Hz, 16 bits.
fmt() { printf 'fmt '; le32 16; le16 "$1"; le16 "$2"; le32 22050; le32 $((22050 * 2 * $2)); le16 $((2 * $2)); le16 16; }
data() { printf 'data'; le32 4; bytes 16 0 240 255; }
# riff FORM FILE: the chunks on standard input inside a RIFF chunk of form FORM.
riff() { cat >"$work/body"; { printf RIFF; le32 $((4 + $(wc -c <"$work/body"))); printf '%s' "$1"; cat "$work/body"; } >"$2"; }
{ fmt 1 1; data; } | riff "AVI " notwave.wav
data | riff WAVE nofmt.wav
{ printf 'fmt '; le32 16; le16 1; le16 1; le32 22050; } | riff WAVE shortfmt.wav
{ fmt 3 1; data; } | riff WAVE float.wav
{ fmt 1 2; data; } | riff WAVE stereo.wav
{ fmt 1 1; printf 'LIST'; le32 4; printf 'abcd'; } | riff WAVE nodata.wav
bad_case() {
    local file=$1 message=$2 start=$SECONDS
    out=$(timeout 30 "$run" "$play" "$file" 2>"$work/stderr") && rc=0 || rc=$?
    local err; err=$(cat "$work/stderr")
    [[ $rc == 1 ]] || fail "orvo-play $file exits with $rc, not 1 (124: it hung)"
    ((SECONDS - start <= 10)) || fail "orvo-play $file took $((SECONDS - start)) s"
    grep -qF -- "library message $message" <<<"$err" || fail "orvo-play $file: no 'library message $message' in: $err"
    grep -qF -- "LoadSoundDx(\"$file\", 0, 0) = 0x80004005 (E_FAIL)" <<<"$out" || fail "orvo-play $file: $out"
}
bad_case notwave.wav '2: これはWAVファイルではありません (this is not a WAV file), caption " lol "'
bad_case nofmt.wav '3: fmt チャンクが見つかりません (fmt chunk not found)'
bad_case shortfmt.wav '4: WAVフォーマットの読み込み失敗 (reading the WAV format failed)'
bad_case float.wav '5: リニアPCMフォーマットを想定しています (linear PCM format is expected)'
bad_case stereo.wav '6: 音源はモノラルである必要があります (the sound must be mono in positional mode)'
bad_case nodata.wav '7: dataチャンクが見つかりません (data chunk not found)'
# Failed loads the library gives no message for: the run says why, and exits with 1.
mkdir folder.wav
: >empty.wav
why_case() {
    local file=$1 why=$2
    out=$(timeout 30 "$run" "$play" "$file" 2>&1) && rc=0 || rc=$?
    [[ $rc == 1 ]] || fail "orvo-play $file exits with $rc, not 1"
    grep -qF -- "not loaded: $why" <<<"$out" || fail "orvo-play $file: no 'not loaded: $why' in: $out"
}
why_case missing.wav 'no such file'
why_case folder.wav 'a folder, not a file'
why_case empty.wav 'the file is empty'
why_case short.wav 'not a WAV file'

# A Japanese name, given in the ANSI code page 932 of a Japanese locale, printed in UTF-8.
cp chime.wav 音.wav
out=$(LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 timeout 30 "$run" "$play" 音.wav 2>&1) && rc=0 || rc=$?
[[ $rc == 0 ]] || fail "orvo-play 音.wav exits with $rc: $out"
grep -qF 'LoadSoundDx("音.wav", 0, 0) = 0 (S_OK)' <<<"$out" || fail "the path is not printed in UTF-8: $out"

# The later loaders: a Japanese name where the ANSI code page is not 932 opens with --utf8 and
# --memory (LoadSoundDx cannot name it there); a 16-bit float file, which no decoder takes; a missing file's
# message.
cp chime.wav 爆発.wav
out=$(ORVO_WINE_LANG=C.UTF-8 timeout 30 "$run" "$play" --utf8 爆発.wav float.wav --memory 爆発.wav 2>&1) && rc=0 || rc=$?
for line in 'LoadSoundFileDx("爆発.wav", 0, 0) = 0 (S_OK)' 'PlaySoundDx(0) = 1 (playing)' \
            'LoadSoundFileDx("float.wav", 1, 0) = 0x80004005 (E_FAIL)' \
            'LoadSoundMemoryDx(<' 'bytes of "爆発.wav">' ', 2, 0) = 0 (S_OK)' 'PlaySoundDx(2) = 1 (playing)'; do
    grep -qF -- "$line" <<<"$out" || fail "no line '$line' in: $out"
done
out=$(ORVO_WINE_LANG=C.UTF-8 timeout 30 "$run" "$play" 爆発.wav 2>&1) && rc=0 || rc=$?
[[ $rc == 1 ]] || fail "LoadSoundDx found 爆発.wav without code page 932: $out"
out=$(timeout 30 "$run" "$play" --utf8 missing.wav 2>&1) && rc=0 || rc=$?
[[ $rc == 1 ]] || fail "orvo-play --utf8 missing.wav exits with $rc, not 1"
grep -qF 'library message 10: ファイルを開けません (the file cannot be opened)' <<<"$out" || fail "no message 10 in: $out"

# A sound of each compressed format, encoded here by Debian's encoders: the later loaders play
# each from its file and from memory; LoadSoundDx reads WAV only and says so.
for tool in oggenc opusenc flac; do
    command -v $tool >/dev/null || fail "$tool is missing: scripts/install-deps.sh installs it"
done
oggenc -Q -o tone.ogg chime.wav && opusenc --quiet chime.wav tone.opus && flac -s -o tone.flac chime.wav ||
    fail "encoding the chime failed"
out=$(timeout 60 "$run" "$play" --utf8 tone.ogg tone.opus tone.flac --memory tone.ogg tone.opus tone.flac \
    --ansi tone.ogg 2>&1) && rc=0 || rc=$?
[[ $rc == 1 ]] || fail "the compressed files' run exits with $rc, not 1 (LoadSoundDx must refuse tone.ogg)"
slot=0
for loader in file memory; do
    for file in tone.ogg tone.opus tone.flac; do
        if [[ $loader == file ]]; then
            line="LoadSoundFileDx\(\"$file\", $slot, 0\) = 0 \(S_OK\)"
        else
            line="LoadSoundMemoryDx\(<[0-9]+ bytes of \"$file\">, [0-9]+, $slot, 0\) = 0 \(S_OK\)"
        fi
        grep -qE -- "$line" <<<"$out" || fail "$file was not loaded from its $loader: $out"
        grep -qF -- "PlaySoundDx($slot) = 1 (playing)" <<<"$out" || fail "$file from its $loader did not play: $out"
        slot=$((slot + 1))
    done
done
grep -qF 'LoadSoundDx("tone.ogg", 6, 0) = 0x80004005 (E_FAIL)' <<<"$out" || fail "LoadSoundDx took tone.ogg: $out"
grep -qF 'library message 2:' <<<"$out" || fail "LoadSoundDx of tone.ogg gave no 'not a WAV file' message: $out"
# --stream: the file as a stream slot, played to its end and looped seamlessly.
out=$(timeout 30 "$run" "$play" --stream chime.wav --seamless 0.3 chime.wav 2>&1) && rc=0 || rc=$?
[[ $rc == 0 ]] || fail "orvo-play --stream exits with $rc: $out"
for line in 'LoadStreamDx("chime.wav", 0, 0) = 0 (S_OK)' 'PlaySoundDx(0) = 1 (playing)' \
            'LoadStreamDx("chime.wav", 1, 0) = 0 (S_OK)' 'PlaySoundLoopSeamlessDx(1) = 1 (playing)'; do
    grep -qF -- "$line" <<<"$out" || fail "no line '$line' in: $out"
done

# The stereo file without --voice, then a good one: the run goes on and plays it.
out=$(timeout 30 "$run" "$play" voice.wav chime.wav 2>/dev/null) && rc=0 || rc=$?
[[ $rc == 1 ]] || fail "orvo-play voice.wav chime.wav exits with $rc, not 1"
grep -qF 'PlaySoundDx(1) = 1 (playing)' <<<"$out" || fail "the file after a bad one was not played: $out"

# Seamless loops, and one on a voice slot above 0, which keeps its loops: PlayStopDx ends it.
out=$("$run" "$play" --seamless 0.3 chime.wav --voice --seamless 0.2 voice.wav 2>&1) && rc=0 || rc=$?
[[ $rc == 0 ]] || fail "seamless loops exit with $rc: $out"
for line in 'PlaySoundLoopSeamlessDx(0) = 1 (playing)' 'PlayStopLoopDx(0)' 'PlaySoundLoopSeamlessDx(1) = 1 (playing)' \
            'slot 1 is a voice slot above 0 and keeps its loop; stopping it' 'PlayStopDx(1)'; do
    grep -qF -- "$line" <<<"$out" || fail "no line '$line' in: $out"
done

# A display that does not exist: no window, so no device, and the run says so.
out=$(DISPLAY=:999 timeout 30 "$run" "$play" chime.wav 2>&1) && rc=0 || rc=$?
[[ $rc == 1 ]] || fail "a run without a display exits with $rc, not 1"
grep -qF 'GetDeviceStatusDx(0) = 0, GetDeviceStatusDx(1) = 0' <<<"$out" || fail "no device status line in: $out"
grep -qF 'no output device' <<<"$out" || fail "no 'no output device' line in: $out"
grep -qF 'not loaded: no output device for slot mode 0' <<<"$out" || fail "no reason for the failed load in: $out"
exit $failed
