#!/bin/sh
# The packages as a Debian machine meets them: a minimal Debian of this
# machine's release (debootstrap, kept as a tarball in SCRATCH for the next
# run) is booted with systemd in systemd-nspawn, and there dpkg installs
# laama without its Recommends, runs the show in a terminal and as a door,
# serves a telnet caller from the socket, upgrades, removes, installs again
# and purges, each step checked. Skipped (77) without root, debootstrap,
# systemd-nspawn or a Debian mirror to fetch the minimal system from
# (LAAMA_DEBIAN_MIRROR, else debootstrap's own).
# Usage: booted_debian.sh PACKAGE_DIR SCRATCH
set -eu
packages=$1
scratch=$2
skip() {
    echo "skipped: $*"
    exit 77
}
[ "$(id -u)" -eq 0 ] || skip "it needs root"
command -v debootstrap >/dev/null || skip "it needs debootstrap (Debian package debootstrap)"
command -v systemd-nspawn >/dev/null || skip "it needs systemd-nspawn (Debian package systemd-container)"
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$suite" ] || skip "this machine's Debian release has no code name"
set -- "$packages"/laama_*.deb
[ -f "$1" ] || { echo "FAIL: no laama_*.deb in $packages"; exit 1; }

# The system holds systemd and what laama depends on, so that dpkg installs
# it with no network.
depends=$(dpkg-deb -f "$1" Depends | sed 's/([^)]*)//g; s/[ ,]\+/ /g')
include=systemd,systemd-sysv,$(echo $depends | tr ' ' ',')
mkdir -p "$scratch"
tarball=$scratch/$suite-$(echo "$include" | md5sum | cut -c1-12).tar
# A debootstrap cut short leaves its /proc (and the like) mounted in the
# new root: unmount whatever is mounted below a root before removing it.
remove_root() {
    awk -v under="$1/" 'index($2, under) == 1 { print $2 }' /proc/mounts | sort -r | while read -r target; do
        umount -l "$target"
    done
    rm -rf "$1"
}
if [ ! -f "$tarball" ]; then
    remove_root "$scratch/bootstrap"
    if ! debootstrap --variant=minbase --include="$include" "$suite" "$scratch/bootstrap" \
        ${LAAMA_DEBIAN_MIRROR:-} >"$scratch/debootstrap.log" 2>&1; then
        tail -n 5 "$scratch/debootstrap.log"
        skip "debootstrap could not make a minimal $suite (no mirror reachable?)"
    fi
    tar -C "$scratch/bootstrap" -cf "$tarball.new" .
    mv "$tarball.new" "$tarball"
    remove_root "$scratch/bootstrap"
