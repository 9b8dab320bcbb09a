#!/bin/sh
# Builds a small consumer program against an installed Quenzil and runs it on
# a sample, twice: through find_package(Quenzil) and through pkg-config. Used
# on a scratch install of the build tree (consumer_test.sh) and on the
# installed Debian packages (debian/tests/installed-consumer).
#
#   check_consumers.sh PREFIX LIBDIR SAMPLE [CMAKE CXX GENERATOR MAKE-PROGRAM]
#
# PREFIX is where the package is installed (/usr for the Debian packages),
# LIBDIR its library directory below PREFIX.
set -eu
prefix=$1 libdir=$2 sample=$3
cmake=${4:-cmake} cxx=${5:-c++} generator=${6:-Unix Makefiles} make=${7:-make}
consumer=$(cd "$(dirname "$0")" && pwd)/consumer
lib=$prefix/$libdir

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "check_consumers: $*" >&2
    exit 1
}

# Every expected line must appear in the output of a consumer run.
check_output() {
    label=$1
    output=$2
    for expected in "version 3.1.0.27" "elements 31" "missing file: MSAXError::MFileOpenRead 525" \
        "identity <KorLibrary::Quenzil::02::00::00::00::" "timing report received" \
        "error text MSAXError::MFileOpenRead (525): Failed to open file for reading (file"; do
        printf '%s\n' "$output" | grep -qF "$expected" || fail "$label: no '$expected' in: $output"
    done
}

# CMake package.
"$cmake" -S "$consumer" -B "$work/cmake-build" -G "$generator" -DCMAKE_MAKE_PROGRAM="$make" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log" >&2; fail "find_package(Quenzil) configuration failed"; }
"$cmake" --build "$work/cmake-build" >"$work/build.log" 2>&1 ||
    { cat "$work/build.log" >&2; fail "the CMake consumer does not build"; }
check_output "find_package" "$("$work/cmake-build/consumer" "$sample" "$work/missing.kpf")"

# The package is found by its name in lower case too, as pkg-config knows it.
mkdir -p "$work/lower"
cat >"$work/lower/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(LowerCase LANGUAGES CXX)
find_package(quenzil 2 REQUIRED)
if(NOT TARGET Quenzil::quenzil)
    message(FATAL_ERROR "find_package(quenzil) gave no Quenzil::quenzil")
endif()
CMAKE
"$cmake" -S "$work/lower" -B "$work/lower-build" -G "$generator" -DCMAKE_MAKE_PROGRAM="$make" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" >"$work/lower.log" 2>&1 ||
    { cat "$work/lower.log" >&2; fail "find_package(quenzil) in lower case failed"; }

# pkg-config.
flags=$(PKG_CONFIG_PATH="$lib/pkgconfig" pkg-config --cflags --libs quenzil) || fail "pkg-config does not know quenzil"
# shellcheck disable=SC2086
"$cxx" -std=c++17 "$consumer/consumer.cpp" $flags -Wl,-rpath,"$lib" -o "$work/pc-consumer" ||
    fail "the pkg-config consumer does not build with: $flags"
check_output "pkg-config" "$("$work/pc-consumer" "$sample" "$work/missing.kpf")"

echo "check_consumers: the installed package works through CMake and pkg-config"
