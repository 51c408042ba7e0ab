#!/usr/bin/env bash
# Installs the Debian 12 packages that the builds and tests need, only those that are
# missing, and the ja_JP.UTF-8 locale (Wine's code page 932 follows it). Runs as root or
# through sudo; when everything is there it changes nothing and takes a moment.
set -euo pipefail

packages=(
    cmake g++ make                             # native build
    googletest libgtest-dev libgmock-dev        # unit tests
    libbenchmark-dev                            # benchmarks
    clang libclang-rt-dev                       # fuzz target (libFuzzer runtime)
    llvm lld                                    # MSVC import library (llvm-dlltool), MSVC-ABI test host (clang, lld-link)
    g++-mingw-w64-i686                          # the 32-bit DLL (brings the win32-thread compilers)
    g++-mingw-w64-x86-64                        # the 64-bit DLL (likewise)
    wine wine32:i386                            # tests of the 32-bit DLL
    wine64                                      # tests of the 64-bit DLL
    xvfb xauth                                  # an X display for Wine's windows and boxes
    locales
    dpkg-dev pkg-config file                    # the codec libraries for the DLL: apt-get source, their configure scripts
    libogg-dev libvorbis-dev libopus-dev libopusfile-dev libflac-dev   # the codec libraries, native build
    vorbis-tools opus-tools flac sox            # encoders and reference decoders: codec and loader tests, the demo, the benchmark
)

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

has_locale() {
    locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'
}

as_root() {
    if [[ $(id -u) -eq 0 ]]; then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        echo "install-deps: missing packages need root; run as root or install sudo" >&2
        exit 1
    fi
}

missing=()
for package in "${packages[@]}"; do
    installed "$package" || missing+=("$package")
done

if ((${#missing[@]})); then
    echo "install-deps: installing ${missing[*]}"
    if [[ " ${missing[*]} " == *:i386* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
        as_root dpkg --add-architecture i386
    fi
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi

for tool in cmake i686-w64-mingw32-g++-win32 x86_64-w64-mingw32-g++-win32 wine xvfb-run llvm-dlltool lld-link clang sox \
            oggenc oggdec opusenc opusdec flac; do
    command -v "$tool" >/dev/null || { echo "install-deps: $tool is still missing" >&2; exit 1; }
done
# Wine's 64-bit loader is not on PATH: `wine` hands 64-bit programs to it.
[[ -x /usr/lib/wine/wine64 ]] || { echo "install-deps: /usr/lib/wine/wine64 is still missing" >&2; exit 1; }

if ! has_locale; then
    echo "install-deps: generating the ja_JP.UTF-8 locale"
    # Listed in locale.gen as well, so a later locale-gen keeps it.
    if [[ -f /etc/locale.gen ]] && ! grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen; then
        as_root sed -i 's/^# *ja_JP.UTF-8 UTF-8/ja_JP.UTF-8 UTF-8/' /etc/locale.gen
        grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen ||
            echo 'ja_JP.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
    fi
    as_root localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
    has_locale || { echo "install-deps: the ja_JP.UTF-8 locale could not be made" >&2; exit 1; }
fi
