#!/usr/bin/env bash
# Builds the MinGW C host with the host guide's two command lines against the install tree
# alone, checks what each program imports, and runs each under Wine with the installed DLL
# found through WINEPATH.
#   mingw_c_host.sh CC OBJDUMP PREFIX SOURCE OUTDIR WINE_ENV
set -uo pipefail
cc=$1 objdump=$2 prefix=$3 source=$4 out=$5 wine_env=$6
. "$(dirname "$0")/check_imports.sh"
rm -rf "$out" && mkdir -p "$out" || exit 1
failed=0

build_and_run() {
    local name=$1
    shift
    echo "== $name: $cc $*"
    if ! "$cc" -std=c11 -Wall -Wextra -Werror "$@" -o "$out/$name.exe"; then
        echo "FAILED: $name does not build"
        failed=1
        return
    fi
    check_imports "$objdump" "$out/$name.exe" || failed=1
    WINEPATH="$prefix/bin" "$wine_env" wine "$out/$name.exe"
    local rc=$?
    if [[ $rc -ne 0 ]]; then
        echo "FAILED: $name exited with $rc"
        failed=1
    fi
}

# As the host guide gives them: the GNU import library through -l, and a fully static host,
# for which ld takes lib/OrvoSoundDx.lib (it reads MSVC import libraries too).
build_and_run host "$source" -I"$prefix/include" -L"$prefix/lib" -lOrvoSoundDx
build_and_run host-static -static "$source" -I"$prefix/include" -L"$prefix/lib" -lOrvoSoundDx
exit $failed
