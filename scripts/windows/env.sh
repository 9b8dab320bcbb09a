# Shared settings of the Windows cross-build scripts; sourced, not run.
# QUENZIL_WIN_ARCH picks the target: win32 (the product, 32-bit, default) or
# win64 (x86-64, for running the suite where 32-bit programs cannot run).
# Everything the scripts download or build lives under QUENZIL_WIN_CACHE/ARCH,
# outside the source tree, so it survives a fresh clone and never reaches git.
QUENZIL_WIN_ARCH="${QUENZIL_WIN_ARCH:-win32}"
QUENZIL_WIN_CACHE="${QUENZIL_WIN_CACHE:-${HOME:-/root}/.cache/quenzil}"
case "$QUENZIL_WIN_ARCH" in
    win32)
        MINGW_TRIPLE=i686-w64-mingw32
        MINGW_TOOLCHAIN=cmake/mingw-i686.cmake
        # The GCC runtime DLL of the i686 toolchain (DWARF unwinding).
        GCC_RUNTIME_DLL=libgcc_s_dw2-1.dll
        # Debian's wine32 loader. Without it a 64-bit only Wine exits 0
        # without running a 32-bit program at all.
        WINE_LOADER=/usr/lib/wine/wine
        WINE_PACKAGES="wine wine32:i386"
        MINGW_PACKAGES="g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev"
        ;;
    win64)
        MINGW_TRIPLE=x86_64-w64-mingw32
        MINGW_TOOLCHAIN=cmake/mingw-x86_64.cmake
        GCC_RUNTIME_DLL=libgcc_s_seh-1.dll
        WINE_LOADER=/usr/lib/wine/wine64
        WINE_PACKAGES="wine wine64"
        MINGW_PACKAGES="g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev"
        ;;
    *)
        echo "QUENZIL_WIN_ARCH must be win32 or win64, not '$QUENZIL_WIN_ARCH'" >&2
        exit 2
        ;;
esac
MINGW_SYSROOT=/usr/$MINGW_TRIPLE
ARCH_CACHE="$QUENZIL_WIN_CACHE/$QUENZIL_WIN_ARCH"
EXPAT_PREFIX="$ARCH_CACHE/expat"
WINE_PREFIX_DIR="$ARCH_CACHE/wineprefix"
export QUENZIL_WIN_ARCH QUENZIL_WIN_CACHE EXPAT_PREFIX

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# The target's Wine, on its own: a prefix of the target's kind in the cache, no
# Wine chatter and no Mono/Gecko install prompts. Enough to create the prefix.
wine_prefix_environment() {
    export WINEARCH="$QUENZIL_WIN_ARCH"
    export WINEPREFIX="$WINE_PREFIX_DIR"
    export WINELOADER="$WINE_LOADER"
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
}

# How the cross-built programs run: the target's Wine with the toolchain's
# runtime DLLs and the given folders on the path. Needs the toolchain (setup's
# toolchain step installs it).
wine_environment() {
    wine_prefix_environment
    if ! command -v "$MINGW_TRIPLE-g++-posix" >/dev/null 2>&1; then
        echo "windows: $MINGW_TRIPLE-g++-posix is missing: run 'QUENZIL_WIN_ARCH=$QUENZIL_WIN_ARCH scripts/windows/setup toolchain'" >&2
        return 1
    fi
    gcc_dll=$($MINGW_TRIPLE-g++-posix -print-file-name=$GCC_RUNTIME_DLL)
    # Wine paths: Z: is the Unix root.
    WINEPATH="Z:$(dirname "$gcc_dll");Z:$MINGW_SYSROOT/lib"
    for dir in "$@"; do WINEPATH="$WINEPATH;Z:$dir"; done
    export WINEPATH
}
