#!/usr/bin/env bash
# Runs a command under the Wine set-up of a build tree: a prefix of its own (never the
# user's ~/.wine), a HOME of its own whose ALSA configuration plays into a file, so that
# DirectSound works without a sound card, the Japanese locale so that Wine's ANSI code page
# is 932, and an X display for windows and message boxes.
#
#   wine-env.sh COMMAND [ARGS...]   run COMMAND (e.g. `wine prog.exe`) in that set-up
#   wine-env.sh --start [COMMAND...]
#                                   create the prefix, start an Xvfb and a wineserver that
#                                   later runs share (a test suite's set-up); then run
#                                   COMMAND once in that set-up, alone, and fail if it does
#   wine-env.sh --stop              end the prefix's Wine processes and the shared Xvfb
#
# Environment:
#   ORVO_WINE_DIR     state folder (prefix, home, lock); default build/win32/wine
#   ORVO_WINE_ARCH    win32 or win64: the prefix's architecture, for the 32-bit or the 64-bit
#                     DLL (a win64 prefix runs 64-bit programs through Wine's 64-bit loader);
#                     default the existing prefix's, else win32. A prefix of the other
#                     architecture is made afresh.
#   ORVO_CAPTURE      file that receives the raw mixed output; default /dev/null
#   ORVO_WINE_SOUND   "system" keeps the caller's HOME, so the sound goes to the real device
#   WINEDLLOVERRIDES  appended to the overrides set here
#   DISPLAY           used when set; else the shared Xvfb, else a private one (xvfb-run -a)
set -euo pipefail

scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
state=${ORVO_WINE_DIR:-$scripts/../build/win32/wine}
mkdir -p "$state"
state=$(cd "$state" && pwd)

export WINEPREFIX=$state/prefix

# The architecture a prefix was made with, from its registry ("" while there is none).
prefix_arch() {
    [[ -f $WINEPREFIX/system.reg ]] || return 0
    sed -n 's/^#arch=//p' "$WINEPREFIX/system.reg" | head -n 1
}
arch=${ORVO_WINE_ARCH:-$(prefix_arch)}
arch=${arch:-win32}
case $arch in
    win32 | win64) ;;
    *) echo "wine-env: ORVO_WINE_ARCH must be win32 or win64, not '$arch'" >&2; exit 2 ;;
esac
export WINEDEBUG=-all
# Skip the Mono and Gecko install prompts; a caller's own overrides come after and win.
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"

capture=${ORVO_CAPTURE:-/dev/null}
[[ $capture == /* ]] || capture=$PWD/$capture
export ORVO_CAPTURE=$capture
if [[ ${ORVO_WINE_SOUND:-} != system ]]; then
    export HOME=$state/home
fi

# ORVO_WINE_LANG runs a program under another locale (another ANSI code page).
if [[ -n ${ORVO_WINE_LANG:-} ]]; then
    export LANG=$ORVO_WINE_LANG LC_ALL=$ORVO_WINE_LANG
elif locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'; then
    export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
fi

# Written on every run (atomically: concurrent runs read it), so it never goes stale.
write_asoundrc() {
    mkdir -p "$state/home"
    # The capture file is looked up when the device opens, so one configuration serves
    # every concurrent run with its own ORVO_CAPTURE.
    cat >"$state/home/.asoundrc.$$" <<'EOF'
pcm.!default {
    type file
    slave.pcm "null"
    file { @func getenv vars [ ORVO_CAPTURE ] default "/dev/null" }
    format "raw"
}
EOF
    mv -f "$state/home/.asoundrc.$$" "$state/home/.asoundrc"
}

# Creates the prefix once; concurrent first runs wait on the lock instead of racing
# wineboot against each other.
# The architecture is set only here, when the prefix is made: with Wine's 64-bit loader
# installed, a prefix made without it would be a 64-bit one.
ensure_prefix() {
    [[ -f $state/ready && $(prefix_arch) == "$arch" ]] && return 0
    exec 9>"$state/lock"
    flock 9
    if [[ ! -f $state/ready || $(prefix_arch) != "$arch" ]]; then
        rm -f "$state/ready"
        [[ -d $WINEPREFIX ]] && { wineserver -k 2>/dev/null || true; }
        rm -rf "$WINEPREFIX"
        WINEARCH=$arch wineboot -i >/dev/null 2>&1 9>&-
        # Managed windows take about two seconds each to close; unmanaged ones go at once.
        wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 9>&-
        wineserver -w 9>&-
        touch "$state/ready"
    fi
    flock -u 9
    exec 9>&-
}

shared_display() {
    local num pid
    [[ -f $state/display ]] || return 1
    read -r num pid <"$state/display" || return 1
    kill -0 "$pid" 2>/dev/null || return 1
    echo ":$num"
}

start_session() {
    ensure_prefix
    exec 9>"$state/lock"
    flock 9
    if ! shared_display >/dev/null; then
        local fifo=$state/displayfd
        rm -f "$fifo"
        mkfifo "$fifo"
        # Detached from the caller's output, so a test runner does not wait for it.
        setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp \
            3>"$fifo" </dev/null >/dev/null 2>&1 9>&- &
        local pid=$! num
        read -r -t 30 num <"$fifo" || { kill "$pid" 2>/dev/null; echo "Xvfb did not start" >&2; exit 1; }
        rm -f "$fifo"
        echo "$num $pid" >"$state/display"
    fi
    # The wineserver and Wine's service processes inherit the output of whichever process
    # started them, and a test runner waits until a test's output is closed: start them
    # here, detached, and keep them for the runs that follow (ten idle minutes at most).
    setsid wineserver -p600 </dev/null >/dev/null 2>&1 9>&- || true  # may already run
    DISPLAY=:$(cut -d' ' -f1 "$state/display") setsid wine cmd /c exit </dev/null >/dev/null 2>&1 9>&-
    flock -u 9
    exec 9>&-
    shared_display
}

stop() {
    local display pid
    if [[ -d $WINEPREFIX ]]; then wineserver -k 2>/dev/null || true; fi
    if display=$(shared_display); then
        read -r _ pid <"$state/display"
        kill "$pid" 2>/dev/null || true
    fi
    rm -f "$state/display"
}

case ${1:-} in
    "") echo "usage: $0 COMMAND [ARGS...] | --start | --stop" >&2; exit 2 ;;
    --start)
        shift
        display=$(start_session)
        (($#)) || exit 0
        write_asoundrc
        # Its output goes through a file: a Wine service process it starts would hold a
        # pipe open, and the test runner would wait on it.
        rc=0
        DISPLAY=$display "$@" </dev/null >"$state/start.log" 2>&1 || rc=$?
        cat "$state/start.log"
        exit $rc
        ;;
    --stop) stop; exit 0 ;;
esac

ensure_prefix
write_asoundrc
if [[ -n ${DISPLAY:-} ]]; then
    exec "$@"
elif DISPLAY=$(shared_display); then
    export DISPLAY
    exec "$@"
else
    # A private display for this run alone; Wine's processes are let end before it goes,
    # or they complain about the lost display.
    unset DISPLAY
    exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
        bash -c '"$@"; rc=$?; wineserver -w; exit $rc' wine-env "$@"
fi
