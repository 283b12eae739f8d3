// The terminal front end: the page on a real terminal in raw mode (also
// over SSH), keys read as bytes, waits that sleep in ppoll.
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ansi/key_pump.h"
#include "ansi/terminal_input.h"
#include "ansi/terminal_output.h"
#include "ansi/terminal_wake_up.h"
#include "console/screen_page.h"
#include "terminal/terminal_front_end.h"
#include "terminal/terminal_locale.h"
#include "terminal/terminal_requests.h"
#include "terminal/terminal_terminfo.h"
#include "vga/vga_timing.h"

namespace laama {

namespace {

// How long a terminal asked to grow is given to do it.
constexpr auto grow_wait = std::chrono::milliseconds(400);
constexpr auto grow_poll = std::chrono::milliseconds(20);
// How long a terminal that has position reports is given to answer one.
constexpr Micros position_report_wait_us = 100'000;
// The kernel hands a pseudo-terminal's bytes to its reader from a worker of
// its own, which the recordings' finishing work (rendering, encoding) would
// keep off this processor for a scheduler slice: up to 6 ms measured. A
// moment asleep lets the end screen go out first.
constexpr auto end_screen_handover = std::chrono::microseconds(100);

void write_all(std::string_view bytes) noexcept
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Raw mode on the terminal, undone exactly once by whoever comes first:
// the destructor, the end of the run or a crash signal handler.
class RawMode {
public:
    explicit RawMode(std::string restore_bytes) : restore_bytes_(std::move(restore_bytes))
    {
        if (::tcgetattr(STDIN_FILENO, &saved_) != 0) {
            throw FrontEndUnavailable("cannot read the terminal's modes; use --headless --keys FILE instead");
        }
        termios raw = saved_;
        raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
        // Without ISIG, Ctrl-C is a byte like any other key.
        raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
        raw_ = true;
    }
    ~RawMode() { restore(); }
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;

    // Async-signal-safe.
    void restore() noexcept
    {
        if (raw_.exchange(false)) {
            write_all(restore_bytes_);
            ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
        }
    }

private:
    std::string restore_bytes_;
    termios saved_{};
    std::atomic<bool> raw_{false};
};

std::optional<TerminalSize> terminal_size()
{
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        return TerminalSize{size.ws_row, size.ws_col};
    }
    return std::nullopt;
}

// Asks a terminal smaller than the page to grow and gives it a moment to;
// when its size changed, knows the request that puts it back.
class GrowRequest {
public:
    GrowRequest()
    {
        const auto original = terminal_size();
        if (!original) {
            return;
        }
        const TerminalSize needed{screen_rows, screen_columns};
        const std::string request = grow_request(*original, needed);
        if (request.empty()) {
            return;
        }
        write_all(request);
        const auto give_up = std::chrono::steady_clock::now() + grow_wait;
        auto size = original;
        while (std::chrono::steady_clock::now() < give_up && !grow_request(size.value_or(*original), needed).empty()) {
            std::this_thread::sleep_for(grow_poll);
            size = terminal_size();
        }
        if (size && *size != *original) {
            restore_bytes_ = resize_request(*original);
        }
    }

    const std::string& restore_bytes() const { return restore_bytes_; }

private:
    std::string restore_bytes_;
};

extern "C" void on_resize_signal(int) {}

// A resize interrupts the wait in ppoll, so a new size is drawn at once.
class ResizeWakes {
public:
    ResizeWakes()
    {
        struct sigaction action {};
        action.sa_handler = on_resize_signal;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGWINCH, &action, &previous_);
    }
    ~ResizeWakes() { ::sigaction(SIGWINCH, &previous_, nullptr); }
    ResizeWakes(const ResizeWakes&) = delete;
    ResizeWakes& operator=(const ResizeWakes&) = delete;

private:
    struct sigaction previous_ {};
};

