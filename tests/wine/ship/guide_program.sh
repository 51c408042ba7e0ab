#!/usr/bin/env bash
# The host guide's complete program, taken from the guide as shipped in the unpacked release
# archive: the C block of its "A complete program" section, built with the section's own
# command line for this compiler (DIR the unpacked tree), run under Wine beside the DLL with a
# sound written by the archive's orvo-sounds.exe, and also as the README's link commands go.
#   guide_program.sh CC TREE OUTDIR WINE_ENV
set -uo pipefail
cc=$1 tree=$2 out=$3 wine_env=$4
guide=$tree/share/doc/OrvoSoundDx/hosts.md
rm -rf "$out" && mkdir -p "$out" || exit 1
cd "$out" || exit 1

# The section runs from its heading to the next one; its first C block is the program, and
# the sh block after it holds the command lines.
section=$(sed -n '/^## A complete program$/,/^## /p' "$guide")
sed -n '/^```c$/,/^```$/p' <<<"$section" | sed '1d;$d' >play.c
[[ -s play.c ]] || { echo "FAILED: no C block in the guide's complete program section"; exit 1; }
commands=$(sed -n '/^```sh$/,/^```$/p' <<<"$section" | sed '1d;$d')
compiler=$(basename "$cc")
prefix=${compiler%%-w64-mingw32*}-w64-mingw32-gcc
line=$(grep -- "^$prefix " <<<"$commands" | head -n 1)
[[ -n $line ]] || { echo "FAILED: the guide has no '$prefix' command line for the program"; exit 1; }
line=${line%%#*}
# The guide's compiler name, as this build's compiler (the same compiler, by its full name).
line=${line/#$prefix/$cc}
line=${line//DIR/$tree}
echo "== $line"
eval "$line" || { echo "FAILED: the guide's program does not build with its own command line"; exit 1; }
copy=$(grep '^cp ' <<<"$commands" | head -n 1)
copy=${copy%%#*}
eval "${copy//DIR/$tree}" || { echo "FAILED: $copy"; exit 1; }

"$wine_env" wine "$tree/bin/orvo-sounds.exe" make . >/dev/null || { echo "FAILED: orvo-sounds.exe make ."; exit 1; }
output=$("$wine_env" wine ./play.exe chime.wav 2>&1)
rc=$?
echo "$output"
[[ $rc -eq 0 ]] || { echo "FAILED: the guide's program exited with $rc"; exit 1; }
grep -q '^played chime.wav' <<<"$output" || { echo "FAILED: the program did not say it played chime.wav"; exit 1; }

# The README of the archive: its MinGW C link command, with this tree.
readme_line=$(grep -- "^$prefix " "$tree/README.md" | head -n 1)
[[ -n $readme_line ]] || { echo "FAILED: the archive's README has no '$prefix' link command"; exit 1; }
readme_line=${readme_line%%#*}
readme_line=${readme_line/#$prefix/$cc}
readme_line=${readme_line//host.c/play.c}
readme_line=${readme_line//host.exe/readme-play.exe}
echo "== ${readme_line//DIR/$tree}"
eval "${readme_line//DIR/$tree}" || { echo "FAILED: the README's link command"; exit 1; }
"$wine_env" wine ./readme-play.exe chime.wav >/dev/null || { echo "FAILED: the README's build does not run"; exit 1; }
echo "the guide's program built from the guide and played a sound"
