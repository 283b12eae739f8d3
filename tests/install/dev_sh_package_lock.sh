#!/bin/sh
# ./dev.sh installing what is missing through sudo: every apt-get call
# waits for the package manager's lock, and says so first when another
# process holds it. The lock file is a scratch file that this script locks
# itself; apt-get, sudo and stat stand in for the real ones.
# Usage: dev_sh_package_lock.sh SOURCE_DIR SCRATCH_DIR
set -eu
source_dir=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch/bin"
for tool in bash dirname grep awk; do
    ln -s "$(command -v "$tool")" "$scratch/bin/$tool"
done
lock="$scratch/lock-frontend"
: > "$lock"
inode=$(stat -c %i "$lock")
printf '#!/bin/sh\nexit 1\n' > "$scratch/bin/dpkg-query"
printf '#!/bin/sh\necho 1000\n' > "$scratch/bin/id"
printf '#!/bin/sh\nexec "$@"\n' > "$scratch/bin/sudo"
printf '#!/bin/sh\necho "$*" >> "%s/apt-get.log"\n' "$scratch" > "$scratch/bin/apt-get"
printf '#!/bin/sh\n[ "$3" = /var/lib/dpkg/lock-frontend ] && echo %s\n' "$inode" > "$scratch/bin/stat"
# Building is not what is looked at: it stops there.
printf '#!/bin/sh\nexit 3\n' > "$scratch/bin/cmake"
chmod +x "$scratch/bin/"*

# run NAME: ./dev.sh start; its standard error in $scratch/NAME
run() {
    rm -f "$scratch/apt-get.log"
    status=0
    PATH="$scratch/bin" bash "$source_dir/dev.sh" start 2>"$scratch/$1" >/dev/null || status=$?
    if [ "$status" -ne 3 ]; then
        cat "$scratch/$1"
        echo "FAIL ($1): status $status, wanted 3 from the build after the installation"
        exit 1
    fi
    if ! grep -q '^-o DPkg::Lock::Timeout=300 update' "$scratch/apt-get.log" ||
       ! grep -q '^-o DPkg::Lock::Timeout=300 install -y -qq g++ ' "$scratch/apt-get.log"; then
        cat "$scratch/apt-get.log"
        echo "FAIL ($1): apt-get was not told to wait for the lock"
        exit 1
    fi
}

waiting='^dev.sh: waiting for the package manager lock held by another apt/dpkg process (up to 5 minutes)...$'
run free
if grep -q "$waiting" "$scratch/free"; then
    echo "FAIL: it says it waits for a lock that nobody holds"
    exit 1
fi

exec 9>>"$lock"
flock -x 9
run held
if [ "$(grep -c "$waiting" "$scratch/held")" -ne 2 ]; then
    cat "$scratch/held"
    echo "FAIL: it does not say before each apt-get call that it waits for the lock"
    exit 1
fi
