#!/usr/bin/env bash
# Quick start on Debian:
#   ./dev.sh start [laama options]   install what is missing, build the program, run the show
#   ./dev.sh test                    install what is missing, build everything, run all tests
#   ./dev.sh test-sanitize           the same tests in an ASan+UBSan build
#   ./dev.sh test-stress             the tests under a full CPU load, then all on one core
#   ./dev.sh test-fuzz [SECONDS]     each libFuzzer target for a while (clang)
#   ./dev.sh package [--twice]       build the Debian packages (laama, laama-sdl, laama-video)
#                                    in build-package/ and lint them; --twice builds them again
#                                    from a copy of the source, without ccache, under another
#                                    umask and time zone, and checks that they are the same bytes
#   ./dev.sh web [serve [PORT] [--public]]  build the browser site (build/web/site); serve it (localhost
#                                    only, unless --public)
set -euo pipefail
cd "$(dirname "$0")"

# Building and running: compiler, CMake, ncursesw, SDL2, libpng (icons,
# screenshots, storyboards), FFmpeg's libraries and libvpx (videos), GNU
# Unifont (the window font).
build_packages=(g++ cmake ninja-build pkg-config libncurses-dev libsdl2-dev libpng-dev unifont
                libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev libvpx-dev)
# The browser site: emscripten (with node), python3 to serve it, and for the
# generators that run on this machine (pictures, font, icons) only what the
# native configuration cannot do without: no SDL2 or FFmpeg.
web_packages=(emscripten nodejs python3 g++ cmake ninja-build pkg-config libncurses-dev libpng-dev unifont)
# Tests: GoogleTest, tmux (terminal), xterm with xfonts-base's 6x13 and
# ncurses-term's xterm-direct (the terminal's colours on screen) and xdotool
# (a Ctrl-C typed into it), Xvfb, ImageMagick and libXtst (window), strace
# (signals at each stage of start-up), the validators of the installed man page, desktop entry and
# metainfo, the package's tools and lintian, ffmpeg/ffprobe and asciinema
# (recordings), emscripten, node and Chromium (browser), systemd's socket
# activation and unit checks, the telnet client and lrzsz (the telnet
# service, a door caller's ZMODEM download), debootstrap and systemd-nspawn
# (the packages installed, removed and purged in a booted Debian), gettext
# (the subtitles' catalogues).
test_packages=(libgtest-dev tmux xterm xfonts-base ncurses-term xdotool strace xvfb imagemagick libxtst6 mandoc
               desktop-file-utils appstream dpkg-dev file lintian ffmpeg asciinema emscripten nodejs chromium
               systemd telnet lrzsz debootstrap systemd-container gettext)
# The tests under load: stress-ng.
stress_packages=(stress-ng)
# Fuzzing: clang with its libFuzzer and sanitizer runtimes.
fuzz_packages=(clang libclang-rt-14-dev)
# Packaging: dpkg-shlibdeps and file compute the package's Depends, lintian
# checks the package, ccache lets a second build reuse the first one's work.
package_packages=(dpkg-dev file lintian ccache)

install_missing() {
    local missing=()
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return
    fi
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "dev.sh: these Debian packages are missing and installing them needs root:" >&2
            echo "    apt-get install ${missing[*]}" >&2
            echo "dev.sh: run that as root, then ./dev.sh ${command} again." >&2
            exit 1
        fi
        sudo=(sudo)
    fi
    echo "Installing: ${missing[*]}"
    apt_get "${sudo[@]}" update -qq
    apt_get "${sudo[@]}" install -y -qq "${missing[@]}"
}

# Whether another apt or dpkg holds the package manager's lock: a lock on
# its file's inode in /proc/locks, which needs no root to read.
package_lock_held() {
    local inode
    inode=$(stat -c %i /var/lib/dpkg/lock-frontend 2>/dev/null) || return 1
    awk -v inode="$inode" '{ for (i = 1; i <= NF; i++) if ($i ~ /^[0-9a-f]+:[0-9a-f]+:[0-9]+$/) {
                                 split($i, id, ":"); if (id[3] == inode) found = 1 } }
                           END { exit !found }' /proc/locks 2>/dev/null
}

# apt-get [sudo] ARGUMENTS: waits for the lock of another apt or dpkg (an
# unattended upgrade, say) rather than failing at once, and says so.
apt_get() {
    local sudo=()
    if [ "${1:-}" = sudo ]; then
        sudo=(sudo)
        shift
    fi
    if package_lock_held; then
        echo "dev.sh: waiting for the package manager lock held by another apt/dpkg process (up to 5 minutes)..." >&2
    fi
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=300 "$@"
}

configure() {
    local directory=$1
    shift
    cmake -S . -B "$directory" -G Ninja "$@" >/dev/null
}

