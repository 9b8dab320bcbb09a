#!/bin/sh
# Installs the build into a scratch prefix, checks the installed tree, then
# builds and runs the consumer programs against it (check_consumers.sh).
#
#   consumer_test.sh BUILD-DIR SAMPLE LIBDIR CMAKE CXX GENERATOR MAKE-PROGRAM
set -eu
build=$1 sample=$2 libdir=$3 cmake=$4 cxx=$5 generator=$6 make=$7

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
lib=$prefix/$libdir

fail() {
    echo "consumer_test: $*" >&2
    exit 1
}

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

# The library under its versioned name, with the SONAME its major version gives.
[ -f "$lib/libquenzil.so.2.0.0" ] || fail "libquenzil.so.2.0.0 not installed"
[ -L "$lib/libquenzil.so" ] || fail "libquenzil.so is not a link"
readelf -d "$lib/libquenzil.so.2.0.0" | grep -q 'SONAME.*\[libquenzil\.so\.2\]' || fail "wrong SONAME"
[ -f "$lib/libkorsax.so.8" ] || fail "the sibling module is not installed"
[ -f "$prefix/include/quenzil/reader/sax_reader.h" ] || fail "headers not under include/quenzil"
# No installed header declares a function a consumer could not link.
python3 "$(dirname "$0")/exported_declarations.py" "$prefix/include/quenzil" "$lib/libquenzil.so.2.0.0" ||
    fail "installed headers declare functions the library does not export"
# The manual page and the bash completion.
[ -f "$prefix/share/man/man1/quenzil.1" ] || fail "quenzil.1 not installed"
[ -f "$prefix/share/bash-completion/completions/quenzil" ] || fail "bash completion not installed"

# The installed tool finds the sibling module on its own.
tool_output=$("$prefix/bin/quenzil" version "$sample") || fail "installed tool failed"
[ "$tool_output" = "3.1.0.27" ] || fail "installed tool printed: $tool_output"

# The consumer programs, through CMake and pkg-config.
sh "$(dirname "$0")/check_consumers.sh" "$prefix" "$libdir" "$sample" "$cmake" "$cxx" "$generator" "$make"
