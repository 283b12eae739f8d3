#!/usr/bin/env python3
"""Measures how PuTTY shows the telnet service's screens.

For each set-up (a terminal type and a character set) two PuTTY windows run
with the same font and size, each under an Xvfb server of its own: one is a
telnet caller of `laama --telnet` and is driven through the show by
xdotool, the other is a raw connection that is sent each screen of a
headless run of the same keys, cell by cell in its colours (PuTTY's 16,
set to the VGA palette in both) and characters (UTF-8), and draws that
screen as the snapshot says it should look. Once the caller's screen has settled (three screenshots in a row the
same) it is compared with the other window's, cell by cell, pixel by
pixel.

usage: tools/putty_survey.py [--build DIR] [--keep DIR] [NAME...]
"""

import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terminal_survey import COLUMNS, ROWS, VGA, Display, Grid, headless_snapshots, wait_for  # noqa: E402

FONT = "-misc-fixed-medium-r-normal--15-140-75-75-c-90-iso10646-1"

# Name, PuTTY's terminal type, its remote character set.
SETUPS = [
    ("ansi CP437", "ansi", "CP437"),
    ("xterm CP437", "xterm", "CP437"),
    ("xterm UTF-8", "xterm", "UTF-8"),
]

# The keys (milliseconds of waiting before each, the key as a key script
# names it): both titles, yes to the story and all of it, yes to the chat,
# and the first key typed in the chat.
KEYS = ([(2500, "Space"), (2500, "Space"), (1500, "Enter"), (2000, "Space")] + [(1800, "Space")] * 11
        + [(2000, '"3"')] + [(1800, "Space")] * 21 + [(1500, "Enter"), (4000, '"m"')])
XDOTOOL = {"Space": ["key", "space"], "Enter": ["key", "Return"], '"3"': ["type", "3"], '"m"': ["type", "m"]}
CHAT = len(KEYS)
# In the chat both sides type into their windows on their own clocks: only
# the frame around them settles.
CHAT_ROWS = [0, 1, 12, 23, 24]
# The texts in the installer's monitor (oneliners, colour codes, a
# number) are drawn at random, from a seed stirred as long as the titles
# were held: a caller's differ from the headless run's. The screens before
# these keys and the rows and columns (from 0) of those texts.
RANDOM_TEXTS = (range(26, 38), range(3, 14), range(12, 60))

# The glyphs of 0x01-0x1F and 0x7F; the rest is code page 437 as Python has it.
LOW = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def glyph(byte):
    if byte in (0x00, 0x20):
        return " "
    if byte < 0x20:
        return LOW[byte - 1]
    if byte == 0x7F:
        return "⌂"
    return bytes([byte]).decode("cp437")


def is_control_glyph(byte):
    return 0x01 <= byte < 0x20 or byte == 0x7F


ANSI_OF_VGA = [0, 4, 2, 6, 1, 5, 3, 7]


def reference_bytes(page, cursor):
    """The page as a UTF-8 terminal with the VGA palette should show it (blinking as PuTTY shows SGR 5)."""
    out = ["\033[?25l\033[?7l"]
    for row in range(ROWS):
        out.append("\033[%d;1H" % (row + 1))
        for column in range(COLUMNS):
            character, attribute = page[2 * (row * COLUMNS + column)], page[2 * (row * COLUMNS + column) + 1]
            fg, bg = attribute & 0x0F, attribute >> 4 & 0x07
            out.append("\033[0;%s%d;%dm%s" % ("5;" if attribute & 0x80 else "", (90 if fg & 8 else 30)
                                              + ANSI_OF_VGA[fg & 7], 40 + ANSI_OF_VGA[bg], glyph(character)))
    out.append("\033[0m\033[%d;%dH\033[?25h" % (cursor[0] + 1, cursor[1] + 1))
    return "".join(out).encode()


def rgb(colour):
    return "%d,%d,%d" % (colour >> 16, colour >> 8 & 0xFF, colour & 0xFF)


# PuTTY's colours set to the VGA palette, so that a cell the caller is sent
# in 8 or 16 colours looks as the 24-bit one of the reference: the defaults
# (light grey and white on black), the cursor, then each ANSI colour and
# its bold one.
PALETTE = dict([("Colour0", rgb(VGA[7])), ("Colour1", rgb(VGA[15])), ("Colour2", rgb(VGA[0])),
                ("Colour3", rgb(VGA[8])), ("Colour4", rgb(VGA[0])), ("Colour5", rgb(VGA[7]))]
               + [("Colour%d" % (6 + 2 * ansi + bold), rgb(VGA[ANSI_OF_VGA.index(ansi) + 8 * bold]))
                  for ansi in range(8) for bold in (0, 1)])