# A package build: no tests, no browser site, configured for the
# packages' own prefix; through ccache unless the second argument is
# no-ccache. Leaves the packages' paths in $packages.
build_package() {
    local directory=$1
    local launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    if [ "${2:-}" = no-ccache ]; then
        launcher=(-UCMAKE_CXX_COMPILER_LAUNCHER)
    fi
    configure "$directory" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLAAMA_TESTS=OFF -DLAAMA_WEB=OFF \
        -DCMAKE_INSTALL_PREFIX=/usr "${launcher[@]}"
    cmake --build "$directory"
    rm -f "$directory"/*.deb
    # CPack gives the members of a .deb's outer archive the modes that the
    # umask gave its scratch files; the files inside have the modes their
    # install rules set.
    (cd "$directory" && umask 022 && cpack -G DEB >/dev/null)
    packages=("$directory"/laama*_*.deb)
}

jobs=$(nproc 2>/dev/null || echo 2)
command=${1:-}

case "$command" in
start)
    shift
    install_missing "${build_packages[@]}"
    configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build build --target laama
    exec ./build/laama "$@"
    ;;
test)
    install_missing "${build_packages[@]}" "${test_packages[@]}"
    configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build build
    ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"
    ;;
test-sanitize)
    install_missing "${build_packages[@]}" "${test_packages[@]}"
    configure build-sanitize -DCMAKE_BUILD_TYPE=Debug -DLAAMA_SANITIZE=ON
    cmake --build build-sanitize
    ctest --test-dir build-sanitize --output-on-failure --no-tests=error -j "$jobs"
    ;;
test-stress)
    install_missing "${build_packages[@]}" "${test_packages[@]}" "${stress_packages[@]}"
    configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build build
    # No verdict may depend on how fast the machine is: every core busy,
    # then every test on the same one.
    stress-ng --cpu "$jobs" --quiet &
    stress=$!
    trap 'kill "$stress" 2>/dev/null' EXIT
    echo "The tests with stress-ng busy on all $jobs cores:"
    ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"
    kill "$stress"
    wait "$stress" || true
    trap - EXIT
    echo "The tests all on one core (taskset -c 0):"
    taskset -c 0 ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"
    ;;
test-fuzz)
    seconds=${2:-60}
    install_missing "${build_packages[@]}" "${fuzz_packages[@]}"
    configure build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
        -DLAAMA_FUZZ=ON -DLAAMA_TESTS=OFF -DLAAMA_WEB=OFF
    cmake --build build-fuzz --target fuzz
    # New finds go to a scratch corpus, so the seeds in the tree stay as they are.
    for target in key_script terminal_input telnet_input drop_file; do
        scratch=build-fuzz/corpus/$target
        mkdir -p "$scratch"
        log=build-fuzz/$target.log
        echo "Fuzzing $target for $seconds s (log: $log)"
        if ! "./build-fuzz/tests/fuzz/${target}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
            "$scratch" "tests/fuzz/corpus/$target" >"$log" 2>&1; then
            tail -n 60 "$log"
            exit 1
        fi
        grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log"
    done
    ;;
package)
    twice=no
    case "${2:-}" in
    --twice) twice=yes ;;
    "") ;;
    *) echo "usage: ./dev.sh package [--twice]" >&2; exit 2 ;;
    esac
    install_missing "${build_packages[@]}" "${package_packages[@]}"
    # Every file's time in the package and the changelog's date: the last
    # commit's, unless the caller set one.
    if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
        SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || stat -c %Y CMakeLists.txt)
    fi
    export SOURCE_DATE_EPOCH
    # ccache takes paths relative to the source folder, so that builds in
    # two folders share its results.
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
    build_package build-package
    first=("${packages[@]}")
    lintian --fail-on error,warning,info,pedantic --info --pedantic "${first[@]}"
    echo "Built ${first[*]}; lintian finds no error, warning, informational or pedantic tag in them."
    if [ "$twice" = yes ]; then
        # Again from a copy of the source tree in another folder, without
        # ccache, under another umask and time zone: a difference in the
        # bytes shows what leaked from any of them.
        umask_now=$(umask)
        other_umask=0002
        if [ "$umask_now" = 0002 ]; then
            other_umask=0022
        fi
        other_tz=Pacific/Kiritimati
        if [ "${TZ:-}" = "$other_tz" ]; then
            other_tz=America/Adak
        fi
        twice_dir=build-package-twice
        rm -rf "$twice_dir"
        (
            umask "$other_umask"
            mkdir -p "$twice_dir/source"
            git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' file; do
                if [ -f "$file" ]; then
                    mkdir -p "$twice_dir/source/$(dirname "$file")"
                    cp "$file" "$twice_dir/source/$file"
                fi
            done
            cd "$twice_dir/source"
            export TZ=$other_tz CCACHE_DISABLE=1
            build_package build-package no-ccache
            echo "Built again in $twice_dir/source/build-package from a copy of the source, without ccache, umask $other_umask, TZ=$TZ."
        )
        different=no
        for package in "${first[@]}"; do
            again=$twice_dir/source/build-package/$(basename "$package")
            if ! cmp "$package" "$again"; then
                echo "dev.sh: the two builds of $(basename "$package") differ (diffoscope $package $again shows how)" >&2
                different=yes
            fi
        done
        if [ "$(ls "$twice_dir"/source/build-package/*.deb | wc -l)" -ne "${#first[@]}" ]; then
            echo "dev.sh: the second build made other packages: $(ls "$twice_dir"/source/build-package/*.deb)" >&2
            different=yes
        fi
        if [ "$different" = yes ]; then
            exit 1
        fi
        echo "The same bytes: ${first[*]}."
    fi
    ;;
web)
    install_missing "${web_packages[@]}"
    configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build build --target web_site
    site=build/web/site
    echo "The site is $site (index.html, laama.js, laama.wasm, two icons): copy the folder to any static web host."
    if [ "${2:-}" = serve ]; then
        exec python3 tools/serve_site.py "$site" "${@:3}"
    fi
    ;;
*)
    echo "usage: ./dev.sh start [laama options] | test | test-sanitize | test-stress | test-fuzz [SECONDS] | package [--twice] | web [serve [PORT] [--public]]" >&2
    exit 2
    ;;
esac
