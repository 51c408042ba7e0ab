#!/usr/bin/env bash
# Builds the codec libraries that the DLL links statically (libogg, libvorbis with vorbisfile,
# opus, opusfile, libFLAC) for one MinGW-w64 target, from Debian's source packages with
# Debian's patches applied, into build/codecs/ARCH/ (include/, lib/, licenses/, versions.txt).
#
#   scripts/build-codecs.sh i686      # for the 32-bit DLL
#   scripts/build-codecs.sh x86_64    # for the 64-bit DLL
#
# The sources come through a private apt configuration under build/codecs/apt/, made from
# the machine's own Debian entry (its URI and keyring), so the machine's apt set-up is never
# changed. The versions must be those in cmake/codec-versions.txt. A finished build is kept:
# when versions.txt matches this script and that file, a run does nothing. ORVO_JOBS caps
# make's parallel jobs; ORVO_CODEC_ROOT moves build/codecs/ elsewhere. Logs:
# build/codecs/ARCH.log (fetching, unpacking), build/codecs/ARCH/logs/ (configure and make).
set -euo pipefail

arch=${1:-}
case $arch in
    i686 | x86_64) ;;
    *)
        echo "usage: $0 i686|x86_64" >&2
        exit 2
        ;;
esac
cd "$(dirname "$0")/.."
root=$PWD
expected_file=$root/cmake/codec-versions.txt
codecs=${ORVO_CODEC_ROOT:-$root/build/codecs}
prefix=$codecs/$arch
stamp=$prefix/versions.txt
log=$codecs/$arch.log
host=$arch-w64-mingw32
jobs=${ORVO_JOBS:-$(nproc 2>/dev/null || echo 2)}
packages=(libogg libvorbis opus opusfile flac)

die() {
    echo "build-codecs: $*" >&2
    exit 1
}

declare -A expected=()
while read -r name version rest; do
    [[ -z $name || $name == \#* ]] && continue
    [[ -n $version && -z $rest ]] || die "$expected_file: '$name $version $rest' is not 'PACKAGE VERSION'"
    expected[$name]=$version
done <"$expected_file"
for package in "${packages[@]}"; do
    [[ -n ${expected[$package]:-} ]] || die "$expected_file names no version of $package"
done

# What the finished build must say of itself to be reused: this recipe (its comments aside)
# and these versions.
recipe=$(cat "$0" "$expected_file" | grep -v '^[[:space:]]*#' | sha256sum | cut -d' ' -f1)
stamp_text() {
    echo "recipe $recipe"
    for package in "${packages[@]}"; do echo "$package ${expected[$package]}"; done
}

mkdir -p "$codecs"
# One build per architecture at a time; a second run waits and then finds it done.
exec 8>"$codecs/$arch.lock"
flock 8
libraries=(libogg libvorbis libvorbisfile libopus libopusfile libFLAC)
built() {
    local library
    for library in "${libraries[@]}"; do [[ -f $prefix/lib/$library.a ]] || return 1; done
}
if [[ -f $stamp && $(<"$stamp") == "$(stamp_text)" ]] && built; then
    echo "build-codecs: $arch is up to date in $prefix"
    exit 0
fi

for tool in "$host-gcc-win32" "$host-gcc-ar-win32" "$host-gcc-ranlib-win32" apt-get dpkg-source make; do
    command -v "$tool" >/dev/null || die "$tool is missing (scripts/install-deps.sh installs it)"
done

# The machine's Debian entry for its own release: "URI KEYRING" of the first `deb` source
# (one-line or deb822 form) whose suites hold CODENAME and whose components hold main.
debian_entry() {
    local codename=$1 file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -f $file ]] || continue
        awk -v suite="$codename" '
            $1 != "deb" { next }
            {
                keyring = "-"; i = 2
                if ($2 ~ /^\[/) {
                    for (; i <= NF; i++) {
                        if ($i ~ /^\[?signed-by=/) { keyring = $i; sub(/^\[?signed-by=/, "", keyring); sub(/\]$/, "", keyring) }
                        if ($i ~ /\]$/) { i++; break }
                    }
                }
                if ($(i + 1) != suite) next
                for (j = i + 2; j <= NF; j++) if ($j == "main") { print $i, keyring; exit }
            }' "$file"
    done
    for file in /etc/apt/sources.list.d/*.sources; do
        [[ -f $file ]] || continue
        awk -v suite="$codename" '
            function field(name,   line, n, k) {
                n = split($0, line, "\n")
                for (k = 1; k <= n; k++)
                    if (tolower(line[k]) ~ "^" tolower(name) ":") { sub(/^[^:]*:[ \t]*/, "", line[k]); return line[k] }
                return ""
            }
            function has(list, word,   items, n, k) {
                n = split(list, items, /[ \t]+/)
                for (k = 1; k <= n; k++) if (items[k] == word) return 1
                return 0
            }
            BEGIN { RS = "" }
            {
                if (tolower(field("Enabled")) == "no") next
                if (!has(field("Types"), "deb") || !has(field("Suites"), suite) || !has(field("Components"), "main")) next
                split(field("URIs"), uris, /[ \t]+/)
                keyring = field("Signed-By")
                if (keyring == "" || keyring !~ /^\//) keyring = "-"
                print uris[1], keyring
                exit
            }' "$file"
    done
}

