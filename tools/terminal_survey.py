#!/usr/bin/env python3
"""Measures how terminal emulators show the title picture.

Each set-up runs in an Xvfb server of its own: the terminal starts a small
script that first shows two reverse-video cells at the corners of where the
page will be (their screenshot gives the cell grid), then shows the
terminal's own cursor, then runs `laama --terminal` on the title picture,
which is ended with SIGTERM, and shows the cursor again. The colour at the
centre of every cell the headless snapshot knows (blanks, full and half
blocks, not blinking) is compared with the VGA palette, and the cursor is
looked at in screenshots and asked of the terminal (DECRQSS, OSC 12) before
and after the run.

usage: tools/terminal_survey.py [--build DIR] [--keep DIR] [NAME...]
"""

import argparse
import math
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

VGA = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
       0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]
ROWS, COLUMNS = 25, 80
XTERM_FONT = "-misc-fixed-medium-r-semicondensed--13-120-75-75-c-60-iso10646-1"


def xterm(*inner, term="xterm-256color"):
    return ["xterm", "-geometry", "80x26+0+0", "-b", "0", "-w", "0", "-fn", XTERM_FONT,
            "-e", "env", "TERM=" + term] + list(inner)


# Settings files written into each set-up's directory: a fixed-width font
# and a window that holds the page for qterminal (which alone is given the
# directory as XDG_CONFIG_HOME; the others keep the machine's settings), no
# status line (whose clock moves) for tmux.
OWN_SETTINGS = {"qterminal"}
SETTINGS = {
    "config/qterminal.org/qterminal.ini": "[General]\nfontFamily=DejaVu Sans Mono\nfontSize=10\n"
                                          "showTerminalSizeHint=false\n[MainWindow]\nsize=@Size(900 600)\n"
                                          "fixedSize=@Size(900 600)\n",
    "tmux.conf": "set -g status off\n",
}

# Name, the command line that runs the inner script (INNER), the TERM the
# program sees (None: the terminal's own).
SETUPS = [
    ("xterm TERM=xterm", xterm("INNER", term="xterm"), None),
    ("xterm TERM=xterm-256color", xterm("INNER"), None),
    ("xterm TERM=xterm-direct", xterm("INNER", term="xterm-direct"), None),
    ("urxvt 256", ["urxvt", "-geometry", "80x26+0+0", "-tn", "rxvt-unicode-256color", "-e", "INNER"], None),
    ("urxvt 88", ["urxvt", "-geometry", "80x26+0+0", "-tn", "rxvt-unicode", "-e", "INNER"], None),
    ("st", ["st", "-g", "80x26+0+0", "-e", "INNER"], None),
    ("mlterm", ["mlterm", "-g", "80x26+0+0", "-e", "INNER"], None),
    ("gnome-terminal", ["dbus-run-session", "--", "gnome-terminal", "--wait", "--geometry=80x26+0+0", "--",
                        "INNER"], None),
    ("xfce4-terminal", ["dbus-run-session", "--", "xfce4-terminal", "--disable-server", "--geometry=80x26+0+0",
                        "-x", "INNER"], None),
    ("konsole", ["dbus-run-session", "--", "konsole", "--nofork", "-p", "TerminalColumns=80",
                 "-p", "TerminalRows=26", "-e", "INNER"], None),
    ("kitty", ["kitty", "-o", "initial_window_width=80c", "-o", "initial_window_height=26c",
               "-o", "remember_window_size=no", "INNER"], None),
    ("alacritty", ["alacritty", "-o", "window.dimensions.columns=80", "-o", "window.dimensions.lines=26",
                   "-e", "INNER"], None),
    ("zutty", ["zutty", "-geometry", "80x26", "-e", "INNER"], None),
    ("qterminal", ["dbus-run-session", "--", "qterminal", "-e", "INNER"], None),
    ("tmux in xterm", xterm("tmux", "-f", "tmux.conf", "new-session", "INNER"), None),
    ("screen in xterm", xterm("screen", "-c", "/dev/null", "INNER"), None),
    ("TERM=linux in xterm", xterm("INNER"), "linux"),
    ("cool-retro-term", ["cool-retro-term", "-e", "INNER"], None),
]

