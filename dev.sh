#!/usr/bin/env bash
# Quick start on Debian:
#   ./dev.sh start [laama options]   install what is missing, build the program, run the show
#   ./dev.sh test                    install what is missing, build everything, run all tests
#   ./dev.sh test-sanitize           the same tests in an ASan+UBSan build
#   ./dev.sh test-fuzz [SECONDS]     each libFuzzer target for a while (clang)
#   ./dev.sh package                 build a Debian package (laama_*.deb) in build-package/
#   ./dev.sh web [serve [PORT]]      build the browser site (build/web/site); serve it on localhost
set -euo pipefail
cd "$(dirname "$0")"

# Building and running: compiler, CMake, ncursesw, SDL2, libpng (icons,
# screenshots, storyboards), FFmpeg's libraries (videos), GNU Unifont (the
# window font).
build_packages=(g++ cmake ninja-build pkg-config libncurses-dev libsdl2-dev libpng-dev unifont
                libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev)
# The browser site: emscripten (with node), python3 to serve it.
web_packages=(emscripten nodejs python3)
# Tests: GoogleTest, tmux (terminal), Xvfb, ImageMagick and libXtst (window),
# strace (signals at each stage of start-up), the validators of the installed
# man page, desktop entry and metainfo, ffmpeg/ffprobe and asciinema
# (recordings), emscripten, node and Chromium (browser), systemd's
# socket activation and unit checks, the telnet client and lrzsz (the
# telnet service).
test_packages=(libgtest-dev tmux strace xvfb imagemagick libxtst6 mandoc desktop-file-utils appstream
               ffmpeg asciinema emscripten nodejs chromium systemd telnet lrzsz)
# Fuzzing: clang with its libFuzzer and sanitizer runtimes.
fuzz_packages=(clang libclang-rt-14-dev)
# Packaging: dpkg-shlibdeps and file compute the package's Depends.
package_packages=(dpkg-dev file)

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
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
}

configure() {
    local directory=$1
    shift
    cmake -S . -B "$directory" -G Ninja "$@" >/dev/null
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
test-fuzz)
    seconds=${2:-60}
    install_missing "${build_packages[@]}" "${fuzz_packages[@]}"
    configure build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
        -DLAAMA_FUZZ=ON -DLAAMA_TESTS=OFF -DLAAMA_WEB=OFF
    cmake --build build-fuzz --target fuzz
    # New finds go to a scratch corpus, so the seeds in the tree stay as they are.
    for target in key_script terminal_input telnet_input; do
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
    install_missing "${build_packages[@]}" "${package_packages[@]}"
    configure build-package -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLAAMA_TESTS=OFF
    cmake --build build-package
    (cd build-package && cpack -G DEB)
    ;;
web)
    install_missing "${build_packages[@]}" "${web_packages[@]}"
    configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build build --target web_site
    site=build/web/site
    echo "The site is $site (index.html, laama.js, laama.wasm): copy the folder to any static web host."
    if [ "${2:-}" = serve ]; then
        port=${3:-8000}
        echo "Serving it on http://localhost:$port/ (Ctrl-C stops)"
        exec python3 -m http.server --bind 127.0.0.1 --directory "$site" "$port"
    fi
    ;;
*)
    echo "usage: ./dev.sh start [laama options] | test | test-sanitize | test-fuzz [SECONDS] | package | web [serve [PORT]]" >&2
    exit 2
    ;;
esac
