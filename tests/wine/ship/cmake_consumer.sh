#!/usr/bin/env bash
# Configures, builds and runs a consumer project against the install tree with a toolchain
# file and find_package, as a host developer does; the project copies the DLL beside its
# host, so the host runs without any search path. IMPLIB is the import library that the
# package must pick for that toolchain; further arguments go to the configure step.
#   cmake_consumer.sh CMAKE TOOLCHAIN GENERATOR PREFIX VERSION SOURCE_DIR BUILD_DIR OBJDUMP WINE_ENV IMPLIB [-D...]
set -uo pipefail
cmake=$1 toolchain=$2 generator=$3 prefix=$4 version=$5 source=$6 build=$7 objdump=$8 wine_env=$9 implib=${10}
shift 10
rm -rf "$build"
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# ORVO_NO_PREFIX_PATH=1: the package must be found without CMAKE_PREFIX_PATH (by the
# toolchain's roots, or by OrvoSoundDx_DIR among the further arguments).
prefix_path=(-DCMAKE_PREFIX_PATH="$prefix")
[[ ${ORVO_NO_PREFIX_PATH:-} == 1 ]] && prefix_path=()
if ! "$cmake" -S "$source" -B "$build" -G "$generator" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        "${prefix_path[@]}" -DORVO_EXPECTED_VERSION="$version" -DCMAKE_BUILD_TYPE=Release "$@" >"$log" 2>&1; then
    cat "$log"
    echo "FAILED: the consumer project does not configure"
    exit 1
fi
grep 'OrvoSoundDx ' "$log"
if ! grep -qF "OrvoSoundDx $version, import library $prefix/lib/$implib" "$log"; then
    echo "FAILED: expected OrvoSoundDx $version with $prefix/lib/$implib"
    exit 1
fi
if ! "$cmake" --build "$build" >"$log" 2>&1; then
    cat "$log"
    echo "FAILED: the consumer project does not build"
    exit 1
fi
exe=$build/consumer.exe
if [[ ! -f $build/OrvoSoundDx.dll ]]; then
    echo "FAILED: OrvoSoundDx.dll was not copied beside $exe"
    exit 1
fi
imports=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '\n' ' ')
echo "$(basename "$exe") imports: $imports"
if grep -qi '^lib' <<<"$(tr ' ' '\n' <<<"$imports")"; then
    echo "FAILED: $exe needs a runtime DLL that a host does not ship"
    exit 1
fi
"$wine_env" wine "$exe"
rc=$?
[[ $rc -eq 0 ]] || echo "FAILED: the consumer exited with $rc"
exit $rc