// For one wait: signals reach this thread only inside its ppoll, so one
// that comes while the wait looks at the exit request or the size is not
// lost to a sleep but ends the next ppoll at once. Signals a fault raises
// stay open.
class SignalsOnlyInPoll {
public:
    SignalsOnlyInPoll()
    {
        sigset_t held{};
        sigfillset(&held);
        for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) {
            sigdelset(&held, fault);
        }
        ::pthread_sigmask(SIG_BLOCK, &held, &open_);
    }
    ~SignalsOnlyInPoll() { ::pthread_sigmask(SIG_SETMASK, &open_, nullptr); }
    SignalsOnlyInPoll(const SignalsOnlyInPoll&) = delete;
    SignalsOnlyInPoll& operator=(const SignalsOnlyInPoll&) = delete;

    const sigset_t& open() const { return open_; }

private:
    sigset_t open_{};
};

// The signals one wait's ppoll lets in, named in `slot` while it lasts.
class WaitSignals {
public:
    explicit WaitSignals(const sigset_t*& slot) : slot_(slot) { slot_ = &signals_.open(); }
    ~WaitSignals() { slot_ = nullptr; }
    WaitSignals(const WaitSignals&) = delete;
    WaitSignals& operator=(const WaitSignals&) = delete;

private:
    SignalsOnlyInPoll signals_;
    const sigset_t*& slot_;
};

class TerminalFrontEnd final : public FrontEnd, private KeyLine {
public:
    TerminalFrontEnd(const MonotonicClock& clock, ExitRequest& exit_request, TerminalTap tap)
        : tap_(std::move(tap)),
          clock_(clock),
          exit_request_(exit_request),
          painter_(terminfo_.style()),
          raw_(terminfo_.style().reset + terminfo_.show_cursor() + terminfo_.cursor_look().restore +
               (terminfo_.understands_titles() ? pop_title_request() : "") + grow_.restore_bytes()),
          pump_(exit_request, InputDialect{})
    {
        // The kernel's default 50 us of slack on every wake-up shows in the pauses.
        ::prctl(PR_SET_TIMERSLACK, 1UL);
        refuse_wide_block_characters();
        send(terminfo_.show_cursor());
        write_all(terminfo_.cursor_look().request);  // the emulator's, like the title
        if (terminfo_.understands_titles()) {
            write_all(push_title_request(front_end_title));  // the emulator's, not the page's: kept from the tap
        }
        redraw_if_resized();
    }

    ~TerminalFrontEnd() override { raw_.restore(); }

    Micros now() override { return clock_.elapsed_us(); }

    // Never holds the show: a terminal that is too small holds it in wait().
    void present(const Screen& screen) override
    {
        take_screen(screen);
        if (read_size()) {
            redraw_all();
        } else {
            draw();
        }
    }

    void wait(Micros deadline, bool wake_on_input, KeyQueue& keys) override
    {
        const WaitSignals signals(open_signals_);
        pump_.wait(*this, deadline, wake_on_input, keys);
    }

    // Outside a wait the signal mask stays as it is: a read that does not
    // wait loses no wake-up.
    void look_for_input(KeyQueue& keys) override { pump_.look(*this, keys); }

    Micros show_end(const Screen& screen, int status) override
    {
        take_screen(screen);
        redraw_if_resized();
        std::string out;
        if (too_small_) {
            painter_.place_cursor(std::min(1, rows_ - 1), 0, out);
        } else {
            // Nothing blinks once the program is gone: leave the characters shown.
            painter_.paint(page_, true, origin_row(), origin_column(), columns_, out);
            painter_.paint_surround(origin_row(), origin_column(), rows_, columns_, false,
                                    terminfo_.last_cell_scrolls(), out);
            if (status == 0) {
                // The shell's prompt follows where the show left its cursor.
                painter_.place_cursor(origin_row() + cursor_row_ - 1, origin_column() + cursor_column_ - 1, out);
            } else if (origin_row() + screen_rows < rows_) {
                painter_.place_cursor(origin_row() + screen_rows, 0, out);
            } else {
                painter_.place_cursor(rows_ - 1, 0, out);
                out += "\r\n";
            }
        }
        painter_.reset_attributes(out);
        out += terminfo_.show_cursor();
        send(out);
        std::this_thread::sleep_for(end_screen_handover);
        return now();
    }

