#!/usr/bin/env bash
# Quick start on Debian:
#   ./dev.sh start [laama options]   install what is missing, build, run the show
#   ./dev.sh test                    install what is missing, build, run all tests
#   ./dev.sh test-sanitize           the same tests in an ASan+UBSan build
set -euo pipefail
cd "$(dirname "$0")"

# Build: compiler, CMake, ncursesw, SDL2, GoogleTest, GNU Unifont (the window
# font). Tests: tmux (terminal), Xvfb, ImageMagick and libXtst (window).
packages=(g++ cmake ninja-build pkg-config libncurses-dev libsdl2-dev libgtest-dev
          unifont tmux xvfb imagemagick libxtst6)

install_missing() {
    local missing=()
    for package in "${packages[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return
    fi
    echo "Installing: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
}

build() {
    local directory=$1
    shift
    cmake -S . -B "$directory" -G Ninja "$@" >/dev/null
    cmake --build "$directory"
}

jobs=$(nproc 2>/dev/null || echo 2)

case "${1:-}" in
start)
    shift
    install_missing
    build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    exec ./build/laama "$@"
    ;;
test)
    install_missing
    build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    ctest --test-dir build --output-on-failure -j "$jobs"
    ;;
test-sanitize)
    install_missing
    build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DLAAMA_SANITIZE=ON
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
    ;;
*)
    echo "usage: ./dev.sh start [laama options] | test | test-sanitize" >&2
    exit 2
    ;;
esac
