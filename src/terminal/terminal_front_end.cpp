// The terminal front end: the page on a real terminal in raw mode (also
// over SSH), keys read as bytes, waits that sleep in ppoll.
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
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
#include "subtitles/subtitle_band.h"
#include "terminal/terminal_front_end.h"
#include "terminal/terminal_locale.h"
#include "terminal/terminal_modes.h"
#include "terminal/terminal_requests.h"
#include "terminal/terminal_terminfo.h"
#include "vga/vga_timing.h"

namespace laama {

namespace {

// How long a terminal is given to answer the questions asked at the start:
// DA1, the last, comes at once from any terminal that is there.
constexpr Micros answer_wait_us = 300'000;
// Keys typed while the start waits stay in the kernel past this much, for
// the key pump to take in its bounded reads.
constexpr std::size_t most_early_input = 64 * 1024;
// How long answers that came late are still looked for among the keys.
constexpr Micros late_answer_wait_us = 3'000'000;
// The kernel hands a pseudo-terminal's bytes to its reader from a worker of
// its own, which the recordings' finishing work (rendering, encoding) would
// keep off this processor for a scheduler slice: up to 6 ms measured. A
// moment asleep lets the end screen go out first.
constexpr auto end_screen_handover = std::chrono::microseconds(100);

class TerminalFrontEnd final : public FrontEnd, private KeyLine {
public:
    TerminalFrontEnd(const MonotonicClock& clock, ExitRequest& exit_request, TerminalTap tap)
        : tap_(std::move(tap)),
          clock_(clock),
          exit_request_(exit_request),
          painter_(ask_terminal()),
          pump_(exit_request, InputDialect{})
    {
        // The kernel's default 50 us of slack on every wake-up shows in the pauses.
        ::prctl(PR_SET_TIMERSLACK, 1UL);
        raw_.arm(terminfo_.style().reset + terminfo_.show_cursor() + terminfo_.cursor_look().restore +
                 terminfo_.palette_change().restore + (terminfo_.understands_titles() ? pop_title_request() : "") +
                 grow_.restore_bytes());
        send(terminfo_.show_cursor());
        // The emulator's, like the title.
        write_to_terminal(terminfo_.cursor_look().request + terminfo_.palette_change().request);
        if (terminfo_.understands_titles()) {
            write_to_terminal(push_title_request(front_end_title));  // the emulator's, not the page's: kept from the tap
        }
        redraw_if_resized();
    }

    ~TerminalFrontEnd() override { raw_.restore(); }

    Micros now() override { return clock_.elapsed_us(); }

