#!/bin/sh
# Checks the control data of the Debian packages in DIR: the program's
# package depends on no library of the modules and recommends or suggests
# their packages and ncurses-term; each module's package depends on the
# program of its own version and holds its module alone; Built-Using names
# the unifont package the font was made from; no Homepage (the project has
# no web site); the telnet socket's maintainer scripts are executable.
# Usage: package_control.sh DIR UNIFONT_HEX
set -eu
directory=$1
unifont_hex=$2
fail() {
    echo "FAIL: $*"
    exit 1
}
field() {
    dpkg-deb -f "$directory/$1"_*.deb "$2"
}

version=$(field laama Version)
depends=$(field laama Depends)
case "$depends" in
*libSDL*|*libsdl*|*libX11*|*libx11*|*libav*|*libsw*|*libvpx*) fail "laama depends on a module's library: $depends" ;;
esac
suggests=$(field laama Suggests)
case ", $suggests," in
*", ncurses-term,"*) ;;
*) fail "laama does not suggest ncurses-term: $suggests" ;;
esac
owner=$(dpkg-query -S "$unifont_hex" | sed 's/:.*//')
expected=$(dpkg-query -W -f='${source:Package} (= ${source:Version})' "$owner")
[ "$(field laama Built-Using)" = "$expected" ] || fail "laama's Built-Using is '$(field laama Built-Using)', not '$expected'"

for package in laama-sdl laama-video; do
    set -- "$directory/$package"_*.deb
    [ -f "$1" ] || continue
    module=usr/lib/laama/$package.so
    case "$package" in
    laama-sdl) wanted=$(field laama Recommends) ;;
    laama-video) wanted=$suggests ;;
    esac
    case ", $wanted," in
    *", $package,"*) ;;
    *) fail "laama neither recommends nor suggests $package" ;;
    esac
    case "$(field "$package" Depends)" in
    "laama (= $version), "*) ;;
    *) fail "$package does not depend on laama (= $version): $(field "$package" Depends)" ;;
    esac
    [ "$(field "$package" Source)" = laama ] || fail "$package's source is not laama"
    dpkg-deb -c "$1" | grep -q " \./$module\$" || fail "$package does not hold $module"
    if dpkg-deb -c "$directory"/laama_*.deb | grep -q " \./$module\$"; then
        fail "laama holds $module"
    fi
done

for package in "$directory"/*.deb; do
    [ -z "$(dpkg-deb -f "$package" Homepage)" ] || fail "$package has a Homepage"
done
scripts=$(dpkg-deb --ctrl-tarfile "$directory"/laama_*.deb | tar -tvf - | awk '$1 == "-rwxr-xr-x" { print $NF }' | sort | tr '\n' ' ')
[ "$scripts" = "./postinst ./postrm ./prerm " ] || fail "laama's executable maintainer scripts are '$scripts'"