    void finish(int) override { raw_.restore(); }

    void restore_from_signal() noexcept override { raw_.restore(); }

private:
    // An emulator that draws ambiguous-width characters two cells wide
    // shatters every picture: a full block tells, by where it leaves the cursor.
    void refuse_wide_block_characters()
    {
        if (terminfo_.position_request().empty()) {
            return;
        }
        write_all("\r\xe2\x96\x88" + terminfo_.position_request());
        const Micros give_up = now() + position_report_wait_us;
        std::optional<PositionReport> report;
        while (!report && now() < give_up) {
            const Micros timeout_us = give_up - now();
            const timespec timeout{0, static_cast<long>(timeout_us) * 1000};
            pollfd input{STDIN_FILENO, POLLIN, 0};
            if (::ppoll(&input, 1, &timeout, nullptr) > 0) {
                char bytes[256];
                const ssize_t count = ::read(STDIN_FILENO, bytes, sizeof bytes);
                if (count <= 0) {
                    break;
                }
                early_input_.append(bytes, static_cast<std::size_t>(count));
                report = find_position_report(early_input_);
            }
        }
        write_all("\r  \r");
        if (!report) {
            report_awaited_ = true;  // a slow link's late answer is no key
            return;
        }
        early_input_.erase(report->at, report->size);
        if (report->column > 2) {
            throw FrontEndUnavailable(wide_ambiguous_refusal());
        }
    }

    void send(std::string_view bytes)
    {
        write_all(bytes);
        if (tap_) {
            tap_(now(), bytes);
        }
    }

    int origin_row() const { return (rows_ - screen_rows) / 2; }
    int origin_column() const { return (columns_ - screen_columns) / 2; }

    void take_screen(const Screen& screen)
    {
        page_ = screen.page;
        cursor_column_ = screen.cursor_column;
        cursor_row_ = screen.cursor_row;
        has_page_ = true;
        // A terminal that blinks cells itself needs no wake-up for them.
        has_blink_ = terminfo_.style().blink.empty() && page_blinks(page_);
    }

    void draw()
    {
        if (!has_page_ || too_small_) {
            return;
        }
        std::string out;
        drawn_blink_shown_ = blinking_characters_shown(now());
        painter_.paint(page_, drawn_blink_shown_, origin_row(), origin_column(), columns_, out);
        painter_.place_cursor(origin_row() + cursor_row_ - 1, origin_column() + cursor_column_ - 1, out);
        send(out);
    }

    void redraw_if_resized()
    {
        if (read_size()) {
            redraw_all();
        }
    }

    // Reads the terminal's size; true when it changed.
    bool read_size()
    {
        const TerminalSize size = terminal_size().value_or(TerminalSize{screen_rows, screen_columns});
        const int rows = size.rows;
        const int columns = size.columns;
        if (rows == rows_ && columns == columns_) {
            return false;
        }
        rows_ = rows;
        columns_ = columns;
        too_small_ = rows_ < screen_rows || columns_ < screen_columns;
        return true;
    }

    // Clears the terminal and draws the page anew, or shows the one line
    // that asks for a bigger terminal.
    void redraw_all()
    {
        std::string out;
        painter_.reset_attributes(out);
        out += terminfo_.clear_all();
        painter_.forget();
        if (!too_small_) {
            painter_.paint_surround(origin_row(), origin_column(), rows_, columns_, true,
                                    terminfo_.last_cell_scrolls(), out);
        } else {
            const std::string size_line = "laama needs a terminal of at least 80x25; this one is " +
                                          std::to_string(columns_) + "x" + std::to_string(rows_) + ".";
            const std::string quit_line = "Ctrl-C quits.";
            const auto width = static_cast<std::size_t>(columns_);
            std::vector<std::string> lines{size_line + " " + quit_line};
            if (lines.front().size() > width) {
                lines = {size_line, quit_line};
            }
            for (std::size_t row = 0; row < lines.size() && row < static_cast<std::size_t>(rows_); ++row) {
                painter_.place_cursor(static_cast<int>(row), 0, out);
                out += lines[row].substr(0, width);
                painter_.forget();  // the line moved the cursor behind the painter's back
            }
        }
        send(out);
        draw();
    }