    // The subtitles, on the three rows under the page (the page and they
    // centred together) when the terminal has the rows for them.
    void show_subtitles(const std::vector<std::string>& lines) override
    {
        band_ = subtitle_band(lines);
        if (!subtitles_on_) {
            subtitles_on_ = true;
            redraw_all();
            return;
        }
        std::string out;
        draw_band(out);
        send(out);
    }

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
            draw_band(out);
            const int below = origin_row() + screen_rows + (band_shown() ? subtitle_band_rows : 0);
            if (status == 0) {
                // The shell's prompt follows where the show left its cursor.
                painter_.place_cursor(origin_row() + cursor_row_ - 1, origin_column() + cursor_column_ - 1, out);
            } else if (below < rows_) {
                painter_.place_cursor(below, 0, out);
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

    void finish(int) override
    {
        raw_.restore();
        if (subtitles_on_ && fewest_rows_ < rows_with_subtitles) {
            std::fprintf(stderr, "laama: the subtitles need a terminal of %d rows or more; this one had %d\n",
                         rows_with_subtitles, fewest_rows_);
        }
    }

    void restore_from_signal() noexcept override { raw_.restore(); }

private:
    // Asks the terminal what it is and what cursor it has, before anything
    // of it changes. An emulator that draws ambiguous-width characters two
    // cells wide shatters every picture: a full block tells, by where it
    // leaves the cursor, and the run is refused with the terminal as it was.
    // The painter's style, with the colours the terminal has.
    TerminalStyle ask_terminal()
    {
        const std::string& position_request = terminfo_.position_request();
        write_to_terminal((position_request.empty() ? "" : "\r\xe2\x96\x88" + position_request) + terminal_questions());
        await_answers();
        // Also over what a terminal that shows unknown strings printed of them.
        write_to_terminal("\r        \r");
        TerminalAnswers& answers = answer_reader_.answers();
        if (answers.position && answers.position->second > 2) {
            throw FrontEndUnavailable(wide_ambiguous_refusal());
        }
        const bool shape_told = answers.cursor_styles.size() == 1;
        const bool colour_told = answers.cursor_colours.size() == 1;
        if (answers.primary_came && (shape_told || colour_told)) {
            answers.primary_came = false;
            write_to_terminal(cursor_probe(shape_told, colour_told));
            await_answers();
        }
        terminfo_.learn(answers);
        return terminfo_.style();
    }

    // Reads answers until DA1 comes or the wait is over; keys typed
    // meanwhile are kept for the first wait.
    void await_answers()
    {
        const Micros give_up = now() + answer_wait_us;
        while (!answer_reader_.answers().primary_came && now() < give_up && early_input_.size() < most_early_input) {
            const Micros timeout_us = give_up - now();
            const timespec timeout{0, static_cast<long>(timeout_us) * 1000};
            pollfd input{STDIN_FILENO, POLLIN, 0};
            if (::ppoll(&input, 1, &timeout, nullptr) > 0) {
                char bytes[1024];
                const ssize_t count = ::read(STDIN_FILENO, bytes, sizeof bytes);
                if (count <= 0) {
                    break;
                }
                answer_reader_.feed(std::string_view(bytes, static_cast<std::size_t>(count)), early_input_);
            }
        }
        if (answer_reader_.answers().primary_came) {
            early_input_ += answer_reader_.release();
            answers_awaited_until_ = 0;
        } else {
            answers_awaited_until_ = now() + late_answer_wait_us;  // a slow link's late answers are no keys
        }
    }

    void send(std::string_view bytes)
    {
        write_to_terminal(bytes);
        if (tap_) {
            tap_(now(), bytes);
        }
    }

    bool band_shown() const { return subtitles_on_ && rows_ >= rows_with_subtitles; }
    int origin_row() const { return (rows_ - (band_shown() ? rows_with_subtitles : screen_rows)) / 2; }

    void draw_band(std::string& out)
    {
        if (!band_shown() || too_small_) {
            fewest_rows_ = std::min(fewest_rows_, rows_);
            return;
        }
        for (int row = 0; row < subtitle_band_rows; ++row) {
            painter_.write_text(origin_row() + screen_rows + row, origin_column(),
                                subtitle_in_cp437(band_[static_cast<std::size_t>(row)]), out);
        }
        painter_.place_cursor(origin_row() + cursor_row_ - 1, origin_column() + cursor_column_ - 1, out);
    }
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
            draw_band(out);
        } else {
            const auto lines = too_small_lines({rows_, columns_}, grow_.refused(), answer_reader_.answers());
            for (std::size_t row = 0; row < lines.size() && row < static_cast<std::size_t>(rows_); ++row) {
                painter_.place_cursor(static_cast<int>(row), 0, out);
                out += lines[row];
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
                const std::string_view fresh(typed, static_cast<std::size_t>(count));
                if (answers_awaited_until_ != 0) {
                    answer_reader_.feed(fresh, bytes);
                    if (answer_reader_.answers().primary_came || now() >= answers_awaited_until_) {
                        bytes += answer_reader_.release();
                        answers_awaited_until_ = 0;
                    }
                } else {
                    bytes += fresh;
                }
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
    RawMode raw_;
    std::string early_input_;  // typed while the start waited for answers
    TerminalAnswerReader answer_reader_;
    Micros answers_awaited_until_ = 0;  // while set, answers may still come among the keys
    TerminalPainter painter_;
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
    bool subtitles_on_ = false;
    std::array<std::string, subtitle_band_rows> band_{};
    int fewest_rows_ = INT_MAX;  // of the terminal while the subtitles could not show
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