# Fetches the source packages into $codecs/sources/ once for both architectures, and checks
# their versions against cmake/codec-versions.txt. The folder appears only when complete.
fetch_sources() {
    local sources=$codecs/sources apt=$codecs/apt codename uri keyring options package dsc
    local download=$sources.part
    exec 9>"$codecs/sources.lock"
    flock 9
    local have=yes
    for package in "${packages[@]}"; do
        [[ -f $sources/${package}_${expected[$package]#*:}.dsc ]] || have=no
    done
    if [[ $have == yes ]]; then
        flock -u 9
        return
    fi
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [[ -n $codename ]] || die "/etc/os-release names no release (VERSION_CODENAME)"
    read -r uri keyring < <(debian_entry "$codename" | head -n 1) || true
    [[ -n ${uri:-} ]] || die "no Debian 'deb' entry for $codename main in /etc/apt/sources.list or /etc/apt/sources.list.d/"
    options=""
    [[ $keyring != - ]] && options="[signed-by=$keyring] "
    rm -rf "$apt" "$download"
    mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$download"
    echo "deb-src ${options}$uri $codename main" >"$apt/sources.list"
    local apt_options=(-q -o "Dir::Etc::sourcelist=$apt/sources.list" -o Dir::Etc::sourceparts=-
        -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache")
    # Root's download needs no sandbox user: the folder is ours.
    [[ $(id -u) -eq 0 ]] && apt_options+=(-o APT::Sandbox::User=root)
    echo "build-codecs: fetching Debian's sources ($(<"$apt/sources.list"))"
    apt-get "${apt_options[@]}" update >>"$log" 2>&1 || die "apt-get update of $uri $codename failed (see $log)"
    (cd "$download" && apt-get "${apt_options[@]}" source --download-only "${packages[@]}") >>"$log" 2>&1 ||
        die "apt-get source ${packages[*]} failed (see $log)"
    for package in "${packages[@]}"; do
        dsc=$(ls "$download/${package}_"*.dsc 2>/dev/null | head -n 1)
        local version
        version=$(sed -n 's/^Version: *//p' "$dsc" 2>/dev/null | head -n 1)
        if [[ $version != "${expected[$package]}" ]]; then
            die "Debian's source package $package is ${version:-missing}, but this project is built and tested with ${expected[$package]} ($expected_file); build and test with the new version, then change that file"
        fi
    done
    rm -rf "$apt" "$sources"
    mv "$download" "$sources"
    flock -u 9
}

build_one() {
    local package=$1
    shift
    local tree=$prefix/src/$package
    (
        cd "$tree"
        ./configure --host="$host" --prefix="$prefix" --enable-static --disable-shared \
            --disable-dependency-tracking "$@"
        make -j "$jobs" V=1
        make install
    ) >"$prefix/logs/$package.log" 2>&1 || {
        tail -n 30 "$prefix/logs/$package.log" >&2
        die "building $package for $host failed (see $prefix/logs/$package.log)"
    }
}

start=$SECONDS
: >"$log"
echo "build-codecs: building ${packages[*]} for $host into $prefix (log: $log)"
fetch_sources
rm -rf "$prefix"
mkdir -p "$prefix/src" "$prefix/logs" "$prefix/licenses"
for package in "${packages[@]}"; do
    dpkg-source -x "$codecs/sources/${package}_${expected[$package]#*:}.dsc" "$prefix/src/$package" >>"$log" 2>&1 ||
        die "unpacking $package failed (see $log)"
done
# A Debian patch changes flac's doc/Makefile.am; the generated Makefile.in stays valid, and
# without this make would want to regenerate it with automake.
touch "$prefix/src/flac/doc/Makefile.in"

export CC=$host-gcc-win32 AR=$host-gcc-ar-win32 RANLIB=$host-gcc-ranlib-win32
# SSE2 floating point on i686 too: on the x87 unit Opus decodes about twice as slowly.
CFLAGS="-O2 -g0"
[[ $arch == i686 ]] && CFLAGS+=" -msse2 -mfpmath=sse"
export CFLAGS CPPFLAGS=-I$prefix/include LDFLAGS=-L$prefix/lib
# LIBDIR, not PATH: only the .pc files of this prefix, never the machine's native ones.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=

build_one libogg
# libogg first; then the three that need only it side by side (opusfile after opus).
# libvorbis and flac at the optimisation their own configure picks (-O3, flac with unrolled
# loops), which the -O2 above would otherwise override: the 32-bit Vorbis decode is about 7%
# faster at -O3, with the same samples.
(
    export CFLAGS="$CFLAGS -O3"
    build_one libvorbis --disable-docs --disable-examples --disable-oggtest
) &
vorbis=$!
# Opus's configure otherwise adds _FORTIFY_SOURCE=2 on MinGW, and the archive then needs
# __memcpy_chk from libssp.
(
    export CFLAGS="$CFLAGS -D_FORTIFY_SOURCE=0"
    build_one opus --disable-doc --disable-extra-programs
    build_one opusfile --disable-http --disable-examples --disable-doc
) &
opus=$!
(
    export CFLAGS="$CFLAGS -O3 -funroll-loops"
    build_one flac --disable-programs --disable-examples --disable-cpplibs --disable-doxygen-docs --disable-oggtest \
        --disable-thorough-tests --disable-stack-smash-protection --disable-fortify-source --disable-rpath \
        --disable-version-from-git
) &
flac=$!
failed=0
for job in $vorbis $opus $flac; do wait "$job" || failed=1; done
((failed == 0)) || die "the build for $host failed"

built || die "not every library of ${libraries[*]} was built in $prefix/lib"

# Each library's notice: the upstream licence and Debian's copyright file of its package.
declare -A licence_files library_names
licence_files=([libogg]=COPYING [libvorbis]=COPYING [opus]=COPYING [opusfile]=COPYING [flac]=COPYING.Xiph)
library_names=([libogg]=libogg [libvorbis]="libvorbis and vorbisfile" [opus]=libopus [opusfile]=libopusfile
    [flac]=libFLAC)
for package in "${packages[@]}"; do
    tree=$prefix/src/$package
    {
        echo "${library_names[$package]}, built for OrvoSoundDx.dll from Debian's source package $package ${expected[$package]}."
        echo
        echo "== ${licence_files[$package]}"
        echo
        cat "$tree/${licence_files[$package]}"
        echo
        echo "== debian/copyright"
        echo
        cat "$tree/debian/copyright"
    } >"$prefix/licenses/$package.txt"
done

# The sources and objects are not needed any more: the cache keeps what the DLL links.
rm -rf "$prefix/src"
stamp_text >"$stamp"
echo "build-codecs: built for $host in $((SECONDS - start)) s"