    void begin_round(KeyQueue& keys) override
    {
        redraw_if_resized();
        // The show stands still while the terminal is too small; keys still
        // queue and Ctrl-C still ends the run.
        while (too_small_ && !exit_request_.requested()) {
            pump_.read(*this, no_deadline, keys);
            redraw_if_resized();
        }
    }

    bool before_read(Micros now) override
    {
        if (has_blink_ && blinking_characters_shown(now) != drawn_blink_shown_) {
            draw();
        }
        return true;
    }

    Micros wake_up(Micros now, Micros deadline, std::optional<std::int64_t> escape_deadline_ms) override
    {
        return terminal_wake_up(now, deadline, has_blink_, escape_deadline_ms);
    }

    // The bell, as a terminal rings it for a key it cannot take.
    void keys_refused() override { send("\a"); }

    // Waits in ppoll until `until`, input or a signal (a resize, an exit
    // request), whichever is first.
    void read(Micros until, std::string& bytes) override
    {
        const Micros timeout_us = std::max<Micros>(0, until - now());
        const timespec timeout{static_cast<time_t>(timeout_us / 1'000'000),
                               static_cast<long>(timeout_us % 1'000'000) * 1000};
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = ::ppoll(&input, 1, until == no_deadline ? nullptr : &timeout, open_signals_);
        bytes += early_input_;
        early_input_.clear();
        if (ready > 0) {
            char typed[4096];
            const ssize_t count = ::read(STDIN_FILENO, typed, sizeof typed);
            if (count > 0) {
                std::string_view fresh(typed, static_cast<std::size_t>(count));
                if (report_awaited_) {
                    if (const auto report = find_position_report(fresh)) {
                        bytes += fresh.substr(0, report->at);
                        fresh.remove_prefix(report->at + report->size);
                        report_awaited_ = false;
                    }
                }
                bytes += fresh;
            } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
                exit_request_.request(SIGHUP);  // the terminal went away
            }
        }
    }

    TerminalTap tap_;
    const MonotonicClock& clock_;
    ExitRequest& exit_request_;
    Terminfo terminfo_;
    GrowRequest grow_;
    TerminalPainter painter_;
    RawMode raw_;
    ResizeWakes resize_wakes_;
    KeyPump pump_;
    const sigset_t* open_signals_ = nullptr;  // during a wait: the signals its ppoll lets in

    Page page_{};
    int cursor_column_ = 1;
    int cursor_row_ = 1;
    bool has_page_ = false;
    bool has_blink_ = false;  // and the painter draws its phases
    bool drawn_blink_shown_ = true;
    int rows_ = 0;
    int columns_ = 0;
    bool too_small_ = false;
    std::string early_input_;  // typed while the start waited for a position report
    bool report_awaited_ = false;
};

}  // namespace

std::unique_ptr<FrontEnd> make_terminal_front_end(const MonotonicClock& clock, ExitRequest& exit_request,
                                                  TerminalTap tap)
{
    if (::isatty(STDIN_FILENO) == 0 || ::isatty(STDOUT_FILENO) == 0) {
        throw FrontEndUnavailable(
            "standard input and output are not both a terminal; use --headless --keys FILE instead");
    }
    require_utf8_locale();
    return std::make_unique<TerminalFrontEnd>(clock, exit_request, std::move(tap));
}

}  // namespace laama
