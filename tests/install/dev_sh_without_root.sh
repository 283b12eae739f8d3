#!/bin/sh
# ./dev.sh as a user who is not root, on a machine without sudo and with
# none of the packages: it prints the apt-get line to run as root and stops.
# Usage: dev_sh_without_root.sh SOURCE_DIR SCRATCH_DIR
set -eu
source_dir=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch/bin"
for tool in bash dirname grep; do
    ln -s "$(command -v "$tool")" "$scratch/bin/$tool"
done
printf '#!/bin/sh\nexit 1\n' > "$scratch/bin/dpkg-query"
printf '#!/bin/sh\necho 1000\n' > "$scratch/bin/id"
chmod +x "$scratch/bin/dpkg-query" "$scratch/bin/id"

status=0
PATH="$scratch/bin" bash "$source_dir/dev.sh" start 2>"$scratch/stderr" >/dev/null || status=$?
cat "$scratch/stderr"
if [ "$status" -ne 1 ]; then
    echo "FAIL: status $status, wanted 1"
    exit 1
fi
if ! grep -q '^    apt-get install g++ cmake ninja-build .*unifont' "$scratch/stderr" ||
   ! grep -q 'run that as root, then ./dev.sh start again' "$scratch/stderr"; then
    echo "FAIL: no apt-get line to run as root"
    exit 1
fi
