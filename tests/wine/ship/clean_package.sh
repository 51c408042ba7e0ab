#!/usr/bin/env bash
# The README's release commands as written, on a clean copy of the source tree (the files git
# knows, as a fresh clone has them, with no build folder): configure and package with the
# preset, then install. The package target must build only what it ships: no test or
# benchmark program may be built by it.
#   clean_package.sh SOURCE_DIR PRESET VERSION WORK
set -uo pipefail
source_dir=$1 preset=$2 version=$3 work=$4
rm -rf "$work" && mkdir -p "$work/src" || exit 1
# The files git knows; where git is not installed, everything but the ignored folders.
if command -v git >/dev/null && git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
    (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do [[ -e $file ]] && printf '%s\0' "$file"; done |
        xargs -0 cp --parents -t "$work/src")
else
    tar -C "$source_dir" --exclude=./build --exclude=./out --exclude=./.git -cf - . | tar -C "$work/src" -xf -
fi || { echo "FAILED: copying the source tree"; exit 1; }
cd "$work/src" || exit 1
[[ ! -e build ]] || { echo "FAILED: the copy has a build folder"; exit 1; }

# The README's lines for this preset, in the README's order: package first, then install.
commands=$(grep -E "^cmake (--preset $preset && cmake --build --preset $preset --target package|--install build/$preset )" README.md |
    sed 's/ *#.*$//')
[[ $(wc -l <<<"$commands") -eq 2 ]] || { echo "FAILED: the README's package and install lines for $preset:"; echo "$commands"; exit 1; }
while IFS= read -r line; do
    line=${line//DIR/$work/dir}
    line=${line//<version>/$version}
    echo "== $line"
    eval "$line" >"$work/log" 2>&1 || { tail -n 40 "$work/log"; echo "FAILED: $line"; exit 1; }
done <<<"$commands"

zip=build/$preset/OrvoSoundDx-$version-$preset.zip
[[ -f $zip ]] || { echo "FAILED: no $zip"; exit 1; }
tree=$work/dir/OrvoSoundDx-$version-$preset
[[ -f $tree/bin/OrvoSoundDx.dll && -f $tree/README.md ]] || { echo "FAILED: the install tree $tree is incomplete"; exit 1; }
built=$(find build/$preset/tests build/$preset/bench -name '*.exe' 2>/dev/null)
if [[ -n $built ]]; then
    echo "FAILED: the package target built test or benchmark programs:"
    echo "$built"
    exit 1
fi
echo "$zip and $tree made on a clean tree with the README's commands, and nothing but what ships built"
[[ ${ORVO_KEEP_CLEAN:-} == 1 ]] || rm -rf "$work"