INNER = r"""#!/bin/sh
cd "$(dirname "$0")"
stage() { echo "$1" > stage.new; mv stage.new stage.txt; }
go() { while [ ! -e "go.$1" ]; do sleep 0.05; done; }
while set -- $(stty size) && [ "$1" -lt 25 ]; do sleep 0.05; done
r0=$(( ($1 - 25) / 2 )); c0=$(( ($2 - 80) / 2 ))
echo "$1 $2 $r0 $c0" > size.txt
printf '\033[?25l\033[H\033[2J'
stage plain; go plain
printf '\033[%d;%dH\033[7m \033[%d;%dH \033[0m' $((r0 + 1)) $((c0 + 1)) $((r0 + 25)) $((c0 + 80))
stage corners; go corners
printf '\033[H\033[2J\033[?25h'
"$REPORT" before.txt
printf '\033[H\033[2J'
stage before; go before
sh -c 'echo $$ > laama.pid; exec "$0" "$@"' env ${LAAMA_TERM:+TERM=$LAAMA_TERM} LC_ALL=C.UTF-8 \
    "$LAAMA" --terminal --mute --keys keys.txt 2> laama.err
echo $? > status.txt
"$REPORT" after.txt
printf '\033[H\033[2J'
stage after; go after
"""


class Picture:
    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        fields = []
        at = 0
        while len(fields) < 4:
            while data[at:at + 1].isspace():
                at += 1
            end = at
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[at:end])
            at = end
        self.width, self.height = int(fields[1]), int(fields[2])
        self.rgb = data[at + 1:]

    def at(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            return None
        i = 3 * (y * self.width + x)
        return self.rgb[i] << 16 | self.rgb[i + 1] << 8 | self.rgb[i + 2]


def distance(a, b):
    return math.sqrt(sum((((a >> s) & 0xFF) - ((b >> s) & 0xFF)) ** 2 for s in (0, 8, 16)))


def wait_for(condition, seconds):
    give_up = time.monotonic() + seconds
    while time.monotonic() < give_up:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    return None


class Display:
    def __init__(self, directory):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1200x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=directory)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            byte = os.read(read_end, 1)
            if not byte:
                break
            number += byte
        os.close(read_end)
        self.name = ":" + number.decode().strip()
        self.directory = directory
        self.shots = 0

    def shot(self):
        self.shots += 1
        path = os.path.join(self.directory, "shot%d.ppm" % self.shots)
        done = subprocess.run(["import", "-display", self.name, "-window", "root", "-depth", "8", "ppm:" + path],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        return Picture(path) if done.returncode == 0 else None

    def close(self):
        self.server.terminate()
        self.server.wait()


class Grid:
    """Where the terminal's cells are on the screen."""

    def __init__(self, plain, corners, size):
        xs, ys = [], []
        for y in range(0, plain.height, 1):
            row = 3 * y * plain.width
            a = plain.rgb[row:row + 3 * plain.width]
            b = corners.rgb[row:row + 3 * plain.width]
            if a != b:
                ys.append(y)
                for x in range(plain.width):
                    if a[3 * x:3 * x + 3] != b[3 * x:3 * x + 3]:
                        xs.append(x)
        if not xs:
            raise RuntimeError("the corner cells do not show")
        self.cell_width = (max(xs) + 1 - min(xs)) / COLUMNS
        self.cell_height = (max(ys) + 1 - min(ys)) / ROWS
        rows, columns, r0, c0 = size
        self.page_x = min(xs)
        self.page_y = min(ys)
        self.x0 = self.page_x - c0 * self.cell_width
        self.y0 = self.page_y - r0 * self.cell_height
        self.r0, self.c0 = r0, c0

    def point(self, row, column, fx=0.5, fy=0.5):
        """A point in the terminal's cell (from 0), at fractions of its size."""
        return (int(self.x0 + (column + fx) * self.cell_width), int(self.y0 + (row + fy) * self.cell_height))


def known_samples(page, cursor):
    """(row, column, fx, fy, VGA colour) of every point whose colour the page says, but under the cursor."""
    samples = []
    for row in range(ROWS):
        for column in range(COLUMNS):
            if (row, column) == cursor:
                continue
            character, attribute = page[2 * (row * COLUMNS + column)], page[2 * (row * COLUMNS + column) + 1]
            if attribute & 0x80:
                continue
            fg, bg = attribute & 0x0F, attribute >> 4 & 0x07
            if character in (0x00, 0x20, 0xFF):
                samples.append((row, column, 0.5, 0.5, bg))
            elif character == 0xDB:
                samples.append((row, column, 0.5, 0.5, fg))
            elif character == 0xDF:
                samples.append((row, column, 0.5, 0.2, fg))
                samples.append((row, column, 0.5, 0.8, bg))
            elif character == 0xDC:
                samples.append((row, column, 0.5, 0.2, bg))
                samples.append((row, column, 0.5, 0.8, fg))
    return samples


def shown_colours(shot, grid, samples):
    return [shot.at(*grid.point(grid.r0 + row, grid.c0 + column, fx, fy)) for row, column, fx, fy, _ in samples]


def colour_figures(shown_list, samples):
    distances = []
    worst = {}
    for shown, (_, _, _, _, colour) in zip(shown_list, samples):
        if shown is None:
            continue
        d = distance(shown, VGA[colour])
        distances.append(d)
        if d > worst.get(colour, (0, 0))[0]:
            worst[colour] = (d, shown)
    if not distances:
        return 0, 0.0, 0.0, {}
    return len(distances), max(distances), sum(distances) / len(distances), worst


def cursor_in(shots, grid, row, column, background):
    """The cursor seen in the terminal's cell: shape, blink and colour."""
    x_start, y_start = grid.point(row, column, 0, 0)
    x_end, y_end = grid.point(row, column, 1, 1)
    width, height = max(1, x_end - x_start), max(1, y_end - y_start)
    seen = []
    for shot in shots:
        marked = [(x, y) for y in range(y_start, y_end) for x in range(x_start, x_end)
                  if shot.at(x, y) is not None and distance(shot.at(x, y), background) > 40]
        seen.append(marked)
    shown = [marked for marked in seen if len(marked) > 0]
    if not shown:
        return "none"
    marked = max(shown, key=len)
    shot = shots[seen.index(marked)]
    ys = [y for _, y in marked]
    xs = [x for x, _ in marked]
    inside = [(x, y) for x, y in marked
              if x_start + 1 < x < x_end - 2 and y_start + 1 < y < y_end - 2]
    if len(marked) > 0.6 * width * height:
        shape = "block"
    elif min(ys) >= y_start + 0.6 * height:
        shape = "underline"
    elif max(xs) <= x_start + 0.4 * width:
        shape = "bar"
    elif len(inside) < 0.2 * len(marked):
        shape = "hollow"
    else:
        shape = "other"
    blink = " blinking" if len(shown) < len(seen) else ""
    colours = [shot.at(x, y) for x, y in marked]
    mean = [sum((c >> s) & 0xFF for c in colours) // len(colours) for s in (16, 8, 0)]
    return "%s%s #%02x%02x%02x" % (shape, blink, *mean)


def look_at_cursor(display, grid, row, column, background_point):
    shots = []
    for _ in range(10):
        shot = display.shot()
        if shot:
            shots.append(shot)
        time.sleep(0.15)
    if not shots:
        return "no screenshot"
    background = shots[0].at(*background_point)
    return cursor_in(shots, grid, row, column, background)


def read(path):
    try:
        with open(path) as f:
            return f.read().strip()
    except OSError:
        return "-"


def visible_windows(environment):
    """The root window and the terminal's, as xdotool names them."""
    return subprocess.run(["xdotool", "search", "--maxdepth", "1", "--onlyvisible", "--name", ""],
                          env=environment, capture_output=True, text=True).stdout.split()


def survey(name, command, term, laama, report, page, cursor, directory):
    display = Display(directory)
    inner = os.path.join(directory, "inner.sh")
    with open(inner, "w") as f:
        f.write(INNER)
    os.chmod(inner, 0o755)
    open(os.path.join(directory, "keys.txt"), "w").close()
    for path, text in SETTINGS.items():
        os.makedirs(os.path.dirname(os.path.join(directory, path)), exist_ok=True)
        with open(os.path.join(directory, path), "w") as f:
            f.write(text)
    # NO_AT_BRIDGE and QT_ACCESSIBILITY: GTK and Qt would start an
    # accessibility bus that outlives the terminal.
    environment = dict(os.environ, DISPLAY=display.name, LAAMA=laama, REPORT=report, LC_ALL="C.UTF-8",
                       LIBGL_ALWAYS_SOFTWARE="1", COLORTERM="", NO_AT_BRIDGE="1", QT_ACCESSIBILITY="0")
    environment.pop("TMUX", None)
    if name in OWN_SETTINGS:
        environment["XDG_CONFIG_HOME"] = os.path.join(directory, "config")
    if term:
        environment["LAAMA_TERM"] = term
    log = open(os.path.join(directory, "terminal.log"), "w")
    terminal = subprocess.Popen([inner if part == "INNER" else part for part in command], cwd=directory,
                                env=environment, stdout=log, stderr=log, start_new_session=True)
    stage = os.path.join(directory, "stage.txt")
    result = {"name": name}

    def reach(wanted, seconds=60):
        return wait_for(lambda: read(stage) == wanted, seconds)

    def go(step):
        open(os.path.join(directory, "go." + step), "w").close()

    try:
        if not reach("plain", 10):
            # Without a window manager a window keeps its first size: one too
            # small for the page is made as large as the screen.
            for window in visible_windows(environment)[1:2]:
                subprocess.run(["xdotool", "windowsize", window, "1920", "1200"], env=environment,
                               stderr=subprocess.DEVNULL)
        if not reach("plain"):
            result["error"] = "the terminal did not start (see terminal.log)"
            return result
        # No window manager gives the terminal the focus: its cursor would be the unfocused one.
        for window in visible_windows(environment)[1:2]:
            subprocess.run(["xdotool", "mousemove", "200", "150", "windowfocus", "--sync", window],
                           env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)  # the first frame of a GPU-drawn terminal
        plain = display.shot()
        go("plain")
        reach("corners")
        corners = wait_for(lambda: (lambda s: s if s and s.rgb != plain.rgb else None)(display.shot()), 10)
        if not corners:
            result["error"] = "the corner cells did not show"
            return result
        size = [int(v) for v in read(os.path.join(directory, "size.txt")).split()]
        grid = Grid(plain, corners, size)
        go("corners")
        reach("before")
        result["before"] = look_at_cursor(display, grid, 0, 0, grid.point(0, 2))
        result["before asked"] = read(os.path.join(directory, "before.txt"))
        go("before")
        samples = known_samples(page, cursor)
        pid_file = os.path.join(directory, "laama.pid")
        wait_for(lambda: os.path.exists(pid_file) and read(pid_file) != "", 30)
        # The page is there once three screenshots in a row show the same colours.
        recent = []
        give_up = time.monotonic() + 30
        while time.monotonic() < give_up and not (len(recent) >= 3 and recent[-1] == recent[-2] == recent[-3]):
            shot = display.shot()
            if shot:
                recent.append(shown_colours(shot, grid, samples))
            time.sleep(0.2)
        if recent:
            result["cells"], result["max"], result["mean"], result["worst"] = colour_figures(recent[-1], samples)
            if not (len(recent) >= 3 and recent[-1] == recent[-2] == recent[-3]):
                result["unsettled"] = True
        result["running"] = look_at_cursor(display, grid, grid.r0, grid.c0, grid.point(grid.r0, grid.c0 + 1))
        try:
            os.kill(int(read(pid_file)), signal.SIGTERM)
        except (ValueError, ProcessLookupError):
            pass
        if reach("after", 30):
            result["after"] = look_at_cursor(display, grid, 0, 0, grid.point(0, 2))
            result["after asked"] = read(os.path.join(directory, "after.txt"))
            result["status"] = read(os.path.join(directory, "status.txt"))
        go("after")
        return result
    except Exception as error:  # a terminal that misbehaves is reported, not fatal
        result["error"] = str(error)
        return result
    finally:
        try:
            os.killpg(terminal.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        terminal.wait()
        display.close()


def headless_snapshots(laama, directory, script, count):
    """The page and cursor (row, column from 0) before each of the first keys of a headless run."""
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, "keys.txt"), "w") as f:
        f.write(script)
    subprocess.run([laama, "--headless", "--keys", "keys.txt", "--snapshots", "snapshots"], cwd=directory,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    snapshots = []
    for number in range(1, count + 1):
        with open(os.path.join(directory, "snapshots", "%04d.page" % number), "rb") as f:
            page = f.read()
        with open(os.path.join(directory, "snapshots", "%04d.txt" % number)) as f:
            column, row = [int(v) for v in [l for l in f if l.startswith("cursor ")][0].split()[1:]]
        snapshots.append((page, (row - 1, column - 1)))
    return snapshots


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="the build directory (laama, tests/cursor_report)")
    parser.add_argument("--keep", help="keep each set-up's screenshots and logs under this directory")
    parser.add_argument("names", nargs="*", help="only the set-ups whose names contain one of these")
    options = parser.parse_args()
    laama = os.path.abspath(os.path.join(options.build, "laama"))
    report = os.path.abspath(os.path.join(options.build, "tests", "cursor_report"))
    for program in (laama, report):
        if not os.access(program, os.X_OK):
            sys.exit("terminal_survey: %s is not built" % program)
    top = options.keep or tempfile.mkdtemp(prefix="terminal_survey.")
    os.makedirs(top, exist_ok=True)
    page, cursor = headless_snapshots(laama, os.path.join(top, "headless"), "Enter\n", 1)[0]
    print("%-26s %5s %5s %5s  %-28s %-28s %-28s %s" % ("set-up", "cells", "max", "mean", "cursor before",
                                                       "cursor while running", "cursor after", "asked before/after"))
    for name, command, term in SETUPS:
        if options.names and not any(wanted in name for wanted in options.names):
            continue
        if not shutil.which(command[0]) or (command[0] == "dbus-run-session" and not shutil.which(command[2])):
            print("%-26s not installed" % name)
            continue
        directory = os.path.join(top, name.replace(" ", "_").replace("=", "_"))
        shutil.rmtree(directory, ignore_errors=True)
        os.makedirs(directory)
        r = survey(name, command, term, laama, report, page, cursor, directory)
        if "error" in r:
            print("%-26s %s" % (name, r["error"]))
            continue
        print("%-26s %5s %5.0f %5.1f  %-28s %-28s %-28s %s | %s%s%s" % (
            name, r.get("cells", 0), r.get("max", 0), r.get("mean", 0), r.get("before", "-"),
            r.get("running", "-"), r.get("after", "-"), r.get("before asked", "-"), r.get("after asked", "-"),
            "" if r.get("status") == "143" else " status " + str(r.get("status")),
            " (never the same twice)" if r.get("unsettled") else ""))
        worst = r.get("worst", {})
        off = ["%d:#%06x" % (colour, shown) for colour, (d, shown) in sorted(worst.items()) if d > 40]
        if off:
            print("%-26s worst off: %s" % ("", " ".join(off)))
        sys.stdout.flush()
    if not options.keep:
        shutil.rmtree(top, ignore_errors=True)


if __name__ == "__main__":
    main()