def session_file(home, name, port, protocol, term, charset):
    directory = os.path.join(home, ".putty", "sessions")
    os.makedirs(directory, exist_ok=True)
    settings = {
        "HostName": "127.0.0.1", "PortNumber": port, "Protocol": protocol, "TerminalType": term,
        "LineCodePage": charset, "Font": FONT, "BoldFont": "", "ShadowBold": 0, "BoldAsColour": 1,
        "BellType": 0, "BellOverload": 0, "TermWidth": COLUMNS, "TermHeight": ROWS, "ScrollBar": 0,
        "BlinkText": 0, "BlinkCur": 0, "CurType": 0, "CloseOnExit": 0, "WarnOnClose": 0,
        "DisableArabicShaping": 1, "DisableBidi": 1, "ANSIColour": 1, "Xterm256Colour": 1,
        "TrueColour": 1, "WinTitle": name, "WinNameAlways": 0, "NoRemoteWinTitle": 1,
        "ScrollbackLines": 0, "ScrollOnDisp": 0, "WindowBorder": 1, "CJKAmbigWide": 0,
        # Otherwise a UTF-8 locale overrides the character set chosen.
        "UTF8Override": 0,
    }
    settings.update(PALETTE)
    with open(os.path.join(directory, name), "w") as f:
        f.writelines("%s=%s\n" % item for item in settings.items())


class Listener:
    """A socket on the loopback that takes one connection."""

    def __init__(self):
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(1)
        self.port = self.socket.getsockname()[1]
        self.connection = None

    def accept(self, seconds):
        self.socket.settimeout(seconds)
        self.connection, _ = self.socket.accept()
        self.socket.close()
        return self.connection


class Putty:
    def __init__(self, directory, session, environment):
        directory = os.path.join(directory, session)
        os.makedirs(directory, exist_ok=True)
        self.display = Display(directory)
        self.environment = dict(environment, DISPLAY=self.display.name)
        self.log = open(os.path.join(directory, session + ".log"), "w")
        self.process = subprocess.Popen(["putty", "-load", session], env=self.environment, cwd=directory,
                                        stdout=self.log, stderr=self.log, start_new_session=True)

    def window(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "putty"],
                               env=self.environment, capture_output=True, text=True).stdout.split()
        return found[0] if found else None

    def geometry(self):
        window = self.window()
        return subprocess.run(["xdotool", "getwindowgeometry", window], env=self.environment,
                              capture_output=True, text=True).stdout.split("\n", 1)[1] if window else None

    def focus(self):
        window = wait_for(self.window, 20)
        subprocess.run(["xdotool", "mousemove", "100", "100", "windowfocus", "--sync", window],
                       env=self.environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def keys(self, arguments):
        subprocess.run(["xdotool"] + arguments, env=self.environment, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def close(self):
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()
        self.display.close()
        self.log.close()


def same_twice(display, seconds=10):
    last = None
    give_up = time.monotonic() + seconds
    while time.monotonic() < give_up:
        picture = shot(display)
        if picture and last and picture.rgb == last.rgb:
            return picture
        last = picture
        time.sleep(0.3)
    return last


def cells(shot, grid, rows):
    """The pixels of each cell of the rows, as bytes."""
    result = {}
    width = int(round(grid.cell_width))
    for row in rows:
        for column in range(COLUMNS):
            x, y = grid.point(row, column, 0, 0)
            result[row, column] = b"".join(
                shot.rgb[3 * ((y + dy) * shot.width + x):3 * ((y + dy) * shot.width + x + width)]
                for dy in range(int(round(grid.cell_height))))
    return result


def shot(display):
    """A screenshot, whose file is not kept."""
    picture = display.shot()
    path = os.path.join(display.directory, "shot%d.ppm" % display.shots)
    if os.path.exists(path):
        os.remove(path)
    return picture


def save(picture, grid, path):
    """The page's part of a screenshot as a PPM file."""
    x, y = grid.point(0, 0, 0, 0)
    width, height = int(round(COLUMNS * grid.cell_width)), int(round(ROWS * grid.cell_height))
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height))
        for dy in range(height):
            f.write(picture.rgb[3 * ((y + dy) * picture.width + x):3 * ((y + dy) * picture.width + x + width)])


def settled(putty, grid, rows, keep, seconds=30):
    """The cells once three screenshots in a row show the same."""
    recent = []
    give_up = time.monotonic() + seconds
    while time.monotonic() < give_up:
        picture = shot(putty.display)
        if picture:
            recent.append(cells(picture, grid, rows))
            if len(recent) >= 3 and recent[-1] == recent[-2] == recent[-3]:
                break
        time.sleep(0.3)
    if recent and keep:
        save(picture, grid, keep)
    return recent[-1] if recent else None


