// The door front end: the page for one BBS caller, drawn in ANSI-BBS on a
// socket or a pipe, the caller's keys read from the same line. The show
// runs on the monotonic clock with its pacing unchanged; the door ends the
// run by itself when the caller's time is up or no key came for a while.
#pragma once

#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ansi/terminal_input.h"
#include "ansi/terminal_output.h"
#include "console/front_end.h"
#include "door/door_line.h"

namespace laama {

// The exit request a door makes when a limit ends the run: status 142, as
// when an alarm ends a program.
inline constexpr int door_limit_signal = SIGALRM;

// When the door ends the run by itself; times on the program clock.
struct DoorLimits {
    std::optional<Micros> time_left_us;  // from the drop file; a telnet caller has no limit
    Micros idle_limit_us = 5 * 60 * Micros{1'000'000};

    enum class Reached { none, time_left, idle };
    // The limit that has run out by `now`, the last key having come at `last_key_at`.
    Reached reached(Micros now, Micros last_key_at) const;
    // When the first limit runs out.
    Micros next_end(Micros last_key_at) const;
};

// A file to offer: the name the caller gets it under, and a descriptor
// that reads it from its start.
struct DownloadFile {
    std::string name;
    int fd = -1;
};

struct DoorSettings {
    CharacterEncoding encoding = CharacterEncoding::cp437;
    // The caller's terminal showed which character set it draws: a terminal
    // type that comes later changes the colours only.
    bool character_set_measured = false;
    ColourMode colours = ColourMode::eight_with_bold;
    // The run negotiated with the caller's telnet client itself (a telnet
    // run; a door's BBS did that): answers after the start are acted on.
    bool negotiated = false;
    // The start gave up waiting for the character set probe's two cursor
    // reports (and took the first, at this column, if it came): when they
    // come they are taken out of the keys and measure the character set.
    bool probe_waiting = false;
    std::optional<int> probe_first_column{};
    InputDialect input = bbs_caller_dialect;
    DoorLimits limits{};
    // Data bytes the caller sent before the front end was made.
    std::string early_input{};
    // The rows the caller's screen has, as the drop file or telnet says
    // (0 while unknown): from 28 on, the subtitles show under the page.
    int screen_rows = 0;
    // When set, the file it gives, if any, is offered by ZMODEM after the
    // end screen.
    std::function<std::optional<DownloadFile>()> download{};
};

// Requests SIGHUP when the caller hangs up, SIGINT at Ctrl-C, and
// door_limit_signal when a limit runs out, which it tells the caller. On a
// negotiated line a window size or terminal type that comes after the
// start is acted on at once: the screen is painted afresh for it, and a
// first size smaller than the page turns the caller away and hangs up
// (SIGHUP).
std::unique_ptr<FrontEnd> make_door_front_end(const MonotonicClock& clock, ExitRequest& exit_request, DoorLine line,
                                              DoorSettings settings);

// The one plain line, ASCII, for a caller whose terminal cannot show the show.
std::string turned_away_line();
// The caller's telnet window is known to be smaller than the page.
bool too_small_for_the_show(const TelnetPeer& peer);

}  // namespace laama
