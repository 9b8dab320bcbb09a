#!/bin/sh
# Builds the consumer programs against an installed Quenzil and runs them on a
# sample: the handler-interface consumer through find_package(Quenzil) and
# through quenzil.pc, and the high-level layer's consumer (beside Expat's UTF-8
# build) through Quenzil::api and quenzil-api.pc. Used on a scratch install of
# the build tree (consumer_test.sh) and on the installed Debian packages
# (debian/tests/installed-consumer).
#
#   check_consumers.sh PREFIX LIBDIR SAMPLE [CMAKE CXX GENERATOR MAKE-PROGRAM]
#
# PREFIX is where the package is installed (/usr for the Debian packages),
# LIBDIR its library directory below PREFIX.
set -eu
prefix=$1 libdir=$2 sample=$3
cmake=${4:-cmake} cxx=${5:-c++} generator=${6:-Unix Makefiles} make=${7:-make}
here=$(cd "$(dirname "$0")" && pwd)
consumer=$here/consumer
api_consumer=$here/api_consumer
lib=$prefix/$libdir

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "check_consumers: $*" >&2
    exit 1
}

# Every expected line must appear in the output of a consumer run.
#   check_lines LABEL OUTPUT EXPECTED...
check_lines() {
    label=$1
    output=$2
    shift 2
    for expected in "$@"; do
        printf '%s\n' "$output" | grep -qF "$expected" || fail "$label: no '$expected' in: $output"
    done
}
check_output() {
    check_lines "$1" "$2" "version 3.1.0.27" "elements 31" "missing file: MSAXError::MFileOpenRead 525" \
        "identity <KorLibrary::Quenzil::02::00::00::00::" "timing report received" \
        "error text MSAXError::MFileOpenRead (525): Failed to open file for reading (file"
}
check_api_output() {
    check_lines "$1" "$2" "expat utf-8 elements 3" "api level 1 entries 4 elements 37 ids 6" \
        "api missing: MSAXError::MFileOpenRead 525" "c version 3.1.0.27" "c missing: 525"
}

# Configures and builds a consumer project against the installed package.
#   build_consumer SOURCE-DIR BUILD-DIR
build_consumer() {
    "$cmake" -S "$1" -B "$2" -G "$generator" -DCMAKE_MAKE_PROGRAM="$make" \
        -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" >"$2.configure.log" 2>&1 ||
        { cat "$2.configure.log" >&2; fail "find_package(Quenzil) configuration of $1 failed"; }
    "$cmake" --build "$2" >"$2.build.log" 2>&1 ||
        { cat "$2.build.log" >&2; fail "the CMake consumer $1 does not build"; }
}

# CMake package.
build_consumer "$consumer" "$work/cmake-build"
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

# The high-level layer and the C interface beside Expat's UTF-8 build, through
# Quenzil::api and through quenzil-api.pc.
build_consumer "$api_consumer" "$work/api-build"
check_api_output "Quenzil::api" "$("$work/api-build/api_consumer" "$sample" "$work/missing.kpf")"
api_flags=$(PKG_CONFIG_PATH="$lib/pkgconfig" pkg-config --cflags --libs quenzil-api expat) ||
    fail "pkg-config does not know quenzil-api"
# shellcheck disable=SC2086
"$cxx" -std=c++17 "$api_consumer/api_consumer.cpp" $api_flags -Wl,-rpath,"$lib" -o "$work/pc-api-consumer" ||
    fail "the quenzil-api consumer does not build with: $api_flags"
check_api_output "quenzil-api.pc" "$("$work/pc-api-consumer" "$sample" "$work/missing.kpf")"

echo "check_consumers: the installed package works through CMake and pkg-config"
