#!/bin/sh
# Makes the Debian package of a build into DIR with cpack (which compiles
# nothing); with SAME_AS, checks that it is byte for byte the package
# already made there.
# Usage: make_package.sh CPACK CPACK_CONFIG DIR [SAME_AS]
set -eu
cpack=$1
config=$2
directory=$3
rm -rf "$directory"
mkdir -p "$directory"
"$cpack" -G DEB -B "$directory" --config "$config" >"$directory/cpack.log" 2>&1 || { cat "$directory/cpack.log"; exit 1; }
set -- "$directory"/laama_*.deb "${4:-}"
if [ ! -f "$1" ]; then
    echo "FAIL: cpack made no laama_*.deb in $directory"
    exit 1
fi
if [ -n "$2" ]; then
    set -- "$1" "$2"/laama_*.deb
    cmp "$2" "$1"
fi
