#!/usr/bin/env bash
# Runs one case of exit_after_loop.exe many times side by side and counts the runs that did
# not end with the program's own exit code, keeping each such run's evidence: its output and
# Wine's exception trace (WINEDEBUG=+seh), and, where the system writes one, the Unix core's
# backtrace; for a run that is stuck in its exit, its threads' stacks. A measuring tool for exits at any moment (the guide's shutting-down section
# gives its figures), not a test: a few thousand runs take many minutes.
#
#   exit_runs.sh EXE CASE RUNS PARALLEL OUT [DLL_DIR]
#       EXE       exit_after_loop.exe of a build
#       CASE      one of the program's cases (library-play-stop, dsound-play-stop, dll, ...)
#       RUNS      runs in all; PARALLEL at a time
#       OUT       folder for the evidence of each crash (crash-N/) and summary.txt
#       DLL_DIR   the folder whose OrvoSoundDx.dll the runs load (default: EXE's build)
# Environment: ORVO_WINE_DIR, ORVO_WINE_ARCH as for scripts/wine-env.sh; ORVO_EXIT_CPUS, a CPU
# list for taskset, crowds the runs onto those CPUs (as a busy machine does) without taking more.
set -u
exe=$(realpath "$1") case=$2 runs=$3 parallel=$4 out=$5
dll_dir=${6:-$(dirname "$exe")/../..}
dll_dir=$(realpath "$dll_dir")
env_sh=$(cd "$(dirname "$0")/../../scripts" && pwd)/wine-env.sh
mkdir -p "$out"
out=$(realpath "$out")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clean=42

# The control DLL beside the sound, so that every run finds both in its own folder.
cp "$(dirname "$exe")/exit_control.dll" "$work/" 2>/dev/null
"$env_sh" wine "$exe" sound "$work/exit.wav" >/dev/null 2>&1 || { echo "cannot write the test sound" >&2; exit 1; }

one_run() {
    local n=$1 dir="$work/run-$1" rc
    mkdir -p "$dir"
    cd "$dir" || return
    ulimit -c unlimited 2>/dev/null
    WINEPATH="$dll_dir" ${ORVO_EXIT_CPUS:+taskset -c "$ORVO_EXIT_CPUS"} "$env_sh" env WINEDEBUG=+seh wine "$exe" "$case" "$work/exit.wav" \
        >stdout.txt 2>stderr.txt &
    local pid=$! waited=0
    # A run still there well after its last line is stuck in its exit (the wineserver ends a
    # process that does not end within a second of its termination with SIGKILL): its threads'
    # stacks are taken while it is stuck.
    while kill -0 "$pid" 2>/dev/null && ((waited < 60)); do
        [[ -s stdout.txt ]] && waited=$((waited + 1))
        sleep 0.005
    done
    kill -0 "$pid" 2>/dev/null && gdb -batch -p "$pid" -ex 'thread apply all bt' >stuck.txt 2>&1
    wait "$pid" && rc=0 || rc=$?
    echo "$rc" >rc.txt
    if [[ $rc != "$clean" ]]; then
        local core
        core=$(ls core* 2>/dev/null | head -n 1)
        if [[ -n $core ]]; then
            local program
            program=$(file -b "$core" | sed -n "s/.*execfn: '\([^']*\)'.*/\1/p")
            gdb -batch -ex 'info sharedlibrary' -ex 'thread apply all bt' ${program:+"$program"} -c "$core" \
                >backtrace.txt 2>&1
            rm -f "$core"
        fi
        mkdir -p "$out/crash-$n"
        mv stdout.txt stderr.txt rc.txt "$out/crash-$n/"
        [[ -f backtrace.txt ]] && mv backtrace.txt "$out/crash-$n/"
        [[ -f stuck.txt ]] && mv stuck.txt "$out/crash-$n/"
    fi
    cd "$work" && rm -rf "$dir"
    echo "$rc"
}
export -f one_run
export work exe case dll_dir env_sh out clean

seq 1 "$runs" | xargs -P "$parallel" -I{} bash -c 'one_run {} 2>/dev/null' >"$work/codes.txt"
bad=$(grep -vcx "$clean" "$work/codes.txt")
{
    echo "$case: $bad of $runs runs did not exit with $clean ($parallel side by side${ORVO_EXIT_CPUS:+ on CPUs $ORVO_EXIT_CPUS}; DLL from $dll_dir)"
    sort "$work/codes.txt" | uniq -c | sed 's/^/  status /'
} | tee "$out/summary.txt"