def survey(name, term, charset, laama, pages, directory, keep):
    home = os.path.join(directory, "home")
    # PuTTY needs no D-Bus: without a session bus GTK may start one (X11
    # autolaunch) and an accessibility bus, both outliving the run.
    environment = dict(os.environ, HOME=home, LC_ALL="C.UTF-8", NO_AT_BRIDGE="1",
                       DBUS_SESSION_BUS_ADDRESS="disabled:")
    environment.pop("XDG_CONFIG_HOME", None)
    caller, reference = Listener(), Listener()
    session_file(home, "caller", caller.port, "telnet", term, charset)
    session_file(home, "reference", reference.port, "raw", term, "UTF-8")
    result = {"name": name, "screens": {}}
    shown = Putty(directory, "reference", environment)
    live = None
    show = None
    try:
        out = reference.accept(30)
        # The page's corners in reverse video on a blank screen without the
        # cursor give the cell grid.
        out.sendall(b"\033[?25l\033[H\033[2J")
        plain = same_twice(shown.display)
        shown.focus()
        out.sendall(b"\033[7m \033[25;80H \033[0m")
        corners = wait_for(lambda: (lambda s: s if s and s.rgb != plain.rgb else None)(shot(shown.display)), 10)
        if not corners:
            result["error"] = "the reference window drew nothing"
            return result
        grid = Grid(plain, corners, (ROWS, COLUMNS, 0, 0))
        if grid.cell_width < 4 or grid.cell_height < 8:
            result["error"] = "the reference window's corner cells did not both show"
            return result
        live = Putty(directory, "caller", environment)
        connection = caller.accept(30)
        capture = os.path.join(directory, "captures")
        os.makedirs(capture, exist_ok=True)
        err = open(os.path.join(directory, "laama.err"), "w")
        show = subprocess.Popen([laama, "--telnet", "--capture-dir", capture], stdin=connection,
                                stdout=connection, stderr=err, cwd=directory)
        connection.close()
        if shown.geometry() != wait_for(live.geometry, 20):
            result["error"] = "the two windows differ: %s / %s" % (shown.geometry(), live.geometry())
            return result
        live.focus()
        for number, (wait, key) in enumerate(KEYS, 1):
            time.sleep(wait / 1000)
            rows = CHAT_ROWS if number == CHAT else range(ROWS)
            seen = settled(live, grid, rows, keep and os.path.join(directory, "%02d-caller.ppm" % number))
            page, cursor = pages[number]
            out.sendall(reference_bytes(page, cursor))
            wanted = settled(shown, grid, rows, keep and os.path.join(directory, "%02d-reference.ppm" % number))
            if seen is None or wanted is None:
                result["error"] = "no screenshot"
                return result
            result["screens"][number] = [cell for cell in sorted(wanted) if wanted[cell] != seen.get(cell)]
            live.keys(XDOTOOL[key])
        return result
    except Exception as error:  # a set-up that misbehaves is reported, not fatal
        result["error"] = str(error)
        return result
    finally:
        if show:
            show.terminate()
            show.wait()
        if live:
            live.close()
        shown.close()


def describe(cells_off, page):
    """The differing cells: how many, and a few with what the snapshot has there."""
    parts = []
    for row, column in cells_off[:6]:
        character, attribute = page[2 * (row * COLUMNS + column)], page[2 * (row * COLUMNS + column) + 1]
        parts.append("%d,%d %s/%02x" % (row + 1, column + 1, glyph(character), attribute))
    return " ".join(parts) + (" ..." if len(cells_off) > 6 else "")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="the build directory (laama)")
    parser.add_argument("--keep", help="keep each set-up's settled screens (NN-caller.ppm, NN-reference.ppm) "
                                       "and logs under this directory")
    parser.add_argument("names", nargs="*", help="only the set-ups whose names contain one of these")
    options = parser.parse_args()
    laama = os.path.abspath(os.path.join(options.build, "laama"))
    if not os.access(laama, os.X_OK):
        sys.exit("putty_survey: %s is not built" % laama)
    for program in ("putty", "Xvfb", "xdotool", "import"):
        if not shutil.which(program):
            sys.exit("putty_survey: %s is not installed" % program)
    top = options.keep or tempfile.mkdtemp(prefix="putty_survey.")
    os.makedirs(top, exist_ok=True)
    script = "".join("wait:%d %s\n" % key for key in KEYS)
    pages = dict(enumerate(headless_snapshots(laama, os.path.join(top, "headless"), script, len(KEYS)), 1))
    for name, term, charset in SETUPS:
        if options.names and not any(wanted in name for wanted in options.names):
            continue
        directory = os.path.join(top, name.replace(" ", "_"))
        shutil.rmtree(directory, ignore_errors=True)
        os.makedirs(directory)
        r = survey(name, term, charset, laama, pages, directory, bool(options.keep))
        print("%s (TERM %s, %s):%s" % (name, term, charset, " " + r["error"] if "error" in r else ""))
        for number, off in sorted(r["screens"].items()):
            page, cursor = pages[number]
            corner = page[2 * (ROWS * COLUMNS - 1)]
            keys, rows, columns = RANDOM_TEXTS
            random = [(row, column) for row, column in off if number in keys and row in rows and column in columns]
            off = [cell for cell in off if cell not in random]
            controls = sum(1 for row, column in off if is_control_glyph(page[2 * (row * COLUMNS + column)]))
            print("  before key %2d%s: %4d cells differ (%d control-range glyphs%s), bottom right %s %s%s" % (
                number, " (chat frame rows)" if number == CHAT else "", len(off), controls,
                ", and %d in the random texts" % len(random) if random else "",
                repr(glyph(corner)), "differs" if (ROWS - 1, COLUMNS - 1) in off else "same",
                ("  " + describe(off, page)) if off else ""))
        sys.stdout.flush()
    if not options.keep:
        shutil.rmtree(top, ignore_errors=True)


if __name__ == "__main__":
    main()
