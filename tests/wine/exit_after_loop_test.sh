#!/usr/bin/env bash
# Exits right after a loop start, or right after sounds played and stopped, many times: every
# run is a process that exits at once (exit_after_loop_test.cpp). A run that ends with any
# status other than the program's own exit code counts as a crash.
#
# Wine crashes a process whose exit ends a thread that the system is still setting up: the
# new thread takes a segmentation fault in Wine's own signal handling, and the process dies
# of the signal. A Windows parent does not see it (GetExitCodeProcess still gives the code
# passed to ExitProcess), so the runs are counted here, by their Unix exit status.
#
#   exit_after_loop_test.sh EXE CASE [RUNS]   RUNS of one case (default 100); CASE is
#       library-bare, library-loop, library-play-stop (judged: every run must exit cleanly) or
#       control-dll (not judged: Wine alone, for comparison). Each case is a test of its own,
#       so they run side by side.
set -u
exe=$1 case=$2 runs=${3:-100}
run=$(cd "$(dirname "$0")/../../scripts" && pwd)/wine-run.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
ulimit -c 0 # a crashing run would leave a core file
failed=0
clean=42    # the program's own exit code

"$run" "$exe" sound exit.wav >/dev/null 2>&1 || { echo "FAILED: cannot write the test sound"; exit 1; }

# Runs CASE N times; prints the count of runs that did not end with the clean code, and the
# statuses seen. A run that Wine never started (the program's first line missing: Wine's own
# start-up failed, as it does now and then on a crowded machine) says nothing of the exit: it
# is run again, at most 5 times in all, and counted apart.
crashes() {
    local case=$1 n=$2 i rc bad=0 unstarted=0
    declare -A seen=()
    for ((i = 0; i < n; i++)); do
        "$run" "$exe" "$case" exit.wav >out.txt 2>err.txt && rc=0 || rc=$?
        if [[ $rc != "$clean" ]] && ! grep -q '^started' out.txt && ((unstarted < 5)); then
            unstarted=$((unstarted + 1))
            echo "a run of $case did not start (status $rc): $(head -c 300 err.txt | tr '\n' ' ')" >&2
            i=$((i - 1))
            continue
        fi
        seen[$rc]=$((${seen[$rc]:-0} + 1))
        [[ $rc == "$clean" ]] || bad=$((bad + 1))
    done
    local statuses=""
    for rc in "${!seen[@]}"; do statuses+=" status $rc: ${seen[$rc]}"; done
    ((unstarted == 0)) || statuses+=" not started, run again: $unstarted"
    echo "$bad ($statuses )"
}

case $case in
    # The library: the reported host (devices open, one loop start), the same without any
    # device, where the worker is the only other thread and Wine's crash is most likely, and a
    # host that plays and stops sounds, checks them and returns from main.
    library-bare | library-loop | library-play-stop)
        result=$(crashes "$case" "$runs")
        echo "$case: ${result%% *} of $runs runs crashed ${result#* }"
        [[ ${result%% *} == 0 ]] || { echo "FAILED: $case crashed"; failed=1; }
        ;;
    # Wine alone, for comparison: a DLL of ours that is not the library starts a plain thread the
    # same way. Not judged: it shows what the library protects its hosts from.
    control-dll)
        result=$(crashes dll "$runs")
        echo "control dll (no library): ${result%% *} of $runs runs crashed ${result#* }"
        ;;
    *) echo "FAILED: no case '$case'"; failed=1 ;;
esac
exit $failed
