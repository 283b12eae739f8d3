#include "door/door_front_end.h"

#include <unistd.h>

#include <algorithm>

#include "console/cp437.h"
#include "door/zmodem_send.h"

namespace laama {

namespace {

constexpr char hide_cursor[] = "\x1b[?25l";
constexpr char show_cursor[] = "\x1b[?25h";
constexpr char clear_screen[] = "\x1b[0m\x1b[2J\x1b[H";
constexpr char erase_line_end[] = "\x1b[K";
constexpr Micros us_per_minute = 60 * Micros{1'000'000};
constexpr std::size_t long_drawing_bytes = 160;

class DoorFrontEnd final : public FrontEnd {
public:
    DoorFrontEnd(const MonotonicClock& clock, ExitRequest& exit_request, DoorLine line, DoorSettings settings)
        : clock_(clock),
          exit_request_(exit_request),
          line_(std::move(line)),
          settings_(std::move(settings)),
          painter_(ansi_bbs_style(settings_.encoding)),
          parser_(settings_.input)
    {
        line_.send(clear_screen);
        if (!settings_.early_input.empty()) {
            typed_ = parser_.feed(settings_.early_input, now() / 1000);
        }
    }

    ~DoorFrontEnd() override { line_.restore(); }

    Micros now() override { return clock_.elapsed_us(); }

    void present(const Screen& screen) override
    {
        std::string out;
        painter_.paint(screen.page, true, 0, 0, screen_columns, out);
        // The cursor would be seen running over a long drawing; over a few
        // cells hiding it would cost more bytes than the cells.
        const bool long_drawing = out.size() > long_drawing_bytes;
        painter_.place_cursor(screen.cursor_row - 1, screen.cursor_column - 1, out);
        if (long_drawing) {
            out = hide_cursor + out + show_cursor;
        }
        send(out);
    }

    void wait(Micros deadline, bool wake_on_input, KeyQueue& keys) override
    {
        queue(typed_, keys);
        typed_.clear();
        for (;;) {
            if (exit_request_.requested() || (wake_on_input && !keys.empty())) {
                return;
            }
            const Micros now = this->now();
            if (const auto reached = settings_.limits.reached(now, last_key_at_);
                reached != DoorLimits::Reached::none) {
                ended_by_ = reached;
                exit_request_.request(door_limit_signal);
                return;
            }
            const bool deadline_passed = now >= deadline;
            Micros until = std::min(deadline, settings_.limits.next_end(last_key_at_));
            if (const auto escape_ends_ms = parser_.deadline_ms()) {
                until = std::min(until, *escape_ends_ms * 1000);
            }
            read_input(deadline_passed ? 0 : until - now, keys);
            if (line_.hung_up()) {
                exit_request_.request(SIGHUP);
                return;
            }
            if (exit_request_.requested() || (wake_on_input && !keys.empty()) || deadline_passed ||
                this->now() >= deadline) {
                return;
            }
        }
    }

    Micros show_end(const Screen& screen, int) override
    {
        if (line_.hung_up()) {
            return now();  // nobody to draw for
        }
        std::string out;
        painter_.paint(screen.page, true, 0, 0, screen_columns, out);
        if (ended_by_ != DoorLimits::Reached::none) {
            painter_.place_cursor(screen_rows - 1, 0, out);
            painter_.reset_attributes(out);
            out += erase_line_end;
            out += for_caller(limit_notice());
            out += "\r\n";
        } else {
            // The BBS's own text follows where the show left its cursor.
            painter_.place_cursor(screen.cursor_row - 1, screen.cursor_column - 1, out);
            painter_.reset_attributes(out);
        }
        out += show_cursor;
        send(out);
        return now();
    }

    void finish(int status) override
    {
        if (line_.hung_up()) {
            return;
        }
        if (status == 0 && settings_.download) {
            if (const auto file = settings_.download()) {
                offer_download(*file);
            }
        }
        line_.restore();
    }

