#!/usr/bin/env bash
# Hosts that use the installed header as the host guide says, built against the install tree
# alone and run under Wine: a MinGW C++ host that uses the stub class, linked with the guide's
# two g++ command lines (the POSIX-thread compiler's fully static one too) and against import
# libraries made from lib/OrvoSoundDx.def with the guide's dlltool and llvm-dlltool commands;
# and a host that finds every export with GetProcAddress through the header's function-pointer
# types, built as C and as C++ with -Wall -Wextra -Werror.
#   header_hosts.sh CC CXX OBJDUMP DLLTOOL LLVM_DLLTOOL LLVM_MACHINE PREFIX SOURCE_DIR OUTDIR WINE_ENV
set -uo pipefail
cc=$1 cxx=$2 objdump=$3 dlltool=$4 llvm_dlltool=$5 llvm_machine=$6 prefix=$7 source=$8 out=$9 wine_env=${10}
. "$source/check_imports.sh"
rm -rf "$out" && mkdir -p "$out" || exit 1
failed=0
run() {
    local exe=$1
    WINEPATH="$prefix/bin" "$wine_env" wine "$exe"
    local rc=$?
    [[ $rc -eq 0 ]] || { echo "FAILED: $(basename "$exe") exited with $rc"; failed=1; }
}
build() {
    echo "== $*"
    "$@" || { echo "FAILED: does not build"; failed=1; return 1; }
}
strict=(-Wall -Wextra -Werror)

# The guide's C++ command line: the import library through -l, the C++ runtime linked in.
if build "$cxx" -std=c++17 "${strict[@]}" "$source/gnu_cpp_host.cpp" -I"$prefix/include" -L"$prefix/lib" -lOrvoSoundDx \
        -static-libgcc -static-libstdc++ -o "$out/gnu_cpp_host.exe"; then
    check_imports "$objdump" "$out/gnu_cpp_host.exe" || failed=1
    run "$out/gnu_cpp_host.exe"
fi

# The POSIX-thread compiler, linked fully static (its winpthread too), where it is installed.
posix=${cxx%-win32}-posix
if [[ -x $(command -v "$posix") ]]; then
    if build "$posix" -std=c++17 "${strict[@]}" -static "$source/gnu_cpp_host.cpp" -I"$prefix/include" -L"$prefix/lib" \
            -lOrvoSoundDx -o "$out/gnu_cpp_host_posix.exe"; then
        check_imports "$objdump" "$out/gnu_cpp_host_posix.exe" || failed=1
        run "$out/gnu_cpp_host_posix.exe"
    fi
else
    echo "(no $posix: its command line is not tried)"
fi

# Import libraries of one's own, made as the guide says, from the tree's .def: GNU ld reads the
# MSVC-format one too.
mkdir -p "$out/llvm"
cp "$prefix/lib/OrvoSoundDx.def" "$out/llvm/"
if (cd "$out/llvm" && build "$llvm_dlltool" -m "$llvm_machine" -k -d OrvoSoundDx.def -D OrvoSoundDx.dll -l OrvoSoundDx.lib) &&
    build "$cxx" -std=c++17 "${strict[@]}" "$source/gnu_cpp_host.cpp" -I"$prefix/include" "$out/llvm/OrvoSoundDx.lib" \
        -static-libgcc -static-libstdc++ -o "$out/llvm_implib_host.exe"; then
    check_imports "$objdump" "$out/llvm_implib_host.exe" || failed=1
    run "$out/llvm_implib_host.exe"
fi
# An import library of one's own, made as the guide says, from the tree's .def.
mkdir -p "$out/own"
cp "$prefix/lib/OrvoSoundDx.def" "$out/own/"
if (cd "$out/own" && build "$dlltool" -k -d OrvoSoundDx.def -D OrvoSoundDx.dll -l libOrvoSoundDx.dll.a) &&
    build "$cxx" -std=c++17 "${strict[@]}" "$source/gnu_cpp_host.cpp" -I"$prefix/include" -L"$out/own" -lOrvoSoundDx \
        -static-libgcc -static-libstdc++ -o "$out/own_implib_host.exe"; then
    check_imports "$objdump" "$out/own_implib_host.exe" || failed=1
    run "$out/own_implib_host.exe"
fi

# Run-time loading, as C and as C++: no import library, so no import of the DLL either.
for lang in c c++; do
    exe=$out/run_time_host_$lang.exe
    compiler=$cc
    [[ $lang == c++ ]] && compiler=$cxx
    if build "$compiler" -x "$lang" "${strict[@]}" "$source/run_time_host.c" -x none -I"$prefix/include" -static -o "$exe"; then
        if "$objdump" -p "$exe" | grep -q 'DLL Name: OrvoSoundDx.dll'; then
            echo "FAILED: $exe imports OrvoSoundDx.dll"
            failed=1
        fi
        run "$exe"
    fi
done
exit $failed
