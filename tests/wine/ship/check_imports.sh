# Sourced by the host tests: check_imports OBJDUMP EXE checks that EXE imports the stub
# class's three members from OrvoSoundDx.dll, and no DLL of a compiler's runtime (lib*.dll),
# and prints what it imports.
check_imports() {
    local objdump=$1 exe=$2 dump dlls member ok=0
    dump=$("$objdump" -p "$exe")
    dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump" | tr '\n' ' ')
    echo "$(basename "$exe") imports: $dlls"
    if grep -qi '^lib' <<<"$(tr ' ' '\n' <<<"$dlls")"; then
        echo "FAILED: $exe needs a runtime DLL that a host does not ship"
        ok=1
    fi
    for member in '??0COrvoSoundDx@@QAE@XZ' '??1COrvoSoundDx@@QAE@XZ' '??4COrvoSoundDx@@QAEAAV0@ABV0@@Z'; do
        if ! grep -qF " $member" <<<"$dump"; then
            echo "FAILED: $exe does not import $member"
            ok=1
        fi
    done
    return $ok
}
