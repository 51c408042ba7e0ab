# Sourced by the host tests: check_imports OBJDUMP EXE checks that EXE imports the stub
# class's three members from OrvoSoundDx.dll under the MSVC names of EXE's architecture, and
# no DLL of a compiler's runtime (lib*.dll), and prints what it imports.
check_imports() {
    local objdump=$1 exe=$2 dump dlls member members ok=0
    dump=$("$objdump" -p "$exe")
    if grep -q 'file format pei-x86-64' <<<"$dump"; then
        members=('??0COrvoSoundDx@@QEAA@XZ' '??1COrvoSoundDx@@QEAA@XZ' '??4COrvoSoundDx@@QEAAAEAV0@AEBV0@@Z')
    else
        members=('??0COrvoSoundDx@@QAE@XZ' '??1COrvoSoundDx@@QAE@XZ' '??4COrvoSoundDx@@QAEAAV0@ABV0@@Z')
    fi
    dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump" | tr '\n' ' ')
    echo "$(basename "$exe") imports: $dlls"
    if grep -qi '^lib' <<<"$(tr ' ' '\n' <<<"$dlls")"; then
        echo "FAILED: $exe needs a runtime DLL that a host does not ship"
        ok=1
    fi
    for member in "${members[@]}"; do
        if ! grep -qF " $member" <<<"$dump"; then
            echo "FAILED: $exe does not import $member"
            ok=1
        fi
    done
    return $ok
}
