#!/bin/sh
# Makes the Debian packages of a build into DIR with cpack (which compiles
# nothing), under umask 022 as ./dev.sh package does. With SAME_AS, makes
# them under umask 0002 and checks that they are the packages already made
# there: the same files, each member of each the same bytes. (CPack gives the
# members themselves modes from the umask; inside them every file has the
# mode its install rule set.)
# Usage: make_package.sh CPACK CPACK_CONFIG DIR [SAME_AS]
set -eu
cpack=$1
config=$2
directory=$3
same_as=${4:-}
rm -rf "$directory"
mkdir -p "$directory"
if [ -n "$same_as" ]; then
    umask 0002
else
    umask 022
fi
"$cpack" -G DEB -B "$directory" --config "$config" >"$directory/cpack.log" 2>&1 || { cat "$directory/cpack.log"; exit 1; }
if [ ! -f "$directory"/laama_*.deb ]; then
    echo "FAIL: cpack made no laama_*.deb in $directory"
    exit 1
fi
if [ -z "$same_as" ]; then
    exit 0
fi
made=$(cd "$directory" && ls ./*.deb)
before=$(cd "$same_as" && ls ./*.deb)
if [ "$made" != "$before" ]; then
    printf 'FAIL: made\n%s\nbut before\n%s\n' "$made" "$before"
    exit 1
fi
for package in $made; do
    members=$(ar t "$directory/$package")
    if [ "$members" != "$(ar t "$same_as/$package")" ]; then
        echo "FAIL: $package has other members than before: $members"
        exit 1
    fi
    for member in $members; do
        ar p "$directory/$package" "$member" > "$directory/member"
        ar p "$same_as/$package" "$member" | cmp - "$directory/member" ||
            { echo "FAIL: $member of $package differs"; exit 1; }
    done
done
