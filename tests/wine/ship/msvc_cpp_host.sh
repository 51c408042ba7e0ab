#!/usr/bin/env bash
# Builds the MSVC-ABI C++ host with clang and lld-link against the install tree (its header
# and lib/OrvoSoundDx.lib), checks what it imports, and runs it under Wine with the installed
# DLL found through WINEPATH.
#   msvc_cpp_host.sh CLANG LLD_LINK TARGET MACHINE KERNEL32_IMPLIB OBJDUMP PREFIX SOURCE SDK_DIR OUTDIR WINE_ENV
set -uo pipefail
clang=$1 lld_link=$2 target=$3 machine=$4 kernel32=$5 objdump=$6 prefix=$7 source=$8 sdk=$9 out=${10} wine_env=${11}
. "$(dirname "$0")/check_imports.sh"
rm -rf "$out" && mkdir -p "$out" || exit 1

echo "== $clang --target=$target ... && $lld_link ... OrvoSoundDx.lib"
# Without the C runtime: no exceptions (no frame handler to link) and our own entry point;
# clang's objects carry no SafeSEH table.
"$clang" --target="$target" -std=c++17 -fno-exceptions -Wall -Wextra -Werror -isystem "$sdk" \
    -I"$prefix/include" -c "$source" -o "$out/host.obj" || { echo "FAILED: the host does not compile"; exit 1; }
"$lld_link" /nologo /machine:"$machine" /subsystem:console /entry:HostMain /nodefaultlib /safeseh:no \
    "$out/host.obj" "$prefix/lib/OrvoSoundDx.lib" "$kernel32" /out:"$out/host.exe" \
    || { echo "FAILED: the host does not link"; exit 1; }
check_imports "$objdump" "$out/host.exe" || exit 1
WINEPATH="$prefix/bin" "$wine_env" wine "$out/host.exe"
rc=$?
[[ $rc -eq 0 ]] || echo "FAILED: the host exited with $rc"
exit $rc