    void restore_from_signal() noexcept override
    {
        static constexpr char restore_bytes[] = "\x1b[0m\x1b[?25h";
        [[maybe_unused]] const ssize_t ignored = ::write(line_.output_fd(), restore_bytes, sizeof restore_bytes - 1);
        line_.restore();
    }

private:
    // One key decides: Z sends the file, any other returns to the BBS.
    void offer_download(const DownloadFile& file)
    {
        const auto sender = find_zmodem_sender();
        if (!sender) {
            return;
        }
        send(for_caller("Z = kaappaus ZMODEMilla (download it by ZMODEM), muu näppäin = takaisin BBS:lle"_cp));
        KeyQueue keys;
        const Micros gives_up_at = now() + settings_.limits.idle_limit_us;
        while (keys.empty() && !line_.hung_up() && !exit_request_.requested() && now() < gives_up_at) {
            Micros until = gives_up_at;
            if (const auto escape_ends_ms = parser_.deadline_ms()) {
                until = std::min(until, *escape_ends_ms * 1000);
            }
            read_input(until - now(), keys);
        }
        send("\r\n");
        if (!keys.empty() && (keys.take() | 0x20) == 'z') {
            send_by_zmodem(line_, *sender, file.fd, file.name, exit_request_);
            send("\r\n");
        }
    }

    void send(std::string_view bytes)
    {
        if (!bytes.empty()) {
            line_.send(bytes, &exit_request_);
        }
    }

    // While the key queue is full the caller's bytes wait on the line.
    void read_input(Micros timeout_us, KeyQueue& keys)
    {
        std::string data;
        if (keys.full()) {
            DoorLine::pause(timeout_us);
        } else {
            line_.receive(timeout_us, data);
        }
        const std::int64_t now_ms = now() / 1000;
        if (!data.empty()) {
            queue(parser_.feed(data, now_ms), keys);
        }
        queue(parser_.expire(now_ms), keys);
    }

    void queue(const std::vector<TerminalKey>& typed, KeyQueue& keys)
    {
        if (!typed.empty()) {
            last_key_at_ = now();
        }
        queue_terminal_keys(typed, keys, exit_request_);
    }

    std::string limit_notice() const
    {
        if (ended_by_ == DoorLimits::Reached::time_left) {
            return "Aikasi loppui - your time is up. Takaisin BBS:lle."_cp;
        }
        const Micros minutes = settings_.limits.idle_limit_us / us_per_minute;
        const std::string count = std::to_string(minutes);
        return "Ei näppäimiä "_cp + count + " minuuttiin - no key for "_cp + count +
               (minutes == 1 ? " minute." : " minutes.") + " Takaisin BBS:lle."_cp;
    }

    // CP437 text as this caller's terminal takes it.
    std::string for_caller(std::string_view cp437) const
    {
        if (settings_.encoding == CharacterEncoding::utf8) {
            return cp437_to_utf8(cp437);
        }
        std::string bytes;
        for (const char c : cp437) {
            bytes += static_cast<char>(ansi_bbs_byte(static_cast<std::uint8_t>(c)));
        }
        return bytes;
    }

    const MonotonicClock& clock_;
    ExitRequest& exit_request_;
    DoorLine line_;
    DoorSettings settings_;
    TerminalPainter painter_;
    TerminalInputParser parser_;
    std::vector<TerminalKey> typed_;  // early input, queued at the first wait

    Micros last_key_at_ = 0;
    DoorLimits::Reached ended_by_ = DoorLimits::Reached::none;
};

}  // namespace

DoorLimits::Reached DoorLimits::reached(Micros now, Micros last_key_at) const
{
    if (time_left_us && now >= *time_left_us) {
        return Reached::time_left;
    }
    if (now - last_key_at >= idle_limit_us) {
        return Reached::idle;
    }
    return Reached::none;
}

Micros DoorLimits::next_end(Micros last_key_at) const
{
    const Micros idle_end = last_key_at + idle_limit_us;
    return time_left_us ? std::min(*time_left_us, idle_end) : idle_end;
}

std::unique_ptr<FrontEnd> make_door_front_end(const MonotonicClock& clock, ExitRequest& exit_request, DoorLine line,
                                              DoorSettings settings)
{
    return std::make_unique<DoorFrontEnd>(clock, exit_request, std::move(line), std::move(settings));
}

std::string turned_away_line() { return "laama needs an ANSI screen of 80x25 - laama vaatii ANSI-ruudun 80x25.\r\n"; }

}  // namespace laama