fi
root=$scratch/root
remove_root "$root"
mkdir -p "$root"
tar -C "$root" -xf "$tarball"
mkdir -p "$root/packages"
cp "$packages"/*.deb "$root/packages/"

# The checks run as a service once the container has booted, then power it
# off; their log and status are left in the container's root.
cat > "$root/etc/systemd/system/packages-check.service" <<'EOF'
[Unit]
Description=The checks of the packages in /packages
After=multi-user.target

[Service]
Type=oneshot
ExecStart=/bin/sh -c '/packages/check.sh > /packages/check.log 2>&1; echo $? > /packages/check.status'
ExecStartPost=/bin/systemctl poweroff --no-block
EOF
mkdir -p "$root/etc/systemd/system/multi-user.target.wants"
ln -s /etc/systemd/system/packages-check.service "$root/etc/systemd/system/multi-user.target.wants/"

cat > "$root/packages/check.sh" <<'EOF'
#!/bin/sh
set -u
export LANG=C.UTF-8
cd /packages
fail() {
    echo "FAIL: $*"
    exit 1
}
step() {
    echo "== $*"
}
# A packaging command, its output shown only when it fails.
quietly() {
    "$@" > command.log 2>&1 || { cat command.log; return 1; }
}
# Every unit or link of the package's, and the service's state.
left_behind() {
    find /etc/systemd /var/lib/systemd/deb-systemd-helper-enabled /var/lib/systemd/deb-systemd-helper-masked \
         /var/lib/laama-telnet /var/lib/private/laama-telnet -name '*laama*' 2>/dev/null
}
socket_state() {
    echo "$(systemctl is-enabled laama-telnet.socket 2>/dev/null) $(systemctl is-active laama-telnet.socket 2>/dev/null)"
}
running_callers() {
    systemctl list-units --no-legend --state=active 'laama-telnet@*.service'
}
# A caller on port 2323: reads the first LENGTH bytes the show sends.
call() {
    timeout 60 bash -c 'exec 3<>/dev/tcp/127.0.0.1/2323 && head -c "$1" <&3' sh "$1"
}

step "install without Recommends"
quietly apt-get install -y --no-install-recommends ./laama_*.deb || fail "apt-get could not install laama"
if dpkg-query -W -f='${Status}' laama-sdl 2>/dev/null | grep -q 'install ok installed'; then
    fail "laama-sdl was installed without Recommends"
fi
[ "$(socket_state)" = "disabled inactive" ] || fail "after the install the socket is $(socket_state)"

step "the show in a terminal"
printf 'Enter Enter Down Enter Down Enter' > no.keys
# script passes the end of its own input on to the terminal as a Ctrl-D,
# which the show would take as a key: its input stays open and says nothing.
mkfifo silence
{ exec sleep 600; } > silence &
silent=$!
script -qec "stty rows 25 cols 80; TERM=xterm-256color /usr/games/laama --terminal --mute --keys no.keys" /dev/null \
    < silence > terminal.out || fail "the terminal show ended with $?"
kill "$silent"
grep -q '█' terminal.out || fail "the terminal show drew no picture"

step "a door caller"
printf '0\r\n0\r\n38400\r\nLaama BBS\r\n17\r\nKalle Koodari\r\nKalle\r\n20\r\n42\r\n1\r\n3\r\n' > door32.sys
mkfifo caller
{ printf '\r\r\033[B\r\033[B\r'; exec sleep 600; } > caller &
typist=$!
/usr/games/laama --door door32.sys < caller > door.out
status=$?
kill "$typist"
[ "$status" -eq 0 ] || fail "the door ended with $status"
grep -q "$(printf '\033\\[')" door.out || fail "the door sent no ANSI"

step "the window and the video without their packages"
for options in "--window" "--headless --keys no.keys --video run.webm"; do
    error=$(DISPLAY=:9 /usr/games/laama $options 2>&1 >/dev/null)
    status=$?
    echo "laama $options: status $status: $error"
    [ "$status" -eq 2 ] && [ "$(echo "$error" | wc -l)" -eq 1 ] || fail "laama $options did not refuse in one line"
done

step "the telnet service"
quietly systemctl enable --now laama-telnet.socket || fail "the socket could not be enabled"
call 100 > telnet.out || fail "no telnet caller was served"
grep -q "$(printf '\033\\[')" telnet.out || fail "the telnet caller got no screen"

step "a telnet caller's capture is out of the other callers' reach"
captures=/var/lib/private/laama-telnet
timeout 60 bash -c 'exec 3<>/dev/tcp/127.0.0.1/2323 && printf "ab\033[B\r\r" >&3 &&
    until [ -n "$(ls -A "$1")" ]; do sleep 0.1; done' sh "$captures" || fail "a caller in the chat left no capture"
capture=$captures/$(ls -A "$captures" | head -n 1)
[ "$(stat -c %a "$captures")" = 300 ] || fail "the capture directory's mode is $(stat -c %a "$captures")"
[ "$(stat -c %a "$capture")" = 0 ] || fail "the capture's mode is $(stat -c %a "$capture")"

step "a caller's process can neither read, remove nor rename another's capture, nor signal another caller's"
mkfifo on_line
bash -c 'exec 3<>/dev/tcp/127.0.0.1/2323 && head -c 100 <&3 > /dev/null && echo > on_line && exec cat <&3' \
    > /dev/null &
other_caller=$!
read -r _ < on_line
other_unit=$(running_callers | awk '{ print $1 }' | head -n 1)
other_pid=$(systemctl show -p MainPID --value "$other_unit")
# An intruder in an instance of its own: the same unit, its own commands.
cat > intruder.sh <<'INTRUDER'
#!/bin/sh
capture=$STATE_DIRECTORY/$1
cat "$capture" > /dev/null 2>&1 && echo "read $capture"
mv "$capture" "$capture.moved" 2>/dev/null && echo "renamed $capture" && mv "$capture.moved" "$capture"
rm "$capture" 2>/dev/null && echo "removed $capture"
kill -0 "$2" 2>/dev/null && echo "could signal process $2"
exit 0
INTRUDER
chmod 755 intruder.sh
mkdir -p /run/systemd/system/laama-telnet@intruder.service.d
printf '[Service]\nType=oneshot\nStandardInput=null\nStandardOutput=file:/packages/intruder.log\nExecStart=\nExecStart=/packages/intruder.sh %s %s\n' \
    "$(basename "$capture")" "$other_pid" > /run/systemd/system/laama-telnet@intruder.service.d/intruder.conf
systemctl daemon-reload
quietly systemctl start laama-telnet@intruder.service || fail "the intruder's instance did not run"
[ ! -s intruder.log ] || fail "a caller's process $(cat intruder.log)"
[ -e "$capture" ] || fail "the capture is gone"
rm -r /run/systemd/system/laama-telnet@intruder.service.d
systemctl daemon-reload
kill "$other_caller"

step "an upgrade keeps the enabled socket"
quietly dpkg -i ./laama_*.deb || fail "dpkg could not upgrade laama"
[ "$(socket_state)" = "enabled active" ] || fail "after the upgrade the socket is $(socket_state)"
call 100 > /dev/null || fail "no telnet caller was served after the upgrade"

step "remove, with a caller on the line"
mkfifo connected
bash -c 'exec 3<>/dev/tcp/127.0.0.1/2323 && head -c 100 <&3 > /dev/null && echo > connected && exec cat <&3' \
    > /dev/null &
caller=$!
read -r _ < connected
[ -n "$(running_callers)" ] || fail "no caller's service runs"
quietly apt-get remove -y laama || fail "apt-get could not remove laama"
[ -z "$(running_callers)" ] || fail "callers' services still run: $(running_callers)"
# The caller's line was hung up.
wait "$caller"
state=$(socket_state)
case "$state" in
enabled*|*" active") fail "after the removal the socket is $state" ;;
esac

step "installed again, the socket is enabled again"
quietly dpkg -i ./laama_*.deb || fail "dpkg could not install laama again"
[ "$(socket_state)" = "enabled active" ] || fail "installed again, the socket is $(socket_state)"

step "purge"
[ -d /var/lib/private/laama-telnet ] || fail "the service made no state directory"
quietly apt-get purge -y laama || fail "apt-get could not purge laama"
[ "$(socket_state)" = " inactive" ] || [ "$(socket_state)" = "not-found inactive" ] ||
    fail "after the purge the socket is $(socket_state)"
[ -z "$(running_callers)" ] || fail "callers' services still run: $(running_callers)"
[ -z "$(left_behind)" ] || fail "left behind: $(left_behind)"
[ ! -e /var/lib/laama-telnet ] && [ ! -e /var/lib/private/laama-telnet ] || fail "the state directory is left"
echo "all checks passed"
EOF
chmod +x "$root/packages/check.sh"

# A network of its own: port 2323 on this machine may be taken, by another
# run of this check among them.
timeout 300 systemd-nspawn --quiet --directory="$root" --register=no --keep-unit --boot --console=pipe --private-network \
    </dev/null >"$scratch/nspawn.log" 2>&1 || true
if [ ! -f "$root/packages/check.log" ]; then
    cat "$scratch/nspawn.log"
    skip "the container did not boot to run the checks (systemd-nspawn's log above)"
fi
if [ ! -f "$root/packages/check.status" ]; then
    cat "$root/packages/check.log"
    echo "FAIL: the checks did not finish within 300 s"
    exit 1
fi
cat "$root/packages/check.log"
[ "$(cat "$root/packages/check.status")" -eq 0 ] || exit 1
# The container is kept for a look only when a check failed.
rm -rf "$root"
